// The 3-D view drawn through OpenGL: camera, models with their bones, mesh
// buffers, sky, fog, particles and lines, checked on the pixels the screenshot path
// reads back.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/model.h"
#include "platform/engine/particle_group.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/texture.h"
#include "platform/engine/video.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_renderer.h"
#include "tests/platform/gl/gl_scene_test_base.h"
#include "tests/platform/gl/gl_test_bitmaps.h"
#include "tests/platform/gl/gl_test_samples.h"

namespace {

using gl_test::kHeight;
using gl_test::kWidth;

// An 8 x 8 24-bit BMP of four one-colour quarters: top left, top right,
// bottom left, bottom right.
void WriteQuartersBmp(const std::string& path, const Rgb (&quarters)[4]) {
  WriteBmpOf(path, 8, [&](int x, int y) { return quarters[(y < 4 ? 0 : 2) + (x < 4 ? 0 : 1)]; });
}

// One record of the game's 64-byte particle layout.
struct Particle {
  Particle(const VisVector_cl& at, float s, std::array<std::uint8_t, 4> c = {255, 255, 255, 255})
      : position(at), size(s), color(c) {}
  VisVector_cl position;
  float size = 0;
  std::array<std::uint8_t, 4> color;
  std::uint8_t cell = 0;
  bool valid = true;
  bool stretched = false;
  VisVector_cl stretch;
  bool faceNormal = false;
  VisVector_cl normal;
};

void PutParticle(VisParticleGroup_cl& group, int index, const Particle& p) {
  auto* record = static_cast<unsigned char*>(group.GetParticleData()) +
                 static_cast<size_t>(index) * static_cast<size_t>(group.GetParticleStride()) +
                 static_cast<size_t>(group.GetParticleOffset());
  const float floats[10] = {p.position.x, p.position.y, p.position.z, p.stretch.x, p.stretch.y,
                            p.stretch.z,  p.normal.x,   p.normal.y,   p.normal.z,  p.size};
  std::memcpy(record, floats, sizeof floats);
  std::memcpy(record + 56, p.color.data(), 4);
  record[60] = p.valid ? 1 : 0;
  record[61] = p.stretched ? 1 : 0;
  record[62] = p.faceNormal ? 1 : 0;
  record[63] = p.cell;
}

// A group of the given records, drawn (empty mark cleared).
std::unique_ptr<VisParticleGroup_cl> Group(int order, VIS_TransparencyType transparency, const char* texture,
                                           const std::vector<Particle>& particles) {
  auto group = std::make_unique<VisParticleGroup_cl>();
  group->Init(nullptr, order, static_cast<int>(particles.size()));
  group->SetTransparency(transparency);
  if (texture) group->SetTexture(Vision::TextureManager.Load2DTexture(texture));
  for (size_t i = 0; i < particles.size(); ++i) PutParticle(*group, static_cast<int>(i), particles[i]);
  group->SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, false);
  return group;
}

using gl_test::BoxXml;

class GlSceneTest : public gl_test::GlSceneTestBase {
 protected:
  GlSceneTest() : GlSceneTestBase("scene test", "velmora-gl-scene") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlSceneTestBase::SetUp());
    WriteBmp(m_Dir.File("red.bmp"), {255, 0, 0});
    WriteBmp(m_Dir.File("blue.bmp"), {0, 0, 255});
    WriteBmp(m_Dir.File("green.bmp"), {0, 255, 0});
    WriteBmp(m_Dir.File("white.bmp"), {255, 255, 255});
  }

  VisBaseEntity_cl* Entity(const std::string& bodyXml, const VisVector_cl& at, const char* texture = "red.bmp",
                           const std::string& bones = "") {
    const std::string xml = std::string("<model version=\"1\"><surface name=\"s\" texture=\"") + texture + "\"/>" +
                            bones + bodyXml + "</model>";
    return ModelEntity(xml, at);
  }

  // Mostly red, green, blue or dark around a pixel.
  static bool Dominant(Rgb c, int channel) {
    const int v[3] = {c.r, c.g, c.b};
    return v[channel] > 60 && v[channel] > 2 * v[(channel + 1) % 3] && v[channel] > 2 * v[(channel + 2) % 3];
  }
  static bool Dark(Rgb c) { return c.r < 20 && c.g < 20 && c.b < 20; }
};

