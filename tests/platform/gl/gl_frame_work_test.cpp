// The renderer's frame does no work a picture does not need (sampler state
// set at every bind, models uploaded while they stand still, one draw per
// mask, a gamma pass that changes nothing, ground outside the view) and
// still shows the same picture: the pixels the screenshot path and the
// window show, and the renderer's own call counters.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/model.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/sdl_events.h"
#include "platform/engine/texture.h"
#include "platform/engine/video.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_font.h"
#include "platform/gl/gl_math.h"
#include "platform/gl/gl_scene_testing.h"
#include "tests/platform/gl/gl_scene_test_base.h"
#include "tests/platform/gl/gl_test_bitmaps.h"
#include "tests/platform/gl/gl_test_sprites.h"
#include "tests/support/temp_dir.h"

namespace {

using gl_test::kHeight;
using gl_test::kWidth;

// A box of the given half sizes around a centre on one untextured surface,
// its vertices moving with 'bone' (-1: with the model).
std::string BoxModelXml(float cx, float cy, float cz, float hx, float hy, float hz, int bone,
                        const std::string& bones) {
  std::string v, t, b;
  for (int i = 0; i < 8; ++i) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%g %g %g  ", cx + ((i & 1) ? hx : -hx), cy + ((i & 2) ? hy : -hy),
                  cz + ((i & 4) ? hz : -hz));
    v += buf;
    b += std::to_string(bone) + " ";
  }
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : kFaces)
    for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) t += std::to_string(k) + " ";
  return "<model version=\"1\"><surface name=\"s\" texture=\"\"/>" + bones + "<vertices>" + v +
         "</vertices><triangles>" + t + "</triangles><vertexbones>" + b + "</vertexbones></model>";
}

class GlFrameWorkTest : public gl_test::GlSceneTestBase {
 protected:
  GlFrameWorkTest() : GlSceneTestBase("frame work test", "velmora-gl-frame-work") {}
  void TearDown() override {
    VVideo::SetGamma(1.0f, 1.0f, 1.0f);
    GlSceneTestBase::TearDown();
  }

  VisBaseEntity_cl* Entity(const std::string& xml, const VisVector_cl& at) {
    std::string error;
    VisModelInterface_cl* model = Vision::ModelManager.ParseModel("test", xml.c_str(), &error);
    EXPECT_NE(model, nullptr) << error;
    VisBaseEntity_cl* e = Vision::Game.CreateEntity("VisBaseEntity_cl", at);
    EXPECT_NE(e, nullptr);
    if (e && model) e->SetModel(model);
    return e;
  }

  // Presents a frame and reads it back through the screenshot path; the
  // frame's counters are then those of this frame.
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

// The view test behind leaving ground tiles out: a box is called outside
// only when no point of it is in the view, and one reaching into the view
// across any of its six planes stays in.
TEST(GlViewBox, OnlyBoxesWhollyOutsideTheViewAreLeftOut) {
  // At the origin looking along +x, 90 degree fields, clip planes 1 and
  // 1000: +y is to the left, +z up; a point at distance x is in view for
  // |y| < x and |z| < x.
  const VisVector_cl eye(0, 0, 0);
  const gl_math::Mat4 clip = gl_math::Perspective(1.0f, 1.0f, 1.0f, 1000.0f) *
                             gl_math::ViewMatrix(eye, VisMath_cl::MatrixLookAt(eye, VisVector_cl(1, 0, 0)));
  struct Case {
    const char* name;
    float lo[3], hi[3];
    bool outside;
  };
  const Case cases[] = {
      {"ahead", {100, -5, -5}, {110, 5, 5}, false},
      {"behind the eye", {-50, -5, -5}, {-10, 5, 5}, true},
      {"around the eye", {-10, -10, -10}, {10, 10, 10}, false},
      {"enclosing the whole view", {-1e5f, -1e5f, -1e5f}, {1e5f, 1e5f, 1e5f}, false},
      {"left of the view", {100, 150, -5}, {110, 160, 5}, true},
      {"across the left edge", {100, 90, -5}, {110, 150, 5}, false},
      {"right of the view", {100, -160, -5}, {110, -150, 5}, true},
      {"across the right edge", {100, -150, -5}, {110, -90, 5}, false},
      {"above the view", {100, -5, 150}, {110, 5, 160}, true},
      {"across the top edge", {100, -5, 90}, {110, 5, 150}, false},
      {"below the view", {100, -5, -160}, {110, 5, -150}, true},
      {"across the bottom edge", {100, -5, -150}, {110, 5, -90}, false},
      {"past the far plane", {1100, -5, -5}, {1200, 5, 5}, true},
      {"across the far plane", {900, -5, -5}, {1100, 5, 5}, false},
      {"a flat tile under the eye reaching ahead", {-500, -500, -100}, {500, 500, -100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gl_math::BoxOutsideView(clip, c.lo, c.hi), c.outside);
  }
}

// Ground split into tiles shows exactly the picture of the same ground in
// one buffer, from views where tiles lie across the view's edges, while
// the tiles wholly outside are not drawn (and of the one buffer, the runs
// of its triangles wholly outside).
TEST_F(GlFrameWorkTest, GroundTilesAtTheViewsEdgesShowAsOneGround) {
  constexpr int kQuads = 24, kTile = 4;
  constexpr float kStep = 100.0f, kOrigin = -kQuads * kStep / 2;
  auto ground = [&](int x0, int y0, int quads) {
    const int side = quads + 1;
    VSmartPtr<VisMeshBuffer_cl> mb(new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, side * side,
                                                        MB_PRIMTYPE_INDEXED_TRILIST, quads * quads * 6));
    auto* v = static_cast<VisMBSimpleVertex_t*>(mb->LockVertices());
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        const int gx = x0 + i, gy = y0 + j;
        VisMBSimpleVertex_t& p = v[j * side + i];
        p.pos[0] = kOrigin + gx * kStep;
        p.pos[1] = kOrigin + gy * kStep;
        p.pos[2] = -150.0f + 30.0f * std::sin(gx * 0.9f) * std::cos(gy * 0.7f);
        p.color[0] = static_cast<std::uint8_t>(50 + 9 * (gx % 17));
        p.color[1] = static_cast<std::uint8_t>(90 + 7 * (gy % 13));
        p.color[2] = static_cast<std::uint8_t>(40 + 5 * ((gx + gy) % 11));
        p.color[3] = 255;
      }
    mb->UnLockVertices();
    std::uint16_t* idx = mb->LockIndices();
    for (int j = 0; j < quads; ++j)
      for (int i = 0; i < quads; ++i) {
        const auto a = static_cast<std::uint16_t>(j * side + i), b = static_cast<std::uint16_t>(a + 1),
                   c = static_cast<std::uint16_t>(a + side), d = static_cast<std::uint16_t>(c + 1);
        for (std::uint16_t k : {a, b, d, a, d, c}) *idx++ = k;
      }
    mb->UnLockIndices();
    return mb;
  };
  const VSmartPtr<VisMeshBuffer_cl> whole = ground(0, 0, kQuads);
  std::vector<VSmartPtr<VisMeshBuffer_cl>> tiles;
  for (int ty = 0; ty < kQuads / kTile; ++ty)
    for (int tx = 0; tx < kQuads / kTile; ++tx) tiles.push_back(ground(tx * kTile, ty * kTile, kTile));
  const int tileCount = static_cast<int>(tiles.size());

