// The enemy gunship and the boss helicopter in a small world with the real
// script engine, the demo scripts and the staged demo models: rotors, guns
// traced against the player, the boss's rockets and machine-gun loop, the
// hit callout, death with its explosion, score and burning wreck, and state
// that survives release and realisation.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>

#include "game/entities/entity_messages.h"
#include "platform/engine/vis_math.h"
#include "tests/game/actors/enemy_vehicle_test_support.h"

namespace {

using enemy_test::Score;
using vehicle_test::Near;
using vehicle_test::W;

constexpr const char* kGunship = "models/enemy_helicopter.v3o";
constexpr const char* kBoss = "models/boss_helicopter.v3o";

// A boss model without rocket bone 5 and without the second barrel.
constexpr const char* kBossLacking = R"(<model version="1">
  <box min="-500 -300 -100" max="500 300 300"/>
  <bone name="root" pos="0 0 0"/>
  <bone name="rotor" parent="root" pos="0 0 340" rot="0 0 90"/>
  <bone name="rotor_rear" parent="root" pos="-1050 50 270"/>
  <bone name="gunbarrel1" parent="root" pos="260 160 -60"/>
  <bone name="l_vulcan_fire_end" parent="gunbarrel1" pos="120 0 0"/>
  <bone name="r_vulcan_fire_end" parent="root" pos="380 -160 -60"/>
  <bone name="rocket01" parent="root" pos="60 -280 -20" rot="-90 0 0"/>
  <bone name="rocket02" parent="root" pos="60 280 -20" rot="-90 0 0"/>
  <bone name="rocket03" parent="root" pos="20 -310 -20" rot="-90 0 0"/>
  <bone name="rocket04" parent="root" pos="20 310 -20" rot="-90 0 0"/>
  <bone name="rocket06" parent="root" pos="-20 280 -50" rot="-90 0 0"/>
  <bone name="rocket07" parent="root" pos="-60 -310 -50" rot="-90 0 0"/>
  <bone name="rocket08" parent="root" pos="-60 310 -50" rot="-90 0 0"/>
</model>)";

class EnemyHelicopters : public vehicle_test::VehicleFixture {
 protected:
  void SetUp() override {
    vehicle_test::VehicleFixture::SetUp();
    // The enemy rocket's class lives with the player; a plain entity
    // stands in for it under its name.
    VisGame_cl::RegisterEntityClass("cRocketEntity", [] { return new VisBaseEntity_cl(); });
    script_test::WriteAll(root / "models" / "boss_lacking.v3o", kBossLacking);
  }

  static float Joint(VisBaseEntity_cl* e, const char* bone) {
    return e->GetJointRotation(e->GetModel()->GetBoneIndex(bone)).y;
  }
  static cBossHelicopterState* BossState(cTerrainObjectInstance* r) {
    return dynamic_cast<cBossHelicopterState*>(r->GetEntityState());
  }
};

