// The ground's layer blend, the recorded directional light on the ground
// and on models that carry its effect, and the alpha-test threshold, read
// back from the real frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/model.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/services.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/texture.h"
#include "platform/engine/video.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_scene.h"
#include "platform/gl/gl_scene_testing.h"
#include "tests/platform/gl/gl_scene_test_base.h"
#include "tests/platform/gl/gl_test_models.h"

namespace {

using gl_test::GroundLayout;
using gl_test::GroundVertex;
using gl_test::kHeight;
using gl_test::kWidth;
using gl_test::Solid;

// A square of ground facing the camera (-x) at distance x, centred at y,
// with the engine's ground colour (112 grey) and one cluster texel.
VSmartPtr<VisMeshBuffer_cl> Ground(float x, float y, float half) {
  VSmartPtr<VisMeshBuffer_cl> mb(new VisMeshBuffer_cl(GroundLayout(), 4, MB_PRIMTYPE_INDEXED_TRILIST, 6));
  auto* v = static_cast<GroundVertex*>(mb->LockVertices());
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (int i = 0; i < 4; ++i) {
    v[i] = GroundVertex{};
    v[i].pos[0] = x;
    v[i].pos[1] = y + corners[i][0];
    v[i].pos[2] = corners[i][1];
    v[i].normal[0] = -1.0f;
    v[i].detail[0] = corners[i][0] > 0 ? 4.0f : 0.0f;
    v[i].detail[1] = corners[i][1] > 0 ? 4.0f : 0.0f;
    v[i].cluster[0] = v[i].cluster[1] = 0.5f;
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

// A level square of ground at height z, from (x0, y0) to (x1, y1), as a
// grid of n x n cells; detail coordinates one repeat per 100 units.
VSmartPtr<VisMeshBuffer_cl> LevelGround(float x0, float y0, float x1, float y1, float z, int n) {
  const int side = n + 1;
  VSmartPtr<VisMeshBuffer_cl> mb(
      new VisMeshBuffer_cl(GroundLayout(), side * side, MB_PRIMTYPE_INDEXED_TRILIST, n * n * 6));
  auto* v = static_cast<GroundVertex*>(mb->LockVertices());
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      GroundVertex& g = v[j * side + i];
      g = GroundVertex{};
      g.pos[0] = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(n);
      g.pos[1] = y0 + (y1 - y0) * static_cast<float>(j) / static_cast<float>(n);
      g.pos[2] = z;
      g.normal[2] = 1.0f;
      g.detail[0] = g.pos[0] / 100.0f;
      g.detail[1] = g.pos[1] / 100.0f;
      g.cluster[0] = g.cluster[1] = 0.5f;
      std::memset(g.color, 112, 3);
      g.color[3] = 255;
    }
  mb->UnLockVertices();
  std::uint16_t* idx = mb->LockIndices();
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const auto a = static_cast<std::uint16_t>(j * side + i);
      const auto b = static_cast<std::uint16_t>(a + 1), c = static_cast<std::uint16_t>(a + side + 1),
                 d = static_cast<std::uint16_t>(a + side);
      for (std::uint16_t k : {a, b, c, a, c, d}) *idx++ = k;
    }
  mb->UnLockIndices();
  return mb;
}

// A 4 x 4 32-bit TGA of one colour with alpha.
void WriteTga(const std::string& path, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 8};
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(header, 1, sizeof header, f);
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t bgra[4] = {b, g, r, a};
    std::fwrite(bgra, 1, 4, f);
  }
  std::fclose(f);
}

using gl_test::CubeXml;

