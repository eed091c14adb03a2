// The honest minimal frame of a captured frame (see minimal_frame.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/program_mission/minimal_frame.h"
#include "platform/gl/gl_shaders.h"

namespace mission_bench {

namespace {

using gl_counters::Pass;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The sprite layer's pixels a texel each way (as the game's).
constexpr int kLayerDivisor = 4;

void Transform(const float m[16], const float* v, float out[4]) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// What writes depth alone: the plain program's positions, no colour.
constexpr const char* kDepthOnlyVertex = R"(#version 330 core
layout(location = 0) in vec4 aPos;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * aPos; }
)";
constexpr const char* kDepthOnlyFragment = R"(#version 330 core
void main() {}
)";

// The sprite layer's depth: the nearest of the frame's depths under each
// of its texels, four by four pixels in four gathers.
constexpr const char* kFullViewVertex = R"(#version 330 core
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* kNearestDepthFragment = R"(#version 330 core
#extension GL_ARB_texture_gather : require
uniform sampler2D uFrameDepth;
uniform ivec2 uLast;
void main() {
  ivec2 first = ivec2(gl_FragCoord.xy) * 4;
  vec2 texel = 1.0 / vec2(textureSize(uFrameDepth, 0));
  float d = 1.0;
  for (int y = 0; y < 4; y += 2)
    for (int x = 0; x < 4; x += 2) {
      vec4 g = textureGather(uFrameDepth, min(vec2(first + ivec2(x, y)) + 1.0, vec2(uLast)) * texel);
      d = min(d, min(min(g.x, g.y), min(g.z, g.w)));
    }
  gl_FragDepth = d;
}
)";

// The box (pixels from the lower left, x0 y0 inside, x1 y1 past) of the
// triangles through the view-projection on a width x height view, each
// cut at the near plane first, grown by `margin` on each side and kept
// inside the view; empty (x1 <= x0) when none shows.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

PixelBox ScreenBox(const float* vertices, std::size_t count, const float viewProj[16], int width, int height,
                   float margin) {
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  auto add = [&](const float clip[4]) {
    if (!(clip[3] > 1e-6f)) return;
    const float x = (clip[0] / clip[3] + 1.0f) * 0.5f * static_cast<float>(width);
    const float y = (clip[1] / clip[3] + 1.0f) * 0.5f * static_cast<float>(height);
    lo[0] = std::min(lo[0], x);
    lo[1] = std::min(lo[1], y);
    hi[0] = std::max(hi[0], x);
    hi[1] = std::max(hi[1], y);
  };
  for (std::size_t t = 0; t + 2 < count; t += 3) {
    float clip[3][4];
    for (int k = 0; k < 3; ++k) Transform(viewProj, vertices + (t + static_cast<std::size_t>(k)) * 6, clip[k]);
    // In front of the near plane: z + w >= 0. Each corner in front, and
    // where an edge crosses the plane.
    for (int k = 0; k < 3; ++k) {
      const float* a = clip[k];
      const float* b = clip[(k + 1) % 3];
      const float da = a[2] + a[3], db = b[2] + b[3];
      if (da >= 0) add(a);
      if ((da < 0) != (db < 0)) {
        const float s = da / (da - db);
        float at[4];
        for (int i = 0; i < 4; ++i) at[i] = a[i] + (b[i] - a[i]) * s;
        add(at);
      }
    }
  }
  PixelBox box;
  if (!(lo[0] <= hi[0])) return box;
  auto clamp = [](float f, int limit) { return static_cast<int>(std::floor(std::clamp(f, 0.0f, float(limit)))); };
  box.x0 = clamp(lo[0] - margin, width);
  box.y0 = clamp(lo[1] - margin, height);
  box.x1 = clamp(hi[0] + margin + 1.0f, width);
  box.y1 = clamp(hi[1] + margin + 1.0f, height);
  return box;
}

void Scissor(const PixelBox& box) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(box.x0, box.y0, box.Empty() ? 0 : box.x1 - box.x0, box.Empty() ? 0 : box.y1 - box.y0);
}

GLuint Texture(GLint format, int w, int h, GLenum layout, GLenum type, GLint filter) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, layout, type, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return name;
}

GLuint Framebuffer(GLuint color, GLuint depth, GLenum depthAttachment) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  if (color) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, depthAttachment, GL_TEXTURE_2D, depth, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    std::fprintf(stderr, "minimal frame: a frame buffer is incomplete\n");
  return fbo;
}

