#include "game/world/terrain_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "game/world/terrain_collision_testing.h"
#include "tests/game/world/terrain_world_support.h"

namespace {
using Tile = std::pair<int, int>;

class TerrainTrace : public world_test::TerrainFixture {
 protected:
  // The tiles a trace built meshes for, that is the tiles it walked.
  std::set<Tile> Walked() {
    std::set<Tile> out;
    for (int ty = 0; ty < terrain->GetTileCountY(); ++ty)
      for (int tx = 0; tx < terrain->GetTileCountX(); ++tx)
        if (terrain->GetTileMeshes().PeekCollisionMesh(ty * terrain->GetTileCountX() + tx)) out.insert({tx, ty});
    return out;
  }
  cTerrainObjectInstance* Crate(int slot, float x, float y, float z, float scale = 1.0f) {
    cTerrainObjectInstance* r = Put(slot, x, y);
    r->SetPosition(x, y, z);
    r->SetScale(scale);
    return r;
  }
};

TEST_F(TerrainTrace, VerticalSegmentTestsOnlyTheTileUnderIt) {
  VisTraceLineInfo_t hit;
  ASSERT_TRUE(terrain->TraceLine({250, 350, 500}, {250, 350, -500}, &hit, 0));
  EXPECT_TRUE(hit.detected);
  EXPECT_NEAR(hit.distance, 450.0f, 1e-2f);  // world units
  EXPECT_NEAR(hit.touchPoint.z, 50.0f, 1e-3f);
  EXPECT_EQ(Walked(), (std::set<Tile>{{2, 3}}));
  // A tile's mesh: (4 + 1)^2 vertices, 4 x 4 quads of two triangles.
  cTileCollisionMesh* mesh = terrain->GetTileMeshes().PeekCollisionMesh(3 * 8 + 2);
  EXPECT_EQ(mesh->GetVertexCount(), 25);
  EXPECT_EQ(mesh->GetIndexCount(), 96);
  EXPECT_EQ(mesh->GetMemSize(), 25 * 12 + 96 * 2 + 44);
  // From below the single-sided ground is not hit.
  EXPECT_FALSE(terrain->TraceLine({250, 350, -500}, {250, 350, 500}, &hit, 0));
}

TEST_F(TerrainTrace, ASegmentTooShortNeverHits) {
  VisTraceLineInfo_t hit;
  hit.detected = true;
  EXPECT_FALSE(terrain->TraceLine({250, 350, 50.00004f}, {250, 350, 49.99999f}, &hit, 0));
  EXPECT_FALSE(hit.detected);
  hit.detected = true;
  EXPECT_EQ(terrain->TraceLineWithObjects({250, 350, 50.00004f}, {250, 350, 49.99999f}, &hit, 0x300), nullptr);
  EXPECT_FALSE(hit.detected);
}

TEST_F(TerrainTrace, WalksFollowTheSegment) {
  struct Case {
    const char* what;
    VisVector_cl start, end;
    std::set<Tile> tiles;
  } cases[] = {
      // Through the tile corners: both steps at once, the side tiles skipped.
      {"corner diagonal", {50, 50, 500}, {350, 350, 500}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      // The walk stops at the end tile.
      {"capped at the end", {50, 50, 500}, {350, 50, 500}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"backwards", {350, 50, 500}, {150, 50, 500}, {{3, 0}, {2, 0}, {1, 0}}},
      // An end beyond the grid is its edge tile.
      {"leaving the grid", {650, 750, 500}, {5000, 750, 500}, {{6, 7}, {7, 7}}},
      // Slope 1/3 crosses the corner (200, 100) on its way.
      {"shallow diagonal", {50, 50, 500}, {350, 150, 500}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
  };
  for (const Case& c : cases) {
    terrain->ReleaseCollisionMeshes();
    VisTraceLineInfo_t hit;
    EXPECT_FALSE(terrain->TraceLine(c.start, c.end, &hit, 0)) << c.what;
    EXPECT_EQ(Walked(), c.tiles) << c.what;
  }
}

TEST_F(TerrainTrace, NonSquareTilesStillReachTheEndTile) {
  cTerrainConfig config = world_test::FlatConfig();
  config.m_Bounds.m_vMax.SetVector3(800, 200, 100);  // tiles of 100 x 25
  ASSERT_TRUE(terrain->Setup(&config, true));
  const VisVector_cl starts[] = {{10, 10, 500}, {790, 5, 500}, {10, 195, 500}};
  const VisVector_cl ends[] = {{790, 190, 500}, {15, 195, 500}, {700, 3, 500}};
  for (int i = 0; i < 3; ++i) {
    terrain->ReleaseCollisionMeshes();
    terrain->TraceLine(starts[i], ends[i], nullptr, 0);
    int ex, ey;
    terrain->WorldToTile(ends[i], &ex, &ey);
    EXPECT_TRUE(Walked().count({ex, ey})) << i;
    // Every tile the segment crosses is walked: check points along it.
    for (int k = 0; k <= 64; ++k) {
      const float t = k / 64.0f;
      int px, py;
      terrain->WorldToTile(starts[i] * (1 - t) + ends[i] * t, &px, &py);
      EXPECT_TRUE(Walked().count({px, py})) << i << " at " << t;
    }
  }
  // A segment going into the ground near its end is hit there.
  VisTraceLineInfo_t hit;

  ASSERT_TRUE(terrain->TraceLine({10, 10, 100}, {790, 190, 40}, &hit, 0));
  EXPECT_NEAR(hit.touchPoint.x, 10 + 780 * (5.0f / 6.0f), 0.1f);
  EXPECT_NEAR(hit.touchPoint.z, 50.0f, 1e-3f);
}

TEST_F(TerrainTrace, FlagsChooseBetweenGroundAndObjects) {
  // A crate (z -150..-50) buried under the ground at 50; the segment enters
  // the ground at fraction 0.14 and would meet the crate at 0.375.
  const VisVector_cl start(250, 450, 120), end(650, 450, -380);
  const float len = (end - start).GetLength();
  cTerrainObjectInstance* buried = Crate(0, 450, 450, -150);
  Objects().RebuildTileObjectLists();
  struct Case {
    int flags;
    bool object;
    float fraction;
  } cases[] = {
      {0x300, false, 0.14f},  // the ground hides it
      {0x200, false, 0.14f},  // the first object hit does not count behind the ground
      {0x100, true, 0.375f},  // the ground is not tested
      {0x000, true, 0.375f},
  };
  for (const Case& c : cases) {
    VisTraceLineInfo_t hit;
    cTerrainObjectInstance* got = terrain->TraceLineWithObjects(start, end, &hit, c.flags);
    EXPECT_EQ(got, c.object ? buried : nullptr) << std::hex << c.flags;
    EXPECT_TRUE(hit.detected) << std::hex << c.flags;
    EXPECT_NEAR(hit.distance, c.fraction * len, 0.05f) << std::hex << c.flags;
  }
  // An object standing on the ground in front of the ground hit wins.
  buried->SetPosition(450, 450, 50);
  const VisVector_cl flatEnd(650, 450, 20);
  VisTraceLineInfo_t hit;
  EXPECT_EQ(terrain->TraceLineWithObjects(start, flatEnd, &hit, 0x300), buried);
  EXPECT_NEAR(hit.touchPoint.x, 400.0f, 1e-2f);
  EXPECT_NEAR(hit.distance, 0.375f * (flatEnd - start).GetLength(), 1e-2f);
  // Records that are not traceable are passed by.
  buried->SetTraceable(false);
  EXPECT_EQ(terrain->TraceLineWithObjects(start, flatEnd, &hit, 0x300), nullptr);
  EXPECT_TRUE(hit.detected);  // the ground behind it
}

TEST_F(TerrainTrace, NearestObjectOrFirstInListOrder) {
  // Both crates are listed in tile 3 (slot order), the far one first.
  cTerrainObjectInstance* far = Crate(0, 460, 450, 50);
  cTerrainObjectInstance* near = Crate(1, 400, 450, 50);
  Objects().RebuildTileObjectLists();
  const VisVector_cl start(150, 450, 100), end(750, 450, 100);
  VisTraceLineInfo_t hit;
  EXPECT_EQ(terrain->TraceLineWithObjects(start, end, &hit, 0x000), far);
  EXPECT_EQ(terrain->TraceLineWithObjects(start, end, &hit, 0x100), near);
  EXPECT_NEAR(hit.distance, 200.0f, 1e-2f);
  EXPECT_NEAR(hit.touchPoint.x, 350.0f, 1e-2f);
}

TEST_F(TerrainTrace, AnObjectInSeveralTilesIsTestedOnce) {
  cTerrainObjectInstance* r = Crate(0, 450, 450, 50);
  Objects().RebuildTileObjectLists();
  ASSERT_EQ(r->GetTileCount(), 9);
  // Above the crate through all of its tiles, then through it.
  terrain->TraceLineWithObjects({50, 450, 400}, {750, 450, 400}, nullptr, 0x100);
  EXPECT_EQ(terrain_collision_testing::ObjectTestsInLastTrace(), 1);
  EXPECT_EQ(terrain->TraceLineWithObjects({50, 450, 100}, {750, 450, 100}, nullptr, 0x100), r);
  EXPECT_EQ(terrain_collision_testing::ObjectTestsInLastTrace(), 1);
}

TEST_F(TerrainTrace, ScaledInstancesAreTracedInTheirOwnSpace) {
  cTerrainObjectInstance* r = Crate(0, 450, 450, 50);
  Objects().RebuildTileObjectLists();
  // 80 units beside the centre: outside the crate's 50, inside twice that.
  const VisVector_cl start(150, 530, 100), end(750, 530, 100);
  VisTraceLineInfo_t hit;
  EXPECT_EQ(terrain->TraceLineWithObjects(start, end, &hit, 0x100), nullptr);
  r->SetScale(2.0f);
  EXPECT_EQ(terrain->TraceLineWithObjects(start, end, &hit, 0x100), r);
  EXPECT_NEAR(hit.distance, 200.0f, 1e-2f);
  // Turned by 45 degrees its corner reaches 70.7 * 2 from the centre.
  r->SetOrientation(45, 0, 0);
  EXPECT_EQ(terrain->TraceLineWithObjects({150, 580, 100}, {750, 580, 100}, &hit, 0x100), r);
  // Scale 0 has no extent: no hit and no division by zero.
  r->SetScale(0.0f);
  EXPECT_EQ(terrain->TraceLineWithObjects(start, end, &hit, 0x100), nullptr);
  EXPECT_FALSE(TraceInstance(start, end, 0, &hit, *r));
  EXPECT_FALSE(TraceInstance(start, end, 0, nullptr, *r));
}

TEST_F(TerrainTrace, MeshesAreRebuiltAfterEvictionAndFreedByPurge) {
  VisTraceLineInfo_t hit;
  ASSERT_TRUE(terrain->TraceLine({250, 350, 500}, {250, 350, -500}, &hit, 0));
  cTileCollisionMeshManager& meshes = terrain->GetTileMeshes();
  cTileCollisionMesh* mesh = meshes.PeekCollisionMesh(3 * 8 + 2);
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(meshes.EvictResource(mesh));
  EXPECT_EQ(meshes.PeekCollisionMesh(3 * 8 + 2), nullptr);
  EXPECT_EQ(terrain->PurgeCollisionMeshes(), 1);
  ASSERT_TRUE(terrain->TraceLine({250, 350, 500}, {250, 350, -500}, &hit, 0));
  EXPECT_NE(meshes.PeekCollisionMesh(3 * 8 + 2), nullptr);
  // A new heightfield: the old meshes go with the old heights.
  terrain->Clear();
  EXPECT_EQ(meshes.GetPresentResourceCount(), 0);
  EXPECT_FALSE(terrain->TraceLine({250, 350, 500}, {250, 350, -500}, &hit, 0));
}

TEST(TraceRecord, ClearTraceRecordZeroesEveryMember) {
  VisTraceLineInfo_t hit;
  hit.detected = true;
  hit.distance = 3;
  hit.touchPoint.SetVector3(1, 2, 3);
  hit.normal.SetVector3(0, 0, 1);
  hit.primitiveIndex = 7;
  ClearTraceRecord(hit);
  EXPECT_FALSE(hit.detected);
  EXPECT_EQ(hit.distance, 0.0f);
  EXPECT_EQ(hit.touchPoint.GetLength(), 0.0f);
  EXPECT_EQ(hit.normal.GetLength(), 0.0f);
  EXPECT_EQ(hit.primitiveIndex, 0);
  EXPECT_EQ(hit.entity, nullptr);
}

}  // namespace