// Each gun shot alternates the gun (left first), starts at the gun's bone
// and costs the player its armour only when the line meets him within range.
TEST_F(EnemyHelicopters, GunsAlternateAndHitOnlyWhatTheLineMeets) {
  struct Case {
    const char* cls;
    const char* model;
    float yaw;
    VisVector_cl player;
    bool hit;
    float damage;       // per hit
    const char* first;  // bones of the first shot: muzzle for the flash
    const char* second;
  };
  const VisVector_cl ahead(3000, 0, 430), behind(-3000, 0, 430), tooFar(10600, 0, 430);
  const Case cases[] = {
      {"cEnemyHelicopterEntity", kGunship, 0, ahead, true, 1.5f, "l_gunfire", "r_gunfire"},
      {"cEnemyHelicopterEntity", kGunship, 0, behind, false, 1.5f, "l_gunfire", "r_gunfire"},
      {"cEnemyHelicopterEntity", kGunship, 0, tooFar, false, 1.5f, "l_gunfire", "r_gunfire"},
      // The boss faces along the playfield; its shots stay in that plane.
      {"cEnemyBossHelicopterEntity", kBoss, 90, VisVector_cl(0, 3000, 540), true, 15.0f, "gunbarrel2", "gunbarrel1"},
      {"cEnemyBossHelicopterEntity", kBoss, 90, VisVector_cl(0, -3000, 540), false, 15.0f, "gunbarrel2", "gunbarrel1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " player y " + std::to_string(c.player.y) + " x " + std::to_string(c.player.x));
    cEnemyHelicopterEntity::ResetStatics();
    cEnemyBossHelicopterEntity::ResetStatics();
    W().ClearSpawns();
    W().gauges[MissionEnv::GAUGE_ARMOR] = 5200.0;
    MakePlayer(c.player);
    cTerrainObjectInstance* r = PlaceAt(c.cls, c.model, VisVector_cl(0, 0, 500), c.yaw);
    ASSERT_TRUE(r->Realize(true));
    VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
    for (const char* bone : {c.first, c.second}) {
      const size_t before = W().PoolSpawns(), flashes = W().flashes.size();
      e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
      ASSERT_EQ(W().PoolSpawns(), before + 1);
      ASSERT_EQ(W().flashes.size(), flashes + 1) << "the one spawn is a flash";
      const ActorsEnv::cRecordingServices::cFlash& flash = W().flashes.back();
      EXPECT_FLOAT_EQ(flash.size, 0.66f);
      Near(flash.muzzle, BonePosition(e, bone), 0.01f, bone);
      const VisVector_cl along = flash.aim - flash.muzzle;
      const VisVector_cl nose = VisMath_cl::EulerToMatrix(VisVector_cl(c.yaw, 0, 0)) * VisVector_cl(1, 0, 0);
      if (c.hit) {
        // The flash runs to where the line enters the player's box.
        EXPECT_NEAR(std::fabs((flash.aim - c.player).Dot(nose)), 300.0f, 0.5f);
      } else {
        EXPECT_NEAR(along.GetLength(), 2000.0f, 0.5f);
      }
      // Both guns fire where the nose points.
      EXPECT_GT(along.Dot(nose), 0.99f * along.GetLength());
    }
    EXPECT_DOUBLE_EQ(W().Armour(), 5200.0 - (c.hit ? 2 * c.damage : 0.0f));
    r->Release();
    Vision::Game.RemoveAllEntities();
  }
}

TEST_F(EnemyHelicopters, TheGunshipsGunCounterIsSharedAndAMissingBoneSkipsTheShot) {
  MakePlayer(VisVector_cl(3000, 0, 430));
  // The box model has neither gun bone: shots advance the counter, draw
  // nothing and cost nothing, never firing from the world origin.
  cTerrainObjectInstance* bare = PlaceAt("cEnemyHelicopterEntity", "models/soldier.v3o", VisVector_cl(0, 0, 500));
  cTerrainObjectInstance* gunship = PlaceAt("cEnemyHelicopterEntity", kGunship, VisVector_cl(0, 0, 500));
  ASSERT_TRUE(bare->Realize(true));
  ASSERT_TRUE(gunship->Realize(true));
  bare->GetEntity()->GetEngineEntity()->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_EQ(cEnemyHelicopterEntity::GetGunCounter(), 1);
  EXPECT_TRUE(W().flashes.empty());
  EXPECT_DOUBLE_EQ(W().Armour(), 5200.0);
  // The next shot of any gunship is the right gun's.
  VisBaseEntity_cl* e = gunship->GetEntity()->GetEngineEntity();
  e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  ASSERT_EQ(W().flashes.size(), 1u);
  Near(W().flashes.back().muzzle, BonePosition(e, "r_gunfire"), 0.01f, "right gun");
  bare->Release();
  gunship->Release();
}

TEST_F(EnemyHelicopters, RotorsTurnWhileAliveAndTheWreckBurns) {
  struct Case {
    const char* cls;
    const char* model;
    const char* main;
    const char* tail;
    float mainRate, tailRate;
  };
  const Case cases[] = {
      {"cEnemyHelicopterEntity", kGunship, "rotor", "rotor_back", 280, 320},
      {"cEnemyBossHelicopterEntity", kBoss, "rotor", "rotor_rear", 600, 555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    W().ClearSpawns();
    cTerrainObjectInstance* r = PlaceAt(c.cls, c.model, VisVector_cl(0, 0, 500));
    ASSERT_TRUE(r->Realize(true));
    VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
    Run(4);
    EXPECT_NEAR(Joint(e, c.main), c.mainRate * 0.2f, 0.01f);
    EXPECT_NEAR(Joint(e, c.tail), c.tailRate * 0.2f, 0.01f);
    e->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
    Run(3);
    EXPECT_NEAR(Joint(e, c.main), c.mainRate * 0.2f, 0.01f) << "a dead helicopter's rotors stand";
    const bool gunship = std::string(c.cls) == "cEnemyHelicopterEntity";
    EXPECT_EQ(W().fires.size(), gunship ? 3u : 0u);
    if (gunship) {
      VisBoundingBox_cl box;
      e->GetCurrentVisBoundingBox(box);
      const ActorsEnv::cRecordingServices::cBurst& fire = W().fires.back();
      EXPECT_EQ(fire.count, 2);
      EXPECT_NEAR(fire.speed, 0.33f * cBaseEntity::BoxRadius(box), 0.01f);
      Near(fire.at, (box.m_vMin + box.m_vMax) * 0.5f, 0.01f, "the wreck's centre");
    }
    r->Release();
    Vision::Game.RemoveAllEntities();
  }
}

// Nine rockets use bones 2 to 8, then 1 and 2, shared by all bosses; each
// keeps its bone's heading, steered sideways to the player, with five times
// the damage.
TEST_F(EnemyHelicopters, BossRocketsTakeTheirBonesInTurn) {
  MakePlayer(VisVector_cl(0, 3000, 600));
  cTerrainObjectInstance* a = PlaceAt("cEnemyBossHelicopterEntity", kBoss, VisVector_cl(0, 0, 600), 90);
  cTerrainObjectInstance* b = PlaceAt("cEnemyBossHelicopterEntity", kBoss, VisVector_cl(0, -500, 600), 90);
  ASSERT_TRUE(a->Realize(true));
  ASSERT_TRUE(b->Realize(true));
  const int order[] = {2, 3, 4, 5, 6, 7, 8, 1, 2};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    VisBaseEntity_cl* boss = (i % 2 ? b : a)->GetEntity()->GetEngineEntity();
    boss->MessageFunction(OBJ_MSG_FIRE_ROCKET, 0, 0);
    ASSERT_EQ(W().rockets.size(), static_cast<size_t>(i + 1));
    const ActorsEnv::cRecordingServices::cAimedRocket& rocket = W().rockets.back();
    char bone[16];
    std::snprintf(bone, sizeof bone, "rocket%02d", order[i]);
    const VisVector_cl p = BonePosition(boss, bone);
    Near(rocket.position, p, 0.01f, bone);
    EXPECT_FLOAT_EQ(rocket.damageFactor, 5.0f);
    const VisVector_cl to = W().player->GetPosition() - p;
    EXPECT_NEAR(rocket.direction.x, to.x / to.GetLength(), 1e-4f);
    EXPECT_NEAR(rocket.direction.y, 1.6f, 1e-4f);
    EXPECT_NEAR(rocket.direction.z, 0.0f, 1e-4f);
    VisBaseEntity_cl* made = Vision::Game.GetEntityByNumber(rocket.entity);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetParentEntity(), boss);
    EXPECT_EQ(made->GetTypeName(), "cRocketEntity");
  }
  EXPECT_EQ(W().Played("properties/rocket_ground_to_air_0"), 9);
  a->Release();
  b->Release();
}