unsigned NextPowerOfTwo(unsigned v) {
  unsigned p = 1;
  while (p < v) p <<= 1;
  return p;
}

// The glow of a captured frame as the game drew it: its sources (the
// world's triangles of the glow pass, drawn again into a frame of their
// own over the scene's depth) and its screen quads in order: the
// downsample, the blurs (the quads reaching left of the screen by the blur
// step, horizontal then vertical), any other full-frame copy, and the
// glow laid over the frame last.
struct GlowWork {
  std::vector<float> sources;  // x y z w u v
  // Per quad vertex: screen pixels from the top left, texture coordinates
  // and a colour (the mask program's layout).
  std::vector<float> quads;
  std::size_t quadCount = 0;
  float blurStep = 0;
  int blurQuads = 0;
  bool Present() const { return quadCount >= 2; }
};

GlowWork SplitGlow(const Captured& c) {
  GlowWork g;
  const std::size_t first = c.FirstOf(Pass::Glow), n = c.passVertices[static_cast<int>(Pass::Glow)];
  for (std::size_t t = 0; t + 2 < n; t += 3) {
    const float* v = &c.vertices[(first + t) * 6];
    float clip[3][4];
    bool screen = true;
    for (int k = 0; k < 3; ++k) {
      Transform(c.viewProj, v + k * 6, clip[k]);
      screen = screen && std::fabs(clip[k][2] / clip[k][3] + 1.0f) < 1e-3f;
    }
    if (!screen) {
      g.sources.insert(g.sources.end(), v, v + 18);
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      const float x = (clip[k][0] / clip[k][3] + 1.0f) * 0.5f * static_cast<float>(c.width);
      const float y = (1.0f - clip[k][1] / clip[k][3]) * 0.5f * static_cast<float>(c.height);
      g.quads.insert(g.quads.end(), {x, y, v[k * 6 + 4], v[k * 6 + 5], 1, 1, 1, 1});
    }
  }
  g.quadCount = g.quads.size() / 48;
  for (std::size_t q = 1; q + 1 < g.quadCount; ++q) {
    float left = 0;
    for (int k = 0; k < 6; ++k) left = std::min(left, g.quads[(q * 6 + static_cast<std::size_t>(k)) * 8]);
    if (left < 0) {
      ++g.blurQuads;
      g.blurStep = -left;
    }
  }
  return g;
}

// The colour texture as a binary PPM (rows from the top), for a look at
// what the minimal frame drew.
void WritePicture(const char* path, GLuint texture, int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  FILE* out = std::fopen(path, "wb");
  if (!out) return;
  std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  for (int y = height - 1; y >= 0; --y) std::fwrite(rgb.data() + static_cast<std::size_t>(y) * row, 1, row, out);
  std::fclose(out);
}

}  // namespace

