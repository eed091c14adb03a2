// The particle groups' sprites as the OpenGL renderer draws them: colour
// times texture with the depth fog, blending through the small layer as it
// would straight into the frame, large sprites whole, and what a pile of
// sprites costs in samples (the renderer's frame counters), read back from
// the real frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/particle_group.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/texture.h"
#include "platform/engine/video.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_particles.h"
#include "tests/platform/gl/gl_test_bitmaps.h"
#include "tests/platform/gl/gl_test_sprites.h"
#include "tests/platform/gl/gl_scene_test_base.h"

namespace {

using gl_test::Group;
using gl_test::Sprite;

using gl_test::kHeight;
using gl_test::kWidth;
// The share of the view a sprite of size 316 at distance 500 spans (a
// third of its width and height) with the nine pixels on each side the
// sprite layer is laid over beyond what its sprites reach.
constexpr double kPileRectangle = (0.316 * kWidth + 18) * (0.316 * kHeight + 18) / (kWidth * kHeight);

// A grey panel facing the camera at distance x, 2 * halfWidth across and
// 2 * halfHeight high.
VSmartPtr<VisMeshBuffer_cl> Panel(float halfWidth, float halfHeight, std::uint8_t grey) {
  VSmartPtr<VisMeshBuffer_cl> mb(
      new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, 4, MB_PRIMTYPE_INDEXED_TRILIST, 6));
  auto* v = static_cast<VisMBSimpleVertex_t*>(mb->LockVertices());
  const float corners[4][2] = {
      {-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}};
  for (int i = 0; i < 4; ++i) {
    v[i].pos[0] = 0;
    v[i].pos[1] = corners[i][0];
    v[i].pos[2] = corners[i][1];
    v[i].color[0] = v[i].color[1] = v[i].color[2] = grey;
    v[i].color[3] = 255;
  }
  mb->UnLockVertices();
  std::uint16_t* idx = mb->LockIndices();
  const std::uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) idx[i] = quad[i];
  mb->UnLockIndices();
  return mb;
}

// A grey wall facing the camera at distance x, 2 * half across.
VSmartPtr<VisMeshBuffer_cl> Wall(float half, std::uint8_t grey) { return Panel(half, half, grey); }

// The camera at the origin looks along +x: at distance d a sprite of size
// s spans s / 2d of the view's width and height.
class GlParticlesTest : public gl_test::GlSceneTestBase {
 protected:
  GlParticlesTest() : GlSceneTestBase("particles test", "velmora-gl-particles") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlSceneTestBase::SetUp());
    WriteBmp(m_Dir.File("tan.bmp"), {200, 100, 40});
    WriteBmp(m_Dir.File("white.bmp"), {255, 255, 255});
  }
  void TearDown() override {
    GlSceneTestBase::TearDown();
    unsetenv("VELMORA_GL_COUNTERS");
  }

  // The middle of the view.
  Rgb Middle() const { return Mean(kWidth / 2 - 4, kHeight / 2 - 4, 8, 8); }

  // The counters' line of `frames` frames drawn with the frame counters
  // on, by key.
  std::map<std::string, double> Counters(int frames) {
    const std::string path = m_Dir.File("counters.txt");
    CloseWindow();
    setenv("VELMORA_GL_COUNTERS", path.c_str(), 1);
    OpenWindow();
    for (int i = 0; i < frames; ++i) Vision::Video.UpdateScreen();
    CloseWindow();
    unsetenv("VELMORA_GL_COUNTERS");
    OpenWindow();
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::map<std::string, double> out;
    std::istringstream fields(line);
    std::string field;
    while (fields >> field) {
      const auto eq = field.find('=');
      if (eq != std::string::npos) out[field.substr(0, eq)] = std::atof(field.c_str() + eq + 1);
    }
    EXPECT_EQ(out["frames"], frames) << "counters: " << line;
    return out;
  }
  // Samples per frame of `frames` frames drawn with the frame counters on.
  double SamplesPerFrame(int frames) {
    std::map<std::string, double> counted = Counters(frames);
    return counted["frames"] > 0 ? counted["samples"] / counted["frames"] : -1;
  }
};

}  // namespace

