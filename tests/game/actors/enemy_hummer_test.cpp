#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/actors/enemy_hummers.h"
#include "game/entities/base_entity.h"
#include "game/entities/entity_messages.h"
#include "platform/engine/bone.h"
#include "platform/engine/vis_math.h"
#include "platform/win32/time_testing.h"
#include "tests/game/actors/vehicle_test_support.h"

namespace {

using enemy_test::Score;
using vehicle_test::VehicleFixture;

constexpr unsigned kEnemy = cEnemyEntity::kEnemyList;

class Hummers : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    // One clock for the game time and the millisecond tick.
    win32_time::SetTickSource([this] { return ms; });
    win32_time::SetCounterSource(nullptr, 0);
    g_App.m_Timer.Reset();
  }
  void TearDown() override {
    VehicleFixture::TearDown();
    g_App.m_Timer.Reset();
  }
  cTerrainObjectInstance* PlaceHummer(const char* cls = "cEnemyHummerEntity", const char* model = "models/hummer.v3o",
                                      const char* params = "health=100;") {
    return Place(cls, params, model);
  }
  static cHummerState* HState(cTerrainObjectInstance* r) { return dynamic_cast<cHummerState*>(r->GetEntityState()); }
  static VisVector_cl Joint(VisBaseEntity_cl* e, const char* bone) {
    return e->GetJointRotation(e->GetModel()->GetBoneIndex(bone));
  }
  // The gun's axis in the world.
  static VisVector_cl GunAxis(VisBaseEntity_cl* e) {
    VisBone_cl mg(e, "mg");
    VisMatrix4x4_cl m;
    EXPECT_TRUE(mg.GetNormalizedGlobalBoneMatrix(m));
    return RotationPart(m) * VisVector_cl(0, 1, 0);
  }
  int MgSoundsPlayed() const {
    int n = 0;
    for (size_t i = 0; i < rec.played.size(); ++i) n += rec.PlayedName(i).rfind("enemies/hummer_mg1_loop_0", 0) == 0;
    return n;
  }

  uint32_t ms = 100000;
};

// Each class from placing to unloading: lists, script, state kept over a
// release, one death, nothing left behind.
TEST_F(Hummers, EveryJeepLivesThroughAMission) {
  struct Case {
    const char* cls;
    const char* model;
    const char* script;
    int rockets;
  };
  const Case cases[] = {
      {"cEnemyHummerEntity", "models/hummer.v3o", "enemyHummer", 0},
      {"cEnemyHummerRocket4Entity", "models/jeep4.v3o", "enemyHummerRocket", 4},
      {"cEnemyHummerRocket8Entity", "models/jeep8.v3o", "enemyHummerRocket", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    Score() = 0;
    ASSERT_GE(VisGame_cl::GetClassID(c.cls), 1);
    cTerrainObjectInstance* r = PlaceHummer(c.cls, c.model);
    cHummerState* s = HState(r);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->m_bAlive);
    EXPECT_EQ(s->m_iRocketsLeft, c.rockets);
    EXPECT_TRUE(g_App.m_EntityLists.m_EnemyList.m_List.Contains(r));
    EXPECT_TRUE(r->IsTraceable());
    AngelScript::asIScriptModule* m = NewestModule();
    EXPECT_EQ(Global<std::string>(m, "g_Name"), c.script);

    ASSERT_TRUE(r->Realize(true));
    EXPECT_STREQ(VisGame_cl::GetClassNameFromID(Live(r)->GetClassIdField()), c.cls);
    Frames(4);
    EXPECT_FLOAT_EQ(Global<float>(m, "g_Time"), 0.2f);
    const float y = Live(r)->GetPosition().y;
    EXPECT_NE(y, 2000.0f);  // patrolling
    SendMessageToRecord(r, OBJ_MSG_HIT, 30, 0);
    EXPECT_FLOAT_EQ(Global<float>(m, "g_Health"), 70.0f);
    r->Release();

    ASSERT_TRUE(r->Realize(true));
    EXPECT_EQ(HState(r), s);
    EXPECT_FLOAT_EQ(Live(r)->GetPosition().y, y);
    EXPECT_EQ(Global<int>(m, "g_Hits"), 1);

    // Killed by hits: the script blows it up and takes it out of play once.
    SendMessageToRecord(r, OBJ_MSG_HIT, 50, 0);
    SendMessageToRecord(r, OBJ_MSG_HIT, 50, 0);
    EXPECT_FALSE(s->m_bAlive);
    EXPECT_EQ(s->m_iWreckState, c.rockets ? 2 : 1);
    EXPECT_EQ(Score(), 10);
    EXPECT_FALSE(g_App.m_EntityLists.m_EnemyList.m_List.Contains(r));
    EXPECT_FALSE(r->IsTraceable());
    SendMessageToRecord(r, OBJ_MSG_DEACTIVATE, 0, 0);
    EXPECT_EQ(Score(), 10);
    Frames(2);
    EXPECT_FLOAT_EQ(Global<float>(m, "g_Time"), 0.2f);
    r->Release();
    Unload(r);
    EXPECT_EQ(r->GetEntityState(), nullptr);
    Vision::Game.RemoveAllEntities();
  }
}