  struct View {
    const char* name;
    VisVector_cl from, to;
    bool groundInCorners;
    bool someTilesOutside;
    bool someGroundOutside;  // parts of the one buffer
  };
  const View views[] = {
      {"level, ahead", {0, 0, 0}, {1000, 0, -100}, true, true, false},
      {"towards a corner", {-300, 200, 50}, {1000, -900, -150}, true, true, true},
      {"steeply down", {100, -100, 400}, {300, -50, -150}, true, true, true},
      {"from outside the ground, all of it in view", {-1800, -400, 100}, {0, 0, -150}, false, false, false},
      {"from outside the ground, along an edge", {-1800, -1150, 100}, {0, -1150, -150}, false, true, false},
  };
  for (const View& view : views) {
    SCOPED_TRACE(view.name);
    Look(view.from, view.to);
    std::vector<std::uint8_t> reference;
    {
      VSmartPtr<VisMeshBufferObject_cl> object(new VisMeshBufferObject_cl(whole.Get()));
      Draw();
      reference = m_Frame;
      EXPECT_EQ(gl_counters::LastFrame().meshDraws, 1);
      // Parts of the one large buffer outside the view are left out too.
      if (view.someGroundOutside) {
        EXPECT_GT(gl_counters::LastFrame().chunksCulled, 0);
      }
    }
    {
      std::vector<VSmartPtr<VisMeshBufferObject_cl>> objects;
      for (const auto& tile : tiles) objects.emplace_back(new VisMeshBufferObject_cl(tile.Get()));
      Draw();
    }
    const gl_counters::Frame counted = gl_counters::LastFrame();
    EXPECT_EQ(counted.meshDraws + counted.meshesCulled, tileCount);
    if (view.someTilesOutside) {
      EXPECT_GT(counted.meshesCulled, 0) << "every tile was drawn";
    }
    EXPECT_GT(counted.meshDraws, 0);
    EXPECT_EQ(Differing(reference, m_Frame), 0) << "the tiles show another picture than the whole ground";
    // Where the ground reaches the lower corners of the screen, the tiles
    // across the view's edges were drawn.
    if (view.groundInCorners) {
      EXPECT_FALSE(Dark(At(reference, 1, kHeight - 2)));
      EXPECT_FALSE(Dark(At(reference, kWidth - 2, kHeight - 2)));
    }
  }
}

// A model's triangles go up once, into a buffer every entity showing it
// shares: turning a bone or moving an entity changes only the matrices the
// vertex shader places them with, and the picture follows. A model with
// more bones than the shader has slots is placed on the CPU into a copy of
// the entity's own, made again only when that entity's pose or place
// changes.
TEST_F(GlFrameWorkTest, ModelsGoUpOnceAndArePosedByTheirMatrices) {
  std::string longChain = R"(<bone name="root"/>)";
  for (int b = 1; b < 60; ++b)
    longChain += "<bone name=\"b" + std::to_string(b) + "\" parent=\"" +
                 (b == 1 ? "root" : "b" + std::to_string(b - 1)) + "\"/>";
  longChain += R"(<bone name="rotor" parent="b59" pos="0 0 100"/>)";
  struct Case {
    const char* name;
    std::string bones;
    int rotorBone;
    int uploadsWhenPosed;  // by a turn of the blade, and by a second entity of its model
  };
  const Case cases[] = {
      {"within the shader's slots", R"(<bone name="root"/><bone name="rotor" parent="root" pos="0 0 100"/>)", 1, 0},
      {"more bones than slots", longChain, 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A blade across the view on its own bone, and a block on the model.
    VisBaseEntity_cl* rotor = Entity(BoxModelXml(0, 0, 100, 10, 200, 10, c.rotorBone, c.bones), {500, 0, 0});
    VisBaseEntity_cl* block = Entity(BoxModelXml(0, 0, 0, 30, 30, 30, -1, ""), {500, 0, -200});
    ASSERT_NE(rotor, nullptr);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(rotor->GetModel(), nullptr);
    const int rotorBone = rotor->GetModel()->GetBoneIndex("rotor");
    ASSERT_EQ(rotorBone, c.rotorBone);
    Draw();
    const std::vector<std::uint8_t> first = m_Frame;
    EXPECT_TRUE(Lit(At(112, 96))) << "blade not across the screen at the pivot's height";
    EXPECT_TRUE(Lit(At(160, 171))) << "block not below the middle";

    Draw();
    EXPECT_EQ(gl_counters::LastFrame().bufferUploads, 0);
    EXPECT_EQ(gl_counters::LastFrame().texParameters, 0);
    EXPECT_EQ(Differing(first, m_Frame), 0);

    // A quarter roll stands the blade upright around its pivot.
    rotor->SetJointRotation(rotorBone, VisVector_cl(0, 0, 90));
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().bufferUploads, c.uploadsWhenPosed);
    EXPECT_TRUE(Dark(At(112, 96))) << "the blade still lies across";
    EXPECT_TRUE(Lit(At(160, 62))) << "the blade is not upright";

    // The block moves to the left of the view.
    block->SetPosition(500, 250, -200);
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().bufferUploads, 0);
    EXPECT_TRUE(Dark(At(160, 171))) << "the block stayed where it was";
    EXPECT_TRUE(Lit(At(75, 171))) << "the block is not where it went";

    // A second blade of the same model, lying across on the right.
    VisBaseEntity_cl* other = Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(500, -250, -100));
    ASSERT_NE(other, nullptr);
    other->SetModel(rotor->GetModel());
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().bufferUploads, c.uploadsWhenPosed);
    EXPECT_TRUE(Lit(At(245, 120))) << "the second blade is not there";
    EXPECT_TRUE(Lit(At(160, 62))) << "the first blade is not upright any more";

    // Back as they were: the first picture again.
    other->Remove();
    Vision::Game.FreeRemovedEntities();
    rotor->SetJointRotation(rotorBone, VisVector_cl(0, 0, 0));
    block->SetPosition(500, 0, -200);
    Draw();
    EXPECT_EQ(Differing(first, m_Frame), 0);
    rotor->Remove();
    block->Remove();
    Vision::Game.FreeRemovedEntities();
  }
}