TEST_F(EnemyHelicopters, ABossLackingABoneSkipsThatRocketOrShot) {
  MakePlayer(VisVector_cl(0, 3000, 600));
  cTerrainObjectInstance* r =
      PlaceAt("cEnemyBossHelicopterEntity", "models/boss_lacking.v3o", VisVector_cl(0, 0, 600), 90);
  ASSERT_TRUE(r->Realize(true));
  VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
  for (int i = 0; i < 16; ++i) e->MessageFunction(OBJ_MSG_FIRE_ROCKET, 0, 0);
  EXPECT_EQ(W().rockets.size(), 14u) << "every eighth call wants bone 5";
  EXPECT_EQ(cEnemyBossHelicopterEntity::GetRocketCounter(), 16);
  // Side 1 lacks its barrel: only every second shot fires, and only those
  // count as the last shot.
  e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_TRUE(W().flashes.empty());
  EXPECT_FLOAT_EQ(BossState(r)->m_fLastShotTime, 0.0f);
  e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_EQ(W().flashes.size(), 1u);
  EXPECT_DOUBLE_EQ(W().Armour(), 5200.0 - 15.0);
  r->Release();
}

// The loop starts with the first shot, outlasts the last by up to a
// second, and stops at once when the boss dies.
TEST_F(EnemyHelicopters, BossMachineGunLoopFollowsTheShots) {
  MakePlayer(VisVector_cl(0, 3000, 600));
  cTerrainObjectInstance* r = PlaceAt("cEnemyBossHelicopterEntity", kBoss, VisVector_cl(0, 0, 600), 90);
  // Six sounds, group 4, two voices each, loaded once and registered.
  ASSERT_EQ(W().loads.size(), 6u);
  EXPECT_EQ(W().effects.size(), 6u);
  for (const auto& l : W().loads) EXPECT_EQ(std::make_pair(l.groupFlags, l.voices), std::make_pair(4u, 2)) << l.name;
  EXPECT_EQ(W().handles.size(), 6u);
  PlaceAt("cEnemyBossHelicopterEntity", kBoss, VisVector_cl(0, 500, 600), 90);
  EXPECT_EQ(W().loads.size(), 6u) << "loaded once per program run";

  // Without a script the boss only fires when told.
  ASSERT_TRUE(r->Realize(true));
  ASSERT_TRUE(r->GetEntity()->GetState());
  cBaseEntity* live = dynamic_cast<cBaseEntity*>(r->GetEntity());
  live->ScriptDeInit(State(r));
  VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
  Run(30);
  EXPECT_EQ(W().Played("helicopter/blackhawk_mg_"), 0) << "a boss that never fired is silent";
  e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  Run(1);
  EXPECT_EQ(W().Played("helicopter/blackhawk_mg_"), 1);
  EXPECT_NE(W().soundLog.back().find(" loop"), std::string::npos);
  EXPECT_TRUE(BossState(r)->m_bMgSoundOn);
  Run(17);  // 0.9 s after the shot
  EXPECT_TRUE(BossState(r)->m_bMgSoundOn);
  // The hold is one second from the shot: on just before, off just after.
  auto frameAfterShot = [&](double seconds) {
    Advance(BossState(r)->m_fLastShotTime + seconds - g_App.m_Timer.GetTime());
    g_App.m_Timer.Tick();
    Vision::Game.RunThinkFunctions();
  };
  frameAfterShot(0.99);
  EXPECT_TRUE(BossState(r)->m_bMgSoundOn);
  frameAfterShot(1.01);
  EXPECT_FALSE(BossState(r)->m_bMgSoundOn);
  EXPECT_EQ(W().soundLog.size(), 1u + 3u) << "all three loops are stopped";
  e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  Run(1);
  EXPECT_TRUE(BossState(r)->m_bMgSoundOn);
  e->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  Run(1);
  EXPECT_FALSE(BossState(r)->m_bMgSoundOn);
  r->Release();
}