// A flat-coloured quad in a mesh buffer of simple vertices, facing -x (the
// camera), at distance x, spanning y and z by half.
VSmartPtr<VisMeshBuffer_cl> WallBuffer(float x, float half, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                       std::uint8_t a = 255, int transparency = VIS_MB_TRANSP_NONE) {
  VSmartPtr<VisMeshBuffer_cl> mb(
      new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, 4, MB_PRIMTYPE_INDEXED_TRILIST, 6));
  auto* v = static_cast<VisMBSimpleVertex_t*>(mb->LockVertices());
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (int i = 0; i < 4; ++i) {
    v[i].pos[0] = x;
    v[i].pos[1] = corners[i][0];
    v[i].pos[2] = corners[i][1];
    v[i].color[0] = r;
    v[i].color[1] = g;
    v[i].color[2] = b;
    v[i].color[3] = a;
  }
  mb->UnLockVertices();
  std::uint16_t* idx = mb->LockIndices();
  const std::uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) idx[i] = quad[i];
  mb->UnLockIndices();
  mb->SetTransparency(transparency);
  return mb;
}

}  // namespace

TEST_F(GlSceneTest, ModelsAppearWhereTheCameraProjectsThem) {
  // Camera at the origin looking along +x, 90 degree fields: a point at
  // distance 500 and offset d lands d/500 of the half screen from the
  // middle; +y is to the camera's left, +z up.
  struct Case {
    const char* name;
    VisVector_cl at;
    const char* texture;
    int channel;
    int sx, sy;
  };
  const Case cases[] = {
      {"ahead", {500, 0, 0}, "red.bmp", 0, 160, 120},
      {"to the left", {500, 250, 0}, "blue.bmp", 2, 80, 120},
      {"above", {500, -250, 200}, "green.bmp", 1, 240, 72},
  };
  for (const Case& c : cases) Entity(BoxXml(0, 0, 0, 20, 20, 20, -1), c.at, c.texture);
  Draw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rgb got = Mean(c.sx - 3, c.sy - 3, 7, 7);
    EXPECT_TRUE(Dominant(got, c.channel)) << got.r << " " << got.g << " " << got.b;
  }
  // Nothing behind the camera shows, and empty parts stay cleared.
  EXPECT_TRUE(Dark(Mean(0, 0, 30, 30)));
  EXPECT_TRUE(Dark(Mean(280, 200, 30, 30)));
}

TEST_F(GlSceneTest, TerrainWithAnEntityIsNotOneColourAndFollowsTheCamera) {
  // A 16 x 16 grid of rolling ground with varied vertex colours below the
  // camera, and a helicopter-sized box over it.
  constexpr int kSide = 16;
  constexpr float kStep = 100.0f;
  VSmartPtr<VisMeshBuffer_cl> ground(new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, kSide * kSide,
                                                          MB_PRIMTYPE_INDEXED_TRILIST, (kSide - 1) * (kSide - 1) * 6));
  auto* v = static_cast<VisMBSimpleVertex_t*>(ground->LockVertices());
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      VisMBSimpleVertex_t& p = v[j * kSide + i];
      p.pos[0] = i * kStep;
      p.pos[1] = (j - kSide / 2) * kStep;
      p.pos[2] = 40.0f * std::sin(i * 0.7f) * std::cos(j * 0.5f) - 150.0f;
      p.color[0] = static_cast<std::uint8_t>(60 + 10 * (i % 5));
      p.color[1] = static_cast<std::uint8_t>(120 + 8 * (j % 7));
      p.color[2] = 40;
      p.color[3] = 255;
    }
  ground->UnLockVertices();
  std::uint16_t* idx = ground->LockIndices();
  for (int j = 0; j + 1 < kSide; ++j)
    for (int i = 0; i + 1 < kSide; ++i) {
      const std::uint16_t a = static_cast<std::uint16_t>(j * kSide + i), b = a + 1,
                          c = static_cast<std::uint16_t>(a + kSide), d = c + 1;
      for (std::uint16_t k : {a, b, d, a, d, c}) *idx++ = k;
    }
  ground->UnLockIndices();
  VSmartPtr<VisMeshBufferObject_cl> object(new VisMeshBufferObject_cl(ground.Get()));
  Entity(BoxXml(0, 0, 0, 60, 60, 40, -1), {700, 0, 0});

  Look({-200, 0, 200}, {700, 0, 0});
  Draw();
  const std::vector<std::uint8_t> first = m_Frame;
  int distinct = 0;
  Rgb last{-1, -1, -1};
  for (int y = 0; y < kHeight; y += 8)
    for (int x = 0; x < kWidth; x += 8) {
      const Rgb c = Mean(x, y, 1, 1);
      if (std::abs(c.r - last.r) + std::abs(c.g - last.g) + std::abs(c.b - last.b) > 6) ++distinct;
      last = c;
    }
  EXPECT_GT(distinct, 20) << "the frame is nearly one colour";
  EXPECT_TRUE(Dominant(Mean(157, 117, 7, 7), 0)) << "the entity is not in the middle";
  EXPECT_FALSE(Dark(Mean(140, 220, 40, 15))) << "no ground below the entity";

  Look({-200, 300, 400}, {500, -200, 0});
  Draw();
  long changed = 0;
  for (size_t i = 0; i < m_Frame.size(); i += 3)
    if (std::abs(m_Frame[i] - first[i]) + std::abs(m_Frame[i + 1] - first[i + 1]) +
            std::abs(m_Frame[i + 2] - first[i + 2]) >
        24)
      ++changed;
  EXPECT_GT(changed, kWidth * kHeight / 10) << "moving the camera changed little";
}