Minimal HonestFrame(const Captured& captured, const HonestOptions& options) {
  Minimal out;
  const int width = captured.width, height = captured.height;
  if (!captured.valid || width <= 0 || height <= 0) return out;
  PlainWindow w;
  if (!w.Open(width, height, false)) return out;
  out.triangles = static_cast<double>(captured.vertices.size() / 18);
  GLuint vao = 0, vbo = 0;
  if (!captured.vertices.empty()) PlainWindow::Upload(captured.vertices.data(), captured.vertices.size(), vao, vbo);
  const GLuint depthOnly = LinkProgram(kDepthOnlyVertex, kDepthOnlyFragment);
  const GLint depthOnlyViewProj = glGetUniformLocation(depthOnly, "uViewProj");
  const GLuint nearest = LinkProgram(kFullViewVertex, kNearestDepthFragment);
  glUseProgram(nearest);
  glUniform1i(glGetUniformLocation(nearest, "uFrameDepth"), 0);
  glUniform2i(glGetUniformLocation(nearest, "uLast"), width - 1, height - 1);
  glUseProgram(w.program);
  GLuint emptyVao = 0;
  glGenVertexArrays(1, &emptyVao);

  // The frame (colour and depth textures), the sprite layer (colour and
  // its nearest depths) and a frame of the colour alone to lay it over.
  const int lw = (width + kLayerDivisor - 1) / kLayerDivisor, lh = (height + kLayerDivisor - 1) / kLayerDivisor;
  const GLuint color = Texture(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
  const GLuint depth = Texture(GL_DEPTH24_STENCIL8, width, height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST);
  const GLuint layerColor = Texture(GL_RGBA8, lw, lh, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
  const GLuint layerDepth = Texture(GL_DEPTH_COMPONENT32F, lw, lh, GL_DEPTH_COMPONENT, GL_FLOAT, GL_NEAREST);
  const GLuint frame = Framebuffer(color, depth, GL_DEPTH_STENCIL_ATTACHMENT);
  const GLuint layerFbo = Framebuffer(layerColor, layerDepth, GL_DEPTH_ATTACHMENT);
  const GLuint colorOnly = Framebuffer(color, 0, 0);
  const bool layered = captured.passVertices[static_cast<int>(Pass::ParticleLayer)] > 0;
  const PixelBox layerBox =
      layered ? ScreenBox(&captured.vertices[captured.FirstOf(Pass::ParticleLayer) * 6],
                          captured.passVertices[static_cast<int>(Pass::ParticleLayer)], captured.viewProj, width,
                          height, 2.0f * kLayerDivisor + 1.0f)
              : PixelBox{};

  // The glow: its sources' frame, two half-size targets the blurs go back
  // and forth between, the game's shaders, its quads in one buffer.
  const GlowWork glow = options.glow ? SplitGlow(captured) : GlowWork{};
  const int halfW = static_cast<int>(NextPowerOfTwo(static_cast<unsigned>(width / 2)));
  const int halfH = static_cast<int>(NextPowerOfTwo(static_cast<unsigned>(height / 2)));
  const int fullW = static_cast<int>(NextPowerOfTwo(static_cast<unsigned>(width)));
  const int fullH = static_cast<int>(NextPowerOfTwo(static_cast<unsigned>(height)));
  GLuint glowColor = 0, glowFbo = 0, half[2] = {}, halfFbo[2] = {}, sourcesVao = 0, sourcesVbo = 0, quadVao = 0,
         quadVbo = 0, maskProgram = 0, blurProgram = 0, glowProgram = 0;
  PixelBox glowBox;
  if (glow.Present()) {
    glowColor = Texture(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
    glowFbo = Framebuffer(glowColor, depth, GL_DEPTH_STENCIL_ATTACHMENT);
    for (int i = 0; i < 2; ++i) {
      half[i] = Texture(GL_RGBA8, halfW, halfH, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR);
      halfFbo[i] = Framebuffer(half[i], 0, 0);
    }
    if (!glow.sources.empty()) PlainWindow::Upload(glow.sources.data(), glow.sources.size(), sourcesVao, sourcesVbo);
    // The downsample reads the sources' frame, which here is the view's
    // size where the game's copy of it sits in a power-of-two texture.
    std::vector<float> quads = glow.quads;
    for (std::size_t k = 0; k < 6; ++k) {
      float* v = &quads[k * 8];
      v[2] = v[2] * static_cast<float>(fullW) / static_cast<float>(width);
      v[3] = (v[3] * static_cast<float>(fullH) - static_cast<float>(fullH - height)) / static_cast<float>(height);
    }
    glGenVertexArrays(1, &quadVao);
    glGenBuffers(1, &quadVbo);
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(float)), quads.data(),
                 GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, a == 2 ? 4 : 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                            reinterpret_cast<void*>(static_cast<std::uintptr_t>(a * 2 * sizeof(float))));
    }
    maskProgram = LinkProgram(gl_shaders::kMaskVertex, gl_shaders::kMaskFragment);
    blurProgram = LinkProgram(gl_shaders::kMaskVertex, gl_shaders::kBlurFragment);
    glowProgram = LinkProgram(gl_shaders::kMaskVertex, gl_shaders::kGlowFragment);
    for (GLuint p : {maskProgram, blurProgram, glowProgram}) {
      glUseProgram(p);
      glUniform2f(glGetUniformLocation(p, "uScreen"), static_cast<float>(width), static_cast<float>(height));
      glUniform1f(glGetUniformLocation(p, "uDepth"), 0.0f);
      glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
    }
    glUseProgram(glowProgram);
    glUniform4f(glGetUniformLocation(glowProgram, "GlowParams"), 0.0f, 4.0f, 4.0f, 0.0f);
    glUseProgram(w.program);
    // Where the glow can show: its sources' box and the blur's reach
    // (each blur pass four taps a step of half-size texels each way, and
    // the filtering of the downsample and of the glow laid over).
    const float reach = 2.0f * (4.0f * glow.blurStep * static_cast<float>(glow.blurQuads / 2) + 2.0f) + 1.0f;
    if (!glow.sources.empty())
      glowBox = ScreenBox(glow.sources.data(), glow.sources.size() / 6, captured.viewProj, width, height, reach);
  }
  // The half-size image lies at the top of the frame the game copies it
  // from, its rows from blurY on going to the texture's rows from 0.
  const int blurY = height - halfH;
  const PixelBox halfBox = glowBox.Empty() ? PixelBox{}
                                           : PixelBox{glowBox.x0 / 2 - 1, (glowBox.y0 + height) / 2 - blurY - 1,
                                                      glowBox.x1 / 2 + 2, (glowBox.y1 + height) / 2 - blurY + 2};

  glBindTexture(GL_TEXTURE_2D, w.texture);
  // A full-view triangle of one texture: the same program through the
  // identity.
  const float fullView[18] = {-1, -1, 0, 1, 0, 0, 3, -1, 0, 1, 2, 0, -1, 3, 0, 1, 0, 2};
  GLuint fullVao = 0, fullVbo = 0;
  PlainWindow::Upload(fullView, 18, fullVao, fullVbo);
  glBindVertexArray(vao);
  auto pass = [&](Pass p) {
    const std::size_t n = captured.passVertices[static_cast<int>(p)];
    if (n) glDrawArrays(GL_TRIANGLES, static_cast<GLint>(captured.FirstOf(p)), static_cast<GLsizei>(n));
  };
  auto laidOver = [&](GLuint source) {
    glBindVertexArray(fullVao);
    glUniformMatrix4fv(w.viewProjAt, 1, GL_FALSE, kIdentity);
    glBindTexture(GL_TEXTURE_2D, source);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, w.texture);
    glUniformMatrix4fv(w.viewProjAt, 1, GL_FALSE, captured.viewProj);
    glBindVertexArray(vao);
  };
  // The samples of each pass, counted when asked.
  GLuint queries[gl_counters::kPassCount] = {};
  glGenQueries(gl_counters::kPassCount, queries);
  bool counting = false;
  auto begin = [&](Pass p) {
    if (counting) glBeginQuery(GL_SAMPLES_PASSED, queries[static_cast<int>(p)]);
  };
  auto end = [&] {
    if (counting) glEndQuery(GL_SAMPLES_PASSED);
  };
  auto quad = [&](GLuint program, std::size_t q) {
    glUseProgram(program);
    glBindVertexArray(quadVao);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(q * 6), 6);
  };
  // The glow's work after the scene, as the game's loop does it.
  auto drawGlow = [&] {
    if (!glow.Present()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, glowFbo);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    if (sourcesVao) {
      glBindVertexArray(sourcesVao);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(glow.sources.size() / 6));
    }
    glDisable(GL_DEPTH_TEST);
    // The downsample and the blurs into the half-size targets, inside the
    // box; the quads' screen places land where the game's copies take
    // them from.
    Scissor(halfBox);
    int target = 0;
    glBindTexture(GL_TEXTURE_2D, glowColor);
    for (std::size_t q = 0; q + 1 < glow.quadCount; ++q) {
      const bool blur = q > 0 && static_cast<int>(q) <= glow.blurQuads;
      if (q > 0 && !blur) {
        // Another full-frame copy over the frame.
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, frame);
        glViewport(0, 0, width, height);
        quad(maskProgram, q);
        continue;
      }
      glBindFramebuffer(GL_FRAMEBUFFER, halfFbo[target]);
      glViewport(0, -blurY, width, height);
      if (blur) {
        glUseProgram(blurProgram);
        const float u = glow.blurStep / static_cast<float>(halfW);
        const bool horizontal = q % 2 == 1;
        glUniform4f(glGetUniformLocation(blurProgram, "BlurStep"), horizontal ? u : 0.0f, horizontal ? 0.0f : u, 0,
                    0);
      }
      quad(blur ? blurProgram : maskProgram, q);
      glBindTexture(GL_TEXTURE_2D, half[target]);
      target = 1 - target;
    }
    // The glow added over the frame, inside the box.
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glViewport(0, 0, width, height);
    Scissor(glowBox);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    quad(glowProgram, glow.quadCount - 1);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(w.program);
    glBindTexture(GL_TEXTURE_2D, w.texture);
    glBindVertexArray(vao);
  };
  auto drawFrame = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glViewport(0, 0, width, height);
    glUniformMatrix4fv(w.viewProjAt, 1, GL_FALSE, captured.viewProj);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    if (options.prePass) {
      // Depth first: each pixel is then shaded once for the opaque world.
      glUseProgram(depthOnly);
      glUniformMatrix4fv(depthOnlyViewProj, 1, GL_FALSE, captured.viewProj);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      for (Pass p : {Pass::Ground, Pass::Opaque, Pass::AlphaTested}) pass(p);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glUseProgram(w.program);
      glDepthMask(GL_FALSE);
    }
    for (Pass p : {Pass::Ground, Pass::Opaque, Pass::AlphaTested}) {
      begin(p);
      pass(p);
      end();
    }
    glDepthMask(GL_FALSE);
    // The sky lies on the far plane: held there, not cut by it.
    glEnable(GL_DEPTH_CLAMP);
    begin(Pass::Sky);
    pass(Pass::Sky);
    end();
    glDisable(GL_DEPTH_CLAMP);
    for (Pass p : {Pass::Translucent, Pass::Particles}) {
      begin(p);
      pass(p);
      end();
    }
    // The sprite layer: the frame's nearest depths, the sprites into the
    // layer behind them, and the layer laid over the frame where its
    // sprites reach.
    begin(Pass::ParticleLayer);
    if (layered) {
      glBindFramebuffer(GL_FRAMEBUFFER, layerFbo);
      glViewport(0, 0, lw, lh);
      glUseProgram(nearest);
      glBindTexture(GL_TEXTURE_2D, depth);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glDepthMask(GL_TRUE);
      glDepthFunc(GL_ALWAYS);
      glBindVertexArray(emptyVao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glDepthMask(GL_FALSE);
      glDepthFunc(GL_LEQUAL);
      glUseProgram(w.program);
      glBindTexture(GL_TEXTURE_2D, w.texture);
      glBindVertexArray(vao);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      pass(Pass::ParticleLayer);
      glBindFramebuffer(GL_FRAMEBUFFER, colorOnly);
      glViewport(0, 0, width, height);
      Scissor(layerBox);
      laidOver(layerColor);
      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_BLEND);
      glBindFramebuffer(GL_FRAMEBUFFER, frame);
    }
    end();
    begin(Pass::Other);
    pass(Pass::Other);
    end();
    glDisable(GL_DEPTH_TEST);
    begin(Pass::Glow);
    drawGlow();
    end();
    begin(Pass::Masks);
    pass(Pass::Masks);
    end();
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    begin(Pass::Present);
    laidOver(color);
    end();
    SDL_GL_SwapWindow(w.window);
  };
  drawFrame();
  if (const char* picture = std::getenv("VELMORA_BENCH_MINIMAL_PICTURE")) WritePicture(picture, color, width, height);
  counting = true;
  drawFrame();
  counting = false;
  for (int p = 0; p < gl_counters::kPassCount; ++p) {
    if (p == static_cast<int>(Pass::Shadow)) continue;  // never begun
    GLuint64 samples = 0;
    glGetQueryObjectui64v(queries[p], GL_QUERY_RESULT, &samples);
    out.passSamples[p] = static_cast<double>(samples);
  }
  glDeleteQueries(gl_counters::kPassCount, queries);
  TimeFrames(drawFrame, out);
  if (glow.Present()) {
    // The glow's work alone, over the frame as drawn.
    Minimal glowAlone;
    TimeFrames(drawGlow, glowAlone);
    out.glowMs = glowAlone.ms;
    out.glowCpuMs = glowAlone.cpuMs;
    out.glowBoxShare = glowBox.Empty() ? 0.0
                                       : static_cast<double>(glowBox.x1 - glowBox.x0) * (glowBox.y1 - glowBox.y0) /
                                             (static_cast<double>(width) * height);
  }
  out.layerBoxShare = layerBox.Empty() ? 0.0
                                       : static_cast<double>(layerBox.x1 - layerBox.x0) * (layerBox.y1 - layerBox.y0) /
                                             (static_cast<double>(width) * height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (GLuint f : {frame, layerFbo, colorOnly, glowFbo, halfFbo[0], halfFbo[1]})
    if (f) glDeleteFramebuffers(1, &f);
  for (GLuint t : {color, depth, layerColor, layerDepth, glowColor, half[0], half[1]})
    if (t) glDeleteTextures(1, &t);
  for (GLuint b : {fullVbo, vbo, sourcesVbo, quadVbo})
    if (b) glDeleteBuffers(1, &b);
  for (GLuint a : {fullVao, vao, sourcesVao, quadVao, emptyVao})
    if (a) glDeleteVertexArrays(1, &a);
  for (GLuint p : {depthOnly, nearest, maskProgram, blurProgram, glowProgram})
    if (p) glDeleteProgram(p);
  w.Close();
  return out;
}

}  // namespace mission_bench
