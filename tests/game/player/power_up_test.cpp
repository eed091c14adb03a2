/*
 * Checks a power-up's whole life: parameter parsing, collection from the winch, falling and
 * hooking, being shot, and the blast, flight and fire after destruction. Each test places a
 * record, sends it messages, and reads the results from the record's state block and from the fake
 * world, which logs gauges, sounds, weapon kinds and the winch target. Collecting and hitting work
 * on the record alone, while falling, hooking and flying need the record realized into a live
 * entity and frames run. RunFrame moves time by 0.01 s, so frame counts here translate directly
 * into seconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/player/power_up_entity.h"
#include "tests/game/player/weapon_fixture.h"

namespace {

// Stands in for the player helicopter where a message to it matters.
class cPlayerProbe : public VisBaseEntity_cl {
 public:
  // The player has no record, so its hits go into the shared log under a null one; HitsOf(nullptr)
  // later picks out exactly these.
  void MessageFunction(int id, intptr_t a, intptr_t b) override {
    if (id == OBJ_MSG_HIT) Hits().push_back({nullptr, a, b});
  }
};

class PowerUps : public WeaponTest {
 protected:
  void SetUp() override {
    WeaponTest::SetUp();
    VisGame_cl::RegisterEntityClass("cPlayerProbe", [] { return static_cast<VisBaseEntity_cl*>(new cPlayerProbe); });
    // Falling and flying power-ups need ground to land on. The fake world starts without terrain,
    // so it is switched on here, at height 0.
    world.hasTerrain = true;
    world.ground = 0.0f;
  }
  // Places a record that has its state block, unlike the bare NewRecord used in the last test. No
  // live entity exists until Live() realizes it.
  cTerrainObjectInstance* PowerUp(const char* params, float x = 0, float y = 0, float z = 0) {
    cTerrainObjectInstance* r = Place("cPowerUpEntity", params, 0, "gfx/terrain/models/crate.v3o");
    r->SetPosition(x, y, z);
    return r;
  }
  // Gives null when the record has no state or a state of another type. Most callers dereference
  // the result at once, so they must pass records made by PowerUp().
  static cPowerUpState* BlockOf(cTerrainObjectInstance* r) {
    return dynamic_cast<cPowerUpState*>(r->GetEntityState());
  }
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  // The result may be null, so callers that go on to use the entity assert on it themselves.
  static cPowerUpEntity* Live(cTerrainObjectInstance* r) {
    EXPECT_TRUE(r->Realize());
    return dynamic_cast<cPowerUpEntity*>(r->GetEntity());
  }
  // Narrowed to float to match the block's hook-free time, which is why comparisons against it
  // allow a small tolerance.
  static float Now() { return static_cast<float>(g_App.m_Timer.GetTime()); }
};

TEST_F(PowerUps, InitReadsTheKindIntoListAndHeightFlag) {
  struct Case {
    const char* params;
    bool listed;
    bool keepsHeight;
  };
  // Kind names match without regard to case. An empty parameter string is listed but does not keep
  // its height, while an unknown kind such as Bogus does both, so "no kind" and "unknown kind" are
  // different cases.
  const Case cases[] = {
      {"PowerUp=Ammo50;", true, true},      {"PowerUp=aMmO50;", true, true},     {"PowerUp=Fuel100;", true, true},
      {"PowerUp=Vulcan;", true, true},      {"PowerUp=UranAmmo;", false, false}, {"PowerUp=UranAmmo75;", false, false},
      {"PowerUp=SuperAmmo;", false, false}, {"PowerUp=AirStrike;", true, true},  {"PowerUp=Laser;", true, true},
      {"", true, false},                    {"PowerUp=Bogus;", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    cTerrainObjectInstance* r = PowerUp(c.params);
    cPowerUpState* block = BlockOf(r);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_bListed, c.listed);
    EXPECT_EQ(g_App.m_EntityLists.m_PowerUpList.m_List.Contains(r), c.listed);
    EXPECT_EQ((r->GetFlags() & cBaseEntity::kFlagKeepsHeight) != 0, c.keepsHeight);
    EXPECT_TRUE(r->IsTraceable());
    // Without a health parameter the strength is drawn from [1, 5), so only the range can be
    // checked.
    EXPECT_GE(block->m_fStrength, 1.0f);
    EXPECT_LT(block->m_fStrength, 5.0f);
  }
  EXPECT_FLOAT_EQ(BlockOf(PowerUp("health=7;PowerUp=Ammo25;"))->m_fStrength, 7.0f);
  // Too large a health is held at the largest 32-bit signed integer instead of wrapping.
  EXPECT_FLOAT_EQ(BlockOf(PowerUp("health=99999999999999;"))->m_fStrength, 2147483647.0f);
  // A kind must match in full: Ammo25 exists, but its bare prefix finds nothing.
  EXPECT_EQ(FindPowerUpKind("Ammo"), nullptr);
  EXPECT_EQ(FindPowerUpKind(nullptr), nullptr);
}

TEST_F(PowerUps, CollectingRefillsWithoutPassingTheMaximum) {
  struct Case {
    const char* params;
    MissionEnv::eGauge gauge;
    double value, maximum, expected;
    const char* sound;
  };
  // The number in a kind is a percentage of the gauge's maximum, not an amount. Rocket75 on a
  // maximum of 8 adds 6, and Fuel50 on 200 adds 100 to the 10 already there. Ammo25 on 90 of 100
  // would reach 115 and is held at 100.
  const Case cases[] = {
      {"PowerUp=Ammo25;", MissionEnv::GAUGE_AMMO, 90, 100, 100, "radio/ammo_reloaded"},
      {"PowerUp=Ammo100;", MissionEnv::GAUGE_AMMO, 100, 100, 100, "radio/ammo_reloaded"},
      {"PowerUp=Ammo50;", MissionEnv::GAUGE_AMMO, 10, 100, 60, "radio/ammo_reloaded"},
      {"PowerUp=Rocket75;", MissionEnv::GAUGE_ROCKETS, 0, 8, 6, "radio/ammo_reloaded"},
      {"PowerUp=Fuel50;", MissionEnv::GAUGE_FUEL, 10, 200, 110, "radio/fuel_reloaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    world.sounds.clear();
    // The fake world reports a gauge as absent until it has a maximum, so the refill would find
    // nothing to fill without this.
    world.maxima[c.gauge] = c.maximum;
    world.gauges[c.gauge] = c.value;
    cTerrainObjectInstance* r = PowerUp(c.params, 10, 20, 30);
    SendMessageToRecord(r, OBJ_MSG_COLLECTED, 0, 0);
    EXPECT_DOUBLE_EQ(world.gauges[c.gauge], c.expected);
    EXPECT_EQ(world.sounds, std::vector<std::string>{c.sound});
    // Applied: gone from the playfield, no longer keeping its height.
    EXPECT_FLOAT_EQ(r->GetPosition().z, -1000000.0f);
    EXPECT_EQ(r->GetFlags() & cBaseEntity::kFlagKeepsHeight, 0u);
    EXPECT_FALSE(BlockOf(r)->m_bFalling);
  }
}

TEST_F(PowerUps, SpecialKindsAndTheGunOnCollection) {
  cTerrainObjectInstance* gun = PowerUp("PowerUp=Vulcan;");
  SendMessageToRecord(gun, OBJ_MSG_COLLECTED, 0, 0);
  // The gun goes through the weapon-kind service and plays no sound, unlike the special kinds
  // below, which go through ActivatePowerUp.
  EXPECT_EQ(world.weaponKinds, std::vector<int>{2});
  EXPECT_TRUE(world.sounds.empty());
  cTerrainObjectInstance* laser = PowerUp("PowerUp=Laser;");
  SendMessageToRecord(laser, OBJ_MSG_COLLECTED, 0, 0);
  cTerrainObjectInstance* uran = PowerUp("PowerUp=UranAmmo50;");
  SendMessageToRecord(uran, OBJ_MSG_COLLECTED, 0, 0);
  EXPECT_EQ(world.powerUps, (std::vector<int>{4, 1}));
  EXPECT_EQ(world.sounds, (std::vector<std::string>{"radio/powerup2", "radio/powerup1"}));
}

TEST_F(PowerUps, WhatCannotBeAppliedDropsFallsAndStaysUnhookableForTwoSeconds) {
  world.rack = false;  // a helicopter without rocket racks
  // The rocket gauge exists and is empty, so the missing rack is the one thing that stops the
  // refill.
  world.maxima[MissionEnv::GAUGE_ROCKETS] = 8;
  cTerrainObjectInstance* r = PowerUp("PowerUp=Rocket50;", 0, 0, 500);
  cPowerUpEntity* e = Live(r);
  ASSERT_NE(e, nullptr);
  SendMessageToRecord(r, OBJ_MSG_COLLECTED, 0, 0);
  cPowerUpState* block = BlockOf(r);
  EXPECT_TRUE(block->m_bFalling);
  EXPECT_NEAR(block->m_fHookFreeTime, Now() + 2.0f, 1e-3f);
  EXPECT_TRUE(world.sounds.empty());
  EXPECT_FLOAT_EQ(r->GetPosition().z, 500.0f);
  world.hasHook = true;
  world.hook = VisVector_cl(0, 0, 40);
  // Ten frames are 0.1 s, and at 1000 units per second the fall is 100 units, from 500 to 400.
  for (int i = 0; i < 10; ++i) RunFrame();
  EXPECT_NEAR(e->GetPosition().z, 400.0f, 0.01f);  // 1000 units per second
  EXPECT_NEAR(r->GetPosition().z, 400.0f, 0.01f);  // the record follows
  // Another 45 frames would cover 450 units, more than the 400 left, so this also shows that the
  // fall stops exactly at the ground.
  for (int i = 0; i < 45; ++i) RunFrame();
  EXPECT_FALSE(block->m_bFalling);
  EXPECT_FLOAT_EQ(e->GetPosition().z, 0.0f);
  // Resting with the hook right there, but not before two seconds.
  while (Now() < block->m_fHookFreeTime - 0.05f) {
    RunFrame();
    ASSERT_EQ(world.winchTarget, nullptr);
  }
  // Ten frames are 0.1 s, enough to cross the 0.05 s margin left by the loop.
  for (int i = 0; i < 10; ++i) RunFrame();
  EXPECT_EQ(world.winchTarget, e);
  r->Release();

  // Placing it back from the winch drops it the same way.
  cTerrainObjectInstance* placed = PowerUp("PowerUp=Ammo25;", 0, 0, 100);
  SendMessageToRecord(placed, OBJ_MSG_PLACED, 0, 0);
  EXPECT_TRUE(BlockOf(placed)->m_bFalling);
  EXPECT_NEAR(BlockOf(placed)->m_fHookFreeTime, Now() + 2.0f, 1e-3f);
}

TEST_F(PowerUps, TheHookDistanceIgnoresX) {
  struct Case {
    VisVector_cl offset;
    bool hooked;
  };
  // Only y and z count, and the reach is round, with its edge between 74.9 and 76. The offset (0,
  // 60, 60) is within 75 on each axis, yet its distance is about 84.9, so it is out of reach.
  const Case cases[] = {
      {VisVector_cl(5000, 0, 0), true},   {VisVector_cl(-3000, 74, 0), true}, {VisVector_cl(0, 0, 74.9f), true},
      {VisVector_cl(0, 0, 76), false},    {VisVector_cl(0, 60, 60), false},   {VisVector_cl(0, -80, 0), false},
  };
  world.hasHook = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset.x + c.offset.y * 1000 + c.offset.z * 100000);
    // A winch that already holds something takes nothing more, so a catch from the previous case
    // would block this one.
    world.winchTarget = nullptr;
    cTerrainObjectInstance* r = PowerUp("PowerUp=Ammo25;", 100, 200, 0);
    cPowerUpEntity* e = Live(r);
    world.hook = VisVector_cl(100, 200, 0) + c.offset;
    RunFrame();
    EXPECT_EQ(world.winchTarget == e, c.hooked);
    r->Release();
  }
  // Not while the winch carries something else, and never a kind that is not listed.
  VisBaseEntity_cl other;
  world.winchTarget = &other;
  cTerrainObjectInstance* busy = PowerUp("PowerUp=Ammo25;", 100, 200, 0);
  Live(busy);
  world.hook = VisVector_cl(100, 200, 0);
  RunFrame();
  EXPECT_EQ(world.winchTarget, &other);
  busy->Release();
  // Empties the winch so that the next check fails to hook because of the kind alone. It also
  // drops the pointer to the local entity before that goes out of scope.
  world.winchTarget = nullptr;
  cTerrainObjectInstance* uran = PowerUp("PowerUp=UranAmmo75;", 100, 200, 0);
  Live(uran);
  RunFrame();
  EXPECT_EQ(world.winchTarget, nullptr);
  uran->Release();
}

TEST_F(PowerUps, ShootingASpecialKindActivatesAndDestroysIt) {
  struct Case {
    const char* params;
    int weapon;
    const char* sound;
  };
  const Case cases[] = {
      {"PowerUp=UranAmmo75;", 1, "radio/powerup2"},
      {"PowerUp=SuperAmmo;", 2, "radio/powerup3"},
      {"PowerUp=AirStrike;", 3, "radio/powerup3"},
      {"PowerUp=Laser;health=1000;", 4, "radio/powerup3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    world.powerUps.clear();
    world.sounds.clear();
    cTerrainObjectInstance* r = PowerUp(c.params);
    // A hit of 1 is enough whatever the strength: the Laser case has a health of 1000 and is still
    // activated and destroyed.
    SendMessageToRecord(r, OBJ_MSG_HIT, 1, 0);
    EXPECT_EQ(world.powerUps, std::vector<int>{c.weapon});
    EXPECT_EQ(world.sounds, std::vector<std::string>{c.sound});
    EXPECT_LE(BlockOf(r)->m_fStrength, 0.0f);
    EXPECT_FALSE(g_App.m_EntityLists.m_PowerUpList.m_List.Contains(r));
    EXPECT_FALSE(r->IsTraceable());
    // A destroyed power-up takes no more hits.
    SendMessageToRecord(r, OBJ_MSG_HIT, 1, 0);
    EXPECT_EQ(world.powerUps.size(), 1u);
  }
  // An ordinary kind only loses strength.
  world.powerUps.clear();
  cTerrainObjectInstance* ammo = PowerUp("PowerUp=Ammo50;health=100;");
  // The hit is simply subtracted: 100 - 30 leaves 70, so the power-up survives.
  SendMessageToRecord(ammo, OBJ_MSG_HIT, 30, 0);
  EXPECT_FLOAT_EQ(BlockOf(ammo)->m_fStrength, 70.0f);
  EXPECT_TRUE(world.powerUps.empty());
}

TEST_F(PowerUps, AnExplosiveBlastsSixListsAndThePlayer) {
  // The blast puts particles into the mission pools, which are read below. The environment scope
  // deletes them after the test.
  CreateMissionPools();
  cEntityLists& l = g_App.m_EntityLists;
  cEntityList* lists[] = {&l.m_PowerUpList.m_List, &l.m_HostageList.m_List, &l.m_EnemyList.m_List,
                          &l.m_PlatformList.m_List, &l.m_DestroyableList.m_List, &l.m_SmokeOnHitList.m_List};
  std::vector<cTerrainObjectInstance*> near;
  // One probe per list, all 300 units from the blast, so a list left out of the blast shows up as
  // a probe without a hit.
  for (cEntityList* list : lists) near.push_back(Probe(300, 0, 0, *list));
  cTerrainObjectInstance* friendly = Probe(300, 0, 0, l.m_FriendList.m_List);
  cTerrainObjectInstance* far = Probe(3000, 0, 0, l.m_EnemyList.m_List);
  VisBaseEntity_cl* player =
      Vision::Game.CreateEntity("cPlayerProbe", VisVector_cl(0, 400, 0), nullptr, "gfx/terrain/models/crate.v3o");
  world.player = player;
  world.cameraShake = 0.5f;

  // Having no PowerUp parameter is what makes this an explosive; a named kind does not blast its
  // surroundings.
  cTerrainObjectInstance* bomb = PowerUp("health=10;");
  // The first value is the damage, 50 against a strength of 10. The second is the y the hit came
  // from, which decides the side of the throw.
  SendMessageToRecord(bomb, OBJ_MSG_HIT, 50, -100);
  for (cTerrainObjectInstance* r : near) {
    const auto hits = HitsOf(r);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_GE(hits[0].a, 40);
    EXPECT_LT(hits[0].a, 60);
  }
  const auto playerHits = HitsOf(nullptr);
  ASSERT_EQ(playerHits.size(), 1u);
  // The blast is the power-up's in the fight's tally.
  EXPECT_EQ(world.hitsBy, std::vector<std::string>{"cPowerUpEntity"});
  EXPECT_GE(playerHits[0].a, 40);
  EXPECT_LT(playerHits[0].a, 60);
  EXPECT_TRUE(HitsOf(friendly).empty());
  EXPECT_TRUE(HitsOf(far).empty());
  EXPECT_TRUE(HitsOf(bomb).empty());  // it left the power-up list first
  EXPECT_FLOAT_EQ(world.cameraShake, 1.0f);
  EXPECT_EQ(g_MissionPools.m_pExplosionPool->GetLiveCount(), 100);
  cPowerUpState* block = BlockOf(bomb);
  EXPECT_EQ(block->m_iPhase, 0);
  EXPECT_GT(block->m_fPhaseTimer, 0.0f);
  EXPECT_GT(block->m_fThrow, 0.0f);  // hit from -y: thrown towards +y

  // A kind is no explosive: its destruction hits nobody.
  Hits().clear();
  // The probes and the player still stand within the range that was hit before, so an empty log
  // means there was no blast rather than no targets.
  cTerrainObjectInstance* ammo = PowerUp("PowerUp=Ammo25;health=1;");
  SendMessageToRecord(ammo, OBJ_MSG_HIT, 50, 0);
  EXPECT_TRUE(Hits().empty());
}

TEST_F(PowerUps, TheThrowSideIsAwayFromTheHit) {
  struct Case {
    int a;
    intptr_t fromY;
    float lo, hi;
  };
  // The throw is a fifth of the damage, capped by a random draw, with the sign opposite to the
  // hit's y. Damage 50 gives 10, over the cap, so a fresh draw replaces it; damage 4 gives 0.8 and
  // is kept as it is.
  const Case cases[] = {
      {50, 1000, -1.5f, -1.0f},  // from +y, strong: a second draw in [1, 1.5)
      {50, -1000, 1.0f, 1.5f},
      {5, 1000, -1.0f, -1.0f},   // a / 5 = 1 is never above the first draw
      {4, -1000, 0.8f, 0.8f},    // a fifth, not cut to a whole number
      {1, 1000, -0.2f, -0.2f},   // one gun bullet from +y
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a * 10000 + c.fromY);
    // With a health of 1 even the weakest hit in the table, 1, brings the strength to zero, so the
    // throw is set in each case.
    cTerrainObjectInstance* r = PowerUp("health=1;PowerUp=Fuel25;");
    SendMessageToRecord(r, OBJ_MSG_HIT, c.a, c.fromY);
    EXPECT_GE(BlockOf(r)->m_fThrow, c.lo);
    EXPECT_LE(BlockOf(r)->m_fThrow, c.hi);
  }
}

TEST_F(PowerUps, ADestroyedPowerUpWaitsFliesLandsAndBurnsFiveSeconds) {
  CreateMissionPools();
  cTerrainObjectInstance* r = PowerUp("health=10;PowerUp=Fuel25;", 0, 0, 0);
  cPowerUpEntity* e = Live(r);
  ASSERT_NE(e, nullptr);
  SendMessageToRecord(r, OBJ_MSG_HIT, 50, -100);
  cPowerUpState* block = BlockOf(r);
  ASSERT_EQ(block->m_iPhase, 0);
  const int explosions = g_MissionPools.m_pExplosionPool->GetLiveCount();
  int frames = 0;
  // Phase 0 is the wait before launch. The frame limit makes a power-up that never launches fail
  // the test instead of hanging it.
  while (block->m_iPhase == 0 && frames < 100) {
    RunFrame();
    ++frames;
  }
  EXPECT_LT(frames, 40);
  ASSERT_EQ(block->m_iPhase, 1);
  ASSERT_EQ(world.sounds.size(), 1u);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix test
  // that leaves the rest of the sound's name open.
  EXPECT_EQ(world.sounds[0].rfind("properties/explosion_0", 0), 0u);
  float top = 0.0f;
  // Phase 1 is the flight. The counter carries on from the wait, so the limit of 1000 frames
  // covers both phases.
  while (block->m_iPhase == 1 && frames < 1000) {
    RunFrame();
    ++frames;
    top = std::max(top, e->GetPosition().z);
    EXPECT_NEAR(r->GetPosition().z, e->GetPosition().z, 1e-3f);  // the record follows the flight
  }
  ASSERT_EQ(block->m_iPhase, 2);
  EXPECT_GT(top, 200.0f);
  EXPECT_GT(e->GetPosition().y, 0.0f);  // thrown towards +y
  EXPECT_GT(g_MissionPools.m_pExplosionPool->GetLiveCount(), explosions);
  EXPECT_FLOAT_EQ(block->m_fPhaseTimer, 5.0f);
  RunFrame();
  EXPECT_GT(g_MissionPools.m_pFirePool->GetLiveCount(), 0);
  // With the single frame above this makes 501 frames, or 5.01 s, just past the five-second timer
  // even with rounding.
  for (int i = 0; i < 500; ++i) RunFrame();
  EXPECT_LE(block->m_fPhaseTimer, 0.0f);
  // After five seconds no new fire starts; the last ones burn out.
  for (int i = 0; i < 600; ++i) RunFrame();
  EXPECT_EQ(g_MissionPools.m_pFirePool->GetLiveCount(), 0);
  EXPECT_EQ(block->m_iPhase, 2);
  r->Release();
}

TEST_F(PowerUps, ThePhysicsObjectGoesWithTheActivationBlockOrNot) {
  cTerrainObjectInstance* withBlock = PowerUp("PowerUp=Ammo25;");
  cPowerUpEntity* e = Live(withBlock);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->GetPhysicsObject(), nullptr);
  withBlock->Release();
  // Read before another frame runs, because RunFrame frees removed entities and the pointer may
  // not outlive that.
  EXPECT_EQ(e->GetPhysicsObject(), nullptr);

  // A record that never got a block: messages and frames do nothing, and
  // the physics object still goes.
  cTerrainObjectInstance* bare = NewRecord("cPowerUpEntity", "PowerUp=Ammo25;", 0, "gfx/terrain/models/crate.v3o");
  cPowerUpEntity* b = Live(bare);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->GetPhysicsObject(), nullptr);
  // Gives the ammo gauge a maximum so that a refill would be possible; the gauge staying at 0 then
  // comes from the missing block.
  world.maxima[MissionEnv::GAUGE_AMMO] = 100;
  SendMessageToRecord(bare, OBJ_MSG_COLLECTED, 0, 0);
  SendMessageToRecord(bare, OBJ_MSG_HIT, 1000, 0);
  RunFrame();
  EXPECT_TRUE(world.sounds.empty());
  EXPECT_DOUBLE_EQ(world.gauges[MissionEnv::GAUGE_AMMO], 0.0);
  bare->Release();
  EXPECT_EQ(b->GetPhysicsObject(), nullptr);
}

}  // namespace
