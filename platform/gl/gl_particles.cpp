#include "platform/gl/gl_particles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "platform/engine/transparency.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_screen_box.h"

namespace gl_particles {
namespace {

bool g_bLayerOverWholeView = false;
std::array<int, 4> g_LastLayerRectangle = {0, 0, 0, 0};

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

// The layer's depth: for each of its texels the nearest depth of the
// frame's pixels it stands for, so that a thin near thing (a tail boom, a
// rotor blade) keeps every texel it touches and no sprite behind it is
// drawn there.
constexpr const char* kNearestDepthFragment = R"(#version 330 core
#extension GL_ARB_texture_gather : enable
uniform sampler2D uFrameDepth;
uniform ivec4 uFrameView;  // origin, then the last pixel inside
uniform int uDivisor;
void main() {
  ivec2 first = uFrameView.xy + ivec2(gl_FragCoord.xy) * uDivisor;
  float d = 1.0;
#ifdef GL_ARB_texture_gather
  vec2 frameTexel = 1.0 / vec2(textureSize(uFrameDepth, 0));
  // Two by two pixels a fetch; a block reaching past the view's edge
  // repeats its last pixels.
  for (int y = 0; y < uDivisor; y += 2)
    for (int x = 0; x < uDivisor; x += 2) {
      vec2 at = min(vec2(first + ivec2(x, y)) + 1.0, vec2(uFrameView.zw));
      vec4 g = textureGather(uFrameDepth, at * frameTexel);
      d = min(d, min(min(g.x, g.y), min(g.z, g.w)));
    }
#else
  for (int y = 0; y < uDivisor; ++y)
    for (int x = 0; x < uDivisor; ++x)
      d = min(d, texelFetch(uFrameDepth, min(first + ivec2(x, y), uFrameView.zw), 0).r);
#endif
  gl_FragDepth = d;
}
)";

// The layer over the view: one triangle covering it.
constexpr const char* kCompositeVertex = R"(#version 330 core
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Each pixel takes the layer filtered where the four texels around it lie
// at about its own distance; at an edge (a helicopter before far ground)
// it takes the one texel nearest its distance, so sprites drawn behind
// the edge's near side do not spill over it and those in front of its far
// side do not stop at the near one. A window depth is affine in one over
// the distance, so depths compare as they are: texels count as the
// pixel's surface within a quarter of the pixel's one over its distance,
// (1 - (2 d - 1) k) / 2k in depth. One colour fetch either way: filtered
// at the pixel, or at the chosen texel's centre, which is that texel.
constexpr const char* kCompositeFragment = R"(#version 330 core
#extension GL_ARB_texture_gather : enable
uniform sampler2D uLayer;
uniform sampler2D uLayerDepth;
uniform sampler2D uFrameDepth;
uniform ivec2 uFrameOrigin;
uniform vec2 uLayerTexel;  // one over the layer texture's size
uniform vec2 uLayerLast;   // the centre of the last texel in use
uniform float uDivisor;
uniform float uDepthK;     // (far - near) / (far + near)
out vec4 oColor;
void main() {
  vec2 p = clamp((gl_FragCoord.xy - vec2(uFrameOrigin)) / uDivisor, vec2(0.5), uLayerLast);
  float d = texelFetch(uFrameDepth, ivec2(gl_FragCoord.xy), 0).r;
  // The four texels compared lie inside the part of the layer in use (the
  // texture may be larger), also at its edges.
  vec2 inside = min(max(p, vec2(1.0)), max(uLayerLast - 0.5, vec2(1.0)));
  vec2 low = floor(inside - 0.5);
#ifdef GL_ARB_texture_gather
  // x: (0, 1), y: (1, 1), z: (1, 0), w: (0, 0) from the lower left texel
  vec4 g = textureGather(uLayerDepth, inside * uLayerTexel);
#else
  ivec2 l = ivec2(low);
  vec4 g = vec4(texelFetch(uLayerDepth, l + ivec2(0, 1), 0).r, texelFetch(uLayerDepth, l + ivec2(1, 1), 0).r,
                texelFetch(uLayerDepth, l + ivec2(1, 0), 0).r, texelFetch(uLayerDepth, l, 0).r);
#endif
  vec4 apart = abs(g - d);
  float same = (1.0 - (2.0 * d - 1.0) * uDepthK) * 0.125 / uDepthK;
  vec2 pick = vec2(0.0, 1.0);
  float best = apart.x;
  if (apart.y < best) { best = apart.y; pick = vec2(1.0, 1.0); }
  if (apart.z < best) { best = apart.z; pick = vec2(1.0, 0.0); }
  if (apart.w < best) pick = vec2(0.0, 0.0);
  vec2 at = all(lessThan(apart, vec4(same))) ? p : low + pick + 0.5;
  oColor = texture(uLayer, at * uLayerTexel);
}
)";

