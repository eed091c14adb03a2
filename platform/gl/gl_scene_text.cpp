// The frame's 3-D lines and texts the game asked for, drawn through the
// scene's stream buffer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/services.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_font.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_scene_local.h"

namespace gl_scene {

// Turns the pending world-space lines and 3-D texts into vertex lists, each sent with a single
// DrawStream call. Lines keep their world positions and rely on the view matrix already in
// m_uViewProj, while texts are projected here and drawn with an identity matrix. Both methods set
// uniforms without binding a program, so the scene's program must be current. With nothing to draw
// they return before touching GL.
void Scene::DrawLines() {
  const auto& lines = Vision::Game.GetPendingLines();
  std::vector<SceneVertex> vertices;
  for (const VisGame_cl::Line& line : lines) {
    if (line.screen) continue;
    const VColorRef c = VColorRef::FromPacked(line.argb);
    // GL_LINES reads vertices in pairs, so each line must add exactly its start and its end.
    for (const VisVector_cl* p : {&line.start, &line.end}) {
      SceneVertex v{};
      v.pos[0] = p->x;
      v.pos[1] = p->y;
      v.pos[2] = p->z;
      v.color[0] = c.r;
      v.color[1] = c.g;
      v.color[2] = c.b;
      v.color[3] = c.a;
      vertices.push_back(v);
    }
  }
  if (vertices.empty()) return;
  glUniform1i(m_uLit, 0);
  SetFog(true, false);
  BindTexture(0, false);
  gl_program::SetBlend(VIS_TRANSP_ALPHA);
  DrawStream(vertices, GL_LINES);
  glDisable(GL_BLEND);
}

void Scene::DrawTexts(const Camera& camera) {
  const auto& texts = Vision::Message.GetPendingTexts3D();
  if (texts.empty()) return;
  // The texts lie over the view at their projected points, centred, in
  // font pixels of kScale screen pixels; built directly in clip space.
  constexpr float kScale = 2.0f;
  constexpr size_t kMaxCharacters = 256;
  // Clip space is 2 wide across the viewport, so on a 1280 pixel view one pixel is 2 / 1280 =
  // 0.0015625.
  const float px = 2.0f / static_cast<float>(camera.viewportW), py = 2.0f / static_cast<float>(camera.viewportH);
  std::vector<SceneVertex> vertices;
  for (const VisMessage_cl::Text3D& text : texts) {
    const VisVector_cl& p = text.position;
    const gl_math::Mat4& m = camera.viewProj;
    float clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = m.at(r, 0) * p.x + m.at(r, 1) * p.y + m.at(r, 2) * p.z + m.at(r, 3);
    if (!(clip[3] > 0.0f)) continue;  // behind the eye
    const float cx = clip[0] / clip[3], cy = clip[1] / clip[3];
    // The view ends at 1, but a text centred a little outside may still reach into it, so the
    // limit is 2.
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx) > 2.0f || std::fabs(cy) > 2.0f) continue;
    const size_t n = std::min(text.text.size(), kMaxCharacters);
    const float advance = (gl_font::kGlyphWidth + 1) * kScale;
    // The gap after the last character isn't counted. If glyphs were 5 wide, the advance would be
    // 12 and three characters would take 3 * 12 - 2 = 34 pixels, starting 17 left of the centre.
    float left = cx - (static_cast<float>(n) * advance - kScale) * 0.5f * px;
    const float top = cy + gl_font::kGlyphHeight * kScale * 0.5f * py;
    for (size_t i = 0; i < n; ++i, left += advance * px) {
      const char* glyph = gl_font::Glyph(text.text[i]);
      for (int row = 0; row < gl_font::kGlyphHeight; ++row)
        for (int col = 0; col < gl_font::kGlyphWidth; ++col) {
          if (glyph[row * gl_font::kGlyphWidth + col] != '#') continue;
          const float x0 = left + col * kScale * px, x1 = x0 + kScale * px;
          // Glyph rows run downwards while clip space y runs up, hence the subtraction.
          const float y0 = top - row * kScale * py, y1 = y0 - kScale * py;
          auto corner = [](float x, float y) {
            SceneVertex v{};
            v.pos[0] = x;
            v.pos[1] = y;
            std::memset(v.color, 255, sizeof v.color);
            return v;
          };
          for (const SceneVertex& v :
               {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y0), corner(x1, y1), corner(x0, y1)})
            vertices.push_back(v);
        }
    }
  }
  if (vertices.empty()) return;
  const gl_math::Mat4 identity;
  glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, identity.m);
  glUniform1i(m_uLit, 0);
  SetFog(false, false);
  BindTexture(0, false);
  glDisable(GL_BLEND);
  DrawStream(vertices, GL_TRIANGLES);
  // Puts the camera's matrix back, or later draws with this program would take world positions for
  // clip space.
  glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, camera.viewProj.m);
}

}  // namespace gl_scene
