#pragma once
// What the tests of the renderer's frame work share: a box model placed by
// one bone, and the fixture that draws the screen masks with each frame
// and reads pixels of it back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/video.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "tests/platform/gl/gl_scene_test_base.h"

namespace gl_test {

// A box of the given half sizes around a centre on one untextured surface,
// its vertices moving with 'bone' (-1: with the model).
inline std::string BoxModelXml(float cx, float cy, float cz, float hx, float hy, float hz, int bone,
                               const std::string& bones) {
  return "<model version=\"1\"><surface name=\"s\" texture=\"\"/>" + bones + BoxXml(cx, cy, cz, hx, hy, hz, bone) +
         "</model>";
}

class GlFrameWorkTest : public GlSceneTestBase {
 protected:
  GlFrameWorkTest() : GlSceneTestBase("frame work test", "velmora-gl-frame-work") {}
  void TearDown() override {
    VVideo::SetGamma(1.0f, 1.0f, 1.0f);
    GlSceneTestBase::TearDown();
  }

  VisBaseEntity_cl* Entity(const std::string& xml, const VisVector_cl& at) { return ModelEntity(xml, at); }

  // A frame as the game's frame loop makes it: the masks' count taken (the
  // present draws them), then the frame presented and read back through the
  // screenshot path; the frame's counters are then those of this frame.
  void Draw() {
    Vision::RenderScreenMasks();
    GlSceneTestBase::Draw();
  }
  Rgb At(const std::vector<std::uint8_t>& frame, int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3;
    return {frame[i], frame[i + 1], frame[i + 2]};
  }
  Rgb At(int x, int y) const { return At(m_Frame, x, y); }
  static long Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    long n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
  }
  static bool Lit(Rgb c) { return c.r > 60 && c.g > 60 && c.b > 60; }
  static bool Dark(Rgb c) { return c.r < 20 && c.g < 20 && c.b < 20; }
};

}  // namespace gl_test
