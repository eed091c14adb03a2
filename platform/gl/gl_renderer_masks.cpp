// The frame's 2-D layer over its 3-D view: the live screen masks in draw
// order (runs of one texture and state, unblended where they are opaque),
// the 2-D lines and the printed text.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_font.h"
#include "platform/gl/gl_renderer_local.h"

namespace gl_renderer {

// The corners run round the rectangle from (x, y), and the two triangles share the diagonal from
// corner 0 to corner 2, so each call appends exactly six vertices. Texture coordinates travel with
// their corners, so a negative w or h mirrors the picture instead of losing it.
void GlRenderer::AddQuad(std::vector<Vertex>& out, float x, float y, float w, float h, float u1, float v1, float u2,
                         float v2, const float color[4], float angle, float cx, float cy) {
  float px[4] = {x, x + w, x + w, x};
  float py[4] = {y, y, y + h, y + h};
  const float pu[4] = {u1, u2, u2, u1};
  const float pv[4] = {v1, v1, v2, v2};
  // The angle is in radians; with y pointing down a positive one turns clockwise on screen: a
  // quarter turn takes (cx + 10, cy) to (cx, cy + 10). Skipping angle 0 keeps snapped corners
  // exactly where SnapSpan put them.
  if (angle != 0.0f) {
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
      const float dx = px[i] - cx, dy = py[i] - cy;
      px[i] = cx + dx * c - dy * s;
      py[i] = cy + dx * s + dy * c;
    }
  }
  static constexpr int kCorners[6] = {0, 1, 2, 0, 2, 3};
  for (int i : kCorners) out.push_back({px[i], py[i], pu[i], pv[i], color[0], color[1], color[2], color[3]});
}

void GlRenderer::SnapSpan(float& from, float& size) {
  // A span of size 0 stays empty rather than being widened to a pixel.
  if (size == 0.0f || !std::isfinite(from) || !std::isfinite(size)) return;
  const float lo = std::min(from, from + size), hi = std::max(from, from + size);
  // For a span from 10.5 of size 2 this gives 10 and 12, so pixels 10 and 11 are covered. A thin
  // one from 10.6 to 10.9 gives 11 for both ends, and the next line widens it to pixel 11 alone.
  float first = std::ceil(lo - 0.5f), end = std::ceil(hi - 0.5f);
  if (end <= first) end = first + 1;
  // The sign of the size is kept so that a mirrored quad stays mirrored: from 20 with size -5
  // comes back as 20 and -5, not as 15 and 5.
  if (size > 0) {
    from = first;
    size = end - first;
  } else {
    from = end;
    size = first - end;
  }
}

