// The game's own render passes drawn on the GPU: the glow loop's copy,
// blur and composite, and the sun's depth shadow on the ground, read back
// from the real frame.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/world/depth_shadow_pass.h"
#include "game/world/glow_render_loop.h"
#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/model.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/services.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/texture.h"
#include "platform/engine/video.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_renderer_testing.h"
#include "platform/gl/gl_scene_testing.h"
#include "tests/platform/gl/gl_scene_test_base.h"
#include "tests/platform/gl/gl_test_models.h"
#include "tests/platform/gl/gl_test_samples.h"

namespace {

using gl_test::GroundLayout;
using gl_test::GroundVertex;
using gl_test::kHeight;
using gl_test::kWidth;
using gl_test::Solid;
using gl_test::Upload;

// Flat ground at height 0 from -half to +half, with the ground's vertex
// layout, as one quad.
VSmartPtr<VisMeshBuffer_cl> FlatGround(float half) {
  VSmartPtr<VisMeshBuffer_cl> mb(new VisMeshBuffer_cl(GroundLayout(), 4, MB_PRIMTYPE_INDEXED_TRILIST, 6));
  auto* v = static_cast<GroundVertex*>(mb->LockVertices());
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (int i = 0; i < 4; ++i) {
    v[i] = GroundVertex{};
    v[i].pos[0] = corners[i][0];
    v[i].pos[1] = corners[i][1];
    v[i].normal[2] = 1.0f;
    std::memset(v[i].color, 112, 3);
    v[i].color[3] = 255;
  }
  mb->UnLockVertices();
  std::uint16_t* idx = mb->LockIndices();
  const std::uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(idx, quad, sizeof quad);
  mb->UnLockIndices();
  return mb;
}

// Flat ground at height 0 from (x0, y0) to (x1, y1), reading its colour
// map from (u0, v0) to (u1, v1), with the ground's vertex layout.
VSmartPtr<VisMeshBuffer_cl> GroundTile(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                                       float v1) {
  VSmartPtr<VisMeshBuffer_cl> mb = FlatGround(1);
  auto* v = static_cast<GroundVertex*>(mb->LockVertices());
  const float corners[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
  for (int i = 0; i < 4; ++i) {
    v[i].pos[0] = corners[i][0];
    v[i].pos[1] = corners[i][1];
    v[i].cluster[0] = corners[i][2];
    v[i].cluster[1] = corners[i][3];
    v[i].detail[0] = corners[i][0] / 100.0f;
    v[i].detail[1] = corners[i][1] / 100.0f;
  }
  mb->UnLockVertices();
  return mb;
}

using gl_test::CubeXml;

class GlPassesTest : public gl_test::GlSceneTestBase {
 protected:
  GlPassesTest() : GlSceneTestBase("passes test", "velmora-gl-passes", 30000.0f) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlSceneTestBase::SetUp());
    m_White.Reset(Solid("white.tex", 255, 255, 255));
  }
  void TearDown() override {
    m_White.Reset();
    GlSceneTestBase::TearDown();
  }

  VisBaseEntity_cl* Cube(const VisVector_cl& at, float half, const char* modelName) {
    std::string error;
    VisModelInterface_cl* model = Vision::ModelManager.ParseModel(modelName, CubeXml("white.tex", half).c_str(), &error);
    EXPECT_NE(model, nullptr) << error;
    VisBaseEntity_cl* e = Vision::Game.CreateEntity("VisBaseEntity_cl", at);
    if (e && model) e->SetModel(model);
    if (e) e->SetWasVisibleLastFrame(true);
    return e;
  }

  // One frame as the frame loop renders it: each active context in slot
  // order through its own loop or the engine's, then the picture.
  void Frame() {
    for (int slot = 0; slot < 4; ++slot) {
      VisRenderContext_cl* c = Vision::Contexts.GetContext(slot);
      if (!c || !(Vision::Contexts.GetActiveMask() & (1u << slot))) continue;
      c->Activate();
      IVisRenderLoop_cl* loop = c->GetRenderLoop();
      (loop ? loop : &m_EngineLoop)->OnDoRenderLoop(nullptr);
    }
    Draw();
  }
  Rgb Mean(int cx, int cy, int half = 2) const { return MeanAround(cx, cy, half); }

  IVisRenderLoop_cl m_EngineLoop;
  VSmartPtr<VisTextureObject_cl> m_White;
};

}  // namespace