// Every shot costs the helicopter 1.0 armour wherever the gun points; only
// the shots in the 20-29 ms window of each 100 ms look along the line, and
// a sparkle shows where such a look meets the helicopter.
TEST_F(Hummers, EveryShotCostsOneArmourAndSomeSparkOnTheHelicopter) {
  struct Case {
    uint32_t tick;
    bool traceHits;
    bool traced;
    bool sparkles;
  };
  const Case cases[] = {
      {100020, true, true, true},   {100029, true, true, true},   {100030, true, false, false},
      {100019, true, false, false}, {100125, false, true, false}, {100520, true, true, true},
  };
  cTerrainObjectInstance* r = PlaceHummer();
  ASSERT_TRUE(r->Realize(true));
  MakePlayer(VisVector_cl(3000.0f, 2000.0f, 800.0f));
  VisBaseEntity_cl* e = Live(r);
  // The gun lies along +x from (120, 2000, 110) (the bone) plus 50.
  int shots = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    ms = c.tick;
    rec.traceHitsPlayer = c.traceHits;
    const int traces = rec.traces;
    const size_t sparkles = rec.sparkles.size();
    e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
    ++shots;
    EXPECT_DOUBLE_EQ(rec.DamageTaken(), 1.0 * shots);
    EXPECT_EQ(rec.traces - traces, c.traced ? 1 : 0);
    EXPECT_EQ(rec.sparkles.size() - sparkles, c.sparkles ? 1u : 0u);
    EXPECT_TRUE(HState(r)->m_bFiring);
  }
  // The sparkle bounces off the hit face (normal -x) with a little scatter.
  ASSERT_FALSE(rec.sparkles.empty());
  EXPECT_LT(rec.sparkles[0].direction.x, -0.99f);
  // The muzzle flash: from 50 beyond the bone towards 3000 further on.
  ASSERT_EQ(rec.flashes.size(), static_cast<size_t>(shots));
  EXPECT_NEAR(rec.flashes[0].muzzle.x, 170.0f, 1e-3f);
  EXPECT_NEAR(rec.flashes[0].muzzle.z, 110.0f, 1e-3f);
  EXPECT_NEAR(rec.flashes[0].aim.x, 3170.0f, 1e-2f);
  EXPECT_FLOAT_EQ(rec.flashes[0].size, 0.6f);

  // Dead jeeps still shoot when told to.
  e->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_DOUBLE_EQ(rec.DamageTaken(), 1.0 * (shots + 1));
  r->Release();

  // Without a gun bone there is no shot and no damage.
  cTerrainObjectInstance* unarmed = PlaceHummer("cEnemyHummerEntity", "models/soldier.v3o");
  ASSERT_TRUE(unarmed->Realize(true));
  Live(unarmed)->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  Live(unarmed)->MessageFunction(OBJ_MSG_AIM, 0, 0);
  EXPECT_DOUBLE_EQ(rec.DamageTaken(), 1.0 * (shots + 1));
  EXPECT_FALSE(HState(unarmed)->m_bFiring);
  unarmed->Release();
}