void GlRenderer::BuildMasks(FrameList& out) {
  std::vector<MaskRun>& runs = out.runs;
  std::vector<Vertex>& vertices = out.masks;
  for (const VisScreenMask_cl* mask : VisScreenMask_cl::GetAllInDrawOrder()) {
    if (!mask->IsDrawn()) continue;
    const VisTextureObject_cl* texture = mask->GetTextureObject();
    GLuint name = TextureOf(texture);
    if (!name) continue;
    const float tw = static_cast<float>(texture->GetTextureWidth());
    const float th = static_cast<float>(texture->GetTextureHeight());
    const VColorRef mc = mask->GetColor();
    const float alpha = mask->GetAlphaValue();
    // Positions are in the half-pixel-shifted convention of the original
    // device; a mask without the automatic shift is moved by that half
    // pixel to land on the same pixels here.
    const float shift = mask->GetUseTexelShift() ? 0.0f : 0.5f;
    // Marks where this mask's vertices begin, both for its run and for OpaqueQuads, which must
    // judge this mask alone. It is an index because the vector may move as it grows.
    const std::size_t first = vertices.size();
    // Item colour and mask colour multiply as fractions, and alpha is scaled once more by the
    // mask's alpha value: 255 and 128 with 0.5 give about 0.25.
    auto colorOf = [&](VColorRef c, float out[4]) {
      out[0] = (c.r / 255.0f) * (mc.r / 255.0f);
      out[1] = (c.g / 255.0f) * (mc.g / 255.0f);
      out[2] = (c.b / 255.0f) * (mc.b / 255.0f);
      out[3] = (c.a / 255.0f) * (mc.a / 255.0f) * alpha;
    };
    if (mask->HasFrameList()) {
      for (const VisMaskFrame_t& f : mask->GetFrames()) {
        float color[4];
        colorOf(f.color, color);
        float fx = f.x + shift, fy = f.y + shift, fw = f.width, fh = f.height;
        // Only upright frames are snapped, since a turned quad's edges do not follow the pixel
        // grid. The turning centre below gets the same shift as the corners, or the frame would
        // swing about a point half a pixel off.
        if (f.angle == 0.0f) {
          SnapSpan(fx, fw);
          SnapSpan(fy, fh);
        }
        AddQuad(vertices, fx, fy, fw, fh, f.srcX / tw, f.srcY / th, (f.srcX + f.srcWidth) / tw,
                (f.srcY + f.srcHeight) / th, color, f.angle, f.centerX + shift, f.centerY + shift);
      }
    } else {
      float x, y, w, h, x1, y1, x2, y2;
      mask->GetPos(x, y);
      mask->GetTargetSize(w, h);
      mask->GetTextureRange(x1, y1, x2, y2);
      float color[4];
      colorOf(V_RGBA_WHITE, color);
      x += shift;
      y += shift;
      SnapSpan(x, w);
      SnapSpan(y, h);
      AddQuad(vertices, x, y, w, h, x1 / tw, y1 / th, x2 / tw, y2 / th, color, 0, 0, 0);
    }
    // A frame list may be empty; no run of zero vertices is made for it.
    if (vertices.size() == first) continue;
    // Alpha blending of texels that are all opaque, at full colour alpha,
    // only replaces what is behind: drawn without it (the same picture).
    int transparency = mask->GetTransparency();
    // Settled before the run is made, because transparency is part of the state compared: an
    // opaque alpha mask can then join an unblended neighbour.
    if (transparency == VIS_TRANSP_ALPHA &&
        OpaqueQuads(texture, vertices, first, mask->GetWrappingU(), mask->GetWrappingV()))
      transparency = VIS_TRANSP_NONE;
    const MaskRun run{
        name,  mask->GetFiltering(),   mask->GetWrappingU(), mask->GetWrappingV(), mask->GetDepthWrite(), transparency,
        first, vertices.size() - first};
    // Only the last run may grow. Its vertices end exactly where this mask's begin, so a larger
    // count is enough, and joining an earlier run would break the draw order.
    if (!runs.empty() && runs.back().SameStateAs(run))
      runs.back().count += run.count;
    else
      runs.push_back(run);
  }
}