// The textures of the bound draw frame's colour and depth, or 0 where an
// attachment is not a texture (nor there).
GLuint AttachedTexture(GLenum attachment) {
  GLint type = GL_NONE, name = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type != GL_TEXTURE) return 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  return static_cast<GLuint>(name);
}

// How the sprites' program reads a Vertex.
constexpr gl_program::VertexAttribute kVertexLayout[] = {
    {0, 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, pos)},
    {1, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, uv)},
    {2, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, color)},
};

}  // namespace

bool DrawnSmall(int transparency, float area) {
  return (transparency == VIS_TRANSP_ALPHA || transparency == VIS_TRANSP_ADDITIVE) && area >= kLayerFromArea;
}

bool Pass::Init() {
  m_Program = gl_program::Link(kVertex, kFragment);
  m_CompositeProgram = gl_program::Link(kCompositeVertex, kCompositeFragment);
  m_NearestDepthProgram = gl_program::Link(kCompositeVertex, kNearestDepthFragment);
  if (!m_Program || !m_CompositeProgram || !m_NearestDepthProgram) return false;
  m_uViewProj = glGetUniformLocation(m_Program, "uViewProj");
  m_uView = glGetUniformLocation(m_Program, "uView");
  m_uFog = glGetUniformLocation(m_Program, "uFog");
  m_uFogRange = glGetUniformLocation(m_Program, "uFogRange");
  m_uFogColor = glGetUniformLocation(m_Program, "uFogColor");
  m_uPremultiply = glGetUniformLocation(m_Program, "uPremultiply");
  glUseProgram(m_Program);
  glUniform1i(glGetUniformLocation(m_Program, "uTexture"), 0);
  m_cFrameOrigin = glGetUniformLocation(m_CompositeProgram, "uFrameOrigin");
  m_cLayerTexel = glGetUniformLocation(m_CompositeProgram, "uLayerTexel");
  m_cLayerLast = glGetUniformLocation(m_CompositeProgram, "uLayerLast");
  m_cDepthK = glGetUniformLocation(m_CompositeProgram, "uDepthK");
  glUseProgram(m_CompositeProgram);
  glUniform1i(glGetUniformLocation(m_CompositeProgram, "uLayer"), 0);
  glUniform1i(glGetUniformLocation(m_CompositeProgram, "uLayerDepth"), 1);
  glUniform1i(glGetUniformLocation(m_CompositeProgram, "uFrameDepth"), 2);
  glUniform1f(glGetUniformLocation(m_CompositeProgram, "uDivisor"), static_cast<float>(kLayerDivisor));
  m_nFrameView = glGetUniformLocation(m_NearestDepthProgram, "uFrameView");
  glUseProgram(m_NearestDepthProgram);
  glUniform1i(glGetUniformLocation(m_NearestDepthProgram, "uFrameDepth"), 2);
  glUniform1i(glGetUniformLocation(m_NearestDepthProgram, "uDivisor"), kLayerDivisor);
  glUseProgram(0);

  glGenVertexArrays(1, &m_Vao);
  glGenBuffers(1, &m_Vbo);
  glBindVertexArray(m_Vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
  gl_program::ApplyLayout(kVertexLayout, sizeof(Vertex));
  glBindVertexArray(0);
  glGenVertexArrays(1, &m_EmptyVao);

  // Sprites sample their cells half a texel inside, so clamping never
  // shows; one sampler spares setting the state on every texture.
  glGenSamplers(1, &m_Sampler);
  glSamplerParameteri(m_Sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(m_Sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_Sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  // Depths are read texel by texel, never filtered or compared.
  glGenSamplers(1, &m_DepthSampler);
  glSamplerParameteri(m_DepthSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(m_DepthSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(m_DepthSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_DepthSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_DepthSampler, GL_TEXTURE_COMPARE_MODE, GL_NONE);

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
  if (m_CompositeFbo) glDeleteFramebuffers(1, &m_CompositeFbo);
  if (m_LayerColor) glDeleteTextures(1, &m_LayerColor);
  if (m_LayerDepth) glDeleteTextures(1, &m_LayerDepth);
  m_LayerFbo = m_CompositeFbo = m_LayerColor = m_LayerDepth = m_CompositeColor = 0;
  m_LayerSize[0] = m_LayerSize[1] = 0;
  m_bLayerOpen = m_bLayerBroken = false;
  if (m_Vbo) glDeleteBuffers(1, &m_Vbo);
  if (m_Vao) glDeleteVertexArrays(1, &m_Vao);
  if (m_EmptyVao) glDeleteVertexArrays(1, &m_EmptyVao);
  if (m_Sampler) glDeleteSamplers(1, &m_Sampler);
  if (m_DepthSampler) glDeleteSamplers(1, &m_DepthSampler);
  if (m_White) glDeleteTextures(1, &m_White);
  if (m_Program) glDeleteProgram(m_Program);
  if (m_CompositeProgram) glDeleteProgram(m_CompositeProgram);
  if (m_NearestDepthProgram) glDeleteProgram(m_NearestDepthProgram);
  m_Vbo = m_Vao = m_EmptyVao = m_Sampler = m_DepthSampler = m_White = m_Program = m_CompositeProgram =
      m_NearestDepthProgram = 0;
}

void Pass::Begin(const gl_math::Mat4& view, const gl_math::Mat4& viewProj, const Fog& fog, float nearPlane,
                 float farPlane) {
  m_DepthK = farPlane > nearPlane && nearPlane > 0.0f ? (farPlane - nearPlane) / (farPlane + nearPlane) : 0.0f;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_Frame);
  glGetIntegerv(GL_VIEWPORT, m_Viewport);
  glGetIntegerv(GL_SCISSOR_BOX, m_Scissor);
  m_bScissor = glIsEnabled(GL_SCISSOR_TEST);
  m_Fog = fog;
  m_ViewProj = viewProj;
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
  if (m_bLayerBroken || m_Frame == 0 || !(m_DepthK > 0.0f)) return false;
  const int w = (m_Viewport[2] + kLayerDivisor - 1) / kLayerDivisor,
            h = (m_Viewport[3] + kLayerDivisor - 1) / kLayerDivisor;
  if (w <= 0 || h <= 0) return false;
  // The layer needs the frame's colour and depth as textures: it reads the
  // depth, and lays itself over the colour through a frame of its own
  // (the depth must not be read while it is attached to the frame drawn
  // into). A frame without them draws its sprites whole.
  const GLuint color = AttachedTexture(GL_COLOR_ATTACHMENT0);
  GLuint depth = AttachedTexture(GL_DEPTH_STENCIL_ATTACHMENT);
  if (!depth) depth = AttachedTexture(GL_DEPTH_ATTACHMENT);
  if (!color || !depth) return false;
  // The layer grows to the largest view it has served; a smaller view uses
  // its lower left part.
  if (!m_LayerFbo || w > m_LayerSize[0] || h > m_LayerSize[1]) {
    const int lw = std::max(w, m_LayerSize[0]), lh = std::max(h, m_LayerSize[1]);
    if (!m_LayerFbo) glGenFramebuffers(1, &m_LayerFbo);
    if (!m_LayerColor) glGenTextures(1, &m_LayerColor);
    if (!m_LayerDepth) glGenTextures(1, &m_LayerDepth);
    glBindTexture(GL_TEXTURE_2D, m_LayerColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, m_LayerDepth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, lw, lh, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_LayerFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_LayerColor, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_LayerDepth, 0);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_Frame));
    if (!complete) {
      m_bLayerBroken = true;
      return false;
    }
    m_LayerSize[0] = lw;
    m_LayerSize[1] = lh;
  }
  if (!m_CompositeFbo || color != m_CompositeColor) {
    if (!m_CompositeFbo) glGenFramebuffers(1, &m_CompositeFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_CompositeFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_Frame));
    if (!complete) {
      m_bLayerBroken = true;
      return false;
    }
    m_CompositeColor = color;
  }
  m_FrameDepth = depth;
  m_LayerUsed[0] = w;
  m_LayerUsed[1] = h;
  // The frame's depth, its nearest in each texel, so that the sprites hide
  // behind the scene.
  gl_counters::SetPass(gl_counters::Pass::ParticleLayer);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, m_LayerFbo);
  glViewport(0, 0, w, h);
  BindFrameDepth();
  glUseProgram(m_NearestDepthProgram);
  glUniform4i(m_nFrameView, m_Viewport[0], m_Viewport[1], m_Viewport[0] + m_Viewport[2] - 1,
              m_Viewport[1] + m_Viewport[3] - 1);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_ALWAYS);
  glBindVertexArray(m_EmptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glBindVertexArray(m_Vao);
  glActiveTexture(GL_TEXTURE0);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  m_bLayerOpen = true;
  // Empty: x0 past x1.
  m_LayerBounds[0] = m_LayerBounds[1] = std::numeric_limits<int>::max();
  m_LayerBounds[2] = m_LayerBounds[3] = std::numeric_limits<int>::min();
  return true;
}