TEST_F(GlParticlesTest, ASpriteIsItsTextureTimesItsColourFoggedByDepth) {
  // The tan texture (200, 100, 40) times a colour of half red: (100, 100,
  // 40). Fog from 0 to 1000 towards blue (the colour the view is cleared
  // to): at 500 half of it. Added sprites fog towards black. A
  // half-transparent sprite over a grey wall mixes half and half. Each case
  // alone (drawn straight into the frame) and with twenty more sprites of
  // its group beside it, at the view's left edge, so that the group fills
  // enough of the view to go through the small layer.
  struct Case {
    const char* name;
    VIS_TransparencyType transparency;
    std::uint8_t alpha;
    bool fog, wall;
    Rgb expected;
  };
  const Case cases[] = {
      {"blended, no fog", VIS_TRANSP_ALPHA, 255, false, false, {100, 100, 40}},
      {"blended, half fogged", VIS_TRANSP_ALPHA, 255, true, false, {50, 50, 147}},
      {"added, half fogged towards black", VIS_TRANSP_ADDITIVE, 255, true, false, {50, 50, 255}},
      {"half transparent over a wall", VIS_TRANSP_ALPHA, 128, false, true, {100, 100, 70}},
      {"added at half over a wall", VIS_TRANSP_ADDITIVE, 128, false, true, {150, 150, 120}},
  };
  for (const Case& c : cases)
    for (bool crowded : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (crowded ? ", in a crowded group" : ", alone"));
      auto wall = Wall(400, 100);
      VSmartPtr<VisMeshBufferObject_cl> object;
      if (c.wall) {
        object = new VisMeshBufferObject_cl(wall.Get());
        object->SetPosition(600, 0, 0);
      }
      if (c.fog)
        Vision::World.EnableLinearDepthFog(0, 1000, VColorRef(0, 0, 255));
      else
        Vision::World.DisableDepthFog();
      std::vector<Sprite> sprites = {{{500, 0, 0}, 100, {128, 255, 255, c.alpha}}};
      // Each a tenth of the view, covering x 0..50 on the screen.
      if (crowded) sprites.insert(sprites.end(), 20, Sprite{{500, 400, 0}, 316, {128, 255, 255, c.alpha}});
      auto group = Group(c.transparency, "tan.bmp", sprites);
      Draw();
      const Rgb got = Middle();
      EXPECT_NEAR(got.r, c.expected.r, 6);
      EXPECT_NEAR(got.g, c.expected.g, 6);
      EXPECT_NEAR(got.b, c.expected.b, 6);
    }
}

