// What a target and a damaged object show through the running mission: the
// in-range radio call, the marker bracket closing onto a target that came
// into view, the explosion burst at a change of damage texture, the fire
// bursts of a burning object, and the large energy bar let go of a record
// that is destroyed or deleted.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/entities/entity_messages.h"
#include "tests/game/entities/entity_test_support.h"

using entity_test::EntityFixture;

namespace {

using Radio = EntitiesEnv::cTestServices::cRadio;
using Marker = EntitiesEnv::cTestServices::cMarker;
using Burst = EntitiesEnv::cTestServices::cBurst;

// A neighbour in the smoke-on-hit list that counts the hits reaching it.
int& HitsTaken() {
  static int hits = 0;
  return hits;
}
class cSmokeNeighbour : public cBaseEntity {
 public:
  void Init() override {
    cBaseEntity::Init();
    if (GetInstance()) ReadProperties(GetInstance()->GetEntityState());
  }
  void MessageFunction(int id, intptr_t a, intptr_t b) override {
    if (id == OBJ_MSG_HIT) ++HitsTaken();
    cBaseEntity::MessageFunction(id, a, b);
  }
};

class TargetEffects : public EntityFixture {
 protected:
  void SetUp() override {
    EntityFixture::SetUp();
    entities.freeMarkers = 32;
    // Looking along +x at the playfield from 2000 away.
    Vision::Game.SetViewCamera(VisVector_cl(-2000, 0, 50), VisMatrix3x3_cl(), 90.0f, 100000.0f);
    g_App.m_pLargeEnergyRecord = nullptr;
  }
  void TearDown() override {
    g_App.m_Timer.SetStep(0.0);
    g_App.m_Timer.SetFixedFrameTime(0.0);
    g_App.m_pLargeEnergyRecord = nullptr;
    EntityFixture::TearDown();
  }
  // A frame of one realised entity's pre-think.
  static void Frame(VisBaseEntity_cl* e, double frameTime, bool visibleBefore = true) {
    g_App.m_Timer.SetFixedFrameTime(frameTime);
    g_App.m_Timer.Tick();
    e->SetWasVisibleLastFrame(visibleBefore);
    e->PreThinkFunction();
  }
  static VisVector_cl Center(VisBaseEntity_cl* e) {
    VisBoundingBox_cl box;
    e->GetCurrentVisBoundingBox(box);
    return cBaseEntity::BoxCenter(box);
  }
  static float Radius(VisBaseEntity_cl* e) {
    VisBoundingBox_cl box;
    e->GetCurrentVisBoundingBox(box);
    return cBaseEntity::BoxRadius(box);
  }
};

}  // namespace

TEST_F(TargetEffects, ATargetNearThePlayerAsksForAnInRangeCallEveryFrame) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool player;
    float distance;
    bool calls;
  } cases[] = {
      {"primary at 2999", 0x1, true, 2999.0f, true},
      {"secondary at 10", 0x2, true, 10.0f, true},
      {"primary at 3000", 0x1, true, 3000.0f, false},
      {"no player", 0x1, false, 10.0f, false},
      {"no target", 0x4, true, 10.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    entities.radio.clear();
    cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", c.flags);
    r->SetPosition(0, 500, 0);
    ASSERT_TRUE(r->Realize(true));
    VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
    entity_test::HasPlayer() = c.player;
    entity_test::Player() = e->GetPosition() + VisVector_cl(0, c.distance, 0);
    for (int i = 0; i < 3; ++i) Frame(e, 0.05);
    ASSERT_EQ(entities.radio.size(), c.calls ? 3u : 0u);
    for (const Radio& call : entities.radio) {
      EXPECT_GE(call.slot, 24);
      EXPECT_LE(call.slot, 26);
      EXPECT_GE(call.delay, 10.0f);
      EXPECT_LE(call.delay, 20.0f);
      EXPECT_EQ(call.priority, 1);
    }
    r->Release();
  }
}