void SetLayerOverWholeViewForTesting(bool on) { g_bLayerOverWholeView = on; }
std::array<int, 4> LastLayerRectangle() { return g_LastLayerRectangle; }

void Pass::AddToLayerBounds(const std::vector<Vertex>& vertices) {
  const float x0 = static_cast<float>(m_Viewport[0]), y0 = static_cast<float>(m_Viewport[1]);
  const float w = static_cast<float>(m_Viewport[2]), h = static_cast<float>(m_Viewport[3]);
  const gl_math::Mat4& m = m_ViewProj;
  // Each triangle is cut at the near plane before it is bounded: a sprite
  // reaching behind the eye shows only what lies in front of it.
  gl_screen_box::ClipBounds bounds(x0, y0, w, h);
  for (std::size_t first = 0; first + 3 <= vertices.size() && !bounds.Whole(); first += 3) {
    float clip[3][4];
    for (int k = 0; k < 3; ++k) {
      const Vertex& v = vertices[first + static_cast<std::size_t>(k)];
      for (int r = 0; r < 4; ++r)
        clip[k][r] = m.at(r, 0) * v.pos[0] + m.at(r, 1) * v.pos[1] + m.at(r, 2) * v.pos[2] + m.at(r, 3);
    }
    bounds.AddPolygon(clip, 3);
  }
  if (!bounds.Any()) return;
  float lo[2] = {-INFINITY, -INFINITY}, hi[2] = {INFINITY, INFINITY};
  if (!bounds.Whole()) {
    lo[0] = bounds.Lo()[0], lo[1] = bounds.Lo()[1];
    hi[0] = bounds.Hi()[0], hi[1] = bounds.Hi()[1];
  }
  if (!(lo[0] <= hi[0])) return;
  // The composite reads the layer filtered: a layer texel on each side
  // and a pixel for rounding.
  const float margin = 2.0f * kLayerDivisor + 1.0f;
  auto clamp = [](float f, float a, float b) { return static_cast<int>(std::floor(std::clamp(f, a, b))); };
  const int bx0 = clamp(lo[0] - margin, x0, x0 + w), by0 = clamp(lo[1] - margin, y0, y0 + h);
  const int bx1 = clamp(hi[0] + margin + 1.0f, x0, x0 + w), by1 = clamp(hi[1] + margin + 1.0f, y0, y0 + h);
  m_LayerBounds[0] = std::min(m_LayerBounds[0], bx0);
  m_LayerBounds[1] = std::min(m_LayerBounds[1], by0);
  m_LayerBounds[2] = std::max(m_LayerBounds[2], bx1);
  m_LayerBounds[3] = std::max(m_LayerBounds[3], by1);
}