TEST_F(GlSceneTest, FogTintsFarPixelsOnly) {
  // Three white walls: before the fog starts (left), halfway into it
  // (middle) and past its end (right), each sized to cover a patch.
  struct Wall {
    VisVector_cl at;
    float half;
    int sx;
  };
  const Wall walls[] = {{{200, 100, 0}, 40, 80}, {{1100, 0, 0}, 220, 160}, {{4000, -2000, 0}, 800, 240}};
  std::vector<VSmartPtr<VisMeshBuffer_cl>> buffers;
  std::vector<VSmartPtr<VisMeshBufferObject_cl>> objects;
  for (const Wall& w : walls) {
    buffers.push_back(WallBuffer(0, w.half, 255, 255, 255));
    objects.emplace_back(new VisMeshBufferObject_cl(buffers.back().Get()));
    objects.back()->SetPosition(w.at);
  }
  Draw();
  for (const Wall& w : walls) {
    const Rgb c = Mean(w.sx - 5, 115, 10, 10);
    EXPECT_TRUE(c.r > 245 && c.g > 245 && c.b > 245) << "wall at " << w.sx << " not drawn white without fog";
  }

  Vision::World.EnableLinearDepthFog(500, 1700, VColorRef(0, 0, 255));
  Draw();
  const Rgb nearPx = Mean(75, 115, 10, 10), mid = Mean(155, 115, 10, 10), far = Mean(235, 115, 10, 10);
  EXPECT_GT(nearPx.r, 245) << "before the fog starts";
  EXPECT_NEAR(mid.r, 128, 16) << "halfway into the fog";
  EXPECT_GT(mid.b, 245);
  EXPECT_LT(far.r, 6) << "past the end only the fog colour";
  EXPECT_GT(far.b, 245);
}

TEST_F(GlSceneTest, ARotatedBoneMovesItsPartAroundThePivot) {
  // A thin blade along y on bone "rotor" whose pivot sits 100 above the
  // model origin; the hub block stays with the model.
  const std::string bones = R"(<bone name="root"/><bone name="rotor" parent="root" pos="0 0 100"/>)";
  VisBaseEntity_cl* e = Entity(BoxXml(0, 0, 100, 10, 200, 10, 1), {500, 0, 0}, "red.bmp", bones);
  ASSERT_NE(e, nullptr);
  // At rest the blade lies across the screen at the pivot's height
  // (z=100 at 490 ahead: about 24 pixels above the middle).
  Draw();
  EXPECT_TRUE(Dominant(Mean(110, 94, 5, 3), 0)) << "blade not across the screen at the pivot's height";
  EXPECT_TRUE(Dark(Mean(155, 40, 10, 10))) << "something above the pivot at rest";
  EXPECT_TRUE(Dark(Mean(155, 150, 10, 10))) << "the blade sits off its pivot at rest";

  // A quarter roll about the view axis stands the blade upright around
  // the pivot: the tips leave the sides, the top and bottom fill.
  const int rotor = e->GetModel()->GetBoneIndex("rotor");
  e->SetJointRotation(rotor, VisVector_cl(0, 0, 90));
  Draw();
  EXPECT_TRUE(Dark(Mean(110, 94, 5, 3))) << "blade still across";
  EXPECT_TRUE(Dominant(Mean(158, 60, 4, 5), 0)) << "blade not upright above the pivot";
  EXPECT_TRUE(Dominant(Mean(158, 130, 4, 5), 0)) << "blade not upright below the pivot";
}