TEST_F(TargetEffects, TheMarkerClosesOntoATargetThatCameIntoViewAndOpensAgain) {
  cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", 0x1);
  r->SetPosition(0, 100, 0);
  ASSERT_TRUE(r->Realize(true));
  VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
  VisBoundingBox_cl box;
  e->GetCurrentVisBoundingBox(box);
  float x0, y0, x1, y1;
  ASSERT_TRUE(Vision::Game.Project2D(box.m_vMax, x1, y1));
  ASSERT_TRUE(Vision::Game.Project2D(box.m_vMin, x0, y0));

  // Out of view the frame before: the bracket starts 3 s out and closes by
  // half a second a frame; at t = -2 it is no longer drawn.
  Frame(e, 0.5, false);
  for (int i = 0; i < 12; ++i) Frame(e, 0.5);
  ASSERT_EQ(entities.markers.size(), 9u);
  float t = 3.0f;
  for (const Marker& m : entities.markers) {
    t -= 0.5f;
    const float s = 10.0f * t * t;
    SCOPED_TRACE(t);
    EXPECT_FLOAT_EQ(m.x, x1 - s);
    EXPECT_FLOAT_EQ(m.y, y1 - s);
    EXPECT_FLOAT_EQ(m.w, std::fabs(x0 - x1) + 2 * s);
    EXPECT_FLOAT_EQ(m.h, std::fabs(y0 - y1) + 2 * s);
  }
  EXPECT_FLOAT_EQ(entities.markers[4].w, std::fabs(x0 - x1) + 2 * 2.5f);  // t = 0.5

  // Back into view after leaving it: closing again from the start.
  entities.markers.clear();
  Frame(e, 0.5, false);
  ASSERT_EQ(entities.markers.size(), 1u);
  EXPECT_FLOAT_EQ(entities.markers[0].x, x1 - 62.5f);

  // With every marker of the frame in use the timer stands still.
  entities.freeMarkers = 1;
  Frame(e, 0.5);
  Frame(e, 0.5);
  EXPECT_EQ(entities.markers.size(), 1u);
  entities.freeMarkers = 32;
  Frame(e, 0.5);
  ASSERT_EQ(entities.markers.size(), 2u);
  EXPECT_FLOAT_EQ(entities.markers[1].x, x1 - 40.0f);  // t = 2.0

  // A destroyed target neither calls nor shows a marker any more.
  entity_test::HasPlayer() = true;
  entity_test::Player() = e->GetPosition();
  Hit(r, 200);
  entities.radio.clear();
  entities.markers.clear();
  ASSERT_TRUE(r->Realize(true));
  Frame(r->GetEntity()->GetEngineEntity(), 0.5, false);
  EXPECT_TRUE(entities.radio.empty());
  EXPECT_TRUE(entities.markers.empty());
  r->Release();
  r->Release();
}

TEST_F(TargetEffects, AChangeOfDamageTextureSpawnsAnExplosionBurst) {
  for (int i = 1; i <= 4; ++i) Write("gfx/terrain/models/tower0" + std::to_string(i) + ".png", "x");
  cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", 0x4, "gfx/terrain/models/tower.v3o");
  ASSERT_TRUE(r->Realize(true));
  VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
  g_App.m_Timer.SetFixedFrameTime(0.05);
  cEntityState* s = r->GetEntityState();
  auto light = [&] {
    cShaderPassTexture pass;
    e->MessageFunction(OBJ_MSG_LIGHTING, reinterpret_cast<intptr_t>(&pass), 0);
  };
  light();
  EXPECT_TRUE(entities.bursts.empty());  // still the intact texture
  s->m_fHealth = 50.0f;
  light();
  ASSERT_EQ(entities.bursts.size(), 1u);
  const Burst& b = entities.bursts[0];
  EXPECT_TRUE(b.explosion);
  EXPECT_TRUE(b.mark);
  EXPECT_EQ(b.count, 10);  // frame time x 200
  EXPECT_FLOAT_EQ(b.speed, Radius(e) * 0.33f);
  EXPECT_FLOAT_EQ(b.at.z, Center(e).z);
  EXPECT_FLOAT_EQ(b.at.y, Center(e).y);
  // The same texture again: no burst.
  light();
  EXPECT_EQ(entities.bursts.size(), 1u);
  r->Release();
}

