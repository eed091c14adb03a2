// The glow's mask passes kept to the pixels where they can change
// something, followed through the frame and the textures it is copied
// into as boxes of pixels that may not be black.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/transparency.h"
#include "platform/gl/gl_renderer_local.h"
#include "platform/gl/gl_renderer_testing.h"

namespace gl_renderer {
namespace {

// Test switch: the glow's passes over the whole view, as without boxes.
bool g_bGlowWholeView = false;
// The frame pixels the last frame's glow was laid over (rows from the
// bottom), how many, and the frame's height.
Box g_LastGlowBox;
long long g_iLastGlowPixels = 0;
int g_iGlowFrameHeight = 0;

// The value the parameter text gives the named vec4 (the last good item
// of that name); false when it gives none.
bool EffectParam(const std::string& params, const char* name, float out[4]) {
  bool found = false;
  ForEachEffectParam(params, [&](const std::string& item, const float v[4]) {
    if (item != name) return;
    std::memcpy(out, v, 4 * sizeof(float));
    found = true;
  });
  return found;
}

// Whether a mask step draws so that where it reads only black it leaves
// black (drawn unblended with the plain or the blur technique) or changes
// nothing (the glow technique added, its offset not below 0), its colour
// taken from the colour it reads alone: its passes can then be kept to
// where what they read is not black.
bool KeepsBlackBlack(const VisMaskStep_t& mask) {
  float v[4];
  if (mask.technique == "Glow")
    return mask.transparency == VIS_TRANSP_ADDITIVE && EffectParam(mask.params, "GlowParams", v) && v[0] >= 0.0f;
  if (mask.technique == "Blur") return mask.transparency == VIS_TRANSP_NONE && EffectParam(mask.params, "BlurStep", v);
  return mask.transparency == VIS_TRANSP_NONE;
}

}  // namespace

void SetGlowWholeViewForTesting(bool on) { g_bGlowWholeView = on; }

GlowBox LastGlowBox() {
  if (g_LastGlowBox.Empty()) return {};
  return {g_LastGlowBox.x0, g_iGlowFrameHeight - g_LastGlowBox.y1, g_LastGlowBox.x1,
          g_iGlowFrameHeight - g_LastGlowBox.y0, g_iLastGlowPixels};
}

bool GlRenderer::GlowKeptToBoxes(const std::vector<const VisRenderStep_t*>& steps) {
  if (g_bGlowWholeView) return false;
  for (const VisRenderStep_t* step : steps)
    if (step->kind == VisRenderStep_t::Masks)
      for (const VisMaskStep_t& mask : step->masks)
        if (!KeepsBlackBlack(mask)) return false;
  return true;
}

void GlRenderer::StartGlowCount(int frameHeight) {
  g_LastGlowBox = {};
  g_iLastGlowPixels = 0;
  g_iGlowFrameHeight = frameHeight;
}

Box GlRenderer::ScissorBox() const {
  if (!glIsEnabled(GL_SCISSOR_TEST)) return {0, 0, m_iWidth, m_iHeight};
  GLint box[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  return {box[0], box[1], box[0] + box[2], box[1] + box[3]};
}

void GlRenderer::CountGlow(const std::vector<Box>& boxes) {
  for (const Box& box : boxes) {
    g_LastGlowBox = gl_screen_box::Union(g_LastGlowBox, box);
    g_iLastGlowPixels += static_cast<long long>(box.x1 - box.x0) * (box.y1 - box.y0);
  }
}

std::vector<Box> GlRenderer::MaskBoxes(const VisMaskStep_t& mask, const gl_screen_box::ScreenQuad& quad,
                                       const Region& lit) {
  const Box maybe = gl_screen_box::Covered(quad, false);
  if (!m_bBoxed) {
    m_Dirty = Box{0, 0, m_iWidth, m_iHeight};
    if (mask.technique == "Glow") CountGlow({maybe});
    return {maybe};
  }
  float step[4] = {0, 0, 0, 0};
  if (mask.technique == "Blur") EffectParam(mask.params, "BlurStep", step);
  // The blur's taps reach four steps each way.
  const float reachU = 4.0f * std::fabs(step[0]) * static_cast<float>(quad.texW);
  const float reachV = 4.0f * std::fabs(step[1]) * static_cast<float>(quad.texH);
  Region changed;
  for (const Box& texels : lit.Boxes()) changed.Add(gl_screen_box::Reading(quad, texels, reachU, reachV));
  if (mask.transparency != VIS_TRANSP_NONE) {  // added: black adds nothing
    m_Dirty.Add(changed);
    std::vector<Box> boxes = changed.Disjoint();
    if (mask.technique == "Glow") CountGlow(boxes);
    return boxes;
  }
  // An edge that may or may not take a pixel: drawn there as it is
  // wherever the frame may not be black.
  const Box surely = gl_screen_box::Covered(quad, true);
  const Region edges = Region(maybe).Minus(surely);
  Region drawn = changed;
  for (const Box& edge : edges.Boxes()) drawn.Add(m_Dirty.Intersect(edge));
  Region blacken = m_Dirty.Intersect(surely);
  for (const Box& box : drawn.Boxes()) blacken = blacken.Minus(box);
  if (!blacken.Empty()) {
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    for (const Box& box : blacken.Boxes()) {
      glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  m_Dirty = m_Dirty.Minus(surely);
  m_Dirty.Add(changed);
  return drawn.Boxes();
}

}  // namespace gl_renderer
