// Screen masks drawn through OpenGL, checked on the pixels the screenshot
// path reads back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/texture.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"
#include "tests/platform/gl/gl_scene_test_base.h"
#include "tests/support/gl_window_fixture.h"

namespace {

using gl_test::kHeight;
using gl_test::kWidth;

// Stretches a single RGBA texel over w by h pixels, so every pixel of the mask has one exact
// colour and can be checked with no tolerance. Draw() is handed no masks; it shows those that
// exist, so a test must hold the returned pointer until it has drawn.
std::unique_ptr<VisScreenMask_cl> SolidMask(VColorRef c, float x, float y, float w, float h) {
  const std::uint8_t px[4] = {c.r, c.g, c.b, c.a};
  auto mask = std::make_unique<VisScreenMask_cl>(px, 1, 1, 4);
  mask->SetPos(x, y);
  mask->SetTargetSize(w, h);
  return mask;
}

// A 2x1 texture: red on the left, blue on the right.
std::unique_ptr<VisScreenMask_cl> RedBlueMask() {
  const std::uint8_t px[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  auto mask = std::make_unique<VisScreenMask_cl>(px, 2, 1, 4);
  // Without this the two texels would blend where they meet, and the strips compared later would
  // not be pure red or blue.
  mask->SetFiltering(false);
  return mask;
}

// A test sets up its masks, calls Draw() to fill m_Frame, then compares rectangles of that copy.
// The checks see the last Draw() only, so a change to a mask needs another one.
class GlMaskTest : public GlWindowTest {
 protected:
  GlMaskTest() : GlWindowTest("renderer test", kWidth, kHeight) {}

  // Presents a frame and reads it back through the engine's screenshot path.
  void Draw() {
    Vision::RenderScreenMasks();
    Vision::Video.UpdateScreen();
    // Asked anew for each frame, because some tests change the screen mode between draws.
    m_iW = Vision::Video.GetScreenWidth();
    m_iH = Vision::Video.GetScreenHeight();
    // Three bytes a pixel, preset to 7 so that bytes the read leaves unwritten fail an exact check
    // for black.
    m_Frame.assign(static_cast<size_t>(m_iW) * m_iH * 3, 7);
    ASSERT_TRUE(Vision::Game.WriteScreenToBuffer(0, 0, m_iW, m_iH, m_Frame.data()));
  }
  // The mean colour of a rectangle of the last frame.
  Rgb Mean(int x, int y, int w, int h) const {
    // The rectangle must be non-empty and lie inside the frame: w * h is the divisor, and m_Frame
    // is indexed without a bounds check. The division rounds down.
    long sum[3] = {0, 0, 0};
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i)
        for (int k = 0; k < 3; ++k) sum[k] += m_Frame[(static_cast<size_t>(j) * m_iW + i) * 3 + k];
    const long n = static_cast<long>(w) * h;
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
  }
  // A mismatch is recorded without ending the test, so the remaining regions are still reported.
  // Pass a tolerance of 0 where no blending or rounding is involved.
  void ExpectRegion(int x, int y, int w, int h, Rgb want, int tolerance = 3) const {
    Rgb got = Mean(x, y, w, h);
    EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
  }

  std::vector<std::uint8_t> m_Frame;
  int m_iW = 0, m_iH = 0;
};

TEST_F(GlMaskTest, SolidQuadCoversExactlyItsRectangle) {
  auto mask = SolidMask({255, 0, 0, 255}, 50, 60, 40, 30);
  Draw();
  ExpectRegion(50, 60, 40, 30, {255, 0, 0}, 0);
  // The pixels just outside each edge keep the cleared background.
  ExpectRegion(49, 60, 1, 30, {0, 0, 0}, 0);
  // The mask covers columns 50 to 89 and rows 60 to 89, so column 50 + 40 = 90 is the first one to
  // its right and row 60 + 30 = 90 the first one below.
  ExpectRegion(90, 60, 1, 30, {0, 0, 0}, 0);
  ExpectRegion(50, 59, 40, 1, {0, 0, 0}, 0);
  ExpectRegion(50, 90, 40, 1, {0, 0, 0}, 0);
  // Rows come back top to bottom.
  ExpectRegion(0, 0, kWidth, 10, {0, 0, 0}, 0);
}

TEST_F(GlMaskTest, InvisibleMasksAreNotDrawn) {
  auto hidden = SolidMask({255, 255, 255, 255}, 0, 0, 100, 100);
  hidden->SetVisible(false);
  auto noFrames = SolidMask({255, 255, 255, 255}, 100, 100, 100, 100);
  // An empty frame list means nothing to draw, not a return to the mask's own single quad.
  noFrames->SetFrames(nullptr, 0);
  Draw();
  ExpectRegion(0, 0, 200, 200, {0, 0, 0}, 0);
}

TEST_F(GlMaskTest, TextureRangeMirroringAndWrapping) {
  struct Case {
    const char* name;
    float x1, x2;
    bool wrap;
    // The expected colours of four strips, each 40 pixels wide, from left to right.
    Rgb quarters[4];
  };
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  const Case cases[] = {
      {"whole texture", 0, 2, false, {red, red, blue, blue}},
      {"mirrored", 2, 0, false, {blue, blue, red, red}},
      {"right texel only", 1, 2, false, {blue, blue, blue, blue}},
      {"repeated twice", 0, 4, true, {red, blue, red, blue}},
      {"clamped past the edge", 0, 4, false, {red, blue, blue, blue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mask = RedBlueMask();
    mask->SetPos(0, 0);
    mask->SetTargetSize(160, 40);
    // The range is in texels and is spread over the 160 pixels. From 0 to 2 each texel takes 80
    // pixels, or two strips; from 0 to 4 each takes 40, and texels 2 and 3 are red and blue again
    // when wrapped, or the last blue one when clamped.
    mask->SetTextureRange(c.x1, 0, c.x2, 1);
    mask->SetWrapping(c.wrap, c.wrap);
    Draw();
    // Each sample stays 4 pixels inside its strip, clear of the borders between colours.
    for (int q = 0; q < 4; ++q) ExpectRegion(q * 40 + 4, 4, 32, 32, c.quarters[q]);
  }
}

TEST_F(GlMaskTest, TransparencyModesBlendWithWhatIsBehind) {
  struct Case {
    VIS_TransparencyType mode;
    Rgb want;
  };
  // Red at half alpha over mid grey.
  const Case cases[] = {
      {VIS_TRANSP_NONE, {255, 0, 0}},
      {VIS_TRANSP_ALPHA, {191, 64, 64}},
      {VIS_TRANSP_ADDITIVE, {255, 128, 128}},
      {VIS_TRANSP_MULTIPLICATIVE, {128, 0, 0}},
  };
  // With alpha 0.5, blending gives 0.5 * 255 + 0.5 * 128 = 191 for red and 0.5 * 128 = 64 for the
  // others. Adding saturates red at 255 and leaves 128 elsewhere; multiplying keeps the grey's 128
  // in red and clears the rest.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    auto back = SolidMask({128, 128, 128, 255}, 0, 0, 100, 100);
    back->SetOrder(10);
    auto front = SolidMask({255, 255, 255, 255}, 20, 20, 40, 40);
    front->SetColor({255, 0, 0, 255});
    front->SetAlphaValue(0.5f);
    front->SetTransparency(c.mode);
    front->SetOrder(1);
    Draw();
    ExpectRegion(25, 25, 30, 30, c.want);
    // Outside the front mask, which ends at pixel 59, the grey must be unchanged in each mode.
    ExpectRegion(70, 70, 20, 20, {128, 128, 128});
  }
}

TEST_F(GlMaskTest, LowerOrderIsInFront) {
  for (bool redInFront : {true, false}) {
    SCOPED_TRACE(redInFront);
    auto red = SolidMask({255, 0, 0, 255}, 0, 0, 60, 60);
    auto green = SolidMask({0, 255, 0, 255}, 30, 30, 60, 60);
    // Red is created first in both rounds and only its order changes, so a renderer that went by
    // creation order would fail one of them. The masks overlap from 30 to 59 in both directions.
    red->SetOrder(redInFront ? -3 : 4);
    green->SetOrder(0);
    Draw();
    ExpectRegion(35, 35, 20, 20, redInFront ? Rgb{255, 0, 0} : Rgb{0, 255, 0}, 0);
    ExpectRegion(5, 5, 20, 20, {255, 0, 0}, 0);
    ExpectRegion(65, 65, 20, 20, {0, 255, 0}, 0);
  }
}

TEST_F(GlMaskTest, FrameListDrawsEachQuadWithItsColourAndSource) {
  // A glyph sheet: a white glyph in texels 0-3, nothing (clear) in 4-7.
  std::vector<std::uint8_t> sheet(8 * 4 * 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int k = 0; k < 4; ++k) sheet[(static_cast<size_t>(y) * 8 + x) * 4 + k] = 255;
  VisScreenMask_cl text(sheet.data(), 8, 4, 4);
  text.SetTransparency(VIS_TRANSP_ALPHA);
  // Keeps the clear texels of column 4 from bleeding into the glyph's right edge.
  text.SetFiltering(false);
  VisMaskFrame_t glyph;
  glyph.srcWidth = 4;
  glyph.srcHeight = 4;
  glyph.width = 16;
  glyph.height = 16;
  VisMaskFrame_t a = glyph, b = glyph, blank = glyph;
  a.x = 10, a.y = 10, a.color = {255, 255, 0, 255};
  b.x = 40, b.y = 10, b.color = {0, 255, 255, 255};
  // Starts at the clear half of the sheet; if the source offset were ignored, a white glyph would
  // appear here.
  blank.x = 70, blank.y = 10, blank.srcX = 4;
  const VisMaskFrame_t frames[] = {a, b, blank};
  text.SetFrames(frames, 3);
  Draw();
  ExpectRegion(10, 10, 16, 16, {255, 255, 0}, 0);
  ExpectRegion(40, 10, 16, 16, {0, 255, 255}, 0);
  ExpectRegion(70, 10, 16, 16, {0, 0, 0}, 0);
  ExpectRegion(27, 10, 12, 16, {0, 0, 0}, 0);
}

TEST_F(GlMaskTest, ATextureMadeAfterAnotherWasFreedIsNotConfusedWithIt) {
  for (VColorRef c : {VColorRef{255, 0, 0, 255}, VColorRef{0, 0, 255, 255}, VColorRef{0, 255, 0, 255}}) {
    // The mask dies at the end of each round, so the next texture may get the same address or GL
    // name. Anything cached under the old one would show the previous colour.
    auto mask = SolidMask(c, 0, 0, 50, 50);
    Draw();
    ExpectRegion(0, 0, 50, 50, {c.r, c.g, c.b}, 0);
  }
}

TEST_F(GlMaskTest, UploadsToATextureReachTheScreen) {
  auto mask = SolidMask({255, 0, 0, 255}, 0, 0, 40, 40);
  // Draws once before the upload, so that the new texels must replace a texture already in use.
  Draw();
  ExpectRegion(0, 0, 40, 40, {255, 0, 0}, 0);
  const std::uint8_t green[4] = {0, 255, 0, 255};
  VisTextureUpload_t info;
  info.m_pTexture = mask->GetTextureObject();
  info.m_iWidth = info.m_iHeight = 1;
  info.m_iBitsPerPixel = 32;
  info.m_pSource = green;
  ASSERT_TRUE(Vision::TextureManager.UpdateColorMap(info));
  Draw();
  ExpectRegion(0, 0, 40, 40, {0, 255, 0}, 0);
  const std::uint8_t blue[3] = {0, 0, 255};
  // The second path takes a rectangle in three-byte RGB, although the texture was created from
  // four-byte texels.
  ASSERT_TRUE(Vision::TextureManager.UploadTexture2DSub(mask->GetTextureObject(), 0, 0, 1, 1, V_TEXFORMAT_RGB, blue));
  Draw();
  ExpectRegion(0, 0, 40, 40, {0, 0, 255}, 0);
}

TEST_F(GlMaskTest, ModeChangesResizeTheFrame) {
  auto mask = SolidMask({0, 0, 255, 255}, 150, 70, 50, 30);
  ASSERT_TRUE(SetMode(200, 100));
  Draw();
  // Fatal, because the regions below are indexed by the new size and could run past a smaller
  // frame.
  ASSERT_EQ(m_iW, 200);
  ExpectRegion(150, 70, 50, 30, {0, 0, 255}, 0);
  ExpectRegion(0, 0, 150, 70, {0, 0, 0}, 0);
  ASSERT_TRUE(Vision::Video.ChangeScreenResolution(400, 300));
  Draw();
  ASSERT_EQ(m_iW, 400);
  ExpectRegion(150, 70, 50, 30, {0, 0, 255}, 0);
  // This area lies wholly beyond the former 200 by 100 frame. It must be cleared, and the mask
  // must keep its pixel size instead of growing with the mode.
  ExpectRegion(210, 110, 100, 100, {0, 0, 0}, 0);
}

// A printed line is drawn for its frame only, over the masks, in the
// built-in font at twice its size: the "8" has a filled top row and holes
// in its two bowls.
TEST_F(GlMaskTest, PrintedLinesLieOverTheMasksForOneFrame) {
  auto mask = SolidMask({0, 0, 255, 255}, 0, 0, 100, 60);
  Vision::Message.Print(10, 20, "8");
  Draw();
  ExpectRegion(10, 20, 6, 2, {255, 255, 255}, 0);  // top row
  // Font pixels are 2 by 2, so this hole spans 12 to 13 across and 22 to 23 down. The shadow falls
  // one pixel right and down, so (12, 22) is darkened by the stroke at (11, 21), while (13, 23)
  // stays clear.
  ExpectRegion(13, 23, 1, 1, {0, 0, 255}, 0);      // upper hole, clear of shadows
  ExpectRegion(10, 28, 6, 2, {255, 255, 255}, 0);  // bottom row
  ExpectRegion(16, 30, 1, 1, {0, 0, 0}, 0);        // shadow
  ExpectRegion(40, 20, 20, 10, {0, 0, 255}, 0);    // beside the text
  Draw();
  ExpectRegion(10, 20, 6, 2, {0, 0, 255}, 0);
}

// Lines that lie partly or wholly outside the frame, or run past its right
// edge, are cut there and nothing else is touched.
TEST_F(GlMaskTest, PrintedLinesOutsideTheFrameAreCut) {
  // The glyph is 6 by 10 pixels, so from (-4, -6) it reaches column 1 and row 3, and only that
  // corner is in the frame.
  Vision::Message.Print(-4, -6, "8");
  Vision::Message.Print(kWidth - 3, 100, std::string(5000, '8').c_str());
  Vision::Message.Print(10, kHeight + 5, "8");
  Draw();
  ExpectRegion(0, 0, 2, 2, {255, 255, 255}, 0);  // the "8"'s lower right
  ExpectRegion(kWidth - 3, 100, 3, 2, {255, 255, 255}, 0);
  // The thousands of characters past the right edge must not wrap round to the left of these rows.
  ExpectRegion(0, 100, kWidth - 4, 12, {0, 0, 0}, 0);
}

TEST_F(GlMaskTest, ScreenshotsReadTheFrameBeforeTheGammaRamp) {
  auto mask = SolidMask({100, 100, 100, 255}, 0, 0, 40, 40);
  VVideo::SetGamma(2.0f, 2.0f, 2.0f);
  Draw();
  // The ramp is global state, so it is put back before the checks, for the tests that follow.
  VVideo::SetGamma(1.0f, 1.0f, 1.0f);
  ExpectRegion(0, 0, 40, 40, {100, 100, 100}, 1);
  std::vector<std::uint8_t> outside(3);
  // Column kWidth is one past the last, so the read must be refused.
  EXPECT_FALSE(Vision::Video.ReadScreen(kWidth, 0, 1, 1, outside.data()));
}

}  // namespace

// One-pixel lines, as the mission map's cross-hair draws them: placed at
// whole pixels less the half pixel of the original device's convention,
// each shows as exactly one row or column, at every screen size and place.
TEST_F(GlMaskTest, OnePixelLinesShowAtEveryScreenSizeAndPlace) {
  const struct {
    int w, h;
  } modes[] = {{1024, 768}, {800, 600}, {640, 480}, {320, 240}};
  for (const auto& mode : modes) {
    ASSERT_TRUE(SetMode(mode.w, mode.h));
    // Steps through the height in some 35 places, for example every 21 rows at 768. The same
    // offset serves as a column, which fits because each mode is wider than it is high.
    for (int at = 1; at < mode.h - 2; at += mode.h / 37 + 1) {
      SCOPED_TRACE(std::to_string(mode.w) + "x" + std::to_string(mode.h) + " at " + std::to_string(at));
      auto across = SolidMask({255, 255, 255, 255}, 0, static_cast<float>(at) - 1, static_cast<float>(mode.w), 1);
      auto down = SolidMask({255, 255, 255, 255}, static_cast<float>(at) - 1, 0, 1, static_cast<float>(mode.h));
      across->SetUseTexelShift(false);
      down->SetUseTexelShift(false);
      Draw();
      ASSERT_EQ(m_iH, mode.h);
      int rows = 0, columns = 0;
      // Rows are counted in the last column and columns in the last row, where the other line
      // never reaches; on that line itself every pixel would count. This also shows that each line
      // runs to the screen's far edge.
      for (int y = 0; y < m_iH; ++y) rows += Mean(m_iW - 1, y, 1, 1).r > 128;
      for (int x = 0; x < m_iW; ++x) columns += Mean(x, m_iH - 1, 1, 1).r > 128;
      EXPECT_EQ(rows, 1);
      EXPECT_EQ(columns, 1);
      // Lines thinner than a pixel (a screen scaled down) still show.
      across->SetTargetSize(static_cast<float>(mode.w), 0.6f);
      // A quad 0.6 pixels across can fall between two pixel centres and cover neither, yet exactly
      // one row or column must still light up.
      down->SetTargetSize(0.6f, static_cast<float>(mode.h));
      Draw();
      rows = columns = 0;
      for (int y = 0; y < m_iH; ++y) rows += Mean(m_iW - 1, y, 1, 1).r > 128;
      for (int x = 0; x < m_iW; ++x) columns += Mean(x, m_iH - 1, 1, 1).r > 128;
      EXPECT_EQ(rows, 1);
      EXPECT_EQ(columns, 1);
    }
  }
}
