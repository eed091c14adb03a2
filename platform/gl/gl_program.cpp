/*
 * Builds GLSL programs, points vertex inputs at buffers, sets blending, and keeps eight sampler
 * objects, one for each mix of filter and wrapping. Link passes both sources to Compile and
 * returns 0 if either stage or the linking fails, so a caller tests a single value. Samplers
 * remembers the object it bound to each unit and skips a bind that would change nothing, so code
 * that binds samplers itself must call Forget for that unit.
 */
#include "platform/gl/gl_program.h"

#include "platform/engine/transparency.h"

#include <cstdint>
#include <string>

#include "platform/gl/gl_counters.h"
#include "platform/win32/diagnostics.h"

namespace gl_program {
namespace {
GLuint Compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    diagnostics::Console(std::string("velmora: GL shader: ") + log + "\n");
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

void ApplyLayout(std::span<const VertexAttribute> layout, GLsizei stride) {
  for (const VertexAttribute& a : layout) {
    if (a.offset < 0) {
      glDisableVertexAttribArray(a.index);
      continue;
    }
    glEnableVertexAttribArray(a.index);
    // With a buffer bound, GL takes this pointer as a byte offset: an offset of 12 is passed as
    // address 12.
    const void* at = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a.offset));
    if (a.integer)
      glVertexAttribIPointer(a.index, a.components, a.type, stride, at);
    else
      glVertexAttribPointer(a.index, a.components, a.type, a.normalized, stride, at);
  }
}

GLuint Link(const char* vertex, const char* fragment) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
  // Both stages are compiled before the test, so one run logs the errors of both; a stage that did
  // compile is deleted here.
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // An attached shader is only marked for deletion and lives as long as the program, so no caller
  // has to track it.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
    diagnostics::Console(std::string("velmora: GL program: ") + log + "\n");
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

void SetBlend(int transparency) {
  switch (transparency) {
    case VIS_TRANSP_ALPHA:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case VIS_TRANSP_ADDITIVE:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case VIS_TRANSP_MULTIPLICATIVE:
      glEnable(GL_BLEND);
      glBlendFunc(GL_DST_COLOR, GL_ZERO);
      break;
    default: glDisable(GL_BLEND); break;
  }
}

void Samplers::Init() {
  // A second Init would otherwise lose the names of the first eight objects.
  Release();
  glGenSamplers(8, m_Objects);
  for (int i = 0; i < 8; ++i) {
    // The index is read as bits, the same way Bind builds it: 5 is 4 + 1, linear, clamped along S
    // and repeating along T.
    const GLint filter = (i & 4) ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(m_Objects[i], GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(m_Objects[i], GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(m_Objects[i], GL_TEXTURE_WRAP_S, (i & 2) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(m_Objects[i], GL_TEXTURE_WRAP_T, (i & 1) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  }
}

void Samplers::Release() {
  if (m_Objects[0]) {
    for (int unit = 0; unit < kUnits; ++unit)
      if (m_Bound[unit]) glBindSampler(static_cast<GLuint>(unit), 0);
    glDeleteSamplers(8, m_Objects);
  }
  for (GLuint& object : m_Objects) object = 0;
  for (GLuint& bound : m_Bound) bound = 0;
}

void Samplers::Bind(int unit, GLuint texture, bool linear, bool repeatS, bool repeatT) {
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_2D, texture);
  if (unit < 0 || unit >= kUnits || !m_Objects[0]) return;
  const GLuint object = m_Objects[(linear ? 4 : 0) + (repeatS ? 2 : 0) + (repeatT ? 1 : 0)];
  // The texture is already bound above; only the sampler bind is saved.
  if (m_Bound[unit] == object) return;
  m_Bound[unit] = object;
  ++gl_counters::g_counting.samplerBinds;
  glBindSampler(static_cast<GLuint>(unit), object);
}

}  // namespace gl_program
