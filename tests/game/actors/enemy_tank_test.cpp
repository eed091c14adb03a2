// The tank and the boss tank in a small world with the real script engine,
// the demo scripts and the staged demo models: the chain and turret parts
// made at Init and following the hull, aiming steps with the gun's pitch
// limits, bursts from the four mounts in turn, the turret blown off,
// linked records, the boss's models and taunts, and parts that are held as
// handles, hidden while the hull is released and removed with DeInit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/entities/entities_env_testing.h"
#include "game/entities/entity_messages.h"
#include "platform/engine/vis_math.h"
#include "tests/game/actors/enemy_vehicle_test_support.h"

namespace {

using enemy_test::Score;
using vehicle_test::Near;
using vehicle_test::W;

constexpr const char* kHull = "models/zsu.v3o";
constexpr const char* kBossHull = "models/zsu_boss.v3o";

class EnemyTanks : public vehicle_test::VehicleFixture {
 protected:
  static cTankState* Tank(cTerrainObjectInstance* r) { return dynamic_cast<cTankState*>(r->GetEntityState()); }
  static VisBaseEntity_cl* Turret(cTerrainObjectInstance* r) { return cEnemyTankEntity::Part(Tank(r)->m_iTurret); }
  static VisBaseEntity_cl* Chains(cTerrainObjectInstance* r, int i) {
    return cEnemyTankEntity::Part(i == 1 ? Tank(r)->m_iChains1 : Tank(r)->m_iChains2);
  }
  static VisBaseEntity_cl* Hull(cTerrainObjectInstance* r) { return r->GetEntity()->GetEngineEntity(); }
  static float GunPitch(VisBaseEntity_cl* turret) {
    return turret->GetJointRotation(turret->GetModel()->GetBoneIndex("gun")).y;
  }
  // A tank that only does what it is told.
  cTerrainObjectInstance* PlaceIdle(const char* cls, const char* model, const VisVector_cl& at, float yaw = 0.0f) {
    EntitiesEnv::Testing().scriptFactory = nullptr;
    cTerrainObjectInstance* r = PlaceAt(cls, model, at, yaw);
    EntitiesEnv::Testing().scriptFactory = CreateHostedEntityScript;
    return r;
  }
  static void ExpectPartsOnHull(cTerrainObjectInstance* r, const char* when) {
    SCOPED_TRACE(when);
    VisBaseEntity_cl* hull = Hull(r);
    const VisMatrix3x3_cl& R = hull->GetRotationMatrix();
    const VisVector_cl e = hull->GetPosition();
    Near(Chains(r, 1)->GetPosition(), e + R * VisVector_cl(0, 100, 0), 0.01f, "chains 1");
    Near(Chains(r, 2)->GetPosition(), e + R * VisVector_cl(0, -100, 0), 0.01f, "chains 2");
    Near(Turret(r)->GetPosition(), e + R * VisVector_cl(0, 0, 160), 0.01f, "turret");
    for (int i : {1, 2}) {
      const VisMatrix3x3_cl& c = Chains(r, i)->GetRotationMatrix();
      for (int k = 0; k < 9; ++k) EXPECT_NEAR(c.m[k], R.m[k], 1e-5f) << "chains " << i;
    }
  }
};

// Init makes the three parts from the class's models with the hull as
// parent; each frame they follow the hull the script drives, and they are
// shown only while the hull is realised.
TEST_F(EnemyTanks, PartsAreMadeAtInitAndFollowTheHull) {
  struct Case {
    const char* cls;
    const char* hull;
    const char* chains;
    const char* turret;
  };
  const Case cases[] = {
      {"cEnemyTankEntity", kHull, "zsu_chains", "zsu_top"},
      {"cEnemyBossTankEntity", kBossHull, "zsu_boss_chains", "zsu_boss_top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    cTerrainObjectInstance* r = PlaceAt(c.cls, c.hull, VisVector_cl(0, 0, 0), 90);
    cTankState* s = Tank(r);
    ASSERT_NE(s, nullptr);
    for (int i : {1, 2}) {
      ASSERT_NE(Chains(r, i), nullptr);
      EXPECT_NE(std::string(Chains(r, i)->GetModel()->GetModelFileName()).find(c.chains), std::string::npos);
      EXPECT_EQ(Chains(r, i)->GetTypeName(), "VisBaseEntity_cl");
    }
    ASSERT_NE(Turret(r), nullptr);
    EXPECT_NE(std::string(Turret(r)->GetModel()->GetModelFileName()).find(c.turret), std::string::npos);
    // Placed at Init, released: the parts wait hidden.
    for (VisBaseEntity_cl* p : {Chains(r, 1), Chains(r, 2), Turret(r)}) EXPECT_EQ(p->GetVisibleBitmask(), 0u);

    ASSERT_TRUE(r->Realize(true));
    for (VisBaseEntity_cl* p : {Chains(r, 1), Chains(r, 2), Turret(r)}) {
      EXPECT_EQ(p->GetVisibleBitmask(), 0xFFFFFFFFu);
      EXPECT_EQ(p->GetParentEntity(), Hull(r));
    }
    const VisVector_cl start = Hull(r)->GetPosition();
    for (int frame = 0; frame < 5; ++frame) {
      Run(1);
      ExpectPartsOnHull(r, "driving");
    }
    EXPECT_NE(Hull(r)->GetPosition().y, start.y) << "the script drives the hull";
    // The turret keeps its own heading while the hull turns.
    Turret(r)->SetOrientation(VisVector_cl(33, 0, 0));
    Hull(r)->IncOrientation(VisVector_cl(20, 0, 0));
    Run(1);
    ExpectPartsOnHull(r, "turned");
    EXPECT_FLOAT_EQ(Turret(r)->GetOrientation().x, 33.0f);
    r->Release();
    for (VisBaseEntity_cl* p : {Chains(r, 1), Chains(r, 2), Turret(r)}) EXPECT_EQ(p->GetVisibleBitmask(), 0u);

    // Realised again: the same parts and block, script state kept.
    const int turret = s->m_iTurret;
    ASSERT_TRUE(r->Realize(true));
    EXPECT_EQ(Tank(r), s);
    EXPECT_EQ(s->m_iTurret, turret);
    EXPECT_EQ(Turret(r)->GetVisibleBitmask(), 0xFFFFFFFFu);
    r->Release();

    // DeInit removes them.
    const int numbers[] = {s->m_iChains1, s->m_iChains2, s->m_iTurret};
    Unload(r);
    Vision::Game.FreeRemovedEntities();
    for (int n : numbers) EXPECT_EQ(Vision::Game.GetEntityByNumber(n), nullptr);
    Vision::Game.RemoveAllEntities();
  }
}

// The parts are held as handles: parts the engine has freed read as none,
// and the tank goes on without them.
TEST_F(EnemyTanks, FreedPartsAreNoneAndMissingOnesAreSkipped) {
  MakePlayer(VisVector_cl(2000, 0, 1000));
  cTerrainObjectInstance* r = PlaceIdle("cEnemyTankEntity", kHull, VisVector_cl(0, 0, 0));
  ASSERT_TRUE(r->Realize(true));
  for (VisBaseEntity_cl* p : {Chains(r, 1), Chains(r, 2), Turret(r)}) p->Remove();
  Vision::Game.FreeRemovedEntities();
  EXPECT_EQ(Turret(r), nullptr);
  VisBaseEntity_cl* hull = Hull(r);
  hull->MessageFunction(OBJ_MSG_AIM, 0, 0);
  hull->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  hull->MessageFunction(OBJ_MSG_EXPLODE, 0, 0);
  Run(3);
  EXPECT_TRUE(W().flashes.empty());
  EXPECT_DOUBLE_EQ(W().Armour(), 5200.0) << "no turret, no burst";
  EXPECT_EQ(Tank(r)->m_iGunMount, 1);
  r->Release();
  Unload(r);

  // Without the part models there are no parts at all.
  EntitiesEnv::Testing().installPath = enemy_test::DemoData;
  cTerrainObjectInstance* bare = PlaceIdle("cEnemyTankEntity", kHull, VisVector_cl(0, 0, 0));
  EXPECT_EQ(Tank(bare)->m_iTurret, 0);
  EXPECT_EQ(Tank(bare)->m_iChains1, 0);
  ASSERT_TRUE(bare->Realize(true));
  Run(2);
  Hull(bare)->MessageFunction(OBJ_MSG_AIM, 0, 0);
  bare->Release();
}

// Each aim message is one proportional step: repeated, the turret turns to
// the player's bearing and the gun to his elevation, never above 0 nor
// below -75.
TEST_F(EnemyTanks, AimStepsTurretAndGunTowardsThePlayerWithinTheLimits) {
  struct Case {
    VisVector_cl player;
    float hullYaw;
    float yaw;    // the turret's heading once settled
    float pitch;  // the gun's
  };
  const Case cases[] = {
      {VisVector_cl(2000, 2000, 1500), 0, 45.0f, -27.94f},
      {VisVector_cl(-1500, 2598, 1000), 30, 120.0f, -18.43f},
      {VisVector_cl(3000, -1000, 2000), 0, -18.43f, -32.31f},
      {VisVector_cl(100, 0, 9000), 0, 0.0f, -75.0f},      // overhead: held at the upper stop
      {VisVector_cl(3000, 1000, -800), 0, 18.43f, 0.0f},  // below: held level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.player.x) + " " + std::to_string(c.player.y) + " " + std::to_string(c.player.z));
    MakePlayer(c.player);
    cTerrainObjectInstance* r = PlaceIdle("cEnemyTankEntity", kHull, VisVector_cl(0, 0, 0), c.hullYaw);
    ASSERT_TRUE(r->Realize(true));
    VisBaseEntity_cl* turret = Turret(r);
    const float turretYaw = turret->GetOrientation().x;
    Hull(r)->MessageFunction(OBJ_MSG_AIM, 0, 0);
    // The first step moves towards the target, by a share of the offset.
    const float firstYaw = turret->GetOrientation().x - turretYaw;
    if (std::fabs(c.yaw - turretYaw) > 1.0f) {
      EXPECT_GT(firstYaw * (c.yaw - turretYaw), 0.0f);
      EXPECT_LT(std::fabs(firstYaw), std::fabs(c.yaw - turretYaw));
    }
    for (int i = 0; i < 400; ++i) {
      Hull(r)->MessageFunction(OBJ_MSG_AIM, 0, 0);
      const float pitch = GunPitch(turret);
      ASSERT_LE(pitch, 0.0f);
      ASSERT_GE(pitch, -75.0f);
    }
    EXPECT_NEAR(turret->GetOrientation().x, c.yaw, 0.3f);
    EXPECT_NEAR(GunPitch(turret), c.pitch, 0.3f);
    // A gun held at a stop sits exactly on it.
    if (c.pitch == 0.0f || c.pitch == -75.0f) {
      EXPECT_EQ(GunPitch(turret), c.pitch);
    }
    r->Release();
    Vision::Game.RemoveAllEntities();
  }
}

// Bursts take the mounts 2, 3, 4, 1 of a fresh tank; each costs the player
// 4 armour wherever it points; about one in ten is traced and, meeting the
// player, leaves a ricochet.
TEST_F(EnemyTanks, BurstsTakeTheMountsInTurnAndAlwaysCostArmour) {
  MakePlayer(VisVector_cl(-3000, 0, 190));  // behind the gun
  cTerrainObjectInstance* r = PlaceIdle("cEnemyTankEntity", kHull, VisVector_cl(0, 0, 0));
  ASSERT_TRUE(r->Realize(true));
  Run(1);  // the turret sits on the hull
  VisBaseEntity_cl* turret = Turret(r);
  W().tick = 1000;  // every burst is traced
  for (int mount : {2, 3, 4, 1}) {
    SCOPED_TRACE(mount);
    Hull(r)->MessageFunction(OBJ_MSG_FIRE, 0, 0);
    ASSERT_FALSE(W().flashes.empty());
    const ActorsEnv::cRecordingServices::cFlash* flash = &W().flashes.back();
    const VisVector_cl m = BonePosition(turret, ("gunmount" + std::to_string(mount)).c_str());
    Near(flash->muzzle, m + VisVector_cl(230, 0, 0), 0.05f, "230 ahead of the mount");
    Near(flash->aim, m + VisVector_cl(2000, 0, 0), 0.05f, "the line's end");
    EXPECT_FLOAT_EQ(flash->size, 1.0f);
  }
  EXPECT_EQ(Tank(r)->m_iGunMount, 0);
  EXPECT_DOUBLE_EQ(W().Armour(), 5200.0 - 16.0);
  EXPECT_TRUE(W().sparkles.empty());

  // In the line of fire: a ricochet off the helicopter's nose, reflected
  // back along the line, when the tick says trace.
  W().player->SetPosition(VisVector_cl(1500, 0, 190));
  struct Tick {
    uint32_t tick;
    bool traced;
  };
  for (const Tick& t : {Tick{1000, true}, Tick{1370, true}, Tick{1005, false}, Tick{1234, false}}) {
    SCOPED_TRACE(t.tick);
    W().tick = t.tick;
    const size_t before = W().sparkles.size();
    Hull(r)->MessageFunction(OBJ_MSG_FIRE, 0, 0);
    ASSERT_EQ(W().sparkles.size(), before + (t.traced ? 1u : 0u));
    if (!t.traced) continue;
    const ActorsEnv::cRecordingServices::cSparkle& s = W().sparkles.back();
    EXPECT_NEAR(s.at.x, 1200.0f, 0.5f);
    EXPECT_NEAR(s.direction.GetLength(), 1.0f, 1e-4f);
    EXPECT_NEAR(s.direction.x, -1.0f, 0.001f);
  }
  EXPECT_DOUBLE_EQ(W().Armour(), 5200.0 - 32.0);
  r->Release();
}

TEST_F(EnemyTanks, AMissingMountSkipsItsBurstButTheCountGoesOn) {
  // A turret with mounts 1 and 2 only.
  script_test::WriteAll(root / "gfx/terrain/models/zsu_top.v3o", R"(<model version="1">
  <box min="-140 -105 -10" max="140 105 70"/>
  <bone name="root" pos="0 0 0"/>
  <bone name="gun" parent="root" pos="60 0 30"/>
  <bone name="gunmount1" parent="gun" pos="300 40 15" rot="-90 0 0"/>
  <bone name="gunmount2" parent="gun" pos="300 -40 15" rot="-90 0 0"/>
</model>)");
  cTerrainObjectInstance* r = PlaceIdle("cEnemyTankEntity", kHull, VisVector_cl(0, 0, 0));
  ASSERT_TRUE(r->Realize(true));
  for (int i = 0; i < 4; ++i) Hull(r)->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_EQ(W().flashes.size(), 2u) << "mounts 3 and 4 are missing";
  EXPECT_DOUBLE_EQ(W().Armour(), 5200.0 - 8.0);
  EXPECT_EQ(Tank(r)->m_iGunMount, 0);
  r->Release();
}

// 999 blows the turret off: an explosion on the hull, the camera shakes,
// the turret rises, slows, falls and rests 100 above the ground, then
// burns; a second 999 sends it up again from where it lies.
TEST_F(EnemyTanks, TheTurretFliesLandsAndBurns) {
  W().ground = 50.0f;
  cTerrainObjectInstance* r = PlaceIdle("cEnemyTankEntity", kHull, VisVector_cl(0, 0, 50));
  ASSERT_TRUE(r->Realize(true));
  VisBaseEntity_cl* hull = Hull(r);
  Run(1);  // the turret sits on the hull
  hull->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  W().shake = 0.4f;
  hull->MessageFunction(OBJ_MSG_EXPLODE, 0, 0);
  EXPECT_FLOAT_EQ(W().shake, 1.0f) << "at least 1";
  ASSERT_FALSE(W().explosions.empty());
  const ActorsEnv::cRecordingServices::cBurst* burst = &W().explosions.back();
  EXPECT_EQ(burst->count, 100);
  EXPECT_TRUE(burst->mark);
  VisBoundingBox_cl box;
  hull->GetCurrentVisBoundingBox(box);
  EXPECT_NEAR(burst->speed, 0.75f * cBaseEntity::BoxRadius(box), 0.01f);
  EXPECT_EQ(Tank(r)->m_iTurretState, cTankState::TURRET_FLYING);

  VisBaseEntity_cl* turret = Turret(r);
  const float start = turret->GetPosition().z;
  float top = start, last = start;
  bool fell = false;
  int frames = 0;
  while (Tank(r)->m_iTurretState == cTankState::TURRET_FLYING && frames < 200) {
    Run(1);
    ++frames;
    const float z = turret->GetPosition().z;
    if (z < last) fell = true;
    if (!fell) {
      EXPECT_GE(z, last);
    }
    top = std::max(top, z);
    last = z;
  }
  ASSERT_EQ(Tank(r)->m_iTurretState, cTankState::TURRET_LANDED);
  EXPECT_TRUE(fell);
  EXPECT_NEAR(top, start + 500.0f, 40.0f);  // v^2 / 2g with v 1000, g 1000
  EXPECT_LE(last, 50.0f + 100.0f);
  EXPECT_GT(last, 50.0f + 100.0f - 60.0f);
  EXPECT_NE(turret->GetOrientation().z, 0.0f) << "it tumbles";
  EXPECT_EQ(W().explosions.back().count, 5);  // 100 per second in flight
  const size_t fires = W().fires.size();
  Run(4);
  EXPECT_EQ(W().fires.size(), fires + 4);
  EXPECT_EQ(W().fires.back().count, 2);
  EXPECT_FLOAT_EQ(turret->GetPosition().z, last) << "at rest";

  W().shake = 2.0f;
  hull->MessageFunction(OBJ_MSG_EXPLODE, 0, 0);
  EXPECT_FLOAT_EQ(W().shake, 2.5f);
  Run(1);
  EXPECT_GT(turret->GetPosition().z, last);
  r->Release();
}

// Records linked to the tank are kept out of the world each frame and
// sink with its death.
TEST_F(EnemyTanks, LinkedRecordsAreParkedAndSinkWithTheTank) {
  cTerrainObjectInstance* r = PlaceIdle("cEnemyTankEntity", kHull, VisVector_cl(0, 0, 0));
  cTerrainObjectInstance* rider = NewRecord("", "", "models/soldier.v3o");
  r->SetFlags(r->GetFlags() | cBaseEntity::kFlagCarrier);
  r->LinkCarried(rider);
  ASSERT_TRUE(r->Realize(true));
  Run(1);
  Near(rider->GetPosition(), VisVector_cl(10000, 10000, 10000), 0.0f, "parked");
  Hull(r)->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  Near(rider->GetPosition(), VisVector_cl(10000, 10000, -90000), 0.0f, "sunk");
  Hull(r)->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  EXPECT_FLOAT_EQ(rider->GetPosition().z, -90000.0f) << "once";
  r->Release();
}

// The boss tank: its record is marked, its ten voices loaded once, and it
// taunts while the player is within 4000, dead or alive.
TEST_F(EnemyTanks, TheBossTankTauntsWhileThePlayerIsNear) {
  MakePlayer(VisVector_cl(0, 3000, 500));
  cTerrainObjectInstance* r = PlaceIdle("cEnemyBossTankEntity", kBossHull, VisVector_cl(0, 0, 0));
  EXPECT_TRUE(r->GetFlags() & cBaseEntity::kFlagBoss);
  ASSERT_EQ(W().loads.size(), 10u);
  ASSERT_EQ(W().effects.size(), 10u);
  EXPECT_EQ(W().effects[0], "enemies/rebelboss_01");
  EXPECT_EQ(W().effects[9], "enemies/rebelboss_10");
  for (const auto& l : W().loads) EXPECT_EQ(std::make_pair(l.groupFlags, l.voices), std::make_pair(0u, 1)) << l.name;
  ASSERT_TRUE(r->Realize(true));
  Run(200);  // 10 s: a voice every 3 to 5 s
  const int alive = W().Played("enemies/rebelboss_");
  EXPECT_GE(alive, 2);
  EXPECT_LE(alive, 4);
  Hull(r)->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
  Run(200);
  EXPECT_GE(W().Played("enemies/rebelboss_"), alive + 2) << "it taunts from its wreck";
  const int dead = W().Played("enemies/rebelboss_");
  W().player->SetPosition(VisVector_cl(0, 4100, 500));
  Run(200);
  EXPECT_EQ(W().Played("enemies/rebelboss_"), dead);
  // The plain tank never taunts.
  PlaceIdle("cEnemyTankEntity", kHull, VisVector_cl(0, 3500, 0));
  EXPECT_EQ(W().loads.size(), 10u);
  r->Release();
}

// The hit callout is shared by tanks and boss tanks and stops with death.
TEST_F(EnemyTanks, HitCalloutIsSharedByAllTanks) {
  cTerrainObjectInstance* tank = PlaceAt("cEnemyTankEntity", kHull, VisVector_cl(0, 0, 0));
  cTerrainObjectInstance* boss = PlaceAt("cEnemyBossTankEntity", kBossHull, VisVector_cl(0, 2000, 0));
  SendMessageToRecord(tank, OBJ_MSG_HIT, 1, 0);
  Advance(1.0);
  SendMessageToRecord(boss, OBJ_MSG_HIT, 1, 0);
  ASSERT_EQ(W().radio.size(), 1u);
  EXPECT_EQ(W().radio[0].priority, 1);
  Advance(2.0);
  SendMessageToRecord(tank, OBJ_MSG_HIT, 1, 0);
  EXPECT_EQ(W().radio.size(), 1u);
  Advance(10.0);
  SendMessageToRecord(boss, OBJ_MSG_DEACTIVATE, 0, 0);
  SendMessageToRecord(boss, OBJ_MSG_HIT, 1, 0);
  EXPECT_EQ(W().radio.size(), 1u);
  SendMessageToRecord(tank, OBJ_MSG_HIT, 1, 0);
  EXPECT_EQ(W().radio.size(), 2u);
}

// The demo script drives the tank, aims at the player and fires bursts;
// the player's hits destroy it once, with score, and blow the turret off.
// The player hovers within the script's fire range (2,000).
TEST_F(EnemyTanks, TheScriptHuntsThePlayerAndTheTankDiesOnce) {
  MakePlayer(VisVector_cl(900, 900, 800));
  cTerrainObjectInstance* r = PlaceAt("cEnemyTankEntity", kHull, VisVector_cl(0, 0, 0), 0, "health=300;");
  ASSERT_TRUE(r->Realize(true));
  Run(200);
  VisBaseEntity_cl* turret = Turret(r);
  const VisVector_cl to = W().player->GetPosition() - Hull(r)->GetPosition();
  const float bearing = std::atan2(to.y, to.x) * 57.2957795f;
  EXPECT_NEAR(turret->GetOrientation().x, bearing, 2.0f);
  EXPECT_LT(GunPitch(turret), -10.0f);
  // A burst about every half second, each 4 wherever it went.
  const double lost = 5200.0 - W().Armour();
  EXPECT_GE(lost, 4.0 * 18);
  EXPECT_LE(lost, 4.0 * 20);
  EXPECT_DOUBLE_EQ(std::fmod(lost, 4.0), 0.0);

  SendMessageToRecord(r, OBJ_MSG_HIT, 200, 0);
  EXPECT_TRUE(State(r)->m_bAlive);
  SendMessageToRecord(r, OBJ_MSG_HIT, 200, 0);
  EXPECT_FALSE(State(r)->m_bAlive);
  EXPECT_EQ(Score(), 30);
  EXPECT_EQ(Tank(r)->m_iTurretState, cTankState::TURRET_FLYING);
  SendMessageToRecord(r, OBJ_MSG_HIT, 200, 0);
  EXPECT_EQ(Score(), 30);
  const double armour = W().Armour();
  Run(100);
  EXPECT_DOUBLE_EQ(W().Armour(), armour);
  EXPECT_EQ(Tank(r)->m_iTurretState, cTankState::TURRET_LANDED);
  r->Release();
}

}  // namespace