TEST_F(EnemyHelicopters, MessagesEachClassIgnores) {
  MakePlayer(VisVector_cl(0, 3000, 600));
  cTerrainObjectInstance* gunship = PlaceAt("cEnemyHelicopterEntity", kGunship, VisVector_cl(0, 0, 500));
  cTerrainObjectInstance* boss = PlaceAt("cEnemyBossHelicopterEntity", kBoss, VisVector_cl(0, 0, 600), 90);
  for (cTerrainObjectInstance* r : {gunship, boss}) {
    ASSERT_TRUE(r->Realize(true));
    VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
    const VisVector_cl orientation = e->GetOrientation();
    for (int id : {OBJ_MSG_AIM, OBJ_MSG_ENEMYSPOTTED}) e->MessageFunction(id, 4500, 0);
    if (r == gunship) e->MessageFunction(OBJ_MSG_FIRE_ROCKET, 0, 0);
    EXPECT_EQ(W().PoolSpawns(), 0u);
    EXPECT_TRUE(W().rockets.empty());
    EXPECT_EQ(e->GetOrientation().x, orientation.x);
    EXPECT_TRUE(State(r)->m_bAlive);
    r->Release();
  }
}

// Two hits within five seconds call out at most once; the first hit only
// starts the clock, which all gunships share; a dead one never calls.
TEST_F(EnemyHelicopters, HitCalloutIsThrottledAndShared) {
  cTerrainObjectInstance* a = PlaceAt("cEnemyHelicopterEntity", kGunship, VisVector_cl(0, 0, 500));
  cTerrainObjectInstance* b = PlaceAt("cEnemyHelicopterEntity", kGunship, VisVector_cl(0, 800, 500));
  cTerrainObjectInstance* boss = PlaceAt("cEnemyBossHelicopterEntity", kBoss, VisVector_cl(0, 0, 600), 90);
  SendMessageToRecord(a, OBJ_MSG_HIT, 1, 0);
  EXPECT_TRUE(W().radio.empty());
  Advance(1.0);
  SendMessageToRecord(b, OBJ_MSG_HIT, 1, 0);
  ASSERT_EQ(W().radio.size(), 1u);
  const ActorsEnv::cRecordingServices::cRadio& call = W().radio[0];
  // One of the three armoured-enemy calls at the head of the radio table.
  EXPECT_GE(call.slot, 0);
  EXPECT_LE(call.slot, 2);
  EXPECT_GE(call.delay, 0.5f);
  EXPECT_LT(call.delay, 2.0f);
  EXPECT_EQ(call.priority, 1);
  Advance(4.9);
  SendMessageToRecord(a, OBJ_MSG_HIT, 1, 0);
  EXPECT_EQ(W().radio.size(), 1u);
  SendMessageToRecord(boss, OBJ_MSG_HIT, 1, 0);
  EXPECT_EQ(W().radio.size(), 1u) << "the boss never calls out";
  Advance(3.2);
  SendMessageToRecord(a, OBJ_MSG_HIT, 1, 0);
  EXPECT_EQ(W().radio.size(), 2u);
  Advance(20.0);
  SendMessageToRecord(b, OBJ_MSG_DEACTIVATE, 0, 0);
  SendMessageToRecord(b, OBJ_MSG_HIT, 1, 0);
  EXPECT_EQ(W().radio.size(), 2u);
}