TEST_F(GlParticlesTest, LargeSpritesShowWhateverOfThemIsInTheView) {
  // Added white over black, one sprite each: drawn straight into the frame
  // or, covering half the view or more, into the small layer; either way
  // whole, however much of it lies outside the view.
  struct Case {
    const char* name;
    VisVector_cl at;
    float size;
    bool top, middle;  // lit at (160, 20) and (160, 120)
  };
  const Case cases[] = {
      {"a third of the view", {500, 0, 0}, 559, false, true},
      {"two thirds of the view", {500, 0, 0}, 800, false, true},
      {"eight views", {500, 0, 0}, 2828, true, true},
      {"mostly above the view, its lower edge in it", {500, 0, 2300}, 4000, true, false},
      {"behind the eye", {-10, 0, 0}, 2000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto group = Group(VIS_TRANSP_ADDITIVE, "white.bmp", {{c.at, c.size, {255, 255, 255, 255}}});
    Draw();
    EXPECT_EQ(Mean(156, 16, 8, 8).r > 250, c.top);
    EXPECT_EQ(Middle().r > 250, c.middle);
    EXPECT_EQ(Middle().r < 3, !c.middle);
  }
}

TEST_F(GlParticlesTest, APileOfSpritesCostsASixteenthOfWhatItCovers) {
  const double screen = static_cast<double>(kWidth) * kHeight;
  // An empty frame writes the window's pixels once, as it copies the frame
  // there at gamma 1.0; a failed read gives -1.
  const double empty = SamplesPerFrame(3);
  ASSERT_GE(empty, 0);
  // One sprite of a tenth of the view is drawn whole.
  {
    auto group = Group(VIS_TRANSP_ADDITIVE, "white.bmp", {{{500, 0, 0}, 316, {4, 4, 4, 255}}});
    const double sprites = SamplesPerFrame(3) - empty;
    EXPECT_NEAR(sprites / screen, 0.1, 0.01);
  }
  // 200 of them (20 views of area): drawn at a quarter of the width and
  // height they write a sixteenth of that, and the layer laid over the
  // rectangle they reach (a third of the view's width and height with a
  // margin of a few pixels), not over the whole view.
  {
    std::vector<Sprite> pile(200, Sprite{{500, 0, 0}, 316, {4, 4, 4, 255}});
    auto group = Group(VIS_TRANSP_ADDITIVE, "white.bmp", pile);
    const double sprites = SamplesPerFrame(3) - empty;
    EXPECT_NEAR(sprites / screen, 20.0 / 16.0 + kPileRectangle, 0.05);
  }
  // 200 sprites around the eye, each filling the view: a sixteenth of it
  // each, and the layer's view.
  {
    std::vector<Sprite> pile;
    for (int i = 0; i < 200; ++i) pile.push_back({{5.0f + i, 0, 0}, 3000, {4, 4, 4, 255}});
    auto group = Group(VIS_TRANSP_ALPHA, "white.bmp", pile);
    const double sprites = SamplesPerFrame(3) - empty;
    EXPECT_NEAR(sprites / screen, 200.0 / 16.0 + 1.0, 0.3);
  }
}

TEST_F(GlParticlesTest, ThinThingsBeforeLayeredFogStayWholeAndFogBeforeThemCoversThem) {
  // Four black rods about a pixel wide, five pixels apart (so they fall
  // on every column of the layer's four-pixel texels), stand 100 ahead.
  // Opaque white fog that goes through the small layer fills the view
  // behind them: every rod shows in every row, and the fog round them is
  // white. The same fog in front of them hides them. A light wall far
  // behind everything shows the rods before the fog comes.
  auto wall = Wall(2000, 200);
  VSmartPtr<VisMeshBufferObject_cl> back(new VisMeshBufferObject_cl(wall.Get()));
  back->SetPosition(900, 0, 0);
  auto rod = Panel(0.4f, 50.0f, 0);
  std::vector<VSmartPtr<VisMeshBufferObject_cl>> rods;
  for (int i = 0; i < 4; ++i) {
    rods.emplace_back(new VisMeshBufferObject_cl(rod.Get()));
    rods.back()->SetPosition(100, -10.0f + 3.125f * static_cast<float>(i), 0);
  }
  Draw();
  std::vector<int> columns;
  for (int x = 1; x < kWidth; ++x)
    if (m_Frame[(static_cast<size_t>(kHeight / 2) * kWidth + x) * 3] < 60 &&
        m_Frame[(static_cast<size_t>(kHeight / 2) * kWidth + x - 1) * 3] >= 60)
      columns.push_back(x);
  ASSERT_EQ(columns.size(), 4u);
  auto darkest = [&](int row, int column) {
    int least = 255;
    for (int x = column - 2; x <= column + 2; ++x)
      least = std::min(least, static_cast<int>(m_Frame[(static_cast<size_t>(row) * kWidth + x) * 3]));
    return least;
  };
  for (float distance : {500.0f, 50.0f}) {
    SCOPED_TRACE(distance > 100 ? "fog behind the rods" : "fog in front of the rods");
    auto fog = Group(VIS_TRANSP_ALPHA, "white.bmp",
                     std::vector<Sprite>(20, Sprite{{distance, 0, 0}, distance * 6, {255, 255, 255, 255}}));
    Draw();
    int shown = 0, hidden = 0;
    for (int row = kHeight / 2 - 40; row <= kHeight / 2 + 40; ++row)
      for (int column : columns) (darkest(row, column) < 60 ? shown : hidden) += 1;
    if (distance > 100) {
      EXPECT_EQ(hidden, 0) << shown << " rod pixels shown";
      // Fog right beside the outer rods as well: a pixel takes the fog of
      // a texel at its own distance, not the rods' texels' lack of it.
      for (int dx : {-12, -4, -3}) EXPECT_GT(Mean(columns[0] + dx, kHeight / 2 - 40, 1, 80).r, 240) << dx;
      for (int dx : {4, 5, 12}) EXPECT_GT(Mean(columns[3] + dx, kHeight / 2 - 40, 1, 80).r, 240) << dx;
    } else {
      EXPECT_EQ(shown, 0) << hidden << " rod pixels hidden";
    }
  }
}

// The counters tell each frame's samples apart by the pass that wrote
// them: a wall as an opaque mesh, a sprite drawn whole as the sprites', a
// pile of them as the sprite layer's (its sixteenth of what they cover and
// the layer laid over where they reach), the window's pixels as the
// frame's copy into it, and the passes add up to the frame's total.
TEST_F(GlParticlesTest, EachPassCountsTheSamplesItWrites) {
  const double screen = static_cast<double>(kWidth) * kHeight;
  struct Case {
    const char* name;
    bool wall;
    int sprites;
    // Screens a frame of each pass: opaque, particles, particle_layer.
    double opaque, particles, layer;
  };
  const Case cases[] = {
      {"a wall of four ninths of the view", true, 0, 4.0 / 9.0, 0, 0},
      {"a sprite of a tenth of the view", false, 1, 0, 0.1, 0},
      {"200 such sprites", false, 200, 0, 0, 20.0 / 16.0 + kPileRectangle},
      {"the wall and the pile", true, 200, 4.0 / 9.0, 0, 20.0 / 16.0 + kPileRectangle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto wall = Wall(400, 128);
    VSmartPtr<VisMeshBufferObject_cl> object;
    if (c.wall) {
      object = new VisMeshBufferObject_cl(wall.Get());
      object->SetPosition(600, 0, 0);
    }
    std::vector<Sprite> pile(static_cast<size_t>(c.sprites), Sprite{{500, 0, 0}, 316, {4, 4, 4, 255}});
    auto group = Group(VIS_TRANSP_ADDITIVE, "white.bmp", pile);
    std::map<std::string, double> counted = Counters(3);
    const double frames = counted["frames"];
    ASSERT_GT(frames, 0);
    double sum = 0;
    for (const char* pass : gl_counters::kPassNames) sum += counted[std::string(pass) + "_samples"];
    EXPECT_EQ(sum, counted["samples"]) << "the passes' samples do not add up to the frame's";
    EXPECT_NEAR(counted["opaque_samples"] / frames / screen, c.opaque, 0.02);
    EXPECT_NEAR(counted["particles_samples"] / frames / screen, c.particles, 0.01);
    EXPECT_NEAR(counted["particle_layer_samples"] / frames / screen, c.layer, 0.05);
    EXPECT_EQ(counted["present_samples"] / frames, screen) << "the frame copied into the window";
    for (const char* pass : {"sky", "ground", "alpha_tested", "translucent", "glow", "masks", "shadow"})
      EXPECT_EQ(counted[std::string(pass) + "_samples"], 0) << pass;
  }
}

// Sprites lying flat round the eye (ground fog under a helicopter) reach
// behind it: only what lies in front of the eye shows, and the layer is
// laid over where that reaches, not over the whole view. The picture is
// the one the layer laid over the whole view gives.
TEST_F(GlParticlesTest, SpritesReachingBehindTheEyeAreLaidOverOnlyWhereTheyShow) {
  auto wall = Wall(2000, 100);
  VSmartPtr<VisMeshBufferObject_cl> back(new VisMeshBufferObject_cl(wall.Get()));
  back->SetPosition(900, 0, 0);
  struct Case {
    const char* name;
    VisVector_cl at;
    // Whether the layer reaches the view's bottom and top rows.
    bool bottom, top;
  };
  // 400 across, 20 below (above) the eye: in front of it the sprites
  // reach up (down) to 20 / 200 of the view's half height from the
  // middle, below (above) that the whole width.
  const Case cases[] = {
      {"lying below the eye", {0, 0, -20}, true, false},
      {"lying above the eye", {0, 0, 20}, false, true},
      {"lying ahead of the eye, below it", {300, 0, -20}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fog = Group(VIS_TRANSP_ALPHA, "white.bmp",
                     std::vector<Sprite>(20, Sprite{c.at, 400, {255, 255, 255, 40}, {0, 0, 1}}));
    gl_particles::SetLayerOverWholeViewForTesting(true);
    Draw();
    gl_particles::SetLayerOverWholeViewForTesting(false);
    EXPECT_EQ(gl_particles::LastLayerRectangle(), (std::array<int, 4>{0, 0, kWidth, kHeight}));
    const std::vector<std::uint8_t> whole = m_Frame;
    Draw();
    EXPECT_TRUE(m_Frame == whole) << "the picture changed";
    // Rows from the bottom.
    const std::array<int, 4> box = gl_particles::LastLayerRectangle();
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[2], kWidth);
    EXPECT_EQ(box[1] == 0, c.bottom) << box[1];
    EXPECT_EQ(box[3] == kHeight, c.top) << box[3];
    EXPECT_LT(box[3] - box[1], kHeight * 3 / 4) << box[1] << " .. " << box[3];
  }
}
