#include "platform/gl/gl_particles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/engine/transparency.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_program.h"

namespace gl_particles {
namespace {

// Linear depth fog is worked out per vertex; across a sprite's flat quad
// the view depth is affine, so interpolating the amount is exact.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uView;
uniform int uFog;
uniform vec2 uFogRange;
uniform vec3 uFogColor;
out vec2 vUv;
out vec4 vColor;
out vec4 vFog;
void main() {
  vec4 world = vec4(aPos, 1.0);
  gl_Position = uViewProj * world;
  float f = 0.0;
  if (uFog != 0) f = clamp((-(uView * world).z - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
  vUv = aUv;
  vColor = aColor;
  vFog = vec4(uFogColor * f, 1.0 - f);
}
)";

// uPremultiply 1: the colour leaves multiplied by its alpha, as the layer
// keeps it.
constexpr const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec4 vFog;
uniform sampler2D uTexture;
uniform float uPremultiply;
out vec4 oColor;
void main() {
  vec4 c = texture(uTexture, vUv) * vColor;
  c.rgb = c.rgb * vFog.a + vFog.rgb;
  oColor = vec4(c.rgb * mix(1.0, c.a, uPremultiply), c.a);
}
)";

// The layer over the view: one triangle covering it.
constexpr const char* kCompositeVertex = R"(#version 330 core
uniform vec2 uUvScale;
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p * uUvScale;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kCompositeFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uLayer;
out vec4 oColor;
void main() { oColor = texture(uLayer, vUv); }
)";

// The depth format of a copy the frame's depth can be blitted into (the
// formats must match), or 0.
GLenum DepthFormatOfFrame() {
  GLint type = GL_NONE;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                        &type);
  if (type == GL_NONE) return 0;
  GLint depth = 0, stencil = 0, component = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                        &depth);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &component);
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
  const bool floating = component == GL_FLOAT;
  if (floating && depth == 32) return stencil > 0 ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F;
  if (depth == 24) return stencil > 0 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
  if (depth == 16 && stencil == 0) return GL_DEPTH_COMPONENT16;
  if (depth == 32 && stencil == 0) return GL_DEPTH_COMPONENT32;
  return 0;
}

}  // namespace

bool DrawnSmall(int transparency, float area) {
  return (transparency == VIS_TRANSP_ALPHA || transparency == VIS_TRANSP_ADDITIVE) && area >= kLayerFromArea;
}