// Under steady fire the calls come 5 to 8 s apart, each said 0.5 to 2 s
// after its hit; both ranges are drawn over their whole width.
TEST_F(EnemyHelicopters, SteadyFireCallsOutEveryFiveToEightSeconds) {
  cTerrainObjectInstance* a = PlaceAt("cEnemyHelicopterEntity", kGunship, VisVector_cl(0, 0, 500));
  constexpr double kStep = 0.05;
  std::vector<double> calls;
  double now = 0.0;
  for (int i = 0; i < 200000 && calls.size() < 40; ++i) {
    const size_t before = W().radio.size();
    SendMessageToRecord(a, OBJ_MSG_HIT, 0, 0);  // harmless, so the gunship lives on
    if (W().radio.size() > before) calls.push_back(now);
    Advance(kStep);
    now += kStep;
  }
  ASSERT_EQ(calls.size(), 40u);
  double shortest = 1e9, longest = 0.0;
  for (size_t i = 1; i < calls.size(); ++i) {
    shortest = std::min(shortest, calls[i] - calls[i - 1]);
    longest = std::max(longest, calls[i] - calls[i - 1]);
  }
  EXPECT_GE(shortest, 5.0 - 1e-6);
  EXPECT_LT(shortest, 5.5);
  EXPECT_GT(longest, 7.5);
  EXPECT_LE(longest, 8.0 + kStep + 1e-6);
  float first = 10.0f, last = 0.0f;
  for (const ActorsEnv::cRecordingServices::cRadio& call : W().radio) {
    EXPECT_GE(call.delay, 0.5f);
    EXPECT_LT(call.delay, 2.0f);
    first = std::min(first, call.delay);
    last = std::max(last, call.delay);
  }
  EXPECT_LT(first, 0.7f);
  EXPECT_GT(last, 1.8f);
}

