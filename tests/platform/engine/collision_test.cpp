/*
 * Checks movement and line tests at three levels: single segments against a triangle, traces
 * through a VCollisionMesh, and sweeps and traces over the entities of a game. CollisionTest
 * supplies a cube model and a game, and Place puts cubes into it with or without a physics object.
 * Sweeps look at physics objects, while entity traces also find entities that have none. Hits are
 * reported as a fraction of the move or segment, 0 at its start and 1 at its end, not as a length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/collision_mesh.h"
#include "platform/engine/game.h"
#include "platform/engine/physics.h"

namespace {
// The corners are at -1 and 1 on each axis, and bit 0 of a vertex number picks x, bit 1 y and bit
// 2 z, so vertex 5 is (1, -1, 1). The triangles are wound to face outwards; one-sided traces from
// outside would miss them otherwise.
VisModelInterface_cl* CubeModel() {
  // A unit cube around the origin, as a box and as twelve triangles.
  return Vision::ModelManager.ParseModel("cube", R"(<model version="1">
    <vertices>-1 -1 -1  1 -1 -1  -1 1 -1  1 1 -1  -1 -1 1  1 -1 1  -1 1 1  1 1 1</vertices>
    <triangles>0 2 3 0 3 1  4 5 7 4 7 6  0 1 5 0 5 4  2 6 7 2 7 3  0 4 6 0 6 2  1 3 7 1 7 5</triangles>
  </model>)",
                                         nullptr);
}

class CollisionTest : public ::testing::Test {
 protected:
  // With collide set, the entity gets a physics object whose non-zero middle SetCollision argument
  // makes it block; the tests pass 0 there to turn it off.
  VisBaseEntity_cl* Place(const VisVector_cl& pos, bool collide = true) {
    VisBaseEntity_cl* e = game.CreateEntity("VisBaseEntity_cl", pos);
    e->SetModel(cube.Get());
    if (collide) e->CreatePhysicsObject(false)->SetCollision(0, 7, 0);
    return e;
  }
  // Members are destroyed in reverse order, so game and its entities go before this handle to
  // their model.
  VSmartPtr<VisModelInterface_cl> cube{CubeModel()};
  VisGame_cl game;
};
}  // namespace

TEST_F(CollisionTest, CheckMoveSweepsTheBoxAgainstOtherEntities) {
  ASSERT_TRUE(cube);
  struct Case {
    const char* what;
    VisVector_cl move;
    bool blocked;
    float fraction;
    VisVector_cl touch;
    VisVector_cl normal;
  };
  // The mover sits at the origin, a wall entity at x = 10 (faces at 9 and
  // 11), another one far off at y = 50.
  const Case cases[] = {
      {"short of the wall", {5, 0, 0}, false, 1.0f, {}, {}},
      {"into the wall", {16, 0, 0}, true, 0.5f, {9, 0, 0}, {-1, 0, 0}},
      {"exactly to the face", {8, 0, 0}, true, 1.0f, {9, 0, 0}, {-1, 0, 0}},
      {"through the wall", {100, 0, 0}, true, 0.08f, {9, 0, 0}, {-1, 0, 0}},
      {"diagonal into the wall", {16, 2, 0}, true, 0.5f, {9, 1, 0}, {-1, 0, 0}},
      {"passing beside it", {20, 8, 0}, false, 1.0f, {}, {}},
      {"away from it", {-20, 0, 0}, false, 1.0f, {}, {}},
      {"up to the far one", {0, 96, 0}, true, 0.5f, {0, 49, 0}, {0, -1, 0}},
      {"no move", {0, 0, 0}, false, 1.0f, {}, {}},
  };
  VisBaseEntity_cl* mover = Place({0, 0, 0});
  VisBaseEntity_cl* wall = Place({10, 0, 0});
  VisBaseEntity_cl* far = Place({0, 50, 0});
  // The mover reaches 1 to each side, so its gap to the wall's face at 9 is 8: a move of 16 stops
  // at 8 / 16 = 0.5 and one of 100 at 0.08. Touching at the very end, with a move of 8, already
  // counts as blocked. In the diagonal case the mover has gone 1 up in y by then, so the touch
  // point is (9, 1, 0). Moving by (20, 8, 0) it is 3.2 up when it reaches the wall in x, more than
  // the 2 at which the boxes meet, so it passes.
  for (const auto& c : cases) {
    VisCollisionInfo_t info;
    EXPECT_EQ(mover->GetPhysicsObject()->CheckMove(c.move, info), c.blocked) << c.what;
    EXPECT_EQ(info.m_bBlocked, c.blocked) << c.what;
    EXPECT_NEAR(info.m_fFraction, c.fraction, 1e-4) << c.what;
    if (!c.blocked) {
      EXPECT_EQ(info.m_pCollidedObject, nullptr) << c.what;
      continue;
    }
    // Only the move towards the far entity is stopped by a face with a y normal.
    VisBaseEntity_cl* expected = c.normal.y != 0 ? far : wall;
    EXPECT_EQ(info.m_pCollidedEntity, expected) << c.what;
    ASSERT_EQ(info.m_pCollidedObject, expected->GetPhysicsObject()) << c.what;
    EXPECT_EQ(info.m_pCollidedObject->GetOwnerEntity(), expected) << c.what;
    EXPECT_NEAR(info.m_vTouchPoint.x, c.touch.x, 1e-3) << c.what;
    EXPECT_NEAR(info.m_vTouchPoint.y, c.touch.y, 1e-3) << c.what;
    EXPECT_NEAR(info.m_vTouchPoint.z, c.touch.z, 1e-3) << c.what;
    EXPECT_EQ(info.m_vNormal.x, c.normal.x) << c.what;
    EXPECT_EQ(info.m_vNormal.y, c.normal.y) << c.what;
  }
}

// Blockers are taken away one by one, by turning collision off and then by Remove. The move of 30
// also crosses the cube at x = 20, so the free move at the end of that shows that an entity
// without a physics object does not block.
TEST_F(CollisionTest, OnlyLiveCollidingEntitiesBlock) {
  VisBaseEntity_cl* mover = Place({0, 0, 0});
  VisBaseEntity_cl* near = Place({5, 0, 0});
  VisBaseEntity_cl* farther = Place({10, 0, 0});
  Place({20, 0, 0}, false);  // no physics object
  VisCollisionInfo_t info;
  ASSERT_TRUE(mover->GetPhysicsObject()->CheckMove({30, 0, 0}, info));
  EXPECT_EQ(info.m_pCollidedEntity, near);  // the first hit, not the first listed
  near->GetPhysicsObject()->SetCollision(0, 0, 0);
  ASSERT_TRUE(mover->GetPhysicsObject()->CheckMove({30, 0, 0}, info));
  EXPECT_EQ(info.m_pCollidedEntity, farther);
  farther->Remove();
  EXPECT_FALSE(mover->GetPhysicsObject()->CheckMove({30, 0, 0}, info));
  // A mover with collision off is never blocked.
  near->GetPhysicsObject()->SetCollision(0, 2, 0);
  mover->GetPhysicsObject()->SetCollision(0, 0, 0);
  EXPECT_FALSE(mover->GetPhysicsObject()->CheckMove({30, 0, 0}, info));
}

// An object made inside another may leave it through the face nearest to
// leave by, but a move deeper in (or on through it) is stopped at once.
TEST_F(CollisionTest, AnObjectMadeInsideAnotherCanLeaveItButNotPassThrough) {
  VisBaseEntity_cl* mover = Place({0, 0, 0});
  VisBaseEntity_cl* other = Place({0.5f, 0, 0});  // overlaps the mover's +x half
  struct Case {
    VisVector_cl move;
    bool blocked;
  };
  // The other box's near face is at x = -0.5 and the mover's right face at 1, so they overlap by
  // 1.5 in x but by 2 in y and z, and the shortest way out is towards -x. Any move with a positive
  // x part goes deeper and stops at fraction 0, even (0.1, -5, 3), which runs mostly sideways. A
  // move with x at or below 0 is free.
  const Case cases[] = {
      {{-20, 0, 0}, false},                        // out through the near face
      {{-0.1f, 5, 0}, false}, {{0, 5, 0}, false},  // along the face: no deeper
      {{20, 0, 0}, true},                          // on through the other
      {{0.1f, -5, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.move.x) + " " + std::to_string(c.move.y) + " " + std::to_string(c.move.z));
    VisCollisionInfo_t info;
    EXPECT_EQ(mover->GetPhysicsObject()->CheckMove(c.move, info), c.blocked);
    if (!c.blocked) continue;
    EXPECT_EQ(info.m_pCollidedEntity, other);
    EXPECT_FLOAT_EQ(info.m_fFraction, 0.0f);
    EXPECT_FLOAT_EQ(info.m_vAllowedMove.GetLength(), 0.0f);
    EXPECT_FLOAT_EQ(info.m_vNormal.x, -1.0f);  // the near face, pointing back at the mover
    EXPECT_FLOAT_EQ(info.m_vTouchPoint.x, -0.5f);
  }
  VisCollisionInfo_t info;
  // A move that is not a number is reported as not blocked.
  EXPECT_FALSE(mover->GetPhysicsObject()->CheckMove({VisVector_cl(NAN, 0, 0)}, info));
}

TEST(SegmentTriangle, Cases) {
  const VVertex3f va(0, 0, 0), vb(1, 0, 0), vc(0, 1, 0);  // front faces +z
  struct Case {
    const char* what;
    VisVector_cl start, end;
    bool doubleSided;
    bool hit;
    float t;
  };
  // t is where the segment crosses the plane: the slanted one goes from z = 1 to -3 and meets z =
  // 0 after 1 / 4 of its way. Edges and the segment's end point count as hits. The long edge is x
  // + y = 1, so (0.6, 0.6) with its sum of 1.2 lies outside.
  const Case cases[] = {
      {"straight down through the front", {0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, false, true, 0.5f},
      {"from behind, one-sided", {0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, false, false, 0},
      {"from behind, double-sided", {0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, true, true, 0.5f},
      {"outside the long edge", {0.6f, 0.6f, 1}, {0.6f, 0.6f, -1}, true, false, 0},
      {"outside a short edge", {-0.1f, 0.5f, 1}, {-0.1f, 0.5f, -1}, true, false, 0},
      {"on an edge", {0.5f, 0, 1}, {0.5f, 0, -1}, false, true, 0.5f},
      {"ends above the plane", {0.2f, 0.2f, 2}, {0.2f, 0.2f, 1}, true, false, 0},
      {"starts below the plane", {0.2f, 0.2f, -1}, {0.2f, 0.2f, -2}, true, false, 0},
      {"parallel to the plane", {-1, 0.2f, 0}, {2, 0.2f, 0}, true, false, 0},
      {"slanted", {0.1f, 0.1f, 1}, {0.3f, 0.1f, -3}, false, true, 0.25f},
      {"ends on the plane", {0.2f, 0.2f, 1}, {0.2f, 0.2f, 0}, false, true, 1.0f},
  };
  for (const auto& c : cases) {
    float t = -1;
    EXPECT_EQ(IntersectSegmentTriangle(c.start, c.end, va, vb, vc, c.doubleSided, t), c.hit) << c.what;
    if (c.hit) {
      EXPECT_NEAR(t, c.t, 1e-5) << c.what;
    }
    // A triangle without area is never hit.
    EXPECT_FALSE(IntersectSegmentTriangle(c.start, c.end, va, vb, vb, true, t)) << c.what;
  }
}

TEST(CollisionMesh, TraceFindsTheNearestTriangle) {
  VCollisionMesh mesh;
  mesh.AllocateVertices(6);
  VVertex3f* v = mesh.GetVertexPtr();
  // Two squares' halves facing +z, at z = 0 and z = 5.
  v[0] = {-1, -1, 0}, v[1] = {1, -1, 0}, v[2] = {-1, 1, 0};
  v[3] = {-1, -1, 5}, v[4] = {1, -1, 5}, v[5] = {-1, 1, 5};
  mesh.AllocateIndices(6);
  const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
  std::copy(idx, idx + 6, mesh.GetIndexPtr());
  VisTraceLineInfo_t hit;
  // The segment is 20 long and meets the upper triangle at z = 5 after 5 units, hence 0.25.
  // Triangle 1 must win although triangle 0 is listed first and is also crossed.
  ASSERT_TRUE(mesh.GetTraceIntersection({-0.5f, -0.5f, 10}, {-0.5f, -0.5f, -10}, 0, &hit));
  EXPECT_TRUE(hit.detected);
  EXPECT_NEAR(hit.distance, 0.25f, 1e-5);
  EXPECT_EQ(hit.primitiveIndex, 1);
  EXPECT_NEAR(hit.touchPoint.z, 5.0f, 1e-4);
  EXPECT_NEAR(hit.normal.z, 1.0f, 1e-5);
  // From below only the double-sided test sees them; the nearest is z = 0.
  EXPECT_FALSE(mesh.GetTraceIntersection({-0.5f, -0.5f, -10}, {-0.5f, -0.5f, 10}, 0, &hit));
  ASSERT_TRUE(mesh.GetTraceIntersection({-0.5f, -0.5f, -10}, {-0.5f, -0.5f, 10}, VIS_TRACE_DOUBLESIDED, &hit));
  EXPECT_EQ(hit.primitiveIndex, 0);
  EXPECT_TRUE(mesh.GetTraceIntersection({-0.5f, -0.5f, 10}, {-0.5f, -0.5f, -10}, 0, nullptr));
  // Indices that leave the vertices are skipped, not read.
  mesh.GetIndexPtr()[4] = 60;
  ASSERT_TRUE(mesh.GetTraceIntersection({-0.5f, -0.5f, 10}, {-0.5f, -0.5f, -10}, 0, &hit));
  EXPECT_EQ(hit.primitiveIndex, 0);
  mesh.Resize(3, 3);
  EXPECT_EQ(mesh.GetTriangleCount(), 1);
  mesh.FreeIndices();
  EXPECT_FALSE(mesh.GetTraceIntersection({-0.5f, -0.5f, 10}, {-0.5f, -0.5f, -10}, 1, &hit));
}

TEST(CollisionMesh, TheSearchTreeFindsWhatEveryTriangleWouldAndFollowsChanges) {
  // A bumpy ground of 2 x 40 x 40 triangles, with a wall and a thin roof, as
  // the placed objects' meshes are; segments from every side, grazing
  // vertices and edges, run against the plain test of every triangle.
  VCollisionMesh mesh;
  // 41 vertices a side make 40 x 40 squares, 10 units apart from 0 to 400, with heights from 0 to
  // 4. The last 8 vertices are the wall at x = 100 and the roof at z = 30.
  constexpr int kN = 41;
  mesh.AllocateVertices(kN * kN + 8);
  VVertex3f* v = mesh.GetVertexPtr();
  for (int y = 0; y < kN; ++y)
    for (int x = 0; x < kN; ++x) v[y * kN + x] = {x * 10.0f, y * 10.0f, static_cast<float>((x * 7 + y * 13) % 5)};
  const VVertex3f extra[8] = {{100, 0, 0}, {100, 400, 0}, {100, 0, 50}, {100, 400, 50},
                              {0, 0, 30},  {400, 0, 30},  {0, 400, 30}, {400, 400, 30}};
  std::copy(extra, extra + 8, v + kN * kN);
  std::vector<uint16_t> idx;
  for (int y = 0; y + 1 < kN; ++y)
    for (int x = 0; x + 1 < kN; ++x) {
      const uint16_t a = static_cast<uint16_t>(y * kN + x), b = static_cast<uint16_t>(a + 1),
                     c = static_cast<uint16_t>(a + kN), d = static_cast<uint16_t>(a + kN + 1);
      idx.insert(idx.end(), {a, b, d, a, d, c});
    }
  const uint16_t e = kN * kN;
  idx.insert(idx.end(), {e, static_cast<uint16_t>(e + 1), static_cast<uint16_t>(e + 3), e, static_cast<uint16_t>(e + 3),
                         static_cast<uint16_t>(e + 2), static_cast<uint16_t>(e + 4), static_cast<uint16_t>(e + 5),
                         static_cast<uint16_t>(e + 7), static_cast<uint16_t>(e + 4), static_cast<uint16_t>(e + 7),
                         static_cast<uint16_t>(e + 6)});
  mesh.AllocateIndices(static_cast<int>(idx.size()));
  std::copy(idx.begin(), idx.end(), mesh.GetIndexPtr());

  // The reference answer. best starts at 2, above any fraction a hit can have, and the strict
  // comparison keeps the lowest index when triangles are hit at the same distance.
  const auto everyTriangle = [&](const VisVector_cl& s, const VisVector_cl& t, int flags, VisTraceLineInfo_t& out) {
    float best = 2.0f;
    int bestIndex = -1;
    VVertex3f a, b, c;
    for (int i = 0; i < mesh.GetTriangleCount(); ++i) {
      float tt;
      if (mesh.GetTriangle(i, a, b, c) &&
          IntersectSegmentTriangle(s, t, a, b, c, (flags & VIS_TRACE_DOUBLESIDED) != 0, tt) && tt < best) {
        best = tt;
        bestIndex = i;
      }
    }
    out.distance = best;
    out.primitiveIndex = bestIndex;
    return bestIndex >= 0;
  };
  int hits = 0;
  uint32_t seed = 12345;
  // A fixed seed makes each run use the same segments. The unsigned arithmetic wraps by rule, and
  // 16 bits of the state are scaled to lo through hi.
  const auto next = [&seed](float lo, float hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 600; ++i) {
      VisVector_cl s(next(-50, 450), next(-50, 450), next(-20, 80));
      VisVector_cl t(next(-50, 450), next(-50, 450), next(-20, 80));
      // These run from z = 78 down to 70, above everything in the first round. In the second the
      // roof is at 75 and those over it hit after 3 / 8 of the way, so a tree left unchanged by
      // the move would be caught.
      if (i % 3 == 1) t = VisVector_cl(s.x + 20.0f, s.y - 10.0f, 70.0f), s.z = 78.0f;  // short, high up
      // Snaps x and y to the grid, 123.4 to 120 for example. Over the ground the roof at 30 stops
      // these segments in the first round; in the second it is above their start at 60, so they
      // reach the vertices below.
      if (i % 5 == 0) s = VisVector_cl(std::round(s.x / 10) * 10, std::round(s.y / 10) * 10, 60.0f);
      if (i % 5 == 0) t = VisVector_cl(s.x, s.y, -10.0f);  // straight down through a vertex
      for (int flags : {0, VIS_TRACE_DOUBLESIDED}) {
        VisTraceLineInfo_t want, got;
        const bool expected = everyTriangle(s, t, flags, want);
        ASSERT_EQ(mesh.GetTraceIntersection(s, t, flags, &got), expected) << round << " " << i;
        if (!expected) continue;
        ++hits;
        // Triangles that share a vertex can be hit at equal distance, so the tree must settle ties
        // as the plain loop does, by the lowest index, in whatever order it visits them.
        EXPECT_EQ(got.primitiveIndex, want.primitiveIndex) << round << " " << i;
        EXPECT_EQ(got.distance, want.distance) << round << " " << i;
      }
    }
    // A change through the pointers is seen by the next trace: the roof
    // moves up to where short segments high above the ground meet it.
    VVertex3f* moved = mesh.GetVertexPtr();
    for (int k = 4; k < 8; ++k) moved[kN * kN + k].z = 75.0f;
  }
  // Guards against a run where nearly every segment misses and the comparisons above prove little.
  EXPECT_GT(hits, 500);
}

TEST_F(CollisionTest, EntityTracesUseTrianglesOrTheBoxInTheEntitysSpace) {
  VisBaseEntity_cl* nearCube = Place({10, 0, 0}, false);
  nearCube->SetScaling(2.0f);  // faces at 8 and 12
  VisBaseEntity_cl* farCube = Place({30, 0, 0}, false);
  farCube->SetOrientation(45, 0, 0);  // corner towards the ray at 30 - sqrt(2)
  VisTraceLineInfo_t hit;
  ASSERT_TRUE(VisCollisionToolkit_cl::TraceLineEntities(game, {0, 0, 0}, {100, 0, 0}, hit));
  EXPECT_EQ(hit.entity, nearCube);
  EXPECT_NEAR(hit.touchPoint.x, 8.0f, 1e-4);
  EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4);
  // The last argument names an entity to leave out, so the ray goes on to the cube behind. Turned
  // by 45 degrees, that cube shows a corner sqrt(2) from its centre, at about 28.586.
  ASSERT_TRUE(VisCollisionToolkit_cl::TraceLineEntities(game, {0, 0, 0}, {100, 0, 0}, hit, nearCube));
  EXPECT_EQ(hit.entity, farCube);
  EXPECT_NEAR(hit.touchPoint.x, 30.0f - std::sqrt(2.0f), 1e-3);
  // A model without triangles is hit on its box.
  VSmartPtr<VisModelInterface_cl> boxOnly(
      Vision::ModelManager.ParseModel("b", R"(<model version="1"><box min="-1 -1 -1" max="1 1 1"/></model>)", nullptr));
  farCube->SetModel(boxOnly.Get());
  ASSERT_TRUE(VisCollisionToolkit_cl::TraceLineEntities(game, {0, 0, 0}, {100, 0, 0}, hit, nearCube));
  EXPECT_EQ(hit.entity, farCube);
  EXPECT_NEAR(hit.touchPoint.x, 30.0f - std::sqrt(2.0f), 1e-3);
  // Hidden entities and misses.
  nearCube->SetVisibleBitmask(0);
  farCube->Remove();
  EXPECT_FALSE(VisCollisionToolkit_cl::TraceLineEntities(game, {0, 0, 0}, {100, 0, 0}, hit));
  EXPECT_FALSE(hit.detected);
}
