// The ground's layer blend, the recorded directional light on the ground
// and on models that carry its effect, and the alpha-test threshold, read
// back from the real frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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
#include "platform/engine/video_renderer.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_renderer.h"
#include "tests/platform/gl/gl_test_models.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Rgb {
  int r, g, b;
};

// The ground's 44-byte vertex: position, normal, detail and cluster
// texture coordinates, colour.
struct GroundVertex {
  float pos[3];
  float normal[3];
  float detail[2];
  float cluster[2];
  std::uint8_t color[4];
};
static_assert(sizeof(GroundVertex) == 44);

VisMBVertexDescriptor_t GroundLayout() {
  VisMBVertexDescriptor_t d;
  d.m_iStride = 44;
  d.m_iPosOfs = 0;
  d.m_iNormalOfs = 12;
  d.m_iTexCoordOfs[1] = 24;
  d.m_iTexCoordOfs[0] = 32;
  d.m_iColorOfs = 40;
  return d;
}

// A texture of one RGBA colour, made the way the clusters make theirs.
VisTextureObject_cl* Solid(const char* name, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  constexpr int kSide = 4;
  VisTextureObject_cl* texture = Vision::TextureManager.CreateEmpty2DTextureObject(name, kSide, kSide);
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < kSide * kSide; ++i) pixels.insert(pixels.end(), {r, g, b, a});
  VisTextureUpload_t info;
  Vision::TextureManager.GetInfoFromTextureObject(texture, info);
  info.m_iBitsPerPixel = 32;
  info.m_pSource = pixels.data();
  info.m_iSourceFormat = V_TEXFORMAT_RGBA;
  Vision::TextureManager.UpdateColorMap(info);
  return texture;
}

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

class GlLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gl_renderer::Install();
    Vision::Video.SetBackend(CreateSdlVideoBackend(-1));
    ASSERT_TRUE(Vision::Video.Init("", "light test", nullptr)) << VVideo::GetLastError();
    VVideoConfig config(kWidth, kHeight);
    config.m_bFullScreen = false;
    config.m_bWaitVRetrace = false;
    ASSERT_TRUE(Vision::Video.SetMode(config));
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(m_Dir.path.string().c_str());
    m_Camera.SetPosition(VisVector_cl(0, 0, 0));
    m_Camera.GetRotationRef() = VisMath_cl::MatrixLookAt(VisVector_cl(0, 0, 0), VisVector_cl(1, 0, 0));
    m_Context.SetCamera(&m_Camera);
    m_Context.SetFOV(90.0f, 90.0f);
    m_Context.SetClipPlanes(1.0f, 10000.0f);
    Vision::Contexts.SetContext(0, &m_Context);
    m_Threshold = Vision::Renderer.GetGlobalAlphaTestThreshold();
  }
  void TearDown() override {
    for (VisBaseEntity_cl* e : Vision::Game.GetEntities()) e->Remove();
    Vision::Game.FreeRemovedEntities();
    Vision::Shaders.ClearAssignments();
    Vision::Renderer.ClearDirectionalLight();
    Vision::Renderer.SetGlobalAlphaTestThreshold(m_Threshold);
    Vision::Contexts.Clear();
    Vision::Video.DeInit();
    Vision::Video.SetBackend(nullptr);
    video_renderer::SetFactory(nullptr);
    Vision::TextureManager.PurgeUnusedTextures();
    Vision::File.RemoveAllDataDirectories();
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

  void Draw() {
    Vision::Video.UpdateScreen();
    m_Frame.assign(static_cast<size_t>(kWidth) * kHeight * 3, 7);
    ASSERT_TRUE(Vision::Game.WriteScreenToBuffer(0, 0, kWidth, kHeight, m_Frame.data()));
  }
  Rgb Mean(int cx, int cy, int half = 4) const {
    long sum[3] = {0, 0, 0};
    for (int j = cy - half; j <= cy + half; ++j)
      for (int i = cx - half; i <= cx + half; ++i)
        for (int k = 0; k < 3; ++k) sum[k] += m_Frame[(static_cast<size_t>(j) * kWidth + i) * 3 + k];
    const long n = static_cast<long>(2 * half + 1) * (2 * half + 1);
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
  }

  TempDir m_Dir{"velmora-gl-light"};
  VisContextCamera_cl m_Camera;
  VisRenderContext_cl m_Context{"light test"};
  std::vector<std::uint8_t> m_Frame;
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