TEST_F(GlSceneTest, SkyFacesSurroundTheCamera) {
  VSmartPtr<VisSkyLayer_cl> layer(new VisSkyLayer_cl);
  // right, left, front, back, top, bottom
  layer->SetCubemapTextures("green.bmp", "blue.bmp", "red.bmp", "white.bmp", "white.bmp", "green.bmp");
  VisSky_cl sky(nullptr, 1);
  sky.SetLayer(0, layer.Get());
  sky.Activate();
  struct Case {
    const char* name;
    VisVector_cl to;
    int channel;  // -1: white
  };
  const Case cases[] = {{"ahead is the front face", {1, 0, 0}, 0},
                        {"+y is the left face", {0, 1, 0}, 2},
                        {"-y is the right face", {0, -1, 0}, 1},
                        {"up is the top face", {0.01f, 0, 1}, -1},
                        {"down is the bottom face", {0.01f, 0, -1}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Look({0, 0, 0}, c.to);
    Draw();
    const Rgb got = Mean(150, 110, 20, 20);
    if (c.channel < 0)
      EXPECT_TRUE(got.r > 240 && got.g > 240 && got.b > 240);
    else
      EXPECT_TRUE(Dominant(got, c.channel));
  }
  // Models stand in front of the sky.
  Look({0, 0, 0}, {1, 0, 0});
  Entity(BoxXml(0, 0, 0, 50, 50, 50, -1), {300, 0, 0}, "blue.bmp");
  Draw();
  EXPECT_TRUE(Dominant(Mean(155, 115, 10, 10), 2));
}

// The sky fills only what the world leaves uncovered, all its layers of a
// face in one pass: behind a model that covers the whole view it shades no
// sample, alone it shades each pixel once, and around a smaller model its
// layers show as drawing them one over the other would show them.
TEST_F(GlSceneTest, TheSkyIsShadedOnceAndOnlyWhereTheWorldLeavesItUncovered) {
  Look({0, 0, 0}, {1, 0, 0});
  auto samplesOfAFrame = [&] { return SamplesWrittenBy([&] { Draw(); }); };
  auto layerOf = [](const char* texture) {
    VSmartPtr<VisSkyLayer_cl> layer(new VisSkyLayer_cl);
    layer->SetCubemapTextures(texture, texture, texture, texture, texture, texture);
    return layer;
  };
  VisBaseEntity_cl* wall = Entity(BoxXml(0, 0, 0, 10, 3000, 3000, -1), {300, 0, 0}, "blue.bmp");
  ASSERT_NE(wall, nullptr);
  const GLuint64 worldAlone = samplesOfAFrame();
  {
    VSmartPtr<VisSkyLayer_cl> below = layerOf("red.bmp"), above = layerOf("green.bmp");
    VisSky_cl sky(nullptr, 2);
    sky.SetLayer(0, below.Get());
    sky.SetLayer(1, above.Get());
    sky.SetLayerIntensity(1, 0.5f);
    sky.Activate();
    EXPECT_EQ(samplesOfAFrame(), worldAlone) << "the sky was shaded behind the world";
    EXPECT_TRUE(Dominant(Mean(20, 20, 10, 10), 2));
    wall->Remove();
    Vision::Game.FreeRemovedEntities();
    EXPECT_EQ(samplesOfAFrame(), static_cast<GLuint64>(kWidth) * kHeight) << "a layer per pass";
  }

  Entity(BoxXml(0, 0, 0, 50, 50, 50, -1), {300, 0, 0}, "blue.bmp");
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, float>> layers;  // texture, intensity
    Rgb around;
  };
  const Case cases[] = {
      {"one layer covers", {{"red.bmp", 1.0f}}, {255, 0, 0}},
      {"a half-strong first layer over the clear colour", {{"red.bmp", 0.5f}}, {128, 0, 0}},
      {"a half-strong layer over a covering one", {{"red.bmp", 1.0f}, {"green.bmp", 0.5f}}, {128, 128, 0}},
      {"more layers than one pass takes",
       {{"red.bmp", 1.0f},
        {"green.bmp", 0.5f},
        {"green.bmp", 0.5f},
        {"green.bmp", 0.5f},
        {"green.bmp", 0.5f},
        {"blue.bmp", 0.5f}},
       {8, 120, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VSmartPtr<VisSkyLayer_cl>> layers;
    VisSky_cl sky(nullptr, static_cast<int>(c.layers.size()));
    for (size_t i = 0; i < c.layers.size(); ++i) {
      layers.push_back(layerOf(c.layers[i].first));
      sky.SetLayer(static_cast<int>(i), layers.back().Get());
      sky.SetLayerIntensity(static_cast<int>(i), c.layers[i].second);
    }
    sky.Activate();
    Draw();
    EXPECT_TRUE(Dominant(Mean(155, 115, 10, 10), 2)) << "the model";
    const Rgb around = Mean(20, 20, 10, 10);
    EXPECT_NEAR(around.r, c.around.r, 6);
    EXPECT_NEAR(around.g, c.around.g, 6);
    EXPECT_NEAR(around.b, c.around.b, 6);
  }
}

TEST_F(GlSceneTest, TranslucentWaterBlendsAndRangesAndBadIndicesHold) {
  // Opaque white ground wall, then half-transparent blue water before it.
  auto ground = WallBuffer(0, 100, 255, 255, 255);
  auto water = WallBuffer(0, 100, 0, 0, 255, 128, VIS_MB_TRANSP_ALPHA);
  VSmartPtr<VisMeshBufferObject_cl> g(new VisMeshBufferObject_cl(ground.Get()));
  VSmartPtr<VisMeshBufferObject_cl> w(new VisMeshBufferObject_cl(water.Get()));
  g->SetPosition(400, 100, 0);
  w->SetPosition(300, 75, 0);
  Draw();
  const Rgb blended = Mean(115, 115, 10, 10);
  EXPECT_NEAR(blended.r, 127, 10) << "water alpha not blended";
  EXPECT_GT(blended.b, 245);

  // A render range of the first triangle only leaves the second undrawn.
  w->SetVisibleBitmask(0);
  g->SetRenderRange(0, 3);
  Draw();
  // The wall spans x 80..160, y 90..150 on screen; its first triangle is
  // the half below the diagonal from the top left to the bottom right.
  EXPECT_FALSE(Dark(Mean(97, 137, 6, 6))) << "the range's triangle is missing";
  EXPECT_TRUE(Dark(Mean(137, 97, 6, 6))) << "drawn past the range";
  // One that starts at the second triangle leaves the first undrawn.
  g->SetRenderRange(3, 3);
  Draw();
  EXPECT_TRUE(Dark(Mean(97, 137, 6, 6))) << "drawn before the range";
  EXPECT_FALSE(Dark(Mean(137, 97, 6, 6))) << "the range's second triangle is missing";

  // Indices past the vertices: the buffer is not drawn, nothing breaks.
  g->SetRenderRange(0, -1);
  ground->LockIndices()[4] = 4000;
  ground->UnLockIndices();
  Draw();
  EXPECT_TRUE(Dark(Mean(60, 60, 100, 100)));
}

TEST_F(GlSceneTest, LinesShowForOneFrameAndViewportsClip) {
  Vision::Game.DrawSingleLine({500, 600, 0}, {500, -600, 0}, 0xFF00FF00);
  Vision::Game.DrawSingleLine2D(10, 200, 300, 200, 0xFFFF0000);
  Draw();
  int green = 0, red = 0;
  for (int x = 10; x < 310; ++x) {
    for (int y = 118; y <= 122; ++y) green += Dominant(Mean(x, y, 1, 1), 1) ? 1 : 0;
    red += Dominant(Mean(x, 200, 1, 1), 0) ? 1 : 0;
  }
  EXPECT_GT(green, 250) << "3-D line across the middle";
  EXPECT_GT(red, 250) << "2-D line";
  Draw();
  EXPECT_TRUE(Dark(Mean(10, 118, 300, 5))) << "lines are asked for per frame";
  EXPECT_TRUE(Dark(Mean(10, 198, 300, 5)));

  // The context's viewport: the left half only.
  m_Context.SetViewport(0, 0, kWidth / 2, kHeight);
  Entity(BoxXml(0, 0, 0, 400, 400, 400, -1), {500, 0, 0});
  Draw();
  EXPECT_TRUE(Dominant(Mean(70, 110, 20, 20), 0));
  EXPECT_TRUE(Dark(Mean(200, 50, 100, 150))) << "drawn outside the viewport";
}

TEST_F(GlSceneTest, TextsAppearAtTheirProjectedPointForOneFrame) {
  auto whitePixels = [&](int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) {
        const Rgb c = Mean(i, j, 1, 1);
        n += (c.r > 200 && c.g > 200 && c.b > 200) ? 1 : 0;
      }
    return n;
  };
  // 250 to the right of the view axis at 500 ahead: x = 240 on screen.
  Vision::Message.DrawMessage3D("88", {500, -250, 0}, 1);
  Vision::Message.DrawMessage3D("behind", {-500, 0, 0}, 1);
  Draw();
  EXPECT_GT(whitePixels(228, 112, 24, 16), 40) << "the text is not at its point";
  EXPECT_EQ(whitePixels(0, 0, 200, kHeight), 0) << "text drawn elsewhere (or from behind the camera)";
  Draw();
  EXPECT_EQ(whitePixels(228, 112, 24, 16), 0) << "texts are asked for per frame";
}

TEST_F(GlSceneTest, AdditiveParticlesBrightenWhereTheyProjectBehindNothing) {
  // A grey wall at 600 covers the middle of the view.
  auto wall = WallBuffer(0, 400, 100, 100, 100);
  VSmartPtr<VisMeshBufferObject_cl> object(new VisMeshBufferObject_cl(wall.Get()));
  object->SetPosition(600, 0, 0);
  Particle nearer{{500, 0, 0}, 100, {60, 0, 0, 255}};
  Particle farther{{550, 0, 0}, 110, {60, 0, 0, 255}};
  // Behind the wall, 233 to the right at 700: x = 213 on screen.
  Particle hidden{{700, -233, 0}, 100, {60, 0, 0, 255}};
  // Where x = 80 on screen, but no longer alive.
  Particle dead{{500, 250, 0}, 100, {60, 0, 0, 255}};
  dead.valid = false;
  auto group = Group(18, VIS_TRANSP_ADDITIVE, "white.bmp", {nearer, farther, hidden, dead});
  Draw();
  // Both particles before the wall add up: the nearer one writes no depth
  // that would hide the farther one drawn after it.
  const Rgb lit = Mean(156, 116, 8, 8);
  EXPECT_NEAR(lit.r, 220, 8);
  EXPECT_NEAR(lit.g, 100, 4);
  EXPECT_NEAR(lit.b, 100, 4);
  const struct {
    const char* name;
    int x;
  } unchanged[] = {{"beside the particles", 120}, {"behind the wall", 210}, {"dead record", 77}};
  for (const auto& c : unchanged) {
    const Rgb got = Mean(c.x, 117, 6, 6);
    EXPECT_NEAR(got.r, 100, 4) << c.name;
  }

  // The empty mark: nothing of the group is drawn.
  group->SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, true);
  Draw();
  EXPECT_NEAR(Mean(156, 116, 8, 8).r, 100, 4);
}