// The looking shot sees what the engine's collision meets first along the
// line: the helicopter's own body, unless the world (terrain or a placed
// object) is nearer; the jeep's own body around the muzzle never counts.
TEST_F(Hummers, TheLookingShotSparksOnlyWhenTheHelicopterIsTheFirstThingOnTheLine) {
  struct Case {
    const char* what;
    float worldAt;  // fraction of the line where the world is hit; < 0: nowhere
    bool sparkles;
  };
  const Case cases[] = {
      {"nothing but the helicopter", -1.0f, true},
      {"ground before the helicopter", 0.1f, false},
      {"ground behind the helicopter", 0.9f, true},
  };
  cTerrainObjectInstance* r = PlaceHummer();
  ASSERT_TRUE(r->Realize(true));
  // On the gun's line: from (170, 2000, 110) along +x for 3000.
  MakePlayer(VisVector_cl(1500.0f, 2000.0f, 80.0f));
  VisBaseEntity_cl* e = Live(r);
  static float worldAt;
  rec.world.m_Trace = [](const VisVector_cl& start, const VisVector_cl& end, int, VisTraceLineInfo_t* hit,
                         cTerrainObjectInstance**) {
    if (worldAt < 0.0f) return false;
    if (hit) {
      hit->detected = true;
      hit->distance = worldAt;
      hit->touchPoint = start + (end - start) * worldAt;
    }
    return true;
  };
  ms = 100020;  // a looking shot
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    worldAt = c.worldAt;
    rec.sparkles.clear();
    e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
    ASSERT_EQ(rec.sparkles.size(), c.sparkles ? 1u : 0u);
    if (c.sparkles) {
      // On the helicopter's near face, bounced back along -x.
      EXPECT_NEAR(rec.sparkles[0].at.x, 1480.0f, 1e-2f);
      EXPECT_LT(rec.sparkles[0].direction.x, -0.99f);
    }
  }
  r->Release();
}

TEST_F(Hummers, GunnerAndGunCloseOnTheTarget) {
  cTerrainObjectInstance* r = PlaceHummer();
  ASSERT_TRUE(r->Realize(true));
  VisBaseEntity_cl* e = Live(r);
  MakePlayer(VisVector_cl(100.0f, 3000.0f, 600.0f));
  // The first step: the gunner turns by the target's offset to its left
  // (1000) / 100; the spread argument changes nothing.
  e->MessageFunction(OBJ_MSG_AIM, 12345, 0);
  EXPECT_NEAR(Joint(e, "gunner").x, 10.0f, 1e-3f);
  for (int i = 0; i < 300; ++i) e->MessageFunction(OBJ_MSG_AIM, 0, 0);
  EXPECT_NEAR(Joint(e, "gunner").x, 90.0f, 0.5f);
  // The gun then points at the target, seen from the jeep.
  VisVector_cl want = rec.player->GetPosition() - e->GetPosition();
  want.Normalize();
  const VisVector_cl axis = GunAxis(e);
  EXPECT_GT(axis.Dot(want), 0.999f);
  r->Release();
}

// Firing frames play the gun sound once per burst: when firing starts after
// a frame without it.
TEST_F(Hummers, TheGunSoundStartsWithEachBurst) {
  cTerrainObjectInstance* r = PlaceHummer();
  AngelScript::asIScriptModule* m = NewestModule();
  MakePlayer(VisVector_cl(600.0f, 2000.0f, 900.0f));
  ASSERT_TRUE(r->Realize(true));
  Frames(20);  // the first burst: 1 s of shots
  EXPECT_EQ(Global<int>(m, "g_Shots"), 20);
  EXPECT_EQ(MgSoundsPlayed(), 1);
  Frames(45);  // 2 s pause, then the second burst starts
  EXPECT_EQ(MgSoundsPlayed(), 2);
  EXPECT_GT(Global<int>(m, "g_Shots"), 20);
  EXPECT_DOUBLE_EQ(rec.DamageTaken(), Global<int>(m, "g_Shots"));
  // The first sight of the helicopter was told to the enemies, this jeep
  // among them.
  EXPECT_GE(Global<int>(m, "g_Alerted"), 1);
  EXPECT_TRUE(HState(r)->m_bEnemySpotted);
  r->Release();
}