void Pass::BindFrameDepth() {
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, m_FrameDepth);
  glBindSampler(2, m_DepthSampler);
}

void Pass::Composite() {
  if (!m_bLayerOpen) return;
  m_bLayerOpen = false;
  gl_counters::SetPass(gl_counters::Pass::ParticleLayer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_CompositeFbo);
  glViewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
  // Laid over only where its sprites reach (and inside the scissor the
  // view was drawn with): elsewhere the layer is clear and would leave
  // each pixel as it is.
  int box[4] = {m_LayerBounds[0], m_LayerBounds[1], m_LayerBounds[2], m_LayerBounds[3]};
  if (m_bScissor) {
    box[0] = std::max(box[0], m_Scissor[0]);
    box[1] = std::max(box[1], m_Scissor[1]);
    box[2] = std::min(box[2], m_Scissor[0] + m_Scissor[2]);
    box[3] = std::min(box[3], m_Scissor[1] + m_Scissor[3]);
  }
  if (g_bLayerOverWholeView) {
    box[0] = m_Viewport[0], box[1] = m_Viewport[1];
    box[2] = m_Viewport[0] + m_Viewport[2], box[3] = m_Viewport[1] + m_Viewport[3];
  }
  const bool nothing = box[2] <= box[0] || box[3] <= box[1];
  g_LastLayerRectangle = nothing ? std::array<int, 4>{0, 0, 0, 0} : std::array<int, 4>{box[0], box[1], box[2], box[3]};
  glEnable(GL_SCISSOR_TEST);
  glScissor(box[0], box[1], nothing ? 0 : box[2] - box[0], nothing ? 0 : box[3] - box[1]);
  glDisable(GL_DEPTH_TEST);
  glUseProgram(m_CompositeProgram);
  glUniform2i(m_cFrameOrigin, m_Viewport[0], m_Viewport[1]);
  glUniform2f(m_cLayerTexel, 1.0f / static_cast<float>(m_LayerSize[0]), 1.0f / static_cast<float>(m_LayerSize[1]));
  glUniform2f(m_cLayerLast, static_cast<float>(m_LayerUsed[0]) - 0.5f, static_cast<float>(m_LayerUsed[1]) - 0.5f);
  glUniform1f(m_cDepthK, m_DepthK);
  BindFrameDepth();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, m_LayerDepth);
  glBindSampler(1, m_DepthSampler);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_2D, m_LayerColor);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(m_EmptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // The frame as it was, the depth read no more (a texture bound to a
  // unit while its frame is drawn into is a loop), units 1 and 2 without
  // samplers, and the sprites' program, sampler and vertices.
  glBindSampler(1, 0);
  glBindSampler(2, 0);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_Frame));
  glScissor(m_Scissor[0], m_Scissor[1], m_Scissor[2], m_Scissor[3]);
  if (!m_bScissor) glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glBindSampler(0, m_Sampler);
  glBindVertexArray(m_Vao);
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
  gl_counters::SetPass(layered ? gl_counters::Pass::ParticleLayer : gl_counters::Pass::Particles);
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
  if (layered) AddToLayerBounds(vertices);
  Upload(vertices);
  gl_counters::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
}

void Pass::End() {
  Composite();
  glBindSampler(0, 0);
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glUseProgram(0);
}

}  // namespace gl_particles