// All the quads are judged by one rectangle round their texture ranges, so a transparent texel
// lying between two frames of a list also gives false. That costs only a blended draw, not a
// different picture.
bool GlRenderer::OpaqueQuads(const VisTextureObject_cl* texture, const std::vector<Vertex>& vertices, std::size_t first,
                             bool wrapU, bool wrapV) {
  const int w = texture->GetTextureWidth(), h = texture->GetTextureHeight();
  float u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  for (std::size_t i = first; i < vertices.size(); ++i) {
    const Vertex& v = vertices[i];
    // Written as a negation so that a NaN alpha also fails.
    if (!(v.a >= 1.0f)) return false;
    u0 = std::min(u0, v.u * static_cast<float>(w));
    u1 = std::max(u1, v.u * static_cast<float>(w));
    v0 = std::min(v0, v.v * static_cast<float>(h));
    v1 = std::max(v1, v.v * static_cast<float>(h));
  }
  // Catches ranges that cannot be turned into texel numbers, including the starting infinities
  // left when there are no vertices or every coordinate is NaN.
  if (!std::isfinite(u0) || !std::isfinite(u1) || !std::isfinite(v0) || !std::isfinite(v1)) return false;
  // The texels one axis samples, as [lo, hi] inside [0, size).
  auto span = [](float from, float to, int size, bool wrap, int& lo, int& hi) {
    // On an axis of 64 texels, a range from 8 to 16 becomes 7 to 17. The full range 0 to 64
    // becomes -1 to 65, which means all texels when wrapping and is clamped to 0 to 63 otherwise.
    const double a = std::floor(static_cast<double>(from)) - 1.0, b = std::ceil(static_cast<double>(to)) + 1.0;
    if (wrap && (a < 0 || b > size - 1)) {
      lo = 0, hi = size - 1;
    } else {
      lo = static_cast<int>(std::clamp(a, 0.0, size - 1.0));
      hi = static_cast<int>(std::clamp(b, 0.0, size - 1.0));
    }
  };
  std::array<int, 4> rect{};
  span(u0, u1, w, wrapU, rect[0], rect[2]);
  span(v0, v1, h, wrapV, rect[1], rect[3]);
  auto it = m_Textures.find(texture);
  if (it == m_Textures.end()) return false;
  std::vector<OpaqueRect>& known = it->second.opaqueRects;
  for (const OpaqueRect& r : known)
    if (r.rect == rect) return r.opaque;
  // Pixels are four bytes each with alpha last, in rows without padding: texel (2, 1) of a texture
  // 64 wide has its alpha at 256 + 8 + 3 = 267. The scan stops at the first texel that is not
  // opaque.
  const std::uint8_t* pixels = texture->GetPixels().data();
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  bool opaque = true;
  for (int y = rect[1]; y <= rect[3] && opaque; ++y)
    for (int x = rect[0]; x <= rect[2] && opaque; ++x)
      opaque = pixels[static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x) * 4 + 3] == 255;
  // Ranges that move every frame would otherwise pile up.
  if (known.size() >= 64) known.clear();
  known.push_back({rect, opaque});
  return opaque;
}

void GlRenderer::DrawMasks(const FrameList& list) {
  if (list.runs.empty()) return;
  glUseProgram(m_MaskProgram);
  glUniform2f(m_uScreen, static_cast<float>(m_iWidth), static_cast<float>(m_iHeight));
  glBindVertexArray(m_Vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
  glActiveTexture(GL_TEXTURE0);
  // Masks lie over the 3-D view: no depth test, but a mask may still
  // write its depth.
  glEnable(GL_DEPTH_TEST);
  // OpenGL writes depth only while the depth test is enabled, so the test stays on with a function
  // that always passes.
  glDepthFunc(GL_ALWAYS);
  // All runs share this one upload; each then draws its own range of it.
  gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.masks.size() * sizeof(Vertex)),
                          list.masks.data(), GL_STREAM_DRAW);
  RecordScreen(list.masks);
  for (const MaskRun& run : list.runs) {
    m_Samplers.Bind(0, run.name, run.linear, run.wrapU, run.wrapV);
    gl_program::SetBlend(run.transparency);
    if (run.transparency == VIS_TRANSP_NONE) ++gl_counters::g_counting.unblendedMaskDraws;
    glDepthMask(run.depthWrite ? GL_TRUE : GL_FALSE);
    ++gl_counters::g_counting.maskDraws;
    gl_counters::DrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
  }
  // The depth mask must be put back because it also governs depth clears: left off by the last
  // run, it would keep a later clear from touching the depth.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
}