// An arm of three bones bent at its joints, its sides stretched between
// the bones: rings of four vertices up a square column, each ring on a
// bone of its own, the sides on a checkered surface and the caps on a
// translucent one.
std::string ArmModelXml() {
  const float heights[5] = {0, 60, 120, 180, 240};
  const int ringBones[5] = {-1, 0, 1, 2, 2};
  const float corners[4][2] = {{-25, -25}, {25, -25}, {25, 25}, {-25, 25}};
  std::string v, sides, caps, b;
  for (int r = 0; r < 5; ++r)
    for (const auto& c : corners) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%g %g %g  ", c[0], c[1], heights[r]);
      v += buf;
      b += std::to_string(ringBones[r]) + " ";
    }
  auto tri = [](std::string& out, int p, int q, int r) {
    out += std::to_string(p) + " " + std::to_string(q) + " " + std::to_string(r) + "  ";
  };
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < 4; ++j) {
      const int a = r * 4 + j, bb = r * 4 + (j + 1) % 4, cc = (r + 1) * 4 + (j + 1) % 4, d = (r + 1) * 4 + j;
      tri(sides, a, bb, cc);
      tri(sides, a, cc, d);
    }
  tri(caps, 0, 2, 1);
  tri(caps, 0, 3, 2);
  tri(caps, 16, 17, 18);
  tri(caps, 16, 18, 19);
  return R"(<model version="1"><surface name="side" texture="checker.bmp"/>)"
         R"(<surface name="cap" texture="checker.bmp" transparency="alpha"/>)"
         R"(<bone name="root"/><bone name="upper" parent="root" pos="0 0 60" rot="0 0 20"/>)"
         R"(<bone name="lower" parent="upper" pos="0 0 60" rot="10 15 0"/>)"
         "<vertices>" +
         v + "</vertices><triangles surface=\"0\">" + sides + "</triangles><triangles surface=\"1\">" + caps +
         "</triangles><vertexbones>" + b + "</vertexbones></model>";
}

// Models placed by the skinned vertex shader show the picture of the same
// models placed on the CPU: at rest, bent, turned and scaled unevenly, and
// in fog. The two differ only by the order of float operations (the GPU
// may fuse a multiply and an add), which moves a vertex by far less than a
// pixel: a channel may differ by a step or two where the shading rounds
// the other way, and a pixel on a triangle's edge may be covered by the
// other triangle; nothing more.
TEST_F(GlFrameWorkTest, ModelsPlacedOnTheGpuShowTheirPictureFromTheCpu) {
  TempDir dir("velmora-gl-skin");
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory(dir.path.string().c_str());
  WriteBmpOf(dir.File("checker.bmp"), 8, [](int x, int y) {
    return ((x + y) % 2) ? Rgb{230, 40, 30} : Rgb{240, 220, 60};
  });
  VisBaseEntity_cl* left = Entity(ArmModelXml(), {420, 130, -160});
  VisBaseEntity_cl* right = Entity(ArmModelXml(), {480, -140, -170});
  VisBaseEntity_cl* block = Entity(BoxModelXml(0, 0, 0, 40, 40, 25, -1, ""), {380, 0, 120});
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  ASSERT_NE(block, nullptr);
  VisModelInterface_cl* arm = left->GetModel();
  ASSERT_NE(arm, nullptr);
  const int upper = arm->GetBoneIndex("upper"), lower = arm->GetBoneIndex("lower");

  struct Pose {
    const char* name;
    VisVector_cl leftUpper, leftLower, rightUpper, rightLower, rightTurn, rightScale, blockTurn;
    bool fog;
  };
  const Pose poses[] = {
      {"at rest", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, false},
      {"bent, turned and scaled",
       {0, 35, 0},
       {20, -30, 40},
       {-25, 0, 30},
       {0, 50, -20},
       {30, 10, -15},
       {1.3f, 0.8f, 1.1f},
       {40, 20, 10},
       false},
      {"bent in fog",
       {60, -20, 10},
       {-10, 70, 0},
       {0, -40, 0},
       {45, 0, 45},
       {-60, 0, 20},
       {1, 1, 1.2f},
       {0, 0, 30},
       true},
  };
  for (const Pose& pose : poses) {
    SCOPED_TRACE(pose.name);
    left->SetJointRotation(upper, pose.leftUpper);
    left->SetJointRotation(lower, pose.leftLower);
    right->SetJointRotation(upper, pose.rightUpper);
    right->SetJointRotation(lower, pose.rightLower);
    right->SetOrientation(pose.rightTurn);
    right->SetScaling(pose.rightScale);
    block->SetOrientation(pose.blockTurn);
    if (pose.fog)
      Vision::World.EnableLinearDepthFog(300, 700, VColorRef(90, 100, 120));
    else
      Vision::World.DisableDepthFog();

    gl_scene::PlaceModelsOnCpu(true);
    Draw();
    const std::vector<std::uint8_t> cpu = m_Frame;
    EXPECT_GT(gl_counters::LastFrame().bufferUploads, 0) << "the CPU made no copies";
    gl_scene::PlaceModelsOnCpu(false);
    Draw();
    // What the models cover: pixels unlike the cleared frame's corner.
    const Rgb background = At(cpu, 0, 0);
    long covered = 0, channelSteps = 0, edges = 0;  // edges: pixels differing by more than two steps
    int worst = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Rgb a = At(cpu, x, y), b = At(x, y);
        if (a.r != background.r || a.g != background.g || a.b != background.b) ++covered;
        const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        if (d > 2)
          ++edges;
        else if (d > 0)
          ++channelSteps;
        worst = std::max(worst, d);
      }
    EXPECT_GT(covered, 4000) << "the models cover little of the view";
    EXPECT_LE(edges, covered / 500) << "pixels off by a step or two: " << channelSteps << ", worst difference "
                                    << worst;
  }
  Vision::World.DisableDepthFog();
  Vision::File.RemoveAllDataDirectories();
}

