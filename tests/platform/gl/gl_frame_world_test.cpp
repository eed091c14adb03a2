// The renderer's frame leaves out ground outside the view and uploads
// models only once, posing them by their matrices, and still shows the
// same picture: the pixels the screenshot path shows, and the renderer's
// own call counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/model.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_math.h"
#include "platform/gl/gl_scene_testing.h"
#include "tests/platform/gl/gl_frame_work_test_base.h"
#include "tests/platform/gl/gl_test_bitmaps.h"
#include "tests/support/temp_dir.h"

namespace {

using gl_test::BoxModelXml;
using gl_test::GlFrameWorkTest;
using gl_test::kHeight;
using gl_test::kWidth;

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

}  // namespace