void GlRenderer::BuildScreenLines(FrameList& out) {
  std::vector<Vertex>& vertices = out.lines;
  for (const VisGame_cl::Line& line : Vision::Game.GetPendingLines()) {
    if (!line.screen) continue;
    const VColorRef c = VColorRef::FromPacked(line.argb);
    // The half pixel moves an end point onto its pixel's centre: (10, 20) is drawn at (10.5,
    // 20.5).
    for (const VisVector_cl* p : {&line.start, &line.end})
      vertices.push_back({p->x + 0.5f, p->y + 0.5f, 0, 0, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
  }
}

void GlRenderer::DrawUntextured(const std::vector<Vertex>& vertices, GLenum mode, bool blend) {
  if (vertices.empty() || !m_White) return;
  glUseProgram(m_MaskProgram);
  glUniform2f(m_uScreen, static_cast<float>(m_iWidth), static_cast<float>(m_iHeight));
  glBindVertexArray(m_Vao);
  glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
  m_Samplers.Bind(0, m_White, false, false, false);
  glDisable(GL_DEPTH_TEST);
  if (blend)
    gl_program::SetBlend(VIS_TRANSP_ALPHA);
  else
    glDisable(GL_BLEND);
  gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                          GL_STREAM_DRAW);
  // Lines are left out of the capture; only triangles are handed to it.
  if (mode == GL_TRIANGLES) RecordScreen(vertices);
  gl_counters::DrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
  glDisable(GL_BLEND);
}

void GlRenderer::BuildScreenTexts(FrameList& out) {
  const auto& texts = Vision::Message.GetPendingTexts2D();
  if (texts.empty()) return;
  constexpr float kScale = 2.0f;
  constexpr float kAdvance = (gl_font::kGlyphWidth + 1) * kScale;
  // Shadows and lit pixels are gathered apart so that all shadows are drawn first. A font pixel at
  // x covers x to x + 2 and its shadow x + 1 to x + 3, which would otherwise darken a lit
  // neighbour drawn earlier.
  std::vector<Vertex> shadow, light;
  const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  for (const VisMessage_cl::Text2D& text : texts) {
    float left = static_cast<float>(text.x);
    const float top = static_cast<float>(text.y);
    if (top >= static_cast<float>(m_iHeight) || top + gl_font::kGlyphHeight * kScale < 0.0f) continue;
    for (char c : text.text) {
      // Leaves this text only, since its further characters lie still further right; the next text
      // starts at its own position.
      if (left >= static_cast<float>(m_iWidth)) break;
      const char* glyph = gl_font::Glyph(c);
      for (int row = 0; row < gl_font::kGlyphHeight; ++row)
        for (int col = 0; col < gl_font::kGlyphWidth; ++col) {
          if (glyph[row * gl_font::kGlyphWidth + col] != '#') continue;
          const float x = left + col * kScale, y = top + row * kScale;
          AddQuad(shadow, x + 1.0f, y + 1.0f, kScale, kScale, 0, 0, 1, 1, black, 0, 0, 0);
          AddQuad(light, x, y, kScale, kScale, 0, 0, 1, 1, white, 0, 0, 0);
        }
      left += kAdvance;
    }
  }
  if (light.empty()) return;
  out.texts = std::move(shadow);
  out.texts.insert(out.texts.end(), light.begin(), light.end());
}

// Expects next to be m_Next, since the swap exchanges the members themselves. Afterwards next
// refers to the lists of the frame before, so nothing may read it as this frame's.
void GlRenderer::DrawOverlays(FrameList& next) {
  gl_counters::SetPass(gl_counters::Pass::Masks);
  DrawMasks(next);
  DrawUntextured(next.lines, GL_LINES, true);
  DrawUntextured(next.texts, GL_TRIANGLES, false);
  // Taken after the lists are built, because building them can itself make GL copies of textures
  // and raise the count.
  next.textureChanges = m_iTextureChanges;
  next.valid = true;
  std::swap(m_Shown, m_Next);
}

void GlRenderer::RecordScreen(const std::vector<Vertex>& vertices) const {
  if (vertices.empty()) return;
  // The vertices go over as plain floats with a stride of eight, position first, so the capture
  // depends on the layout of Vertex.
  gl_counters::g_capture.RecordScreen(&vertices[0].x, sizeof(Vertex) / sizeof(float), vertices.size(),
                                      static_cast<float>(m_iWidth), static_cast<float>(m_iHeight));
}

}  // namespace gl_renderer