class GlLightTest : public gl_test::GlSceneTestBase {
 protected:
  GlLightTest() : GlSceneTestBase("light test", "velmora-gl-light") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlSceneTestBase::SetUp());
    m_Threshold = Vision::Renderer.GetGlobalAlphaTestThreshold();
  }
  void TearDown() override {
    Vision::Renderer.SetGlobalAlphaTestThreshold(m_Threshold);
    GlSceneTestBase::TearDown();
  }

  void Light(float x, float y, float z, float r, float g, float b, float ambient) {
    const float dir[3] = {x, y, z}, colour[3] = {r, g, b};
    Vision::Renderer.SetDirectionalLight(dir, colour, ambient);
  }

  VisBaseEntity_cl* Cube(const char* texture, const VisVector_cl& at, const char* modelName) {
    std::string error;
    VisModelInterface_cl* model = Vision::ModelManager.ParseModel(modelName, CubeXml(texture, 30).c_str(), &error);
    EXPECT_NE(model, nullptr) << error;
    VisBaseEntity_cl* e = Vision::Game.CreateEntity("VisBaseEntity_cl", at);
    if (e && model) e->SetModel(model);
    return e;
  }

  Rgb Mean(int cx, int cy, int half = 4) const { return MeanAround(cx, cy, half); }

  float m_Threshold = 0.5f;
};

}  // namespace

TEST_F(GlLightTest, GroundLayersFollowTheColourMapWeights) {
  // Layer 0 red, 1 green, 2 blue; the colour map's alpha picks layer 1,
  // its grey level layer 2, nothing (or no map) layer 0. The camera looks
  // along +x; +y is to its left.
  VSmartPtr<VisTextureObject_cl> layers[3] = {VSmartPtr<VisTextureObject_cl>(Solid("layer0", 255, 0, 0)),
                                              VSmartPtr<VisTextureObject_cl>(Solid("layer1", 0, 255, 0)),
                                              VSmartPtr<VisTextureObject_cl>(Solid("layer2", 0, 0, 255))};
  struct Case {
    const char* name;
    int map[4];  // RGBA of the colour map, or -1: no map
    float y;
    int screenX;
    int r, g, b;  // expected share of each layer x 255
  };
  const Case cases[] = {
      {"zero map: first layer", {0, 0, 0, 0}, 300, 64, 255, 0, 0},
      {"alpha: second layer", {0, 0, 0, 255}, 100, 128, 0, 255, 0},
      {"white: third layer", {255, 255, 255, 0}, -100, 192, 0, 0, 255},
      {"half alpha, half grey", {128, 128, 128, 128}, -300, 256, 64, 64, 128},
  };
  // Light straight at the faces, no ambient: the ground shows its layers
  // at 112 / 255 x 2 of their strength.
  Light(-1, 0, 0, 1, 1, 1, 0);
  VSmartPtr<VisEffect_cl> effect(Vision::Shaders.CreateEffect("terrain", nullptr, 1, nullptr));
  ASSERT_TRUE(effect);
  std::vector<VSmartPtr<VisMeshBuffer_cl>> buffers;
  std::vector<VSmartPtr<VisMeshBufferObject_cl>> objects;
  std::vector<VSmartPtr<VisTextureObject_cl>> maps;
  for (const Case& c : cases) {
    buffers.push_back(Ground(500, c.y, 45));
    VisMeshBuffer_cl& mb = *buffers.back().Get();
    mb.SetEffect(effect.Get());
    maps.emplace_back(Solid(c.name, static_cast<std::uint8_t>(c.map[0]), static_cast<std::uint8_t>(c.map[1]),
                            static_cast<std::uint8_t>(c.map[2]), static_cast<std::uint8_t>(c.map[3])));
    mb.SetChannelTexture(maps.back().Get(), 0);
    for (int i = 0; i < 3; ++i) mb.SetChannelTexture(layers[i].Get(), i + 1);
    objects.emplace_back(new VisMeshBufferObject_cl(&mb));
  }
  Draw();
  constexpr float kModulate = 112.0f / 255.0f * 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rgb got = Mean(c.screenX, 120);
    EXPECT_NEAR(got.r, c.r * kModulate, 20) << got.r << " " << got.g << " " << got.b;
    EXPECT_NEAR(got.g, c.g * kModulate, 20) << got.r << " " << got.g << " " << got.b;
    EXPECT_NEAR(got.b, c.b * kModulate, 20) << got.r << " " << got.g << " " << got.b;
  }
}