TEST_F(Hummers, ExplosionsLeaveABurningWreck) {
  cTerrainObjectInstance* r = PlaceHummer();
  ASSERT_TRUE(r->Realize(true));
  VisBaseEntity_cl* e = Live(r);
  VisBoundingBox_cl box;
  e->GetCurrentVisBoundingBox(box);
  for (int i = 0; i < 3; ++i) e->MessageFunction(OBJ_MSG_EXPLODE, 0, 0);
  // Three within one frame raise the shake from 0 to 1, 1.25, 1.5625.
  EXPECT_FLOAT_EQ(rec.shake, 1.5625f);
  ASSERT_EQ(rec.explosions.size(), 3u);
  EXPECT_FLOAT_EQ(rec.explosions[0].at.z, 0.5f * (box.m_vMin.z + box.m_vMax.z));
  EXPECT_FLOAT_EQ(rec.explosions[0].speed, 0.75f * cBaseEntity::BoxRadius(box));
  EXPECT_EQ(rec.explosions[0].count, 100);
  EXPECT_TRUE(rec.explosions[0].mark);
  ASSERT_EQ(rec.played.size(), 3u);
  EXPECT_EQ(rec.PlayedName(0).rfind("enemies/hummer_explosion_0", 0), 0u);
  EXPECT_EQ(HState(r)->m_iWreckState, 1);

  // The wreck burns every frame, also when dead, and its record follows it.
  e->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  e->SetPosition(VisVector_cl(100.0f, 2222.0f, 0.0f));
  Frames(3);
  ASSERT_EQ(rec.fires.size(), 3u);
  EXPECT_EQ(rec.fires[0].count, 2);
  EXPECT_FLOAT_EQ(rec.fires[0].speed, 0.33f * cBaseEntity::BoxRadius(box));
  EXPECT_FLOAT_EQ(r->GetPosition().y, 2222.0f);
  r->Release();

  // A rocket jeep's wreck burns without an explosion sound and stays put.
  cTerrainObjectInstance* jeep = PlaceHummer("cEnemyHummerRocket8Entity", "models/jeep8.v3o");
  ASSERT_TRUE(jeep->Realize(true));
  const size_t sounds = rec.played.size();
  Live(jeep)->MessageFunction(OBJ_MSG_EXPLODE, 0, 0);
  EXPECT_EQ(HState(jeep)->m_iWreckState, 2);
  EXPECT_EQ(rec.played.size(), sounds);
  Live(jeep)->SetPosition(100.0f, 1500.0f, 0.0f);
  Live(jeep)->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  Frames(2);
  EXPECT_EQ(rec.fires.size(), 5u);
  EXPECT_FLOAT_EQ(jeep->GetPosition().y, 2000.0f);
  jeep->Release();
}