TEST_F(GlSceneTest, AlphaParticleGroupsBlendInRenderOrder) {
  // Made first but ordered last: its red lies over the blue group's.
  auto red = Group(30, VIS_TRANSP_ALPHA, "white.bmp", {{{500, 0, 0}, 100, {255, 0, 0, 255}}});
  auto blue = Group(10, VIS_TRANSP_ALPHA, "white.bmp", {{{500, 0, 0}, 100, {0, 0, 255, 255}}});
  // Half-transparent green over the black background to the left.
  auto green = Group(20, VIS_TRANSP_ALPHA, "white.bmp", {{{500, 250, 0}, 100, {0, 255, 0, 128}}});
  Draw();
  EXPECT_TRUE(Dominant(Mean(156, 116, 8, 8), 0)) << "render order not kept";
  const Rgb half = Mean(76, 116, 8, 8);
  EXPECT_NEAR(half.g, 128, 8);
  EXPECT_LT(half.r, 8);
}

TEST_F(GlSceneTest, AnAtlasCellPicksItsPartOfTheTexture) {
  WriteQuartersBmp(m_Dir.File("quarters.bmp"), {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
  // Four cells of a 2 x 2 atlas around the middle (at 500 ahead, 150 to
  // the side is 48 pixels, 75 up or down is 18), and cell 5, past the
  // last, in the middle.
  std::vector<Particle> particles = {
      {{500, 150, 75}, 80}, {{500, -150, 75}, 80}, {{500, 150, -75}, 80}, {{500, -150, -75}, 80}, {{500, 0, 0}, 40}};
  for (int i = 0; i < 4; ++i) particles[static_cast<size_t>(i)].cell = static_cast<std::uint8_t>(i);
  particles[4].cell = 5;
  auto group = Group(18, VIS_TRANSP_ALPHA, "quarters.bmp", particles);
  group->SetAnimationSubdivisions(2, 2);
  Draw();
  struct Case {
    const char* name;
    int x, y;
    int channel;  // -1: white
  };
  const Case cases[] = {{"cell 0: top left", 112, 102, 0},
                        {"cell 1: top right", 208, 102, 1},
                        {"cell 2: bottom left", 112, 138, 2},
                        {"cell 3: bottom right", 208, 138, -1},
                        {"cell 5 stays inside the atlas", 160, 120, 1}};
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.name);
    const Rgb got = Mean(c.x - 3, c.y - 3, 7, 7);
    if (c.channel < 0)
      EXPECT_TRUE(got.r > 240 && got.g > 240 && got.b > 240) << got.r << " " << got.g << " " << got.b;
    else
      EXPECT_TRUE(Dominant(got, c.channel)) << got.r << " " << got.g << " " << got.b;
  };
  for (const Case& c : cases) check(c);

  // Without an atlas one particle shows the whole texture, upright.
  group->SetAnimationSubdivisions(1, 1);
  for (int i = 0; i < 4; ++i) {
    particles[static_cast<size_t>(i)].valid = false;
    PutParticle(*group, i, particles[static_cast<size_t>(i)]);
  }
  PutParticle(*group, 4, {{500, 0, 0}, 300});
  Draw();
  // 96 x 72 pixels around the middle.
  const Case whole[] = {{"top left", 136, 102, 0},
                        {"top right", 184, 102, 1},
                        {"bottom left", 136, 138, 2},
                        {"bottom right", 184, 138, -1}};
  for (const Case& c : whole) check(c);
}