TEST_F(GlLightTest, TheGroundTakesTheRecordedLight) {
  VSmartPtr<VisTextureObject_cl> white(Solid("white", 255, 255, 255));
  VSmartPtr<VisTextureObject_cl> map(Solid("map", 0, 0, 0, 0));
  VSmartPtr<VisEffect_cl> effect(Vision::Shaders.CreateEffect("terrain", nullptr, 1, nullptr));
  auto mb = Ground(500, 0, 100);
  mb->SetEffect(effect.Get());
  mb->SetChannelTexture(map.Get(), 0);
  mb->SetChannelTexture(white.Get(), 1);
  VSmartPtr<VisMeshBufferObject_cl> object(new VisMeshBufferObject_cl(mb.Get()));
  struct Case {
    const char* name;
    float dir[3], colour[3], ambient;
    int r, g, b;
  };
  constexpr int kFull = 224;  // 255 x 112 / 255 x 2
  const Case cases[] = {
      {"facing the light", {-1, 0, 0}, {1, 1, 1}, 0.0f, kFull, kFull, kFull},
      {"coloured light", {-1, 0, 0}, {1, 0.5f, 0}, 0.0f, kFull, kFull / 2, 0},
      {"light from behind: ambient only", {1, 0, 0}, {1, 1, 1}, 0.25f, kFull / 4, kFull / 4, kFull / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Light(c.dir[0], c.dir[1], c.dir[2], c.colour[0], c.colour[1], c.colour[2], c.ambient);
    Draw();
    const Rgb got = Mean(160, 120);
    EXPECT_NEAR(got.r, c.r, 12);
    EXPECT_NEAR(got.g, c.g, 12);
    EXPECT_NEAR(got.b, c.b, 12);
  }
}

TEST_F(GlLightTest, ModelsWithTheLightEffectTakeTheRecordedLight) {
  WriteTga(m_Dir.File("white.tga"), 255, 255, 255, 255);
  VSmartPtr<VisEffect_cl> lighting(Vision::Shaders.CreateEffect("Directional Lighting", "", 1, nullptr));
  // Green light from the camera, no ambient. The cube on the left carries
  // the light's effect, the one on the right does not.
  Light(-1, 0, 0, 0, 1, 0, 0);
  VisBaseEntity_cl* lit = Cube("white.tga", VisVector_cl(300, 100, 0), "lit");
  VisBaseEntity_cl* plain = Cube("white.tga", VisVector_cl(300, -100, 0), "plain");
  ASSERT_TRUE(lit && plain);
  ASSERT_EQ(Vision::Shaders.AssignFXToEntity(lit, nullptr, lighting.Get()), 1);
  Draw();
  const Rgb left = Mean(107, 120), right = Mean(213, 120);
  EXPECT_LT(left.r, 20) << "the recorded light is green";
  EXPECT_GT(left.g, 200);
  EXPECT_LT(left.b, 20);
  // The model without the effect keeps the renderer's own white sun.
  EXPECT_GT(right.r, 60);
  EXPECT_NEAR(right.r, right.g, 10);
}

// The ground seen from outside its outline: the camera stands behind its
// near edge, as the game's does, looking down along +x. Below the edge the
// frame shows the ground's edge going on, not the clear colour; to the
// sides and behind, the strips and corners go on too.
TEST_F(GlLightTest, TheGroundGoesOnPastItsOutline) {
  VSmartPtr<VisTextureObject_cl> white(Solid("white", 255, 255, 255));
  VSmartPtr<VisTextureObject_cl> map(Solid("map", 0, 0, 0, 0));
  VSmartPtr<VisEffect_cl> effect(Vision::Shaders.CreateEffect("terrain", nullptr, 1, nullptr));
  // Two buffers side by side make one ground from x 0 to 2000, y -1000 to
  // 1000, 100 below the eye.
  std::vector<VSmartPtr<VisMeshBuffer_cl>> buffers = {LevelGround(0, -1000, 2000, 0, -100, 4),
                                                      LevelGround(0, 0, 2000, 1000, -100, 4)};
  std::vector<VSmartPtr<VisMeshBufferObject_cl>> objects;
  for (auto& mb : buffers) {
    mb->SetEffect(effect.Get());
    mb->SetChannelTexture(map.Get(), 0);
    mb->SetChannelTexture(white.Get(), 1);
    objects.emplace_back(new VisMeshBufferObject_cl(mb.Get()));
  }
  Light(0, 0, 1, 1, 1, 1, 0);
  constexpr int kGround = 224;  // 255 x 112 / 255 x 2, lit straight from above
  struct Case {
    const char* name;
    VisVector_cl from, to;
  };
  const Case cases[] = {
      {"behind the near edge", {-600, 0, 0}, {0, 0, -100}},
      {"beside the ground", {1000, -1500, 0}, {1000, -1000, -100}},
      {"beyond the far corner", {2500, 1500, 0}, {2000, 1000, -100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_Camera.SetPosition(c.from);
    m_Camera.GetRotationRef() = VisMath_cl::MatrixLookAt(c.from, c.to);
    Draw();
    // The bottom rows lie outside the ground's outline in every case.
    for (int x : {20, 160, 300}) {
      const Rgb got = Mean(x, 230);
      EXPECT_NEAR(got.r, kGround, 16) << x;
      EXPECT_NEAR(got.b, kGround, 16) << x;
    }
  }
}

// The renderer's own sun (for models without the light's effect) comes
// from behind the game's camera, which looks along +x, and from above: the
// face turned to the camera is lit, and the top is lit differently.
TEST_F(GlLightTest, TheRenderersSunLightsTheFacesTheCameraSees) {
  WriteTga(m_Dir.File("white.tga"), 255, 255, 255, 255);
  ASSERT_TRUE(Cube("white.tga", VisVector_cl(300, 0, 0), "plain"));
  // From above and in front: the cube's top in the upper half, its front
  // face in the lower half of the picture.
  const VisVector_cl eye(100, 0, 200);
  m_Camera.SetPosition(eye);
  m_Camera.GetRotationRef() = VisMath_cl::MatrixLookAt(eye, VisVector_cl(300, 0, 0));
  Draw();
  const Rgb top = Mean(160, 110, 3), front = Mean(160, 130, 3);
  // Ambient alone gives 0.35 of white.
  EXPECT_GT(front.r, 130) << "the face the camera sees is in the shade";
  EXPECT_GT(top.r, 130);
  EXPECT_GT(std::abs(top.r - front.r), 20) << "top and front shade alike";
}

TEST(GlApron, TheOutlinesVerticesArePulledOutWithTheirHeightsAndDetail) {
  // A 3 x 3 grid from (0, 0) to (200, 200) at heights 10 * column, placed
  // at (1000, 0, 5); one more vertex hangs 50 below the near edge's middle
  // (a skirt) and must not shape the apron.
  struct V {
    float x, y, z;
  };
  std::vector<V> points;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) points.push_back({100.0f * i, 100.0f * j, 10.0f * i});
  points.push_back({0, 100, -50});
  VSmartPtr<VisMeshBuffer_cl> mb(
      new VisMeshBuffer_cl(GroundLayout(), static_cast<int>(points.size()), MB_PRIMTYPE_INDEXED_TRILIST, 3));
  auto* v = static_cast<GroundVertex*>(mb->LockVertices());
  for (size_t i = 0; i < points.size(); ++i) {
    v[i] = GroundVertex{};
    v[i].pos[0] = points[i].x;
    v[i].pos[1] = points[i].y;
    v[i].pos[2] = points[i].z;
    v[i].normal[2] = 1;
    v[i].detail[0] = points[i].x / 50.0f;  // two repeats per 100 along x
    v[i].detail[1] = 3.0f + points[i].y / 100.0f;
    v[i].cluster[0] = 0.25f;
    v[i].color[0] = 9;
  }
  mb->UnLockVertices();

  std::vector<gl_scene::GroundVertex> out;
  std::vector<gl_scene::ApronPiece> pieces;
  gl_scene::BuildApron({{mb.Get(), {1000, 0, 5}}}, 1000.0f, out, pieces);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].first, 0u);
  // Two quads along each of four sides and four corners, six vertices a quad.
  EXPECT_EQ(pieces[0].count, (4 * 2 + 4) * 6u);
  ASSERT_EQ(out.size(), pieces[0].count);
  int pulledNear = 0;
  for (const gl_scene::GroundVertex& g : out) {
    EXPECT_EQ(g.color[0], 9);
    EXPECT_FLOAT_EQ(g.cluster[0], 0.25f);
    EXPECT_GE(g.pos[2], 5.0f) << "the skirt's vertex shapes nothing";
    if (g.pos[0] == 0.0f && g.pos[1] > -1.0f && g.pos[1] < 201.0f) {
      // The near edge pulled out by the reach: x 1000 - 1000, height and y
      // kept, detail carried on at its rate.
      ++pulledNear;
      EXPECT_FLOAT_EQ(g.pos[2], 5.0f);
      EXPECT_FLOAT_EQ(g.detail[0], -20.0f);
      EXPECT_FLOAT_EQ(g.detail[1], 3.0f + g.pos[1] / 100.0f);
    }
    // Nothing reaches further than the reach from the outline.
    EXPECT_GE(g.pos[0], -0.01f);
    EXPECT_LE(g.pos[0], 2200.01f);
    EXPECT_GE(g.pos[1], -1000.01f);
    EXPECT_LE(g.pos[1], 1200.01f);
  }
  // Two pulled corners of each near-side quad, and one of each near corner.
  EXPECT_EQ(pulledNear, 2 * 3 + 2);

  // A buffer without vertices, none at all, or one with a broken position
  // give nothing and do not fail.
  gl_scene::BuildApron({}, 1000.0f, out, pieces);
  EXPECT_TRUE(out.empty() && pieces.empty());
  v = static_cast<GroundVertex*>(mb->LockVertices());
  for (size_t i = 0; i < points.size(); ++i) v[i].pos[0] = std::numeric_limits<float>::quiet_NaN();
  mb->UnLockVertices();
  gl_scene::BuildApron({{mb.Get(), {0, 0, 0}}, {nullptr, {0, 0, 0}}}, 1000.0f, out, pieces);
  EXPECT_TRUE(out.empty() && pieces.empty());
}