// The machine-gun jeeps share one radio clock: the first hit of the run
// starts it without a call, later hits call out at most once per 8-10 s.
TEST_F(Hummers, HitsCallOutOnTheRadioAtMostOnceInEightSeconds) {
  cTerrainObjectInstance* a = PlaceHummer("cEnemyHummerEntity", "models/hummer.v3o", "health=1000;");
  cTerrainObjectInstance* b = PlaceHummer("cEnemyHummerEntity", "models/hummer.v3o", "health=1000;");
  SendMessageToRecord(a, OBJ_MSG_HIT, 1, 0);
  EXPECT_TRUE(rec.radio.empty());
  ms += 1000;
  SendMessageToRecord(b, OBJ_MSG_HIT, 1, 0);
  ASSERT_EQ(rec.radio.size(), 1u);
  EXPECT_LT(rec.radio[0].slot, 3);
  EXPECT_GE(rec.radio[0].delay, 0.5f);
  EXPECT_LT(rec.radio[0].delay, 2.0f);
  ms += 7900;
  SendMessageToRecord(a, OBJ_MSG_HIT, 1, 0);
  EXPECT_EQ(rec.radio.size(), 1u);
  ms += 2200;
  SendMessageToRecord(a, OBJ_MSG_HIT, 1, 0);
  EXPECT_EQ(rec.radio.size(), 2u);
  // A dead jeep makes no call; rocket jeeps never do.
  ms += 20000;
  SendMessageToRecord(a, OBJ_MSG_DEACTIVATE, 0, 0);
  SendMessageToRecord(a, OBJ_MSG_HIT, 1, 0);
  cTerrainObjectInstance* jeep = PlaceHummer("cEnemyHummerRocket4Entity", "models/jeep4.v3o");
  SendMessageToRecord(jeep, OBJ_MSG_HIT, 1, 0);
  EXPECT_EQ(rec.radio.size(), 2u);
}

// Under steady fire the machine-gun jeeps call out 8 to 10 s apart, each
// call said 0.5 to 2 s after its hit; both ranges are drawn over their
// whole width.
TEST_F(Hummers, SteadyFireCallsOutEveryEightToTenSeconds) {
  cTerrainObjectInstance* a = PlaceHummer("cEnemyHummerEntity", "models/hummer.v3o", "health=100000;");
  constexpr uint32_t kStepMs = 50;
  std::vector<uint32_t> calls;
  for (int i = 0; i < 200000 && calls.size() < 40; ++i) {
    const size_t before = rec.radio.size();
    SendMessageToRecord(a, OBJ_MSG_HIT, 1, 0);
    if (rec.radio.size() > before) calls.push_back(ms);
    ms += kStepMs;
  }
  ASSERT_EQ(calls.size(), 40u);
  uint32_t shortest = ~0u, longest = 0;
  for (size_t i = 1; i < calls.size(); ++i) {
    shortest = std::min(shortest, calls[i] - calls[i - 1]);
    longest = std::max(longest, calls[i] - calls[i - 1]);
  }
  EXPECT_GE(shortest, 8000u);
  EXPECT_LT(shortest, 8400u);
  EXPECT_GT(longest, 9600u);
  EXPECT_LE(longest, 10000u + kStepMs);
  const std::vector<float> delays = rec.RadioDelays();
  ASSERT_EQ(delays.size(), 40u);
  EXPECT_GE(*std::min_element(delays.begin(), delays.end()), 0.5f);
  EXPECT_LT(*std::min_element(delays.begin(), delays.end()), 0.7f);
  EXPECT_GT(*std::max_element(delays.begin(), delays.end()), 1.8f);
  EXPECT_LT(*std::max_element(delays.begin(), delays.end()), 2.0f);
}

// The first "enemy spotted" of a life decides: in range the script hears
// it, out of range the jeep stays deaf. A sender that is no live entity
// (a number a script made up) is never looked at.
TEST_F(Hummers, OnlyTheFirstEnemySpottedOfALifeCounts) {
  struct Case {
    float senderY;
    intptr_t range;
    bool garbageSender;
    int heard;
  };
  const Case cases[] = {
      {2500.0f, 1000, false, 1},
      {4000.0f, 1000, false, 0},
      {2000.0f, 1000, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.senderY);
    cTerrainObjectInstance* r = PlaceHummer();
    AngelScript::asIScriptModule* m = NewestModule();
    ASSERT_TRUE(r->Realize(true));
    VisBaseEntity_cl* sender =
        Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(100.0f, c.senderY, 0.0f), nullptr, nullptr);
    const intptr_t b = c.garbageSender ? intptr_t{0x1234} : reinterpret_cast<intptr_t>(sender);
    Live(r)->MessageFunction(OBJ_MSG_ENEMYSPOTTED, c.range, b);
    EXPECT_TRUE(HState(r)->m_bEnemySpotted);
    Live(r)->MessageFunction(OBJ_MSG_ENEMYSPOTTED, 100000, reinterpret_cast<intptr_t>(sender));
    EXPECT_EQ(Global<int>(m, "g_Alerted"), c.heard);
    r->Release();
  }
}