TEST_F(GlSceneTest, ParticlesFaceTheCameraTheirNormalOrStretchAlongTheirVector) {
  // Additive white on black; each case is one record at 500 ahead, where
  // 100 across is 32 x 24 pixels.
  auto lit = [&](int x, int y) {
    const Rgb c = Mean(x - 2, y, 5, 1);
    return c.r > 200 && c.g > 200 && c.b > 200;
  };
  struct Case {
    const char* name;
    Particle particle;
    bool middle, right, aboveMiddle;  // (166,120), (205,120), (160,112)
  };
  Particle facing{{500, 0, 0}, 100};
  Particle stretched{{500, 0, 0}, 20};
  stretched.stretched = true;
  stretched.stretch = {0, -200, 0};  // towards the right of the screen: x 160..224
  Particle toCamera = facing;
  toCamera.faceNormal = true;
  toCamera.normal = {-1, 0, 0};
  Particle edgeOn = facing;
  edgeOn.faceNormal = true;
  edgeOn.normal = {0, 0, 1};
  Particle zeroStretch = facing;
  zeroStretch.stretched = true;  // no length: drawn like a camera-facing one
  const Case cases[] = {
      {"camera facing", facing, true, false, true},
      {"stretched", stretched, true, true, false},
      {"normal towards the camera", toCamera, true, false, true},
      {"normal upwards, seen edge-on", edgeOn, false, false, false},
      {"stretch flag with a zero vector", zeroStretch, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto group = Group(18, VIS_TRANSP_ADDITIVE, "white.bmp", {c.particle});
    Draw();
    EXPECT_EQ(lit(166, 120), c.middle);
    EXPECT_EQ(lit(205, 120), c.right);
    EXPECT_EQ(lit(160, 112), c.aboveMiddle);
  }
}

TEST_F(GlSceneTest, BrokenParticleRecordsAndLayoutsDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Particle badPosition{{nan, 0, 0}, 100};
  Particle badSize{{500, 0, 0}, inf};
  Particle negativeSize{{500, 0, 0}, -100};
  Particle badStretch{{500, 0, 0}, 100};
  badStretch.stretched = true;
  badStretch.stretch = {inf, 0, nan};  // falls back to facing the camera
  auto broken = Group(18, VIS_TRANSP_ADDITIVE, nullptr, {badPosition, badSize, negativeSize});
  Draw();
  EXPECT_TRUE(Dark(Mean(0, 0, kWidth, kHeight)));

  // Records that do not fit their stride are not read; records placed
  // at an offset inside a larger stride are.
  VisParticleGroup_cl misfit;
  misfit.Init(nullptr, 18, 2);
  ASSERT_TRUE(misfit.SetParticleStride(64, 8));
  PutParticle(misfit, 0, {{500, 0, 0}, 100});
  misfit.SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, false);
  Draw();
  EXPECT_TRUE(Dark(Mean(150, 110, 20, 20))) << "a record past its stride was drawn";

  ASSERT_TRUE(misfit.SetParticleStride(80, 16));
  PutParticle(misfit, 1, badStretch);
  Draw();
  EXPECT_FALSE(Dark(Mean(150, 110, 20, 20))) << "a record at an offset was not drawn";
}

