// The HUD's pieces that stand alone: bar lists, the sky backdrop's tiling
// and the merge of a second submission's entity lists.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/app/entity_list.h"
#include "game/entities/terrain_object_instance.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_manager.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/sky_layer_overlay.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds n elements for SetBars: owned keeps them alive and list holds the same elements as raw
// pointers in the same order, so list[i] stays valid as long as the struct does. gui is declared
// first and so destroyed last, after the elements that were given its address.
struct Bars {
  cGuiManager gui;
  std::vector<std::unique_ptr<cGuiElement>> owned;
  std::vector<cGuiElement*> list;
  explicit Bars(int n) {
    for (int i = 0; i < n; ++i) {
      owned.push_back(std::make_unique<cGuiElement>(&gui, "energy", nullptr));
      list.push_back(owned.back().get());
    }
  }
};

// Ten bars share the maximum equally, so with a maximum of 100 each stands for 10. A value of 35
// gives three full bars, a fourth at alpha 0.5 and six hidden ones. A negative value or a maximum
// of 0 must hide the whole row.
TEST(HudBars, FillWholeBarsThenAPartialOneThenHideTheRest) {
  struct Case {
    double value, maximum;
    std::vector<float> alphas;  // per bar; a bar is visible exactly when above 0
  };
  const Case cases[] = {
      {35, 100, {1, 1, 1, 0.5f, 0, 0, 0, 0, 0, 0}},
      {100, 100, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {0, 100, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-5, 100, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {50, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {20, 100, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Bars bars(10);
    // Every bar starts visible, so a bar found hidden afterwards was hidden by SetBars and not by
    // its initial state.
    for (cGuiElement* bar : bars.list) bar->SetVisible(true);
    cGameScreen::SetBars(bars.list, c.value, c.maximum);
    for (size_t i = 0; i < 10; ++i) {
      EXPECT_NEAR(bars.list[i]->GetAlpha(), c.alphas[i], 1e-4) << c.value << "/" << c.maximum << " bar " << i;
      EXPECT_EQ(bars.list[i]->IsVisible(), c.alphas[i] > 0) << c.value << "/" << c.maximum << " bar " << i;
    }
  }
  // An empty list is left alone.
  std::vector<cGuiElement*> none;
  // There is nothing to compare here; the check is that the call returns without touching an
  // element.
  cGameScreen::SetBars(none, 35, 100);
}

// Writes an uncompressed 24-bit TGA picture of the given size, rows from
// the top.
std::string Picture(const std::filesystem::path& dir, const char* name, int w, int h) {
  const std::filesystem::path path = dir / name;
  std::ofstream out(path, std::ios::binary);
  // Width and height are stored low byte first; a width of 256 becomes the bytes 0 and 1. A size
  // that needs more than two bytes would not fit.
  const char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(w & 0xFF), static_cast<char>(w >> 8),
                           static_cast<char>(h & 0xFF), static_cast<char>(h >> 8), 24, 0x20};
  out.write(header, sizeof header);
  // Three bytes per pixel, all the same value. The cast makes the product a size_t before it can
  // overflow an int.
  out << std::string(static_cast<size_t>(w) * h * 3, '\x40');
  return path.string();
}

class SkyTest : public ::testing::Test {
 protected:
  // The handler count is taken before Init, so the tests compare against whatever else is already
  // registered instead of assuming zero. A failed assertion here keeps the test body from running
  // without a directory.
  void SetUp() override {
    handlersBefore = Vision::Callbacks.OnRenderHook.GetHandlerCount();
    ASSERT_FALSE(dir.path.empty());
  }
  // The overlay lets go of its pictures before the purge, which could not drop textures still in
  // use. This also runs after a test that has already released the overlay, so a second Release
  // must be harmless.
  void TearDown() override {
    overlay.Release();
    Vision::TextureManager.PurgeUnusedTextures();
  }
  TempDir dir{"velmora-sky"};
  int handlersBefore = 0;
  cSkyLayerOverlay overlay;
};

// Neighbours overlap by one pixel, so 256-pixel pictures step by 255: -256, -1, 254 and so on. The
// fifth ends at 1020, short of 1024, so a sixth is needed. The row starts one picture before the
// first, which wraps round to picture 2.
TEST_F(SkyTest, ThreePicturesOfWidth256StartWithTheLastOneLeftOfTheScreen) {
  ASSERT_TRUE(overlay.Init(1, 3));
  const std::string p[3] = {Picture(dir.path, "p0.tga", 256, 16), Picture(dir.path, "p1.tga", 256, 16),
                            Picture(dir.path, "p2.tga", 256, 16)};
  for (const std::string& name : p) ASSERT_TRUE(overlay.AddFrame(0, name.c_str()));
  EXPECT_FALSE(overlay.AddFrame(0, p[0].c_str())) << "the layer holds three pictures";
  ASSERT_TRUE(overlay.SetLayerSpeed(0, 1.0f));
  ASSERT_TRUE(overlay.SetLayerPosition(0, 0.5f));
  overlay.SetScroll(0.0f);

  const std::vector<cSkyLayerOverlay::Quad> quads = overlay.BuildQuads(1024, 768);
  const int expectX[] = {-256, -1, 254, 509, 764, 1019};
  const int expectPicture[] = {2, 0, 1, 2, 0, 1};
  ASSERT_EQ(quads.size(), 6u);
  for (size_t i = 0; i < quads.size(); ++i) {
    EXPECT_EQ(quads[i].x0, expectX[i]) << i;
    EXPECT_EQ(quads[i].x1, expectX[i] + 256) << i;
    // The bottom edge is at 768 x 0.5 x 0.8 = 307.2, cut to 307, and the picture's height of 16
    // puts the top at 291.
    EXPECT_EQ(quads[i].y0, static_cast<int>(768 * 0.5f * 0.8f) - 16) << i;
    EXPECT_EQ(quads[i].y1, quads[i].y0 + 16) << i;
    EXPECT_STREQ(quads[i].texture->GetFilename(), p[expectPicture[i]].c_str()) << i;
    EXPECT_TRUE(quads[i].blended);
  }
}

// Init's first argument is the layer count, so indexes 0 to 2 are valid and both 3 and -1 must be
// refused. The rest follows one overlay from setup through drawing to release, so the order of the
// steps matters.
TEST_F(SkyTest, BackgroundFirstLayersWithoutPicturesSkippedBadNamesCostNothing) {
  ASSERT_TRUE(overlay.Init(3, 2));
  EXPECT_FALSE(overlay.SetLayerSpeed(3, 1.0f));
  EXPECT_FALSE(overlay.SetLayerPosition(-1, 1.0f));
  EXPECT_FALSE(overlay.AddFrame(3, "x"));
  const std::string back = Picture(dir.path, "back.tga", 4, 4);
  ASSERT_TRUE(overlay.SetBackground(back.c_str()));
  EXPECT_FALSE(overlay.SetBackground(back.c_str())) << "only one background";
  EXPECT_FALSE(overlay.AddFrame(1, (dir.path / "missing.tga").string().c_str()));
  // A picture one pixel wide would never move along the screen.
  ASSERT_TRUE(overlay.AddFrame(2, Picture(dir.path, "thin.tga", 1, 4).c_str()));
  // The alpha of 40 is not kept: the overlay's colour stays opaque, while the other channels pass
  // through to the quads, as the green value of 20 shows below.
  overlay.SetColor(VColorRef(10, 20, 30, 40));
  EXPECT_EQ(overlay.GetColor().a, 255);

  const std::vector<cSkyLayerOverlay::Quad> quads = overlay.BuildQuads(640, 480);
  // Only the background is left. Layer 0 never got a picture, layer 1's failed to load, and layer
  // 2's is one pixel wide, which would give a step of 0.
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FALSE(quads[0].blended);
  EXPECT_EQ(quads[0].x1, 640);
  EXPECT_EQ(quads[0].y1, 480);
  EXPECT_EQ(quads[0].color.g, 20);

  // It hangs on the engine's render hooks, and only the scene render
  // loop's entry draws.
  EXPECT_EQ(Vision::Callbacks.OnRenderHook.GetHandlerCount(), handlersBefore + 1);
  render_journal::Clear();
  overlay.OnHandleCallback(1);
  EXPECT_TRUE(render_journal::Entries().empty());
  overlay.OnHandleCallback(cSkyLayerOverlay::kSceneRenderHook);
  ASSERT_GE(render_journal::Entries().size(), 2u);
  EXPECT_EQ(render_journal::Entries().front(), "overlay-begin");
  EXPECT_EQ(render_journal::Entries().back(), "overlay-end");
  // The next frame draws its own quads, not the last frame's as well.
  const auto firstFrame = render_journal::Entries();
  // firstFrame is a copy, so clearing the journal does not empty it.
  render_journal::Clear();
  Vision::Callbacks.OnRenderHook.TriggerCallbacks(cSkyLayerOverlay::kSceneRenderHook);
  EXPECT_EQ(render_journal::Entries().size(), firstFrame.size() + 1) << "the hook's own line, then the same frame";
  // Compares from the end of the journal, because the line written by the hook itself comes before
  // the overlay's entries.
  EXPECT_TRUE(std::equal(firstFrame.begin(), firstFrame.end(), render_journal::Entries().end() - firstFrame.size()));

  EXPECT_TRUE(overlay.Release());
  EXPECT_EQ(Vision::Callbacks.OnRenderHook.GetHandlerCount(), handlersBefore);
  EXPECT_EQ(overlay.GetLayerCount(), 0);
  EXPECT_FALSE(overlay.IsRegistered());
  EXPECT_TRUE(overlay.BuildQuads(640, 480).empty());
}

// A screen size from a damaged options file, or a scroll and a layer from
// a hostile mission, still gives one finite row that ends at the right
// edge of the widest screen the backdrop covers.
TEST_F(SkyTest, ExtremeScreenSizesAndLayerValuesGiveOneBoundedRow) {
  struct Case {
    int width, height;
    float scroll, speed, position;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {INT_MAX, 600, 0.0f, 1.0f, 0.5f},      {65536, 2, -1e30f, 1.0f, 0.5f}, {1024, INT_MAX, 3e9f, 1.0f, 1.0f},
      {INT_MAX, INT_MAX, 0.0f, inf, inf},    {1024, 768, nan, nan, nan},     {-5, -7, 0.0f, 1.0f, 0.5f},
      {800, 600, 2147483520.0f, -1e30f, -inf},
  };
  ASSERT_TRUE(overlay.Init(1, 1));
  ASSERT_TRUE(overlay.AddFrame(0, Picture(dir.path, "narrow.tga", 2, 4).c_str()));
  for (const Case& c : cases) {
    overlay.SetScroll(c.scroll);
    ASSERT_TRUE(overlay.SetLayerSpeed(0, c.speed));
    ASSERT_TRUE(overlay.SetLayerPosition(0, c.position));
    const std::vector<cSkyLayerOverlay::Quad> quads = overlay.BuildQuads(c.width, c.height);
    // Mirrors the limit BuildQuads is expected to apply: a width of -5 counts as 0, and INT_MAX
    // counts as kMaxScreenSize.
    const int edge = std::clamp(c.width, 0, cSkyLayerOverlay::kMaxScreenSize);
    // Pictures 2 pixels wide step by 1 from at most 4 pixels left of 0.
    ASSERT_LE(quads.size(), static_cast<size_t>(edge) + 4) << c.width;
    if (edge > 0) {
      ASSERT_FALSE(quads.empty()) << c.width;
      // The last quad starts on the screen and reaches its edge, so the row neither leaves a gap
      // nor goes on past what can be seen.
      EXPECT_LT(quads.back().x0, edge) << c.width;
      EXPECT_GE(quads.back().x1, edge) << c.width;
    }
    for (const cSkyLayerOverlay::Quad& q : quads)
      ASSERT_TRUE(std::isfinite(q.x0) && std::isfinite(q.y0) && std::isfinite(q.x1) && std::isfinite(q.y1))
          << c.width << "x" << c.height;
  }
}

// With true the companion's records are appended after the main list's; with false they take its
// place. Either way the companion ends up empty, so the same records cannot be merged twice.
TEST(SecondSubmission, ListsAreJoinedOrReplacedAndTheSecondAreaEmptied) {
  cTerrainObjectInstance a, b, c;
  a.SetFlags(0x13);
  b.SetFlags(0x02);
  c.SetFlags(0x21);
  cEntityListPair keep;
  keep.m_List.Add(&a);
  keep.m_Companion.Add(&b);
  cGameScreen::MergeEntityLists(keep, true);
  EXPECT_EQ(keep.m_List.Items(), (std::vector<cTerrainObjectInstance*>{&a, &b}));
  EXPECT_EQ(keep.m_Companion.GetSize(), 0);
  EXPECT_EQ(a.GetFlags(), 0x13u);

  cEntityListPair replace;
  replace.m_List.Add(&a);
  replace.m_Companion.Add(&c);
  cGameScreen::MergeEntityLists(replace, false);
  EXPECT_EQ(replace.m_List.Items(), (std::vector<cTerrainObjectInstance*>{&c}));
  EXPECT_EQ(replace.m_Companion.GetSize(), 0);
  // Of 0x13 the two low bits are cleared and 0x10 stays. The record that moved in, c, keeps its
  // flags untouched.
  EXPECT_EQ(a.GetFlags(), 0x10u) << "the replaced records lose their objective bits";
  EXPECT_EQ(c.GetFlags(), 0x21u);

  cEntityList list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  // Only the first match goes: {a, b, a} becomes {b, a}. Removing a record that is not in the list
  // changes nothing.
  cGameScreen::RemoveFromEntityList(list, &a);
  EXPECT_EQ(list.Items(), (std::vector<cTerrainObjectInstance*>{&b, &a}));
  cGameScreen::RemoveFromEntityList(list, &c);
  EXPECT_EQ(list.GetSize(), 2);
}

}  // namespace