TEST_F(GlPassesTest, TheGlowCompositeBrightensAroundAGlowSourceAndKeepsTheScene) {
  // A lit white cube ahead (the glow source) and a grey wall behind it
  // that is scenery, not a glow source.
  Look({0, 0, 0}, {1, 0, 0});
  VSmartPtr<VisEffect_cl> lighting(Vision::Shaders.CreateEffect("Directional Lighting", "", 1, nullptr));
  const float towardsCamera[3] = {-1, 0, 0}, white[3] = {1, 1, 1};
  Vision::Renderer.SetDirectionalLight(towardsCamera, white, 0.0f);
  VisBaseEntity_cl* cube = Cube({500, 0, 0}, 50, "glow cube");
  ASSERT_NE(cube, nullptr);
  Vision::Shaders.AssignFXToEntity(cube, nullptr, lighting.Get());
  auto wall = FlatGround(3000);
  // Stand the wall up behind the cube, facing the camera.
  {
    auto* v = static_cast<GroundVertex*>(wall->LockVertices());
    for (int i = 0; i < 4; ++i) {
      const float y = v[i].pos[0], z = v[i].pos[1];
      v[i].pos[0] = 2000;
      v[i].pos[1] = y;
      v[i].pos[2] = z;
      v[i].normal[0] = -1;
      v[i].normal[2] = 0;
      std::memset(v[i].color, 200, 3);
    }
    wall->UnLockVertices();
  }
  wall->SetBaseTexture(m_White.Get());
  VSmartPtr<VisMeshBufferObject_cl> wallObject(new VisMeshBufferObject_cl(wall.Get()));

  cGlowRenderLoop loop;
  loop.SetBlurStep(2.0f);
  loop.SetBlurPasses(2);
  loop.SetGlowParams(0.0f, 2.0f, 1.0f);
  m_Context.SetRenderLoop(&loop);

  // The cube's front face spans 142 .. 178 across (160 +- 50 / 450 x 160).
  struct Spot {
    const char* name;
    int x, y;
  };
  const Spot nearEdge{"just outside the cube's edge", 186, 120};
  const Spot farAway{"scenery far from the cube", 20, 20};
  const Spot inside{"on the cube", 160, 120};

  loop.SetMode(cGlowRenderLoop::kModeSceneOnly);
  Frame();
  const Rgb plainEdge = Mean(nearEdge.x, nearEdge.y), plainFar = Mean(farAway.x, farAway.y),
            plainInside = Mean(inside.x, inside.y);
  ASSERT_GT(plainInside.r, 200) << "the glow source is lit white";

  loop.SetMode(cGlowRenderLoop::kModeGlowSources);
  Frame();
  // The glowing parts and their blur were drawn in a frame of their own:
  // the scene was neither copied away nor put back.
  EXPECT_EQ(gl_counters::g_last.scenesLeftInPlace, 1);
  const Rgb glowEdge = Mean(nearEdge.x, nearEdge.y), glowFar = Mean(farAway.x, farAway.y),
            glowInside = Mean(inside.x, inside.y);
  EXPECT_GT(glowEdge.r, plainEdge.r + 25) << nearEdge.name << ": " << plainEdge.r << " -> " << glowEdge.r;
  // The wall is no glow source, and the scene stays where the half-size
  // images were drawn (the top left).
  EXPECT_NEAR(glowFar.r, plainFar.r, 6) << farAway.name;
  EXPECT_NEAR(glowFar.g, plainFar.g, 6) << farAway.name;
  EXPECT_GE(glowInside.r, plainInside.r - 2) << inside.name;
  m_Context.SetRenderLoop(nullptr);
}