// The demo scripts: the gunship turns its nose to the player, climbs to
// his height and fires; the boss turns side-on, fires and sends rockets.
// Hits from the player wear them down; the last one destroys them once,
// with score, explosion and, for the gunship, a burning wreck.
TEST_F(EnemyHelicopters, ScriptsHuntThePlayerAndDieOnce) {
  struct Case {
    const char* cls;
    const char* model;
    VisVector_cl player;
    float heading;  // the nose once the player is in sight
    float damage;
    bool rockets;
  };
  const Case cases[] = {
      {"cEnemyHelicopterEntity", kGunship, VisVector_cl(2000, 1500, 800), 36.8699f, 1.5f, false},
      {"cEnemyBossHelicopterEntity", kBoss, VisVector_cl(0, -2500, 900), -90.0f, 15.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    const int64_t clock = W().clock;
    W() = vehicle_test::World();
    W().clock = clock;
    Score() = 0;
    MakePlayer(c.player);
    cTerrainObjectInstance* r = PlaceAt(c.cls, c.model, VisVector_cl(0, 0, 0), 0, "health=200;");
    ASSERT_TRUE(r->Realize(true));
    VisBaseEntity_cl* e = r->GetEntity()->GetEngineEntity();
    Run(200);
    EXPECT_NEAR(e->GetOrientation().x, c.heading, 0.01f);
    EXPECT_NEAR(e->GetPosition().z, c.player.z, 1.0f) << "at the player's height";
    const double lost = 5200.0 - W().Armour();
    EXPECT_GT(lost, 10 * c.damage);
    EXPECT_DOUBLE_EQ(std::fmod(lost, c.damage), 0.0);
    EXPECT_EQ(!W().rockets.empty(), c.rockets);

    // The player's hits.
    const float health = State(r)->m_fHealth;
    EXPECT_FLOAT_EQ(health, 200.0f);
    SendMessageToRecord(r, OBJ_MSG_HIT, 120, 0);
    EXPECT_TRUE(State(r)->m_bAlive);
    EXPECT_FLOAT_EQ(State(r)->m_fHealth, 80.0f);
    EXPECT_EQ(Score(), 0);
    SendMessageToRecord(r, OBJ_MSG_HIT, 120, 0);
    EXPECT_FALSE(State(r)->m_bAlive);
    EXPECT_EQ(Score(), 20);
    EXPECT_FALSE(g_App.m_EntityLists.m_EnemyList.m_List.Contains(r));
    EXPECT_FALSE(r->IsTraceable());
    ASSERT_EQ(W().boxExplosions.size(), 1u);
    EXPECT_EQ(W().boxExplosions.back().bursts, 100);
    EXPECT_EQ(W().boxExplosions.back().count, 1);
    SendMessageToRecord(r, OBJ_MSG_HIT, 120, 0);
    EXPECT_EQ(Score(), 20);
    EXPECT_EQ(W().boxExplosions.size(), 1u);

    // Dead: no more shots, nothing moves.
    const double armour = W().Armour();
    const VisVector_cl at = e->GetPosition();
    Run(40);
    EXPECT_DOUBLE_EQ(W().Armour(), armour);
    Near(e->GetPosition(), at, 0.0f, "the wreck stays");
    EXPECT_EQ(!W().fires.empty(), !c.rockets);
    r->Release();
    Vision::Game.RemoveAllEntities();
  }
}

// The block keeps what the boss knows while its entity comes and goes; the
// bone proxies are the object's and serve the next record.
TEST_F(EnemyHelicopters, ReleasedAndRealisedBossKeepsItsState) {
  MakePlayer(VisVector_cl(0, 3000, 540));
  cTerrainObjectInstance* r = PlaceAt("cEnemyBossHelicopterEntity", kBoss, VisVector_cl(0, 0, 500), 90);
  ASSERT_TRUE(r->Realize(true));
  cBossHelicopterState* s = BossState(r);
  ASSERT_NE(s, nullptr);
  dynamic_cast<cBaseEntity*>(r->GetEntity())->ScriptDeInit(s);
  r->GetEntity()->GetEngineEntity()->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  Run(1);
  const float shot = s->m_fLastShotTime;
  EXPECT_GT(shot, 0.0f);
  EXPECT_TRUE(s->m_bMgSoundOn);
  r->Release();
  ASSERT_TRUE(r->Realize(true));
  EXPECT_EQ(BossState(r), s);
  EXPECT_FLOAT_EQ(s->m_fLastShotTime, shot);
  EXPECT_TRUE(s->m_bMgSoundOn);
  EXPECT_TRUE(s->m_bAlive);
  r->GetEntity()->GetEngineEntity()->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_EQ(W().flashes.size(), 2u);
  r->Release();
  Unload(r);
  EXPECT_EQ(r->GetEntityState(), nullptr);
}

}  // namespace