// Masks next to each other in draw order sharing a texture and its state
// go into one draw; a mask with another texture between them keeps them
// apart, and the order inside a draw is the masks' order.
TEST_F(GlFrameWorkTest, MasksShareADrawOnlyWithTheirNeighboursOfTheSameTexture) {
  const std::uint8_t white[4] = {255, 255, 255, 255};
  auto first = std::make_unique<VisScreenMask_cl>(white, 1, 1, 4);
  VisTextureObject_cl* shared = first->GetTextureObject();
  auto other = std::make_unique<VisScreenMask_cl>(white, 1, 1, 4);
  auto second = std::make_unique<VisScreenMask_cl>(shared);
  auto third = std::make_unique<VisScreenMask_cl>(shared);
  struct Setup {
    VisScreenMask_cl* mask;
    int order;
    VColorRef color;
    float x;
  };
  // Drawn from the highest order down: first (red), other (green), then
  // second (blue, half) and third (white, half) overlapping in a staircase.
  const Setup setups[] = {{first.get(), 50, {255, 0, 0, 255}, 20},
                          {other.get(), 40, {0, 255, 0, 255}, 60},
                          {second.get(), 30, {0, 0, 255, 128}, 100},
                          {third.get(), 20, {255, 255, 255, 128}, 140}};
  for (const Setup& s : setups) {
    s.mask->SetOrder(s.order);
    s.mask->SetColor(s.color);
    s.mask->SetTransparency(VIS_TRANSP_ALPHA);
    s.mask->SetPos(s.x, s.x);
    s.mask->SetTargetSize(80, 80);
  }
  Draw();
  EXPECT_EQ(gl_counters::LastFrame().maskDraws, 3);
  struct Expect {
    int x;
    Rgb rgb;
  };
  const Expect expects[] = {
      {30, {255, 0, 0}},       // the first alone
      {70, {0, 255, 0}},       // the other over the first
      {110, {0, 128, 128}},    // the second half over the other
      {150, {128, 128, 192}},  // the third half over the second half over nothing
      {190, {128, 128, 128}},  // the third half over nothing
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.x);
    const Rgb got = At(e.x, e.x);
    EXPECT_NEAR(got.r, e.rgb.r, 2);
    EXPECT_NEAR(got.g, e.rgb.g, 2);
    EXPECT_NEAR(got.b, e.rgb.b, 2);
  }

  // One texture sampled by the nearest texel in one mask and filtered in
  // the next: each keeps its own way in the same frame.
  const std::uint8_t redBlue[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  auto sharp = std::make_unique<VisScreenMask_cl>(redBlue, 2, 1, 4);
  auto smooth = std::make_unique<VisScreenMask_cl>(sharp->GetTextureObject());
  for (VisScreenMask_cl* m : {first.get(), other.get(), second.get(), third.get()}) m->SetVisible(false);
  sharp->SetFiltering(false);
  smooth->SetFiltering(true);
  sharp->SetPos(0, 0);
  smooth->SetPos(0, 100);
  for (VisScreenMask_cl* m : {sharp.get(), smooth.get()}) {
    m->SetTargetSize(200, 20);
    m->SetTextureRange(0, 0, 2, 1);
  }
  sharp->SetOrder(2);
  smooth->SetOrder(1);
  Draw();
  EXPECT_EQ(gl_counters::LastFrame().maskDraws, 2);
  const Rgb sharpMiddle = At(95, 10), smoothMiddle = At(100, 110);
  EXPECT_EQ(sharpMiddle.r, 255) << "the unfiltered mask blends its texels";
  EXPECT_EQ(sharpMiddle.b, 0);
  EXPECT_NEAR(smoothMiddle.r, 128, 20) << "the filtered mask does not blend its texels";
  EXPECT_NEAR(smoothMiddle.b, 128, 20);
  Draw();
  EXPECT_EQ(gl_counters::LastFrame().texParameters, 0);
}

// The window shows the frame through the gamma ramp; at gamma 1.0 the
// frame reaches the window as it is, without the gamma program.
TEST_F(GlFrameWorkTest, TheWindowShowsTheFrameThroughTheGammaRampAndAsItIsAtOne) {
  const std::uint8_t grey[4] = {100, 100, 100, 255};
  VisScreenMask_cl mask(grey, 1, 1, 4);
  mask.SetPos(0, 0);
  mask.SetTargetSize(kWidth, kHeight);
  struct Case {
    float gamma;
    int shown;  // 255 * (100 / 255) ^ (1 / gamma)
    int passes;
  };
  const Case cases[] = {{1.0f, 100, 0}, {1.2f, 117, 1}, {2.0f, 160, 1}, {1.0f, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gamma);
    VVideo::SetGamma(c.gamma, c.gamma, c.gamma);
    // The first frame after the window appears can land in a drawable
    // that the window's sizing then replaces: the second is read.
    Draw();
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().gammaPasses, c.passes);
    EXPECT_EQ(At(kWidth / 2, kHeight / 2).r, 100) << "the screenshot reads the frame before the ramp";
    // What the window shows: its front buffer after the swap.
    std::uint8_t rgb[3] = {0, 0, 0};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], c.shown, 1) << "channel " << k;
  }
}