TEST_F(GlLightTest, TheLightEffectCutsTexelsBelowTheAlphaTestThreshold) {
  // Texels of alpha 0.5 on an opaque surface.
  WriteTga(m_Dir.File("half.tga"), 255, 255, 255, 128);
  VSmartPtr<VisEffect_cl> withAlpha(Vision::Shaders.CreateEffect("Directional Lighting", "", 1, nullptr));
  VSmartPtr<VisEffect_cl> withoutAlpha(Vision::Shaders.CreateEffect("Directional Lighting WO Alpha", "", 1, nullptr));
  Light(-1, 0, 0, 1, 1, 1, 0);
  struct Case {
    const char* name;
    VisEffect_cl* effect;
    float threshold;
    bool drawn;
  };
  const Case cases[] = {
      {"threshold above the texels", withAlpha.Get(), 0.75f, false},
      {"threshold below the texels", withAlpha.Get(), 0.25f, true},
      {"the variant without alpha ignores it", withoutAlpha.Get(), 0.75f, true},
      {"no effect: no test", nullptr, 0.75f, true},
  };
  VisBaseEntity_cl* cube = Cube("half.tga", VisVector_cl(300, 0, 0), "half");
  ASSERT_NE(cube, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vision::Shaders.RemoveFXFromEntity(cube, nullptr);
    if (c.effect) Vision::Shaders.AssignFXToEntity(cube, nullptr, c.effect);
    Vision::Renderer.SetGlobalAlphaTestThreshold(c.threshold);
    Draw();
    const Rgb got = Mean(160, 120);
    if (c.drawn)
      EXPECT_GT(got.r, 60) << got.r;
    else
      EXPECT_LT(got.r, 10) << got.r;
  }
}