// What the scene's first render hook draws in screen pixels (the sky
// backdrop) lies behind everything the scene draws, tinted by its colour,
// whether the game's glow loop draws the context or the engine's own loop.
TEST_F(GlPassesTest, TheFirstRenderHooksOverlayLiesBehindTheScene) {
  Look({0, 0, 0}, {1, 0, 0});
  // A small wall ahead in the middle of the view: 500 across at 2000 away
  // spans 120 .. 200 across and 90 .. 150 down.
  auto wall = FlatGround(250);
  {
    auto* v = static_cast<GroundVertex*>(wall->LockVertices());
    for (int i = 0; i < 4; ++i) {
      const float y = v[i].pos[0], z = v[i].pos[1];
      v[i].pos[0] = 2000;
      v[i].pos[1] = y;
      v[i].pos[2] = z;
      v[i].normal[0] = -1;
      v[i].normal[2] = 0;
      std::memset(v[i].color, 200, 3);
    }
    wall->UnLockVertices();
  }
  wall->SetBaseTexture(m_White.Get());
  VSmartPtr<VisMeshBufferObject_cl> wallObject(new VisMeshBufferObject_cl(wall.Get()));
  int hooks = 0;
  const int handler = Vision::Callbacks.OnRenderHook.AddHandler([&](int hook) {
    if (hook != 0x2) return;
    ++hooks;
    VisRenderLoopHelper_cl& helper = Vision::RenderLoopHelper;
    helper.BeginOverlayRendering();
    helper.RenderOverlayQuad(m_White.Get(), 0, 0, kWidth, kHeight, 0, 0, 1, 1, VColorRef(255, 0, 255), VIS_TRANSP_NONE);
    helper.EndOverlayRendering();
  });

  cGlowRenderLoop glow;
  struct Case {
    const char* name;
    IVisRenderLoop_cl* loop;
    int mode;
  };
  const Case cases[] = {{"the engine's loop (bloom off)", nullptr, 0},
                        {"the glow loop, scene only", &glow, cGlowRenderLoop::kModeSceneOnly},
                        {"the glow loop with its glow", &glow, cGlowRenderLoop::kModeGlowSources}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_Context.SetRenderLoop(c.loop);
    if (c.loop) glow.SetMode(c.mode);
    hooks = 0;
    Frame();
    EXPECT_EQ(hooks, 1);
    const Rgb sky = Mean(20, 20), corner = Mean(300, 220), wallMiddle = Mean(160, 120);
    for (const Rgb& backdrop : {sky, corner}) {
      EXPECT_GT(backdrop.r, 200);
      EXPECT_LT(backdrop.g, 40);
      EXPECT_GT(backdrop.b, 200);
    }
    // The grey wall stands in front of the backdrop.
    EXPECT_GT(wallMiddle.g, 40);
    EXPECT_LT(std::abs(wallMiddle.r - wallMiddle.g), 30);
  }
  m_Context.SetRenderLoop(nullptr);
  Vision::Callbacks.OnRenderHook.RemoveHandler(handler);
}