// An idle frame (the same masks, 2-D lines and printed text over a 3-D view
// that draws nothing, with the same textures) is not drawn again: the frame
// kept from before is shown. Whatever changes one of them, or gives the 3-D
// view something to draw, has the next frame drawn anew, and it shows.
TEST_F(GlFrameWorkTest, AnUnchangedFrameIsShownAsKeptAndAChangedOneIsDrawnAnew) {
  const std::uint8_t grey[4] = {100, 100, 100, 255}, white[4] = {255, 255, 255, 255};
  // The left half covered, the right half the cleared 3-D view.
  VisScreenMask_cl back(grey, 1, 1, 4);
  back.SetPos(0, 0);
  back.SetTargetSize(kWidth / 2, kHeight);
  back.SetOrder(10);
  VisScreenMask_cl spot(white, 1, 1, 4);
  spot.SetPos(40, 40);
  spot.SetTargetSize(20, 20);
  spot.SetOrder(5);
  Draw();
  EXPECT_EQ(gl_counters::LastFrame().framesKept, 0);
  std::vector<std::uint8_t> before = m_Frame;
  Draw();
  EXPECT_EQ(gl_counters::LastFrame().framesKept, 1);
  EXPECT_EQ(gl_counters::LastFrame().maskDraws, 0);
  EXPECT_EQ(gl_counters::LastFrame().draws, 0);
  EXPECT_EQ(Differing(before, m_Frame), 0) << "the kept frame is not the one drawn";

  VisBaseEntity_cl* box = nullptr;
  const std::uint8_t blue[3] = {0, 0, 255};
  struct Case {
    const char* name;
    std::function<void()> change;
    bool everyFrame;  // asked for anew with each frame (lines, printed text)
    bool keptAfter;   // the frame after the changed one is kept again
  };
  const Case cases[] = {
      {"a mask moved by a pixel", [&] { spot.SetPos(41, 40); }, false, true},
      {"a mask's texture uploaded again",
       [&] {
         ASSERT_TRUE(
             Vision::TextureManager.UploadTexture2DSub(spot.GetTextureObject(), 0, 0, 1, 1, V_TEXFORMAT_RGB, blue));
       },
       false, true},
      {"a mask's colour",
       [&] {
         spot.SetColor({128, 128, 128, 255});
       },
       false, true},
      {"a mask's way of blending", [&] { spot.SetTransparency(VIS_TRANSP_ADDITIVE); }, false, true},
      {"a 2-D line", [] { Vision::Game.DrawSingleLine2D(0, 100, kWidth, 100, 0xffffffffu); }, true, true},
      {"a printed line", [] { Vision::Message.Print(150, 150, "8"); }, true, true},
      {"the line and the text gone", [] {}, false, true},
      {"the fog colour the 3-D view is cleared to",
       [] {
         Vision::World.EnableLinearDepthFog(10, 1000, {0, 0, 90, 255});
       },
       false, true},
      {"a model in the 3-D view",
       [&] {
         box = Entity(BoxModelXml(0, 0, 0, 5, 5, 5, -1, ""), {50, 0, 0});
       },
       false, false},
      {"the model gone",
       [&] {
         box->Remove();
         Vision::Game.FreeRemovedEntities();
       },
       false, true},
      {"a mask hidden", [&] { spot.SetVisible(false); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    before = m_Frame;
    c.change();
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().framesKept, 0);
    EXPECT_GT(gl_counters::LastFrame().maskDraws, 0);
    EXPECT_GT(Differing(before, m_Frame), 0) << "the change does not show";
    const std::vector<std::uint8_t> changed = m_Frame;
    if (c.everyFrame) c.change();
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().framesKept, c.keptAfter ? 1 : 0);
    EXPECT_EQ(Differing(changed, m_Frame), 0);
  }
  Vision::World.DisableDepthFog();
}