bool Pass::Init() {
  m_Program = gl_program::Link(kVertex, kFragment);
  m_CompositeProgram = gl_program::Link(kCompositeVertex, kCompositeFragment);
  if (!m_Program || !m_CompositeProgram) return false;
  m_uViewProj = glGetUniformLocation(m_Program, "uViewProj");
  m_uView = glGetUniformLocation(m_Program, "uView");
  m_uFog = glGetUniformLocation(m_Program, "uFog");
  m_uFogRange = glGetUniformLocation(m_Program, "uFogRange");
  m_uFogColor = glGetUniformLocation(m_Program, "uFogColor");
  m_uPremultiply = glGetUniformLocation(m_Program, "uPremultiply");
  glUseProgram(m_Program);
  glUniform1i(glGetUniformLocation(m_Program, "uTexture"), 0);
  m_cUvScale = glGetUniformLocation(m_CompositeProgram, "uUvScale");
  glUseProgram(m_CompositeProgram);
  glUniform1i(glGetUniformLocation(m_CompositeProgram, "uLayer"), 0);
  glUseProgram(0);

  glGenVertexArrays(1, &m_Vao);
  glGenBuffers(1, &m_Vbo);
  glBindVertexArray(m_Vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);
  glGenVertexArrays(1, &m_EmptyVao);

  // Sprites sample their cells half a texel inside, so clamping never
  // shows; one sampler spares setting the state on every texture.
  glGenSamplers(1, &m_Sampler);
  glSamplerParameteri(m_Sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(m_Sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &m_White);
  glBindTexture(GL_TEXTURE_2D, m_White);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

void Pass::Release() {
  if (m_LayerFbo) glDeleteFramebuffers(1, &m_LayerFbo);
  if (m_LayerColor) glDeleteTextures(1, &m_LayerColor);
  if (m_LayerDepth) glDeleteRenderbuffers(1, &m_LayerDepth);
  m_LayerFbo = m_LayerColor = m_LayerDepth = 0;
  m_LayerSize[0] = m_LayerSize[1] = 0;
  m_LayerDepthFormat = 0;
  m_bLayerOpen = m_bLayerBroken = false;
  if (m_Vbo) glDeleteBuffers(1, &m_Vbo);
  if (m_Vao) glDeleteVertexArrays(1, &m_Vao);
  if (m_EmptyVao) glDeleteVertexArrays(1, &m_EmptyVao);
  if (m_Sampler) glDeleteSamplers(1, &m_Sampler);
  if (m_White) glDeleteTextures(1, &m_White);
  if (m_Program) glDeleteProgram(m_Program);
  if (m_CompositeProgram) glDeleteProgram(m_CompositeProgram);
  m_Vbo = m_Vao = m_EmptyVao = m_Sampler = m_White = m_Program = m_CompositeProgram = 0;
}

void Pass::Begin(const gl_math::Mat4& view, const gl_math::Mat4& viewProj, const Fog& fog) {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_Frame);
  glGetIntegerv(GL_VIEWPORT, m_Viewport);
  glGetIntegerv(GL_SCISSOR_BOX, m_Scissor);
  m_bScissor = glIsEnabled(GL_SCISSOR_TEST);
  m_Fog = fog;
  m_bLayerOpen = false;
  glUseProgram(m_Program);
  glUniformMatrix4fv(m_uView, 1, GL_FALSE, view.m);
  glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, viewProj.m);
  const bool on = fog.on && fog.end > fog.start;
  glUniform1i(m_uFog, on ? 1 : 0);
  if (on) glUniform2f(m_uFogRange, fog.start, fog.end);
  glDepthMask(GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glBindSampler(0, m_Sampler);
}

bool Pass::OpenLayer() {
  if (m_bLayerOpen) return true;
  if (m_bLayerBroken || m_Frame == 0) return false;
  const int w = (m_Viewport[2] + kLayerDivisor - 1) / kLayerDivisor,
            h = (m_Viewport[3] + kLayerDivisor - 1) / kLayerDivisor;
  if (w <= 0 || h <= 0) return false;
  const GLenum depthFormat = DepthFormatOfFrame();
  if (!depthFormat) return false;
  // The layer grows to the largest view it has served; a smaller view uses
  // its lower left part.
  if (!m_LayerFbo || w > m_LayerSize[0] || h > m_LayerSize[1] || depthFormat != m_LayerDepthFormat) {
    const int lw = std::max(w, m_LayerSize[0]), lh = std::max(h, m_LayerSize[1]);
    if (!m_LayerFbo) glGenFramebuffers(1, &m_LayerFbo);
    if (!m_LayerColor) glGenTextures(1, &m_LayerColor);
    if (!m_LayerDepth) glGenRenderbuffers(1, &m_LayerDepth);
    glBindTexture(GL_TEXTURE_2D, m_LayerColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindRenderbuffer(GL_RENDERBUFFER, m_LayerDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, lw, lh);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_LayerFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_LayerColor, 0);
    const bool stencil = depthFormat == GL_DEPTH24_STENCIL8 || depthFormat == GL_DEPTH32F_STENCIL8;
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, m_LayerDepth);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_Frame));
    if (!complete) {
      m_bLayerBroken = true;
      return false;
    }
    m_LayerSize[0] = lw;
    m_LayerSize[1] = lh;
    m_LayerDepthFormat = depthFormat;
  }
  m_LayerUsed[0] = w;
  m_LayerUsed[1] = h;
  // The frame's depth, scaled down, so that the sprites hide behind the
  // scene.
  // Errors left by others must not be taken for the blit's (a bounded
  // drain: a lost context may keep reporting).
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(m_Frame));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_LayerFbo);
  glBlitFramebuffer(m_Viewport[0], m_Viewport[1], m_Viewport[0] + m_Viewport[2], m_Viewport[1] + m_Viewport[3], 0, 0, w,
                    h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  if (glGetError() != GL_NO_ERROR) {
    m_bLayerBroken = true;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_Frame));
    if (m_bScissor) glEnable(GL_SCISSOR_TEST);
    return false;
  }
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  m_bLayerOpen = true;
  return true;
}

void Pass::Composite() {
  if (!m_bLayerOpen) return;
  m_bLayerOpen = false;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_Frame));
  glViewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
  if (m_bScissor) glEnable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glUseProgram(m_CompositeProgram);
  glUniform2f(m_cUvScale, static_cast<float>(m_LayerUsed[0]) / static_cast<float>(m_LayerSize[0]),
              static_cast<float>(m_LayerUsed[1]) / static_cast<float>(m_LayerSize[1]));
  glBindSampler(0, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m_LayerColor);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(m_EmptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glEnable(GL_DEPTH_TEST);
  glBindSampler(0, m_Sampler);
  glUseProgram(m_Program);
}

void Pass::Upload(const std::vector<Vertex>& vertices) {
  glBindVertexArray(m_Vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_STREAM_DRAW);
}

void Pass::Draw(const std::vector<Vertex>& vertices, GLuint texture, int transparency, bool fogTowardsBlack,
                bool drawnSmall) {
  if (vertices.empty()) return;
  const bool layered = drawnSmall && OpenLayer();
  if (!layered) Composite();
  glUseProgram(m_Program);
  if (fogTowardsBlack)
    glUniform3f(m_uFogColor, 0, 0, 0);
  else
    glUniform3f(m_uFogColor, m_Fog.color[0], m_Fog.color[1], m_Fog.color[2]);
  glUniform1f(m_uPremultiply, layered ? 1.0f : 0.0f);
  if (layered) {
    glEnable(GL_BLEND);
    // The layer keeps colour times alpha and how much of the frame
    // behind still shows through (1 - alpha): a blended sprite covers
    // some of it, an added one none.
    if (transparency == VIS_TRANSP_ALPHA)
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else
      glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
  } else {
    gl_program::SetBlend(transparency);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture ? texture : m_White);
  Upload(vertices);
  gl_counters::DrawSprites(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
}

void Pass::End() {
  Composite();
  glBindSampler(0, 0);
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glUseProgram(0);
}

}  // namespace gl_particles