// A picture drawn without blending over the whole view behind the scene
// (a mission's sky picture) hides the sky box wherever the sky box could
// show: the sky is then not drawn. A picture over part of the view, or a
// blended one, lets the sky show and it is drawn as before.
TEST_F(GlPassesTest, ASkyBehindAnUnblendedWholeViewPictureIsNotDrawn) {
  Look({0, 0, 0}, {1, 0, 0});
  {
    // A red 1 x 1 BMP for the sky's faces (one row, padded to four bytes).
    std::uint8_t bmp[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24};
    bmp[54 + 2] = 255;  // blue, green, red
    std::FILE* f = std::fopen(m_Dir.File("red.bmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bmp, 1, sizeof bmp, f);
    std::fclose(f);
  }
  VSmartPtr<VisSkyLayer_cl> layer(new VisSkyLayer_cl);
  layer->SetCubemapTextures("red.bmp", "red.bmp", "red.bmp", "red.bmp", "red.bmp", "red.bmp");
  VisSky_cl sky(nullptr, 1);
  sky.SetLayer(0, layer.Get());
  sky.Activate();
  struct Case {
    const char* name;
    float width;
    int transparency;
    std::uint8_t alpha;
    bool skyDrawn;
    Rgb left, right;  // at a quarter and three quarters across
  };
  const Case cases[] = {
      {"unblended over the whole view", kWidth, VIS_TRANSP_NONE, 255, false, {255, 0, 255}, {255, 0, 255}},
      {"unblended over the left half", kWidth / 2.0f, VIS_TRANSP_NONE, 255, true, {255, 0, 255}, {255, 0, 0}},
      {"blended over the whole view", kWidth, VIS_TRANSP_ALPHA, 128, true, {255, 0, 128}, {255, 0, 128}},
  };
  const Case* current = nullptr;
  const int handler = Vision::Callbacks.OnRenderHook.AddHandler([&](int hook) {
    if (hook != 0x2 || !current) return;
    VisRenderLoopHelper_cl& helper = Vision::RenderLoopHelper;
    helper.BeginOverlayRendering();
    helper.RenderOverlayQuad(m_White.Get(), 0, 0, current->width, kHeight, 0, 0, 1, 1,
                             VColorRef(255, 0, 255, current->alpha), current->transparency);
    helper.EndOverlayRendering();
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    const GLuint64 samples = SamplesWrittenBy([&] { Frame(); });
    const GLuint64 view = static_cast<GLuint64>(kWidth) * kHeight;
    const GLuint64 picture = static_cast<GLuint64>(c.width) * kHeight;
    EXPECT_EQ(samples, picture + (c.skyDrawn ? view : 0));
    for (const auto& [at, want] : {std::pair{kWidth / 4, c.left}, std::pair{kWidth * 3 / 4, c.right}}) {
      const Rgb got = Mean(at, kHeight / 2);
      EXPECT_NEAR(got.r, want.r, 3) << at << ": " << got.r << "," << got.g << "," << got.b;
      EXPECT_NEAR(got.g, want.g, 3) << at;
      EXPECT_NEAR(got.b, want.b, 3) << at;
    }
  }
  Vision::Callbacks.OnRenderHook.RemoveHandler(handler);
}

TEST_F(GlPassesTest, TheSunsDepthViewShadowsTheGroundBelowACaster) {
  // The sun from +x, 45 degrees up; a cube floats 300 over the ground at
  // the origin, so its shadow falls around (-300, 0, 0), where the camera
  // looks from the side away from the sun.
  const float sun[3] = {0.70710678f, 0, 0.70710678f}, white[3] = {1, 1, 1};
  Vision::Renderer.SetDirectionalLight(sun, white, 0.2f);
  Look({-1300, 0, 1000}, {-300, 0, 0});
  VisBaseEntity_cl* caster = Cube({0, 0, 300}, 80, "caster");
  ASSERT_NE(caster, nullptr);
  auto ground = FlatGround(4000);
  ground->SetChannelTexture(m_White.Get(), 1);
  VSmartPtr<VisMeshBufferObject_cl> groundObject(new VisMeshBufferObject_cl(ground.Get()));

  cDepthShadowPass pass;
  ASSERT_TRUE(pass.Create(0, 0, 1));
  const VisVector_cl target(0, 0, 0);
  pass.SetPosition(target + VisVector_cl(sun[0], sun[1], sun[2]) * 12000.0f);
  pass.SetTarget(target);
  pass.SetRange(8000, 20000, 40);
  pass.Update(0.02f);

  struct Case {
    const char* name;
    const char* effect;
    bool casts;
    bool shadowed;
  };
  const Case cases[] = {
      {"ground without shadows", "terrain", true, false},
      {"shadow-receiving ground", "terrainDepthShadow", true, true},
      {"a caster that casts none", "terrainDepthShadow", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VSmartPtr<VisEffect_cl> effect(Vision::Shaders.CreateEffect(c.effect, nullptr, 1, nullptr));
    ground->SetEffect(effect.Get());
    caster->SetCastShadows(c.casts);
    pass.SetChanged();
    pass.Update(0.02f);
    Frame();
    const Rgb below = Mean(160, 120), aside = Mean(160, 215);
    // Lit: 255 x 0.878 x (0.2 + 0.707) = 203; in shadow the ambient only.
    EXPECT_GT(aside.r, 160) << "ground away from the shadow is lit";
    if (c.shadowed)
      EXPECT_LT(below.r, 80) << below.r;
    else
      EXPECT_GT(below.r, 160) << below.r;
    // The depth program without discard leaves the depth the one that can
    // discard leaves.
    const std::vector<std::uint8_t> chosen = m_Frame;
    gl_scene::SetOneProgramForTesting(true);
    pass.SetChanged();
    pass.Update(0.02f);
    Frame();
    gl_scene::SetOneProgramForTesting(false);
    EXPECT_TRUE(m_Frame == chosen) << "the picture changed with the depth program that can discard";
  }

  // A turned caster placed by the skinned depth program casts the shadow
  // of the same caster placed on the CPU (up to a step of a channel where
  // the two float orders round apart).
  caster->SetCastShadows(true);
  caster->SetOrientation(30, 20, 10);
  std::vector<std::vector<std::uint8_t>> frames;
  for (bool onCpu : {false, true}) {
    gl_scene::PlaceModelsOnCpu(onCpu);
    pass.SetChanged();
    pass.Update(0.02f);
    Frame();
    frames.push_back(m_Frame);
  }
  gl_scene::PlaceModelsOnCpu(false);
  EXPECT_LT(Mean(160, 120).r, 80) << "the turned caster casts no shadow";
  long apart = 0;
  for (size_t i = 0; i < frames[0].size(); ++i)
    if (std::abs(frames[0][i] - frames[1][i]) > 1) ++apart;
  EXPECT_LE(apart, 8) << "channels more than a step apart";
}

TEST_F(GlPassesTest, GroundTheSunsViewDoesNotReachLooksAsWithTheShadowTaps) {
  // The sun's view narrowed to about 400 round the origin; the ground in
  // tiles of 800 from -2000 to 2000: the tiles round the origin, under
  // the cube, are drawn with the shadow taps, those beyond the sun's view
  // without them. The picture is the one every tile drawn with the taps
  // gives, and the shadow is still there.
  const float sun[3] = {0.70710678f, 0, 0.70710678f}, white[3] = {1, 1, 1};
  Vision::Renderer.SetDirectionalLight(sun, white, 0.2f);
  Look({-1300, 0, 1000}, {-300, 0, 0});
  VisBaseEntity_cl* caster = Cube({0, 0, 300}, 80, "caster");
  ASSERT_NE(caster, nullptr);
  auto tile = FlatGround(400);
  tile->SetChannelTexture(m_White.Get(), 1);
  VSmartPtr<VisEffect_cl> effect(Vision::Shaders.CreateEffect("terrainDepthShadow", nullptr, 1, nullptr));
  tile->SetEffect(effect.Get());
  std::vector<VSmartPtr<VisMeshBufferObject_cl>> tiles;
  for (int y = -2; y <= 2; ++y)
    for (int x = -2; x <= 2; ++x) {
      tiles.emplace_back(new VisMeshBufferObject_cl(tile.Get()));
      tiles.back()->SetPosition(800.0f * static_cast<float>(x), 800.0f * static_cast<float>(y), 0);
    }

  cDepthShadowPass pass;
  ASSERT_TRUE(pass.Create(0, 0, 1));
  const VisVector_cl target(0, 0, 0);
  pass.SetPosition(target + VisVector_cl(sun[0], sun[1], sun[2]) * 12000.0f);
  pass.SetTarget(target);
  pass.SetRange(8000, 20000, 4);
  caster->SetCastShadows(true);
  pass.SetChanged();
  pass.Update(0.02f);
  Frame();
  const std::vector<std::uint8_t> chosen = m_Frame;
  const std::int64_t sunlit = gl_counters::g_last.sunlitGroundDraws;
  // The shadow needs the taps where it falls.
  EXPECT_LT(Mean(160, 120).r, 80) << "no shadow below the cube";
  EXPECT_GT(Mean(160, 215).r, 160) << "ground away from the shadow is lit";
  EXPECT_GT(sunlit, 0) << "every tile drawn with the shadow taps";

  gl_scene::SetOneProgramForTesting(true);
  Frame();
  gl_scene::SetOneProgramForTesting(false);
  EXPECT_EQ(gl_counters::g_last.sunlitGroundDraws, 0);
  EXPECT_TRUE(m_Frame == chosen) << "the tiles without the taps look different";
}

TEST_F(GlPassesTest, GroundWhoseColourMapIsZeroWhereReadLooksAsWithAllThreeLayers) {
  // A colour map of 16 texels a side: zero in its left half, the second
  // layer's full weight (alpha) in its right half. Three tiles side by
  // side read it: the left one from u 0 to 0.4, zero there and round it,
  // is drawn with the first layer alone; the middle one from 0.2 to just
  // short of the middle, where a filtered read still takes a quarter of
  // the first texel of the right half; the right one from 0.5 to 1. The
  // layers are white, red and blue. The picture is the one every tile
  // drawn with all three layers gives.
  const float sun[3] = {0, 0, 1}, white[3] = {1, 1, 1};
  Vision::Renderer.SetDirectionalLight(sun, white, 0.2f);
  Look({0, -10, 1200}, {0, 0, 0});
  std::vector<std::uint8_t> pixels(16 * 16 * 4, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 16; ++x) pixels[(static_cast<size_t>(y) * 16 + x) * 4 + 3] = 255;
  VSmartPtr<VisTextureObject_cl> map(
      Vision::TextureManager.Create2DTextureFromPixels("colour map", 16, 16, pixels.data(), 4));
  VSmartPtr<VisTextureObject_cl> red(Solid("red.tex", 255, 0, 0)), blue(Solid("blue.tex", 0, 0, 255));
  VSmartPtr<VisEffect_cl> effect(Vision::Shaders.CreateEffect("terrain", nullptr, 1, nullptr));
  const float middle = 0.5f - 0.25f / 16.0f;
  std::vector<VSmartPtr<VisMeshBuffer_cl>> tiles = {GroundTile(-900, -300, -300, 300, 0.0f, 0.0f, 0.4f, 1.0f),
                                                    GroundTile(-300, -300, 300, 300, 0.2f, 0.0f, middle, 1.0f),
                                                    GroundTile(300, -300, 900, 300, 0.5f, 0.0f, 1.0f, 1.0f)};
  std::vector<VSmartPtr<VisMeshBufferObject_cl>> objects;
  for (auto& tile : tiles) {
    tile->SetChannelTexture(map.Get(), 0);
    tile->SetChannelTexture(m_White.Get(), 1);
    tile->SetChannelTexture(red.Get(), 2);
    tile->SetChannelTexture(blue.Get(), 3);
    tile->SetEffect(effect.Get());
    objects.emplace_back(new VisMeshBufferObject_cl(tile.Get()));
  }
  Frame();
  const std::vector<std::uint8_t> chosen = m_Frame;
  EXPECT_GT(gl_counters::g_last.firstLayerGroundDraws, 0) << "every tile drawn with all three layers";

  const Rgb left = Mean(kWidth / 2 - 80, kHeight / 2), right = Mean(kWidth / 2 + 80, kHeight / 2);
  EXPECT_GT(left.g, 150) << "the left tile shows the white first layer";
  EXPECT_LT(right.g, 30) << "the right tile shows the red second layer";
  EXPECT_GT(right.r, 150);

  gl_scene::SetOneProgramForTesting(true);
  Frame();
  gl_scene::SetOneProgramForTesting(false);
  EXPECT_EQ(gl_counters::g_last.firstLayerGroundDraws, 0);
  EXPECT_TRUE(m_Frame == chosen) << "a tile drawn with the first layer alone looks different";

  // The map painted anew with the second layer everywhere: the left tile
  // takes it up.
  std::fill(pixels.begin(), pixels.end(), 0);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  Upload(map.Get(), pixels);
  Frame();
  EXPECT_EQ(gl_counters::g_last.firstLayerGroundDraws, 0);
  EXPECT_LT(Mean(kWidth / 2 - 80, kHeight / 2).g, 30) << "the left tile kept the map it had";
}

// Where in two pictures of the view they first differ.
static std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) {
      const size_t pixel = i / 3;
      return "first at x " + std::to_string(pixel % kWidth) + ", y " + std::to_string(pixel / kWidth) + ": " +
             std::to_string(a[i]) + " against " + std::to_string(b[i]);
    }
  return "none";
}

// The glow's passes keep to the pixels where the glow can show, and the
// picture is the one they give over the whole view, for glow sources in
// the middle, at the edges, partly out of the view, round the eye and
// nowhere, with the game's settings and with wider, half-pixel and no
// blurs.
TEST_F(GlPassesTest, TheGlowKeptToItsBoxGivesThePictureOfTheWholeView) {
  Look({0, 0, 0}, {1, 0, 0});
  VSmartPtr<VisEffect_cl> lighting(Vision::Shaders.CreateEffect("Directional Lighting", "", 1, nullptr));
  const float towardsCamera[3] = {-1, 0, 0}, white[3] = {1, 1, 1};
  Vision::Renderer.SetDirectionalLight(towardsCamera, white, 0.3f);
  VisBaseEntity_cl* cube = Cube({500, 0, 0}, 50, "glow cube");
  ASSERT_NE(cube, nullptr);
  Vision::Shaders.AssignFXToEntity(cube, nullptr, lighting.Get());
  // Grey scenery over the whole view behind it.
  auto wall = FlatGround(3000);
  {
    auto* v = static_cast<GroundVertex*>(wall->LockVertices());
    for (int i = 0; i < 4; ++i) {
      const float y = v[i].pos[0], z = v[i].pos[1];
      v[i].pos[0] = 2000;
      v[i].pos[1] = y;
      v[i].pos[2] = z;
      v[i].normal[0] = -1;
      v[i].normal[2] = 0;
      std::memset(v[i].color, 150, 3);
    }
    wall->UnLockVertices();
  }
  wall->SetBaseTexture(m_White.Get());
  VSmartPtr<VisMeshBufferObject_cl> wallObject(new VisMeshBufferObject_cl(wall.Get()));

  struct Settings {
    const char* name;
    int passes;
    float step, a, b, c;
  };
  const Settings settings[] = {{"the game's glow", 4, 0.3f, 0.25f, 5.0f, 4.0f},
                               {"a wide glow", 2, 2.0f, 0.0f, 2.0f, 1.0f},
                               {"half-pixel blur steps", 1, 0.5f, 0.0f, 4.0f, 4.0f},
                               {"no blur", 0, 1.0f, 0.1f, 3.0f, 2.0f}};
  // Where the cube stands (x ahead, y to the left, z up) and its size; the
  // view shows y and z up to x either way.
  struct Place {
    const char* name;
    VisVector_cl at, scale;  // the cube is 100 across
    enum { kNone, kSome, kTopLeft, kWhole } glow;
  };
  const Place places[] = {
      {"in the middle", {500, 0, 0}, {1, 1, 1}, Place::kSome},
      {"in the top left quarter", {500, 300, 180}, {0.8f, 0.8f, 0.8f}, Place::kSome},
      {"in the bottom right corner", {500, -460, -460}, {0.8f, 0.8f, 0.8f}, Place::kSome},
      {"partly out of the view on the left", {500, 520, 0}, {1, 1, 1}, Place::kSome},
      // A thin pole from behind the eye far ahead, passing above it on
      // the left: only its cut at the near plane shows how far up and
      // left it reaches.
      {"a pole reaching from behind the eye", {450, 10, 10}, {11, 0.05f, 0.05f}, Place::kTopLeft},
      {"round the eye", {0, 0, 0}, {1, 1, 1}, Place::kWhole},
      {"over the whole view", {60, 0, 0}, {1.1f, 1.1f, 1.1f}, Place::kWhole},
      {"behind the eye", {-500, 0, 0}, {1, 1, 1}, Place::kNone},
  };
  cGlowRenderLoop loop;
  m_Context.SetRenderLoop(&loop);
  for (const Settings& s : settings) {
    loop.SetBlurPasses(s.passes);
    loop.SetBlurStep(s.step);
    loop.SetGlowParams(s.a, s.b, s.c);
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(s.name) + ", the glow source " + p.name);
      cube->SetPosition(p.at);
      cube->SetScaling(p.scale);
      gl_renderer::SetGlowWholeViewForTesting(true);
      Frame();
      gl_renderer::SetGlowWholeViewForTesting(false);
      const std::vector<std::uint8_t> whole = m_Frame;
      const gl_renderer::GlowBox wholeBox = gl_renderer::LastGlowBox();
      EXPECT_EQ(wholeBox.left, 0);
      EXPECT_EQ(wholeBox.top, 0);
      EXPECT_EQ(wholeBox.right, kWidth);
      EXPECT_EQ(wholeBox.bottom, kHeight);
      Frame();
      EXPECT_TRUE(m_Frame == whole) << FirstDifference(m_Frame, whole);
      const gl_renderer::GlowBox box = gl_renderer::LastGlowBox();
      const long long area = box.pixels;
      EXPECT_LE(area, static_cast<long long>(box.right - box.left) * (box.bottom - box.top));
      switch (p.glow) {
        case Place::kNone: EXPECT_TRUE(box.Empty()) << box.left << "," << box.top; break;
        case Place::kSome:
          EXPECT_GT(area, 0);
          EXPECT_LT(area, kWidth * kHeight / 4) << box.left << "," << box.top << " .. " << box.right << ","
                                                << box.bottom;
          break;
        case Place::kTopLeft:
          EXPECT_EQ(box.left, 0);
          EXPECT_EQ(box.top, 0);
          EXPECT_LT(area, kWidth * kHeight * 2 / 3);
          break;
        case Place::kWhole: EXPECT_EQ(area, kWidth * kHeight); break;
      }
    }
  }
  // Glow from the scene itself (no pass over the glowing parts): the
  // whole view glows, as before.
  loop.SetMode(2);
  Frame();
  EXPECT_EQ(gl_renderer::LastGlowBox().pixels, kWidth * kHeight);
  m_Context.SetRenderLoop(nullptr);
}