// A scene standing still under the pages (the frame loop ran no render
// loop) is drawn once into a picture of its own: the frames after it lay
// their pages over that picture, so a page that changes shows over the
// scene as it was while a scene that changed behind it does not, and an
// unchanged page over it is the kept frame. The next frame in play draws
// the scene as it is.
TEST_F(GlFrameWorkTest, AStillSceneIsDrawnOnceAndThePagesAreLaidOverItsPicture) {
  const std::uint8_t grey[4] = {100, 100, 100, 255};
  VisBaseEntity_cl* box = Entity(BoxModelXml(0, 0, 0, 5, 5, 5, -1, ""), {50, 0, 0});
  VisScreenMask_cl page(grey, 1, 1, 4);
  page.SetPos(0, 0);
  page.SetTargetSize(kWidth / 4, kHeight / 4);
  auto still = [this] {
    render_steps::FreezeScene();
    Draw();
  };
  Draw();
  const std::vector<std::uint8_t> playing = m_Frame;

  still();
  const gl_counters::Frame first = gl_counters::LastFrame();
  EXPECT_GT(first.draws, first.maskDraws) << "the first still frame draws the scene";
  EXPECT_EQ(Differing(playing, m_Frame), 0);

  box->SetPosition({50, 20, 10});
  still();
  EXPECT_EQ(gl_counters::LastFrame().framesKept, 1);
  EXPECT_EQ(Differing(playing, m_Frame), 0);

  struct Case {
    const char* name;
    float x;
    bool samePicture;  // as the frame in play
  };
  const Case cases[] = {{"the page moved", 100, false}, {"the page back", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.SetPos(c.x, 0);
    still();
    const gl_counters::Frame frame = gl_counters::LastFrame();
    EXPECT_EQ(frame.framesKept, 0);
    EXPECT_GT(frame.maskDraws, 0);
    EXPECT_EQ(frame.draws, frame.maskDraws) << "the still scene is drawn again";
    EXPECT_EQ(Differing(playing, m_Frame) == 0, c.samePicture);
  }

  Draw();
  EXPECT_GT(gl_counters::LastFrame().draws, gl_counters::LastFrame().maskDraws);
  EXPECT_GT(Differing(playing, m_Frame), 0) << "the moved model does not show in play";
  const std::vector<std::uint8_t> moved = m_Frame;
  still();
  EXPECT_EQ(Differing(moved, m_Frame), 0) << "a new still picture is not the scene as it is";
}

// The window is left alone while it still shows the kept frame; it is
// given the frame again when something happened to it (uncovered, shown,
// resized), when the gamma ramp changed, and when the frame changed.
TEST_F(GlFrameWorkTest, TheWindowIsLeftAloneOnlyWhileItShowsTheKeptFrame) {
  const std::uint8_t grey[4] = {100, 100, 100, 255};
  VisScreenMask_cl mask(grey, 1, 1, 4);
  mask.SetPos(0, 0);
  mask.SetTargetSize(kWidth, kHeight);
  // What the window shows: its back buffer just after a swap.
  auto shown = [] {
    std::uint8_t rgb[3] = {0, 0, 0};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return static_cast<int>(rgb[0]);
  };
  // Until the window has settled (shown, sized) it is given every frame.
  int skipped = 0;
  for (int i = 0; i < 30 && !skipped; ++i) {
    Draw();
    skipped = static_cast<int>(gl_counters::LastFrame().presentsSkipped);
  }
  ASSERT_EQ(skipped, 1) << "an idle frame is always given to the window";

  auto windowEvent = [](Uint8 what) {
    return [what] {
      SDL_Event event{};
      event.type = SDL_WINDOWEVENT;
      event.window.event = what;
      sdl_events::Dispatch(event);
    };
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    bool shownAgain;
    int red;  // what the window then shows
  };
  const Case cases[] = {
      {"nothing", [] {}, false, 100},
      {"the window uncovered", windowEvent(SDL_WINDOWEVENT_EXPOSED), true, 100},
      {"the window shown", windowEvent(SDL_WINDOWEVENT_SHOWN), true, 100},
      {"the window resized", windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), true, 100},
      {"the window lost the focus", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), false, 100},
      {"the gamma ramp", [] { VVideo::SetGamma(2.0f, 2.0f, 2.0f); }, true, 160},
      {"the gamma ramp back", [] { VVideo::SetGamma(1.0f, 1.0f, 1.0f); }, true, 100},
      {"the frame",
       [&] {
         mask.SetColor({128, 128, 128, 255});
       },
       true, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().presentsSkipped, c.shownAgain ? 0 : 1);
    if (c.shownAgain) {
      EXPECT_NEAR(shown(), c.red, 1);
    }
    // Given twice (both of the window's buffers), then left alone.
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().presentsSkipped, c.shownAgain ? 0 : 1);
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().presentsSkipped, 1);
  }
}