// A vertex array read by one layout and then by another that lacks some of
// the first's inputs keeps none of them: each input is set, or switched
// off, as the table in use says, integer inputs staying integers.
TEST_F(GlSceneTest, AVertexLayoutSetsEachInputAsItsTableSays) {
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  struct Input {
    GLuint index = 0;
    GLint enabled = 0, components = 0, type = 0, normalized = 0, integer = 0;
    std::uintptr_t offset = 0;
  };
  auto expect = [](GLsizei stride, const std::vector<Input>& inputs, const char* layout) {
    for (const Input& in : inputs) {
      SCOPED_TRACE(std::string(layout) + ", input " + std::to_string(in.index));
      GLint enabled = -1, components = -1, type = -1, normalized = -1, integer = -1, readStride = -1;
      void* offset = nullptr;
      glGetVertexAttribiv(in.index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
      EXPECT_EQ(enabled, in.enabled);
      if (!in.enabled) continue;
      glGetVertexAttribiv(in.index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
      glGetVertexAttribiv(in.index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
      glGetVertexAttribiv(in.index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
      glGetVertexAttribiv(in.index, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
      glGetVertexAttribiv(in.index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &readStride);
      glGetVertexAttribPointerv(in.index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
      EXPECT_EQ(components, in.components);
      EXPECT_EQ(type, in.type);
      EXPECT_EQ(normalized, in.normalized);
      EXPECT_EQ(integer, in.integer);
      EXPECT_EQ(readStride, stride);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(offset), in.offset);
    }
  };
  const gl_program::VertexAttribute full[] = {
      {0, 3, GL_FLOAT, GL_FALSE, 0},
      {3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12},
      {4, 4, GL_UNSIGNED_SHORT, GL_FALSE, 16, true},
  };
  gl_program::ApplyLayout(full, 24);
  expect(24,
         {{0, GL_TRUE, 3, GL_FLOAT, GL_FALSE, GL_FALSE, 0},
          {3, GL_TRUE, 4, GL_UNSIGNED_BYTE, GL_TRUE, GL_FALSE, 12},
          {4, GL_TRUE, 4, GL_UNSIGNED_SHORT, GL_FALSE, GL_TRUE, 16}},
         "full");
  const gl_program::VertexAttribute partial[] = {
      {0, 2, GL_FLOAT, GL_FALSE, 8},
      {3, 4, GL_UNSIGNED_BYTE, GL_TRUE, -1},
      {4, 4, GL_UNSIGNED_SHORT, GL_FALSE, -1, true},
  };
  gl_program::ApplyLayout(partial, 20);
  expect(20, {{0, GL_TRUE, 2, GL_FLOAT, GL_FALSE, GL_FALSE, 8}, {3, GL_FALSE}, {4, GL_FALSE}}, "partial");
  glBindVertexArray(0);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
}