TEST_F(Hummers, AnimationPrepareIsDropped) {
  for (const char* cls : {"cEnemyHummerEntity", "cEnemyHummerRocket4Entity"}) {
    SCOPED_TRACE(cls);
    cTerrainObjectInstance* r = PlaceHummer(cls);
    ASSERT_TRUE(r->Realize(true));
    int id = 42;
    Live(r)->MessageFunction(OBJ_MSG_ANIM_PREPARE, reinterpret_cast<intptr_t>("idle"), reinterpret_cast<intptr_t>(&id));
    EXPECT_EQ(id, 42);
    r->Release();
  }
}

// Rocket jeeps launch from their highest remaining rocket bone down; a
// missing bone loses its rocket; the count lives on the record.
TEST_F(Hummers, RocketJeepsLaunchFromTheTopBoneDown) {
  struct Case {
    const char* cls;
    const char* model;
    int fires;
    std::vector<float> rocketYs;  // rocket n starts 10 n along y
  };
  const Case cases[] = {
      {"cEnemyHummerRocket4Entity", "models/jeep4.v3o", 5, {2040, 2030, 2020, 2010}},
      {"cEnemyHummerRocket8Entity", "models/jeep8.v3o", 9, {2080, 2070, 2060, 2050, 2040, 2030, 2020, 2010}},
      {"cEnemyHummerRocket8Entity", "models/jeep8_no3.v3o", 8, {2080, 2070, 2060, 2050, 2040, 2020, 2010}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Vision::Game.RemoveAllEntities();
    cRocketEntity::ClearRocketList();
    rec.played.clear();
    cTerrainObjectInstance* r = PlaceHummer(c.cls, c.model);
    ASSERT_TRUE(r->Realize(true));
    for (int i = 0; i < c.fires; ++i) {
      if (i == 2) {
        // Released and realised half-way: the rack is not refilled.
        r->Release();
        ASSERT_TRUE(r->Realize(true));
      }
      Live(r)->MessageFunction(OBJ_MSG_FIRE, 0, 0);
    }
    EXPECT_EQ(HState(r)->m_iRocketsLeft, 0);
    const auto rockets = Rockets();
    ASSERT_EQ(rockets.size(), c.rocketYs.size());
    for (size_t i = 0; i < rockets.size(); ++i) {
      EXPECT_FLOAT_EQ(rockets[i]->GetPosition().y, c.rocketYs[i]) << i;
      EXPECT_NEAR(rockets[i]->GetFlightVector().x, 2.6f, 1e-5f);
    }
    EXPECT_EQ(rec.played.size(), c.rocketYs.size());
    r->Release();
  }
}

TEST_F(Hummers, SoundsLoadOnceInTheirOrder) {
  PlaceHummer();
  PlaceHummer();
  const char* expected[11] = {
      "enemies/hummer_explosion_01", "enemies/hummer_explosion_02", "enemies/hummer_explosion_03",
      "enemies/hummer_explosion_04", "enemies/hummer_explosion_05", "enemies/hummer_engine_01",
      "enemies/hummer_engine_02",    "enemies/hummer_mg1_loop_01",  "enemies/hummer_mg1_loop_02",
      "enemies/hummer_mg1_loop_01",  "enemies/hummer_mg1_loop_02"};
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(rec.effects.at(static_cast<size_t>(cEnemyHummerEntity::Sounds()[i])), expected[i]) << i;
  EXPECT_EQ(rec.effects.size(), 9u);  // two files hold the four gun handles
}

}  // namespace