// A mask blended by its alpha whose colour alpha is 1 and whose texture
// range (with a texel more on each side for filtering, and the whole
// texture where it repeats) holds only opaque texels is drawn without
// blending: the picture is the same, the frame behind it is not read.
TEST_F(GlFrameWorkTest, OpaqueTexelsUnderAlphaBlendingAreDrawnWithoutIt) {
  // 8 x 8 green texels, the bottom right one clear.
  std::vector<std::uint8_t> texels;
  for (int i = 0; i < 64; ++i) texels.insert(texels.end(), {0, 200, 0, static_cast<std::uint8_t>(i == 63 ? 0 : 255)});
  VisScreenMask_cl mask(texels.data(), 8, 8, 4);
  mask.SetTransparency(VIS_TRANSP_ALPHA);
  mask.SetPos(40, 40);
  mask.SetTargetSize(64, 64);
  struct Case {
    const char* name;
    float x1, y1, x2, y2;
    bool wrapU, wrapV;
    std::uint8_t alpha;
    bool unblended;
  };
  const Case cases[] = {
      {"opaque texels", 0, 0, 4, 4, false, false, 255, true},
      {"the clear texel in the range", 4, 4, 8, 8, false, false, 255, false},
      {"the clear texel beside the range", 0, 0, 6, 6, false, false, 255, false},
      {"a colour alpha below 1", 0, 0, 4, 4, false, false, 254, false},
      {"clamped past the edge onto opaque edge texels", 0, 0, 4, 16, false, false, 255, true},
      {"clamped past the edge onto the clear texel", 0, 4, 16, 8, false, false, 255, false},
      {"repeated across, opaque rows", 0, 0, 16, 4, true, false, 255, true},
      {"repeated both ways", 0, 0, 16, 16, true, true, 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mask.SetTextureRange(c.x1, c.y1, c.x2, c.y2);
    mask.SetWrapping(c.wrapU, c.wrapV);
    mask.SetColor({255, 255, 255, c.alpha});
    Draw();
    ASSERT_EQ(gl_counters::LastFrame().framesKept, 0);
    EXPECT_EQ(gl_counters::LastFrame().unblendedMaskDraws, c.unblended ? 1 : 0);
    // Over the cleared frame the opaque texels show as they are either way.
    const Rgb inside = At(62, 62);
    EXPECT_EQ(inside.r, 0);
    EXPECT_NEAR(inside.g, c.alpha == 255 ? 200 : 199, 1);
    EXPECT_EQ(inside.b, 0);
  }
}

// The renderer with the capture switch on, choosing the second frame.
class GlCaptureTest : public GlFrameWorkTest {
 protected:
  void SetUp() override {
    setenv("VELMORA_GL_CAPTURE", m_Path.c_str(), 1);
    setenv("VELMORA_GL_CAPTURE_FRAME", "2", 1);
    GlFrameWorkTest::SetUp();
  }
  void TearDown() override {
    GlFrameWorkTest::TearDown();
    unsetenv("VELMORA_GL_CAPTURE");
    unsetenv("VELMORA_GL_CAPTURE_FRAME");
  }
  TempDir m_Dir{"velmora-gl-capture"};
  const std::string m_Path = m_Dir.File("frame.tri");
};

// The chosen frame's triangles as drawn go to the file: the ground's
// indexed list, a strip placed by its object's position and a model's
// box placed by its entity, in world positions the frame's matrix takes
// to the screen, and a text drawn over the view without a depth test, at
// its place on the screen but at the far plane, and two sprites after all
// the rest; the frames before and after leave the file alone.
TEST_F(GlCaptureTest, TheChosenFramesTrianglesAreWrittenAsDrawn) {
  VisBaseEntity_cl* box = Entity(BoxModelXml(0, 0, 0, 30, 30, 30, -1, ""), {500, 0, -100});
  ASSERT_NE(box, nullptr);
  Draw();  // the first frame: the box alone

  // A ground of 3 x 3 quads (18 triangles) under the view.
  VSmartPtr<VisMeshBuffer_cl> ground(
      new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, 16, MB_PRIMTYPE_INDEXED_TRILIST, 54));
  auto* v = static_cast<VisMBSimpleVertex_t*>(ground->LockVertices());
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      VisMBSimpleVertex_t& p = v[j * 4 + i];
      p = VisMBSimpleVertex_t{};
      p.pos[0] = 100.0f + 300.0f * i;
      p.pos[1] = -450.0f + 300.0f * j;
      p.pos[2] = -200.0f;
      p.texcoord[0] = static_cast<float>(i);
      p.texcoord[1] = static_cast<float>(j);
      std::memset(p.color, 200, sizeof p.color);
    }
  ground->UnLockVertices();
  std::uint16_t* idx = ground->LockIndices();
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const auto a = static_cast<std::uint16_t>(j * 4 + i), b = static_cast<std::uint16_t>(a + 1),
                 c = static_cast<std::uint16_t>(a + 4), d = static_cast<std::uint16_t>(c + 1);
      for (std::uint16_t k : {a, b, d, a, d, c}) *idx++ = k;
    }
  ground->UnLockIndices();
  // A strip of two triangles around its object's position, up in the view.
  VSmartPtr<VisMeshBuffer_cl> sign(
      new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, 4, MB_PRIMTYPE_TRISTRIP, 0));
  auto* w = static_cast<VisMBSimpleVertex_t*>(sign->LockVertices());
  const float corners[4][2] = {{-50, -50}, {50, -50}, {-50, 50}, {50, 50}};
  for (int i = 0; i < 4; ++i) {
    w[i] = VisMBSimpleVertex_t{};
    w[i].pos[1] = corners[i][0];
    w[i].pos[2] = corners[i][1];
    std::memset(w[i].color, 255, sizeof w[i].color);
  }
  sign->UnLockVertices();
  {
    VSmartPtr<VisMeshBufferObject_cl> groundObject(new VisMeshBufferObject_cl(ground.Get()));
    VSmartPtr<VisMeshBufferObject_cl> signObject(new VisMeshBufferObject_cl(sign.Get()));
    signObject->SetPosition(800, 0, 200);
    Vision::Message.DrawMessage3D("I", VisVector_cl(500, 0, 100));
    auto sprites = gl_test::Group(VIS_TRANSP_ADDITIVE, nullptr,
                                  {{{600, -60, 0}, 40, {90, 90, 90, 255}}, {{600, 60, 0}, 40, {90, 90, 90, 255}}});
    Draw();  // the second frame: the chosen one
  }
  Draw();  // the third: the box alone again

  std::ifstream in(m_Path, std::ios::binary);
  ASSERT_TRUE(in) << "no capture at " << m_Path;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gl_counters::CapturedFrame frame;
  ASSERT_TRUE(gl_counters::ReadCapturedFrame(bytes, frame)) << "not a whole capture: " << bytes.size() << " bytes";
  EXPECT_EQ(frame.width, kWidth);
  EXPECT_EQ(frame.height, kHeight);
  ASSERT_EQ(frame.spriteVertices, 12u) << "two sprites of two triangles each";
  ASSERT_GE(frame.vertices.size() / 6, frame.spriteVertices);
  const auto vertices = static_cast<std::uint32_t>(frame.vertices.size() / 6 - frame.spriteVertices);
  int textCells = 0;
  for (const char* g = gl_font::Glyph('I'); *g; ++g) textCells += *g == '#';
  ASSERT_GT(textCells, 0);
  EXPECT_EQ(vertices / 3, 12u + 18u + 2u + 2u * static_cast<unsigned>(textCells))
      << "the box, the ground, the strip and the text";
  // Each with the pass that drew it: the text the view's own, the two
  // sprites drawn whole, the rest the opaque world's.
  using gl_counters::Pass;
  auto passTriangles = [&](Pass p) { return frame.passVertices[static_cast<int>(p)] / 3; };
  EXPECT_EQ(passTriangles(Pass::Other), 2u * static_cast<unsigned>(textCells));
  EXPECT_EQ(passTriangles(Pass::Particles), 4u);
  EXPECT_EQ(passTriangles(Pass::ParticleLayer), 0u);
  EXPECT_EQ(passTriangles(Pass::Opaque) + passTriangles(Pass::AlphaTested), 12u + 18u + 2u);
  EXPECT_EQ(frame.FirstOf(Pass::Particles), vertices) << "the sprites come last";

  gl_math::Mat4 viewProj;
  for (int i = 0; i < 16; ++i) viewProj.m[i] = frame.viewProj[i];
  // A point through the frame's matrix: screen pixels and depth (-1..1).
  auto toScreen = [&](const float p[4], float out[3]) {
    float clip[4];
    for (int r = 0; r < 4; ++r)
      clip[r] =
          viewProj.at(r, 0) * p[0] + viewProj.at(r, 1) * p[1] + viewProj.at(r, 2) * p[2] + viewProj.at(r, 3) * p[3];
    out[0] = (clip[0] / clip[3] + 1) * 0.5f * kWidth;
    out[1] = (1 - clip[1] / clip[3]) * 0.5f * kHeight;
    out[2] = clip[2] / clip[3];
  };
  bool boxSeen = false, stripSeen = false, groundSeen = false;
  int textVertices = 0;
  for (std::uint32_t i = 0; i < vertices; ++i) {
    const float* v = &frame.vertices[i * 6u];
    const float p[4] = {v[0], v[1], v[2], v[3]};
    float screen[3];
    toScreen(p, screen);
    if (screen[2] > 0.9999f) {
      // The text, over the point it names (the middle, 24 pixels up).
      ++textVertices;
      EXPECT_NEAR(screen[0], kWidth / 2, 12);
      EXPECT_NEAR(screen[1], kHeight / 2 - 24, 12);
      continue;
    }
    EXPECT_EQ(p[3], 1.0f);
    boxSeen = boxSeen || (p[0] >= 470 && p[0] <= 530 && p[2] >= -130 && p[2] <= -70);
    stripSeen = stripSeen || (p[0] == 800 && p[2] >= 150 && p[2] <= 250);
    groundSeen = groundSeen || (p[2] == -200 && v[4] == 3.0f && v[5] == 3.0f && p[0] == 1000);
  }
  EXPECT_TRUE(boxSeen && stripSeen && groundSeen)
      << "box " << boxSeen << " strip " << stripSeen << " ground " << groundSeen;
  EXPECT_EQ(textVertices, 6 * textCells) << "the text is not at the far plane";
  // The sprites' corners, last, around their centres in the plane facing
  // the camera.
  int left = 0, right = 0;
  for (std::size_t i = vertices; i < frame.vertices.size() / 6; ++i) {
    const float* v = &frame.vertices[i * 6];
    EXPECT_NEAR(v[0], 600, 1e-3) << "vertex " << i;
    EXPECT_NEAR(v[2], 0, 21) << "vertex " << i;
    EXPECT_EQ(v[3], 1.0f);
    left += std::abs(v[1] + 60) <= 21;
    right += std::abs(v[1] - 60) <= 21;
  }
  EXPECT_EQ(left, 6);
  EXPECT_EQ(right, 6);
  // The frame's matrix takes the box's centre to the middle of the screen's
  // lower half, where the frame shows it.
  const float centre[4] = {500, 0, -100, 1};
  float screen[3];
  toScreen(centre, screen);
  const int sx = static_cast<int>(screen[0]), sy = static_cast<int>(screen[1]);
  EXPECT_NEAR(sx, kWidth / 2, 1);
  EXPECT_NEAR(sy, kHeight / 2 + 24, 1);
  EXPECT_TRUE(Lit(At(sx, sy)));
}