TEST_F(TargetEffects, ABurningObjectSpawnsAFireBurstEveryHalfSecondItIsSeen) {
  cTerrainObjectInstance* r = Place("cBaseEntity", "health=100;", 0x20, "gfx/terrain/models/crate.v3o");
  ASSERT_TRUE(r->GetEntityState()->m_bBurning);
  ASSERT_TRUE(r->Realize(true));
  VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
  Frame(e, 0.25);
  Frame(e, 0.25);
  EXPECT_TRUE(entities.bursts.empty());  // the timer is at 0.5, not above
  Frame(e, 0.25);
  ASSERT_EQ(entities.bursts.size(), 1u);
  EXPECT_FALSE(entities.bursts[0].explosion);
  EXPECT_EQ(entities.bursts[0].count, 1);  // at least one
  EXPECT_FLOAT_EQ(entities.bursts[0].speed, Radius(e) * 0.33f);
  EXPECT_FLOAT_EQ(entities.bursts[0].at.z, Center(e).z);
  // Out of sight the fire timer stands still.
  Frame(e, 0.25, false);
  Frame(e, 0.25, false);
  Frame(e, 0.25, false);
  EXPECT_EQ(entities.bursts.size(), 1u);
  Frame(e, 0.25);
  Frame(e, 0.25);
  Frame(e, 0.25);
  EXPECT_EQ(entities.bursts.size(), 2u);
  r->Release();
}

// A fire that a hit started sends its first smoke message one to two
// seconds later, then one every 0.8 to 1.5 seconds, nineteen in all.
TEST_F(TargetEffects, AFireStartedByAHitSmokesAfterADelayNineteenTimes) {
  VisGame_cl::RegisterEntityClass("cSmokeNeighbour",
                                  [] { return static_cast<VisBaseEntity_cl*>(new cSmokeNeighbour); });
  cTerrainObjectInstance* fire = Place("cBaseEntity", "health=100;", 0x4 | 0x10, "gfx/terrain/models/crate.v3o");
  Place("cSmokeNeighbour", "", 0x10, "gfx/terrain/models/crate.v3o");
  HitsTaken() = 0;
  // Game time moves by a quarter second a frame.
  g_App.m_Timer.SetStep(0.25);
  Hit(fire, 30);
  ASSERT_TRUE(fire->GetEntityState()->m_bBurning);
  ASSERT_TRUE(fire->Realize(true));
  VisBaseEntity_cl* e = fire->GetEntity()->GetEngineEntity();
  for (int frame = 0; frame < 3; ++frame) Frame(e, 0.25);
  EXPECT_EQ(HitsTaken(), 0);  // not within the first second
  for (int frame = 0; frame < 5; ++frame) Frame(e, 0.25);
  EXPECT_GE(HitsTaken(), 1);  // by two seconds
  for (int frame = 0; frame < 200; ++frame) Frame(e, 0.25);
  EXPECT_EQ(HitsTaken(), 19);
  fire->Release();
}

TEST_F(TargetEffects, TheLargeEnergyBarLetsGoOfADestroyedOrDeletedRecord) {
  cTerrainObjectInstance* shown = Place("cBaseEntity", "health=100;", 0x4);
  cTerrainObjectInstance* other = Place("cBaseEntity", "health=100;", 0x4);
  g_App.m_pLargeEnergyRecord = shown;
  Hit(other, 500);
  EXPECT_EQ(g_App.m_pLargeEnergyRecord, shown);
  Hit(shown, 500);
  EXPECT_EQ(g_App.m_pLargeEnergyRecord, nullptr);

  cTerrainObjectInstance* gone = Place("cBaseEntity", "health=100;", 0x4);
  g_App.m_pLargeEnergyRecord = gone;
  records.pop_back();
  EXPECT_EQ(g_App.m_pLargeEnergyRecord, nullptr);
}