namespace {

// A flat quad of one colour across x0..x1 and y0..y1 at height z.
VSmartPtr<VisMeshBuffer_cl> Quad(float x0, float x1, float y0, float y1, float z, VColorRef colour, int transparency) {
  VSmartPtr<VisMeshBuffer_cl> mb(
      new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, 6, MB_PRIMTYPE_TRILIST, 0));
  auto* v = static_cast<VisMBSimpleVertex_t*>(mb->LockVertices());
  const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 6; ++i) {
    v[i] = VisMBSimpleVertex_t{};
    v[i].pos[0] = corners[i][0];
    v[i].pos[1] = corners[i][1];
    v[i].pos[2] = z;
    v[i].color[0] = colour.r;
    v[i].color[1] = colour.g;
    v[i].color[2] = colour.b;
    v[i].color[3] = colour.a;
  }
  mb->UnLockVertices();
  mb->SetTransparency(transparency);
  return mb;
}

}  // namespace

// Opaque draws go through the programs that cannot discard (so the driver
// tests depth before shading) and only alpha-tested ones through those
// that can: the picture, with its cut and kept texels, fog, a translucent
// surface and the sun's shadow view, is the one every draw through the
// cutting programs gives.
TEST_F(GlLightTest, ProgramsWithoutDiscardShowThePictureOfTheCuttingOnes) {
  WriteTga(m_Dir.File("half.tga"), 255, 255, 255, 128);
  WriteTga(m_Dir.File("faint.tga"), 255, 255, 255, 40);
  WriteTga(m_Dir.File("red.tga"), 255, 0, 0, 255);
  VSmartPtr<VisEffect_cl> lighting(Vision::Shaders.CreateEffect("Directional Lighting", "", 1, nullptr));
  Light(-1, 0, 0, 1, 1, 1, 0.2f);
  Vision::Renderer.SetGlobalAlphaTestThreshold(0.25f);
  Vision::World.EnableLinearDepthFog(200, 2000, VColorRef(40, 60, 80, 255));
  // Kept (alpha 0.5 over 0.25) on the left; cut (alpha 0.16) in front of
  // a red cube on the right.
  VisBaseEntity_cl* kept = Cube("half.tga", VisVector_cl(300, 80, 0), "kept");
  VisBaseEntity_cl* cut = Cube("faint.tga", VisVector_cl(250, -80, 0), "cut");
  VisBaseEntity_cl* behind = Cube("red.tga", VisVector_cl(450, -120, 0), "behind");
  ASSERT_TRUE(kept && cut && behind);
  Vision::Shaders.AssignFXToEntity(kept, nullptr, lighting.Get());
  Vision::Shaders.AssignFXToEntity(cut, nullptr, lighting.Get());
  const VSmartPtr<VisMeshBuffer_cl> floor =
      Quad(50, 2000, -1000, 1000, -100, VColorRef(90, 140, 60, 255), VIS_TRANSP_NONE);
  const VSmartPtr<VisMeshBuffer_cl> glass =
      Quad(120, 400, -40, 40, -60, VColorRef(200, 200, 255, 128), VIS_TRANSP_ALPHA);
  VSmartPtr<VisMeshBufferObject_cl> floorObject(new VisMeshBufferObject_cl(floor.Get()));
  VSmartPtr<VisMeshBufferObject_cl> glassObject(new VisMeshBufferObject_cl(glass.Get()));

  Draw();
  const std::vector<std::uint8_t> chosen = m_Frame;
  // The two cubes of the light's effect alone are drawn through the
  // program that can discard.
  EXPECT_EQ(gl_counters::LastFrame().cuttingDraws, 2);
  gl_scene::SetOneProgramForTesting(true);
  Draw();
  gl_scene::SetOneProgramForTesting(false);
  EXPECT_GT(gl_counters::LastFrame().cuttingDraws, 2);
  Vision::World.DisableDepthFog();
  const std::vector<std::uint8_t> single = m_Frame;
  long differing = 0;
  for (size_t i = 0; i < chosen.size(); i += 3)
    if (chosen[i] != single[i] || chosen[i + 1] != single[i + 1] || chosen[i + 2] != single[i + 2]) ++differing;
  EXPECT_EQ(differing, 0) << "pixels differ between the chosen programs and the cutting ones";
  // What the picture shows: the kept cube lit on the left, the red cube
  // through the cut one on the right.
  m_Frame = chosen;
  const Rgb left = Mean(113, 120, 2), right = Mean(207, 120, 2);
  EXPECT_GT(left.g, 100) << "the kept cube is missing";
  EXPECT_GT(right.r, 100) << "the cut cube hides the one behind it";
  EXPECT_LT(right.g, 60) << "the cut cube hides the one behind it";
}
