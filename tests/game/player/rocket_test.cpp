/*
 * Flies the player's and the enemy's rockets through a recorded world and checks where they go,
 * how they end and whom their blast reaches. The flight tests create a rocket by class name,
 * launch or aim it, then call RunFrame, which advances the game by 0.01 s, until it ends. A spent
 * player rocket stays as a hidden entity and answers IsFlying; an enemy rocket removes itself, so
 * its tests keep the entity number and look that up instead of touching the pointer. Results come
 * from the fixture's world, the probe targets and the global mission pools, which
 * CreateMissionPools must set up before effects are counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "game/entities/entities_env_testing.h"
#include "game/player/helicopter_rocket_entity.h"
#include "game/player/rocket_entity.h"
#include "platform/engine/physics.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/shader_effects.h"
#include "tests/game/player/weapon_fixture.h"

namespace {

using PlayerRocket = WeaponTest;
using EnemyRocket = WeaponTest;

// The engine creates entities by class name and hands back a base type. The cast gives null for an
// object of another class, so asserting on the result also checks that the name leads to the right
// class.
cHelicopterRocketEntity* NewPlayerRocket(const VisVector_cl& at) {
  return dynamic_cast<cHelicopterRocketEntity*>(Vision::Game.CreateEntity("cHelicopterRocketEntity", at));
}

// An enemy rocket is in GetRocketList as soon as this returns, before LookAt has given it a
// direction.
cRocketEntity* NewEnemyRocket(const VisVector_cl& at) {
  return dynamic_cast<cRocketEntity*>(Vision::Game.CreateEntity("cRocketEntity", at));
}

// A lifetime of 3 s at 0.01 s a frame is 300 frames, and 12000 units over them is 40 a frame.
// Nothing stands in the way here, so the rocket ends by running out of lifetime.
TEST_F(PlayerRocket, FliesAbout12000UnitsInThreeSecondsThenBurstsSmall) {
  CreateMissionPools();
  cHelicopterRocketEntity* rocket = NewPlayerRocket(VisVector_cl(0, 0, 500));
  ASSERT_NE(rocket, nullptr);
  rocket->SetOrientation(90, 0, 0);  // facing +y
  // With no rack the rocket starts from its own position and orientation, so it has to be turned
  // before the launch.
  rocket->LaunchFromRack(3.0f, nullptr);
  EXPECT_NEAR(rocket->GetDirection().y, 1.0f, 1e-5f);
  EXPECT_EQ(rocket->GetVisibleBitmask(), 0xFFFFFFFFu);
  int frames = 0;
  // The cap makes a rocket that never ends fail the frame check below instead of hanging the run.
  while (rocket->IsFlying() && frames < 1000) {
    RunFrame();
    ++frames;
  }
  EXPECT_NEAR(frames, 300, 1);
  // This ties the distance to the frames actually flown; the next check allows one frame of 40
  // units either way, hence its 45.
  EXPECT_NEAR(rocket->GetPosition().y, 40.0f * static_cast<float>(frames), 1.0f);
  EXPECT_NEAR(rocket->GetPosition().y, 12000.0f, 45.0f);
  EXPECT_EQ(rocket->GetVisibleBitmask(), 0u);
  EXPECT_EQ(g_MissionPools.m_pExplosionPool->GetLiveCount(), 10);  // 10 bursts of one
  EXPECT_GT(g_MissionPools.m_pRocketSmokePool->GetLiveCount(), 0);
  // Running out of lifetime bursts silently; a hit plays an explosion sound.
  EXPECT_TRUE(world.sounds.empty());
  // Spent: it stays where it is.
  const VisVector_cl spent = rocket->GetPosition();
  RunFrame();
  EXPECT_EQ(rocket->GetPosition().y, spent.y);
}

TEST_F(PlayerRocket, LaunchesTakeTheRackPlacementOrTheAim) {
  cHelicopterRocketEntity* rack = NewPlayerRocket(VisVector_cl(10, 20, 30));
  rack->SetOrientation(0, -90, 0);  // nose up
  cHelicopterRocketEntity* rocket = NewPlayerRocket(VisVector_cl(0, 0, 0));
  // Hidden first, so the mask checked below shows that the launch itself makes the rocket visible.
  rocket->SetVisibleBitmask(0);
  // The rack's placement replaces the rocket's own: it was created at the origin and must now be
  // at (10, 20, 30), pointing as the rack points.
  rocket->LaunchFromRack(3.0f, rack);
  EXPECT_NEAR(rocket->GetPosition().x, 10.0f, 1e-5f);
  EXPECT_NEAR(rocket->GetPosition().z, 30.0f, 1e-5f);
  const VisMatrix3x3_cl& m = rack->GetRotationMatrix();  // the rack's local x axis
  EXPECT_NEAR(rocket->GetDirection().x, m(0, 0), 1e-5f);
  EXPECT_NEAR(rocket->GetDirection().y, m(1, 0), 1e-5f);
  EXPECT_NEAR(rocket->GetDirection().z, m(2, 0), 1e-5f);
  // The three checks above would also agree for a rack that had not turned. This one proves that
  // the axis is vertical, whichever sign the rotation gives it.
  EXPECT_NEAR(std::fabs(rocket->GetDirection().z), 1.0f, 1e-5f);
  EXPECT_EQ(rocket->GetOrientation().y, rack->GetOrientation().y);
  EXPECT_EQ(rocket->GetVisibleBitmask(), 0xFFFFFFFFu);
  EXPECT_FALSE(rack->IsFlying());  // a rack rocket never flies

  cHelicopterRocketEntity* strike = NewPlayerRocket(VisVector_cl(0, 0, 0));
  // The arguments are lifetime, start and direction. The direction is brought to unit length: (0,
  // 0, -7) flies as (0, 0, -1).
  strike->LaunchAt(10.0f, VisVector_cl(5, 5, 3000), VisVector_cl(0, 0, -7));
  EXPECT_NEAR(strike->GetDirection().z, -1.0f, 1e-5f);
  EXPECT_NEAR(strike->GetPosition().z, 3000.0f, 1e-5f);
  EXPECT_EQ(strike->GetOrientation().y, 0.0f);  // its orientation stays
  EXPECT_FLOAT_EQ(strike->GetLifetime(), 10.0f);
}

// One target from each of six lists stands at the same spot by the wall, so differences in damage
// can't come from distance. The friend at that spot is in none of the six and must stay unhurt.
TEST_F(PlayerRocket, AHitSendsSixListsTheirOwnDamage) {
  CreateMissionPools();
  cEntityLists& l = g_App.m_EntityLists;
  cEntityList* lists[] = {&l.m_PowerUpList.m_List,  &l.m_HostageList.m_List,     &l.m_EnemyList.m_List,
                          &l.m_PlatformList.m_List, &l.m_DestroyableList.m_List, &l.m_SmokeOnHitList.m_List};
  std::vector<cTerrainObjectInstance*> near;
  for (cEntityList* list : lists) near.push_back(Probe(1000, 0, 0, *list));
  cTerrainObjectInstance* far = Probe(9000, 0, 0, l.m_EnemyList.m_List);
  cTerrainObjectInstance* friendly = Probe(1000, 0, 0, l.m_FriendList.m_List);
  world.hasWall = true;
  world.wallX = 1000.0f;

  cHelicopterRocketEntity* rocket = NewPlayerRocket(VisVector_cl(0, 0, 50));
  // The blast reaches 2 to 3.5 times the radius of the rocket's box grown
  // by 200 on every side: a target just inside the least reach is always
  // hit, one just beyond the most never.
  VisBoundingBox_cl box;
  // The radius is worked out from the rocket's actual box, so the two probe distances follow the
  // model if its size changes.
  rocket->GetCurrentVisBoundingBox(box);
  box.m_vMin -= VisVector_cl(200, 200, 200);
  box.m_vMax += VisVector_cl(200, 200, 200);
  const float r = cBaseEntity::BoxRadius(box);
  // The margin of 100 covers the burst lying up to 40 units off the wall and 50 above the probes:
  // with r above 300, the true distance stays below 2r.
  cTerrainObjectInstance* inReach = Probe(1000, 2.0f * r - 100.0f, 0, l.m_EnemyList.m_List);
  // The sideways offset alone already exceeds 3.5r, so the exact point of the burst can't bring
  // this one into reach.
  cTerrainObjectInstance* outOfReach = Probe(1000, 3.5f * r + 100.0f, 0, l.m_EnemyList.m_List);
  rocket->LaunchFromRack(3.0f, nullptr);
  int frames = 0;
  while (rocket->IsFlying() && frames < 400) {
    RunFrame();
    ++frames;
  }
  // The trace reaches one step ahead: it stops short of the wall.
  EXPECT_LT(frames, 30);
  // One step of 40 units on either side of the wall at 1000.
  EXPECT_GE(rocket->GetPosition().x, 960.0f);
  EXPECT_LE(rocket->GetPosition().x, 1040.0f);
  EXPECT_EQ(rocket->GetVisibleBitmask(), 0u);
  ASSERT_EQ(world.sounds.size(), 1u);
  // rfind with position 0 tests for a prefix, so whichever numbered explosion sound was picked
  // passes.
  EXPECT_EQ(world.sounds[0].rfind("properties/explosion_0", 0), 0u);
  EXPECT_EQ(g_MissionPools.m_pExplosionPool->GetLiveCount(), 50);  // 50 bursts of one

  // Collects the distinct amounts. Six even draws from the 40 values 40 to 79 would all agree
  // about once in a hundred million runs, so more than one value is expected.
  std::set<intptr_t> damages;
  for (cTerrainObjectInstance* r : near) {
    const auto hits = HitsOf(r);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_GE(hits[0].a, 40);
    EXPECT_LT(hits[0].a, 80);
    EXPECT_EQ(hits[0].b, 0);
    damages.insert(hits[0].a);
  }
  EXPECT_GT(damages.size(), 1u);  // drawn per list, not once
  EXPECT_EQ(HitsOf(inReach).size(), 1u) << "least reach " << 2.0f * r;
  EXPECT_TRUE(HitsOf(outOfReach).empty()) << "most reach " << 3.5f * r;
  EXPECT_TRUE(HitsOf(far).empty());
  EXPECT_TRUE(HitsOf(friendly).empty());
}

// One frame runs before the pause, taking the lifetime from 3 to 2.99; the five paused frames must
// change neither that nor the position.
TEST_F(PlayerRocket, FrozenWhilePaused) {
  cHelicopterRocketEntity* rocket = NewPlayerRocket(VisVector_cl(0, 0, 0));
  rocket->LaunchFromRack(3.0f, nullptr);
  RunFrame();
  g_App.m_Timer.Pause();
  const VisVector_cl at = rocket->GetPosition();
  for (int i = 0; i < 5; ++i) RunFrame();
  EXPECT_EQ(rocket->GetPosition().x, at.x);
  EXPECT_NEAR(rocket->GetLifetime(), 2.99f, 1e-5f);
}

TEST_F(EnemyRocket, FollowsItsAcceleratingPathAndFizzlesAfterTenSeconds) {
  CreateMissionPools();
  cRocketEntity* rocket = NewEnemyRocket(VisVector_cl(0, 0, 0));
  ASSERT_NE(rocket, nullptr);
  // The rocket is freed when it ends, so from then on this number is the way to ask about it; the
  // pointer is used only while it still flies.
  const int number = rocket->GetNumber();
  EXPECT_EQ(cRocketEntity::GetRocketList(), std::vector<int>{number});
  EXPECT_NE(rocket->GetPhysicsObject(), nullptr);
  rocket->LookAt(VisVector_cl(0, 1, 0));
  // LookAt also sets the speed: the flight vector is the direction times 2.6, the factor in the
  // path formula below.
  EXPECT_NEAR(rocket->GetFlightVector().y, 2.6f, 1e-6f);
  EXPECT_NEAR(rocket->GetRotationMatrix()(1, 0), 1.0f, 1e-5f);  // faces its flight
  for (int i = 0; i < 500; ++i) RunFrame();
  // 2.6 x (1200 t + 100 t^2) at t = 5, less the per-frame stepping.
  EXPECT_NEAR(rocket->GetPosition().y, 2.6f * (1200.0f * 5 + 100.0f * 25), 20.0f);
  EXPECT_GT(g_MissionPools.m_pRocketSmokePool->GetLiveCount(), 0);
  // Goes on from the 500 frames already run, so the total of 1000 stands for the ten seconds of
  // life.
  int frames = 500;
  while (Vision::Game.GetEntityByNumber(number) && frames < 2000) {
    RunFrame();
    ++frames;
  }
  EXPECT_NEAR(frames, 1000, 1);
  EXPECT_EQ(world.sounds, std::vector<std::string>{"properties/rocket_miss"});
  EXPECT_TRUE(cRocketEntity::GetRocketList().empty());
}

TEST_F(EnemyRocket, StandsStillWhilePausedLifetimeIncluded) {
  cRocketEntity* rocket = NewEnemyRocket(VisVector_cl(0, 0, 0));
  rocket->LookAt(VisVector_cl(1, 0, 0));
  RunFrame();
  g_App.m_Timer.Pause();
  const VisVector_cl at = rocket->GetPosition();
  const float life = rocket->GetLifetime();
  // 2000 frames are twice the lifetime, so a clock that ran on during the pause would have removed
  // the rocket.
  for (int i = 0; i < 2000; ++i) RunFrame();
  EXPECT_EQ(rocket->GetPosition().x, at.x);
  EXPECT_EQ(rocket->GetLifetime(), life);
  EXPECT_NE(Vision::Game.GetEntityByNumber(rocket->GetNumber()), nullptr);
}

// The hill at y = 1000 and the player at y = 3000 both lie on the path and have the same collision
// settings, so what tells them apart is that world.player names the second.
TEST_F(EnemyRocket, PassesThroughObstaclesAndHitsOnlyThePlayer) {
  CreateMissionPools();
  VisBaseEntity_cl* hill =
      Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(0, 1000, 0), nullptr, "gfx/terrain/models/crate.v3o");
  hill->CreatePhysicsObject(true)->SetCollision(0, 2, 0);
  VisBaseEntity_cl* player =
      Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(0, 3000, 0), nullptr, "gfx/terrain/models/crate.v3o");
  player->CreatePhysicsObject(false)->SetCollision(0, 2, 0);
  world.player = player;
  cEntityLists& l = g_App.m_EntityLists;
  cTerrainObjectInstance* nearTarget = Probe(0, 2960, 0, l.m_DestroyableList.m_List);
  cTerrainObjectInstance* nearFriend = Probe(0, 2960, 0, l.m_FriendList.m_List);
  cTerrainObjectInstance* farTarget = Probe(0, 2000, 0, l.m_DestroyableList.m_List);
  cTerrainObjectInstance* enemy = Probe(0, 2960, 0, l.m_EnemyList.m_List);

  cRocketEntity* rocket = NewEnemyRocket(VisVector_cl(0, 0, 50));
  // An unscaled hit takes 240 energy, as the helicopter test below shows; 5 x 240 gives the 1200
  // expected here.
  rocket->SetDamageScale(5.0f);
  rocket->LookAt(VisVector_cl(0, 1, 0));
  const int number = rocket->GetNumber();
  int frames = 0;
  while (Vision::Game.GetEntityByNumber(number) && frames < 1000) {
    RunFrame();
    ++frames;
  }
  // By the path formula the touch point near y = 2950 is reached after about 88 frames.
  EXPECT_LT(frames, 200);  // it went through the hill and stopped at the player
  EXPECT_DOUBLE_EQ(world.energyTaken, 1200.0);
  EXPECT_FLOAT_EQ(world.cameraShake, 3.0f);
  EXPECT_NEAR(world.push.y, 2.6f, 1e-6f);
  ASSERT_EQ(world.sounds.size(), 1u);
  EXPECT_EQ(world.sounds[0].rfind("properties/explosion_0", 0), 0u);
  EXPECT_EQ(g_MissionPools.m_pExplosionPool->GetLiveCount(), 5);
  // The blast spares the enemy probe at the same place and the destroyable one some 950 units
  // short of the burst, but it does hit friends.
  for (cTerrainObjectInstance* r : {nearTarget, nearFriend}) {
    const auto hits = HitsOf(r);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].a, 3500);
    EXPECT_NEAR(static_cast<double>(hits[0].b), 2950.0, 1.0);  // the touch point's y
  }
  EXPECT_TRUE(HitsOf(farTarget).empty());
  EXPECT_TRUE(HitsOf(enemy).empty());
  EXPECT_TRUE(cRocketEntity::GetRocketList().empty());
}

// The demo helicopter's box, rotor disc included, reaches far beyond its
// cabin. A rocket bursts where it meets the helicopter's skin: one passing
// through the box beside the cabin flies on, one at the cabin bursts on its
// wall, also when it was launched inside the box.
TEST_F(EnemyRocket, BurstsOnTheHelicoptersSkinNotOnItsBox) {
  CreateMissionPools();
  const std::string model = std::string(VELMORA_STAGE_DIR) + "/gfx/helicopter/huey.v3o";
  const VisVector_cl at(-500, 0, 2000);
  VisBaseEntity_cl* heli = Vision::Game.CreateEntity("VisBaseEntity_cl", at, nullptr, model.c_str());
  ASSERT_TRUE(heli && heli->GetModel());
  // The turn must come before the box is read, because the box and the cases below depend on how
  // the helicopter stands.
  heli->IncOrientation(-90, 0, 0);
  world.player = heli;
  VisBoundingBox_cl box;
  heli->GetCurrentVisBoundingBox(box);
  // The last case passes 400 units to the side. Without this width it would miss the box and prove
  // nothing about the skin.
  ASSERT_GT(box.m_vMax.x - at.x, 500.0f);  // the rotor disc reaches out sideways

  struct Case {
    const char* what;
    VisVector_cl from;
    bool bursts;
  };
  const Case cases[] = {
      {"at the cabin", at + VisVector_cl(0, -3000, 0), true},
      {"launched inside the box", at + VisVector_cl(0, -400, 0), true},
      {"through the box beside the cabin", at + VisVector_cl(400, -3000, 150), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, or the 240 of an earlier burst would spoil the later checks.
    world.energyTaken = 0.0;
    cRocketEntity* rocket = NewEnemyRocket(c.from);
    rocket->LookAt(VisVector_cl(0, 1, 0));
    const int number = rocket->GetNumber();
    // 300 frames carry a rocket 11700 units, well past the helicopter, yet end long before its
    // 1000-frame lifetime. One still alive has therefore missed.
    for (int frames = 0; Vision::Game.GetEntityByNumber(number) && frames < 300; ++frames) RunFrame();
    EXPECT_EQ(Vision::Game.GetEntityByNumber(number) == nullptr, c.bursts);
    EXPECT_DOUBLE_EQ(world.energyTaken, c.bursts ? 240.0 : 0.0);
    if (!c.bursts) {
      // It crossed the whole box and flew on.
      EXPECT_GT(rocket->GetPosition().y, box.m_vMax.y);
      // The rocket that missed is still alive and would fly on, so it is taken out by hand.
      rocket->Remove();
    }
    Vision::Game.FreeRemovedEntities();
  }
}

// The list holds entity numbers in order of creation, and each way of losing a rocket must take
// its number out.
TEST_F(EnemyRocket, TheRocketListNeverNamesAFreedRocket) {
  cRocketEntity* a = NewEnemyRocket(VisVector_cl(0, 0, 0));
  cRocketEntity* b = NewEnemyRocket(VisVector_cl(0, 0, 0));
  cRocketEntity* c = NewEnemyRocket(VisVector_cl(0, 0, 0));
  const std::vector<int> all = {a->GetNumber(), b->GetNumber(), c->GetNumber()};
  EXPECT_EQ(cRocketEntity::GetRocketList(), all);
  b->Remove();
  Vision::Game.FreeRemovedEntities();
  EXPECT_EQ(cRocketEntity::GetRocketList(), (std::vector<int>{all[0], all[2]}));
  for (int n : cRocketEntity::GetRocketList()) EXPECT_NE(Vision::Game.GetEntityByNumber(n), nullptr);
  // Mission start clears the list; rockets freed afterwards find nothing to take out.
  cRocketEntity::ClearRocketList();
  Vision::Game.RemoveAllEntities();
  EXPECT_TRUE(cRocketEntity::GetRocketList().empty());
  // A rocket deleted without its deinitialisation leaves the list too.
  cRocketEntity* d = NewEnemyRocket(VisVector_cl(0, 0, 0));
  EXPECT_EQ(cRocketEntity::GetRocketList().size(), 1u);
  Vision::Game.RemoveAllEntities();
  (void)d;
  EXPECT_TRUE(cRocketEntity::GetRocketList().empty());
}

}  // namespace

namespace {
// The hook below is a plain function without captures, so the test passes its effect through this
// global. The test's smart pointer owns the effect.
VisEffect_cl* g_rocketLight = nullptr;
// Answers for the plain variant and gives null when either flag is set, so a rocket that asked for
// another variant would fail the test.
VisEffect_cl* RocketLightEffect(bool withoutAlpha, bool objectVariant) {
  return withoutAlpha || objectVariant ? nullptr : g_rocketLight;
}
// An assignment with an empty surface name covers the whole model. The first such one is returned,
// or null when there is none.
const VisEffect_cl* WholeModelEffect(const VisBaseEntity_cl* e) {
  for (const VisShaders_cl::Assignment& a : Vision::Shaders.GetAssignedEffects(e))
    if (a.surface.empty()) return a.effect;
  return nullptr;
}
}  // namespace

// Both kinds of rocket shade their models with the directional light's
// plain effect when it exists, and carry none without it.
TEST_F(PlayerRocket, RocketsCarryTheLightsEffect) {
  VSmartPtr<VisEffect_cl> light(new VisEffect_cl("Directional Lighting", "", 1));
  g_rocketLight = light.Get();
  // The effect is fetched when a rocket is created, so the hook is set before the first pair and
  // cleared before the second.
  EntitiesEnv::Testing().lightEffect = &RocketLightEffect;
  EXPECT_EQ(WholeModelEffect(NewPlayerRocket(VisVector_cl(0, 0, 0))), light.Get());
  EXPECT_EQ(WholeModelEffect(NewEnemyRocket(VisVector_cl(0, 0, 0))), light.Get());
  EntitiesEnv::Testing().lightEffect = nullptr;
  EXPECT_EQ(WholeModelEffect(NewPlayerRocket(VisVector_cl(0, 0, 0))), nullptr);
  EXPECT_EQ(WholeModelEffect(NewEnemyRocket(VisVector_cl(0, 0, 0))), nullptr);
}