// A picture a view draws behind its world (a sky's backdrop, through a
// render hook's overlay quad) is kept in the sky's pass, at its place on
// the screen and at the far plane, where the frame drew it.
TEST_F(GlCaptureTest, QuadsBehindTheWorldAreKeptAtTheFarPlane) {
  VSmartPtr<VisTextureObject_cl> picture(Vision::TextureManager.CreateEmpty2DTextureObject("backdrop.tex", 4, 4));
  const std::vector<std::uint8_t> blue(4 * 4 * 3, 200);
  ASSERT_TRUE(Vision::TextureManager.UploadTexture2DSub(picture.Get(), 0, 0, 4, 4, V_TEXFORMAT_RGB, blue.data()));
  const int handler = Vision::Callbacks.OnRenderHook.AddHandler([&](int hook) {
    if (hook != 0x2) return;
    VisRenderLoopHelper_cl& helper = Vision::RenderLoopHelper;
    helper.BeginOverlayRendering();
    helper.RenderOverlayQuad(picture.Get(), 0, 0, kWidth / 2.0f, kHeight, 0, 0, 1, 1, VColorRef(255, 255, 255),
                             VIS_TRANSP_NONE);
    helper.EndOverlayRendering();
  });
  // The engine's own loop over the view runs its render hooks.
  IVisRenderLoop_cl engineLoop;
  for (int frame = 1; frame <= 2; ++frame) {  // the second is the chosen one
    m_Context.Activate();
    engineLoop.OnDoRenderLoop(nullptr);
    Draw();
  }
  Vision::Callbacks.OnRenderHook.RemoveHandler(handler);

  std::ifstream in(m_Path, std::ios::binary);
  ASSERT_TRUE(in) << "no capture at " << m_Path;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gl_counters::CapturedFrame frame;
  ASSERT_TRUE(gl_counters::ReadCapturedFrame(bytes, frame));
  using gl_counters::Pass;
  ASSERT_EQ(frame.passVertices[static_cast<int>(Pass::Sky)], 6u) << "the quad's two triangles";
  gl_math::Mat4 viewProj;
  for (int i = 0; i < 16; ++i) viewProj.m[i] = frame.viewProj[i];
  float left = kWidth, right = 0;
  for (std::size_t i = frame.FirstOf(Pass::Sky); i < frame.FirstOf(Pass::Sky) + 6; ++i) {
    const float* v = &frame.vertices[i * 6];
    float clip[4];
    for (int r = 0; r < 4; ++r)
      clip[r] = viewProj.at(r, 0) * v[0] + viewProj.at(r, 1) * v[1] + viewProj.at(r, 2) * v[2] + viewProj.at(r, 3) * v[3];
    EXPECT_NEAR(clip[2] / clip[3], 1.0f, 1e-3f) << "vertex " << i << " is not at the far plane";
    const float x = (clip[0] / clip[3] + 1) * 0.5f * kWidth;
    left = std::min(left, x);
    right = std::max(right, x);
  }
  EXPECT_NEAR(left, 0, 0.5f);
  EXPECT_NEAR(right, kWidth / 2.0f, 0.5f);
}

}  // namespace
