/*
 * Flies cPlayerHelicopterEntity frame by frame in a headless world and checks its movement, gun,
 * rockets, damage, sounds and teardown. Heli() builds it from a HeliSpec that says which bones and
 * skins the model has; PlayerArmorScale, SetMachineGun, FireRocket and hit messages are the input,
 * and Frame() lets time pass. Results are read from the entity and from the recorders Fx() and
 * Snd(), while Mission() holds energy and power-ups and World() supplies traces, water and
 * borders. The recorders gather calls until cleared, so a test clears them just before the step it
 * measures. A frame lasts kDt, 0.05 seconds, which makes 1300 units a second a step of 65.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "game/entities/entities_env_testing.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_messages.h"
#include "game/player/helicopter_rocket_entity.h"
#include "game/player/player_weapon_classes.h"
#include "game/entities/terrain_object_instance.h"
#include "game/player/player_env_testing.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/shader_effects.h"
#include "tests/game/player/player_test_support.h"
#include "tests/support/bait_watch.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/temp_dir.h"

using namespace player_test;

namespace {

class Helicopter : public PlayerFixture {};

// Answers the three clearance traces with fixed heights, in call order
// (ahead, straight down, behind); a height below -1e6 is a miss.
struct cStepTraces {
  bool operator()(const VisVector_cl& start, const VisVector_cl& end, int, VisTraceLineInfo_t* hit,
                  cTerrainObjectInstance**) {
    // The counter picks the height, so this holds only while the helicopter makes exactly three
    // traces a frame in the same order. One trace more or less would shift every later answer to
    // the wrong slot.
    const float z = heights[calls++ % 3];
    if (z < -1e6f) return false;
    // Only the height is chosen by the test; x and y just put the hit midway along the traced
    // line.
    if (hit) hit->touchPoint = VisVector_cl(start.x, (start.y + end.y) * 0.5f, z);
    return true;
  }
  float heights[3] = {0, 0, 0};
  int calls = 0;
};

}  // namespace

// Covers what exists straight after creation, before any frame has run.
TEST_F(Helicopter, InitBuildsRacksWinchBonesAndDamageRecords) {
  cPlayerHelicopterEntity* h = Heli();
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->GetEntityKey(), "PLAYER");
  ASSERT_NE(h->GetWinch(), nullptr);
  EXPECT_EQ(h->GetWinch()->GetBindParent(), h);
  for (int i = 0; i < cPlayerHelicopterEntity::kRocketPairs; ++i) {
    ASSERT_NE(h->GetRackRocket(i), nullptr) << i;
    ASSERT_NE(h->GetFlyingRocket(i), nullptr) << i;
    // All eight pairs of rocket entities are made up front but stay hidden: a rack rocket shows
    // after AddRockets, a flying one after FireRocket.
    EXPECT_EQ(h->GetRackRocket(i)->GetVisibleBitmask(), 0u);
    EXPECT_EQ(h->GetFlyingRocket(i)->GetVisibleBitmask(), 0u);
  }
  EXPECT_EQ(h->GetBarrelCount(), 1);
  EXPECT_TRUE(h->HasMachineGun());
  ASSERT_EQ(h->GetDamageTextureCount(), 1);
  EXPECT_EQ(h->GetDamageFrameCount(0), 4);
  EXPECT_STREQ(h->GetModel()->GetSurface(0)->GetBaseTexture(), "gfx/helicopter/testheli_skin01.png");
  EXPECT_FLOAT_EQ(h->GetModel()->GetAlphaThreshold(), 1.0f / 128.0f);
  ASSERT_NE(h->GetEntityPhysics(), nullptr);
  EXPECT_EQ(h->GetEntityPhysics()->GetCollisionMask(), 7);
  EXPECT_EQ(Fx().m_iPoolsLive, 1);
  // The winch hangs from the cable bone with its offset.
  EXPECT_NEAR(h->GetWinch()->GetPosition().z, 500.0f - 50.0f + 6.5f, 0.01f);
}

// Builds a model with only three rocket bones and no root, rotor, cable, barrel or damage skins.
// Each feature has to drop out by itself while creation still succeeds.
TEST_F(Helicopter, MissingBonesSwitchTheirFeaturesOff) {
  HeliSpec s;
  s.root = false;
  s.rotors = false;
  s.cable = false;
  s.rockets = 3;
  s.barrels = 0;
  s.skinFrames = 0;
  cPlayerHelicopterEntity* h = Heli(s);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetRackRocket(3), nullptr);
  ASSERT_NE(h->GetRackRocket(2), nullptr);
  EXPECT_EQ(h->GetWinch()->GetBindParent(), nullptr);
  EXPECT_EQ(h->GetDamageTextureCount(), 0);
  // Twenty rockets are asked for, but only pairs 0 to 2 have a bone to sit on, so three become
  // visible.
  h->AddRockets(20);
  int shown = 0;
  for (int i = 0; i < 8; ++i)
    if (h->GetRackRocket(i) && h->GetRackRocket(i)->GetVisibleBitmask()) ++shown;
  EXPECT_EQ(shown, 3);
  Frame(h);
  // Without a barrel the request is ignored: the gun does not fire and no gun set is chosen, which
  // -1 stands for.
  h->SetMachineGun(true);
  EXPECT_FALSE(h->IsFiring());
  EXPECT_EQ(cPlayerHelicopterEntity::GetGunSet(), -1);
  // No root bone: a hard sideways control never turns.
  h->SetTurnEnabled(true);
  h->PlayerArmorScale(1, 0);
  // 100 frames are five seconds, far more than the easing and a turn would take together.
  Frame(h, 100);
  EXPECT_EQ(h->GetFacing(), 0.0f);
  VisVector_cl p, d;
  EXPECT_FALSE(h->GetBonePairMatrices(0, p, d));
}

// PlayerArmorScale only sets a target; the frames move the control towards it. At two units a
// second a frame adds 0.1, so ten frames reach 1, and the five after them must not overshoot.
TEST_F(Helicopter, ControlsEaseAtTwoUnitsPerSecondAndArmourSlowsThem) {
  cPlayerHelicopterEntity* h = Heli();
  h->PlayerArmorScale(1, -1);
  Frame(h);
  EXPECT_NEAR(h->GetControlX(), 0.1f, 1e-5f);
  EXPECT_NEAR(h->GetControlY(), -0.1f, 1e-5f);
  Frame(h, 9);
  EXPECT_NEAR(h->GetControlX(), 1.0f, 1e-5f);
  Frame(h, 5);
  EXPECT_FLOAT_EQ(h->GetControlX(), 1.0f);

  // The armour scale is applied when the target is set, so no frame is needed to see it: at half
  // of the 1000 energy, a control of 1 becomes 0.95.
  Mission().m_dEnergy = 500.0;
  h->PlayerArmorScale(1, -1);
  EXPECT_FLOAT_EQ(h->GetTargetX(), 0.95f);
  EXPECT_FLOAT_EQ(h->GetTargetY(), -0.95f);
}

TEST_F(Helicopter, HardSidewaysControlTurnsInAboutThreeQuartersOfASecond) {
  // The finer step lets the count of turning frames measure the turn to a hundredth of a second;
  // with kDt it would be known only to 0.05.
  g_App.m_Timer.SetFixedFrameTime(0.01);
  const struct {
    float control;
    bool enabled;
    float startFacing;
    bool turns;
  } kCases[] = {
      {0.95f, true, 0.0f, true},
      {-0.95f, true, 1.0f, true},
      {0.85f, true, 0.0f, false},
      {0.95f, false, 0.0f, false},
  };
  for (const auto& c : kCases) {
    cPlayerHelicopterEntity* h = Heli();
    h->SetFacing(c.startFacing);
    h->SetTurnEnabled(c.enabled);
    h->PlayerArmorScale(c.control, 0);
    int turning = 0;
    // Four seconds leave room for the control to ease in, about 0.48 seconds to 0.95, and for the
    // whole turn after it.
    for (int i = 0; i < 400; ++i) {
      Frame(h);
      if (h->GetTurnDirection() != 0) ++turning;
    }
    if (c.turns) {
      EXPECT_NEAR(turning * 0.01f, 0.75f, 0.02f) << c.control;
      EXPECT_EQ(h->GetFacing(), 1.0f - c.startFacing);
      // The yaw follows the cubic ease to the other side.
      EXPECT_NEAR(h->GetRootRotation().y, c.startFacing == 0.0f ? 0.0f : -180.0f, 1e-3f);
    } else {
      EXPECT_EQ(turning, 0) << c.control;
      EXPECT_EQ(h->GetFacing(), c.startFacing);
    }
    // The lean depends on the control alone, turned or not: 0.95 gives -16.15 degrees.
    EXPECT_NEAR(h->GetRootRotation().x, -17.0f * c.control, 1e-4f);
    // Remove only marks the entity; FreeRemovedEntities deletes it, so the next row starts with a
    // single helicopter.
    h->Remove();
    Vision::Game.FreeRemovedEntities();
  }
}

TEST_F(Helicopter, SpeedRampsUpOverThirtyFramesWithTheEasedControl) {
  cPlayerHelicopterEntity* h = Heli();
  h->PlayerArmorScale(1, 0);
  for (int k = 1; k <= 40; ++k) {
    const float y0 = h->GetPosition().y;
    Frame(h);
    // The step uses the mean of the last thirty frame times, with slots not yet filled counting as
    // zero, and the current frame is not in it yet. Frame 1 therefore does not move at all, frame
    // 2 moves 1300 * 0.05 / 30 * 0.2, about 0.43 units, and from frame 31 on each step is the full
    // 65.
    const float average = std::min(k - 1, 30) * kDt / 30.0f;
    const float control = std::min(0.1f * k, 1.0f);
    EXPECT_NEAR(h->GetPosition().y - y0, -1300.0f * average * control, 0.01f) << "frame " << k;
  }
}

// The factor does not fall steadily with the barrels: none gives 1.1, two give 1.2, and one or
// three leave the speed as it is.
TEST_F(Helicopter, FewerBarrelsFlyFaster) {
  const struct {
    int barrels;
    float factor;
  } kCases[] = {{0, 1.1f}, {1, 1.0f}, {2, 1.2f}, {3, 1.0f}};
  for (const auto& c : kCases) {
    HeliSpec s;
    s.barrels = c.barrels;
    cPlayerHelicopterEntity* h = Heli(s, VisVector_cl(-480, 0, 500));
    Settle(h);
    h->PlayerArmorScale(0, -1);  // climb: positive vertical goes down
    // Ten frames bring the control to a full -1, so the next frame shows the final climbing speed.
    Frame(h, 10);
    const float z0 = h->GetPosition().z;
    Frame(h);
    // Vertical speed is half the sideways speed: one barrel climbs 32.5 units in a frame, two
    // climb 39.
    EXPECT_NEAR(h->GetPosition().z - z0, 1300.0f * kDt * c.factor * 0.5f, 0.01f) << c.barrels;
    h->Remove();
    Vision::Game.FreeRemovedEntities();
  }
}

// The floor is the highest of the three traces plus a clearance of 250. A helicopter below it
// rises by at most one step of 65 a frame instead of jumping there.
TEST_F(Helicopter, ClearanceFloorFromTheHighestTraceClimbsOneStepAFrame) {
  cStepTraces steps;
  steps.heights[0] = 400.0f;  // ahead
  steps.heights[1] = 0.0f;
  steps.heights[2] = 100.0f;
  World().m_Trace = steps;
  // Starts well above the floor so that settling is not disturbed by it; the drop to 500
  // afterwards puts the helicopter 150 too low.
  cPlayerHelicopterEntity* h = Heli(HeliSpec(), VisVector_cl(-480, 0, 1200));
  Settle(h);
  h->SetPosition(VisVector_cl(-480, 0, 500));
  const float step = 1300.0f * kDt;
  Frame(h);
  EXPECT_NEAR(h->GetPosition().z, 500.0f + step, 0.01f);
  // From 565 the frames give 630, then 650 instead of 695 because the floor ends the climb, then
  // 650 again.
  Frame(h, 3);
  EXPECT_NEAR(h->GetPosition().z, 650.0f, 0.01f);  // 400 + 250
  Frame(h, 3);
  EXPECT_NEAR(h->GetPosition().z, 650.0f, 0.01f);
  // Leaning into a full sideways control keeps ten times the lean's 17
  // degrees more clear of the ground, in either direction.
  for (const float control : {1.0f, -1.0f}) {
    SCOPED_TRACE(control);
    h->SetPosition(VisVector_cl(-480, 0, 500));
    for (int i = 0; i < 120; ++i) {
      h->PlayerArmorScale(control, 0.0f);
      Frame(h);
    }
    ASSERT_FLOAT_EQ(h->GetControlX(), control);
    // The lean adds 17 * 10 = 170 to the 400 of the trace and the 250 of clearance, which makes
    // 820.
    EXPECT_NEAR(h->GetPosition().z, 400.0f + 170.0f + 250.0f, 0.01f);
  }
  // Lets the control ease back to zero, since a remaining lean would raise the floor in the water
  // case below.
  for (int i = 0; i < 120; ++i) {
    h->PlayerArmorScale(0.0f, 0.0f);
    Frame(h);
  }
  World().m_Trace = nullptr;

  // Water above the ground sets the floor; without a world nothing does.
  World().m_fWater = 300.0f;
  h->SetPosition(VisVector_cl(-480, 0, 540));
  Frame(h);
  // 300 of water plus 250 of clearance; the 10 units missing are less than a step, so one frame
  // closes the gap.
  EXPECT_NEAR(h->GetPosition().z, 550.0f, 0.01f);
  World().m_bWorld = false;
  h->SetPosition(VisVector_cl(-480, 0, -50));
  Frame(h);
  EXPECT_NEAR(h->GetPosition().z, -50.0f, 0.01f);
}

// The height decides whether there is a wash and how large it is, the water level which kind. In
// the land rows the water lies far down at -1000, while a level of just 0.5 is enough to change
// spray into dust.
TEST_F(Helicopter, RotorWashSpraysOverLandAndDustsOverWater) {
  const struct {
    float height, water;
    const char* what;
    float scale;
  } kCases[] = {
      {500.0f, -1000.0f, "spray", 2.5f}, {800.0f, -1000.0f, "spray", 1.0f}, {1200.0f, -1000.0f, nullptr, 0.0f},
      {500.0f, 250.0f, "dust", 2.5f},    {500.0f, 0.5f, "dust", 2.5f},
  };
  for (const auto& c : kCases) {
    World().m_fWater = c.water;
    cPlayerHelicopterEntity* h = Heli(HeliSpec(), VisVector_cl(-480, 0, c.height));
    // Drops the calls made during creation, so the counts below belong to a single frame.
    Fx().m_Calls.clear();
    Frame(h);
    if (!c.what) {
      EXPECT_EQ(Fx().Count("spray") + Fx().Count("dust"), 0) << c.height;
    } else {
      // Has to be an ASSERT: the next line follows the pointer from Last, which needs a recorded
      // call.
      ASSERT_EQ(Fx().Count(c.what), 1) << c.height << " " << c.water;
      EXPECT_NEAR(Fx().Last(c.what)->m_fValue, c.scale, 1e-3f);
      if (std::string(c.what) == "dust") {
        // Dust is placed one unit above the water, at 251 for a level of 250.
        EXPECT_FLOAT_EQ(Fx().Last("dust")->m_vA.z, c.water + 1.0f);
      }
    }
    h->Remove();
    Vision::Game.FreeRemovedEntities();
  }
}

// Each limit acts on the position after the move. Sixty frames at full control would carry the
// helicopter far past 100 either way, so it ends exactly on the border.
TEST_F(Helicopter, BordersCeilingAndEscortClampThePosition) {
  World().m_fBorderMin = -100.0f;
  World().m_fBorderMax = 100.0f;
  cPlayerHelicopterEntity* h = Heli(HeliSpec(), VisVector_cl(-480, 0, 500));
  h->PlayerArmorScale(1, 0);
  Frame(h, 60);
  EXPECT_FLOAT_EQ(h->GetPosition().y, -100.0f);
  h->PlayerArmorScale(-1, 0);
  Frame(h, 60);
  EXPECT_FLOAT_EQ(h->GetPosition().y, 100.0f);

  h->SetPosition(VisVector_cl(-480, 0, 1500));
  // The ceiling takes hold within one frame, 1500 to 1400, unlike the floor, which is approached
  // in steps.
  Frame(h);
  EXPECT_FLOAT_EQ(h->GetPosition().z, 1400.0f);

  // A convoy at the head of the friend list keeps the helicopter within 4000.
  World().m_fBorderMin = -1e9f;
  // The borders are opened wide, or they would hold the helicopter at 100 and hide the pull of the
  // convoy.
  World().m_fBorderMax = 1e9f;
  cTerrainObjectInstance convoy;
  convoy.SetClassName("cFriendConvoyEntity");
  convoy.SetPosition(0, 10000, 0);
  g_App.m_EntityLists.m_FriendList.Add(&convoy);
  h->SetPosition(VisVector_cl(-480, 0, 500));
  Frame(h);
  // The convoy stands at 10000, so the nearest position allowed is 10000 - 4000 = 6000, reached in
  // a single frame.
  EXPECT_FLOAT_EQ(h->GetPosition().y, 6000.0f);
  // Any other class at the head does not.
  cTerrainObjectInstance other;
  other.SetClassName("cFriendForceEntity");
  other.SetPosition(0, 10000, 0);
  g_App.m_EntityLists.m_FriendList.m_List.Clear();
  g_App.m_EntityLists.m_FriendList.Add(&other);
  h->SetPosition(VisVector_cl(-480, 0, 500));
  Frame(h);
  // The control still points towards +y from before, so the helicopter may move one step of 65,
  // but it is not pulled to 6000.
  EXPECT_LT(h->GetPosition().y, 100.0f);
  // The friend list refers to objects local to this test, so it has to be emptied before they go
  // out of scope.
  g_App.m_EntityLists.ClearAll();
}

// Both halves put the same crate model in the way and make the same move; the class of the entity
// decides whether it blocks.
TEST_F(Helicopter, BlockedMoveBumpsUpAndOffButPowerUpsAreFlownThrough) {
  cPlayerHelicopterEntity* h = Heli(HeliSpec(), VisVector_cl(-480, 0, 500));
  Settle(h);
  h->PlayerArmorScale(1, 0);
  // Ten frames bring the control to 1, so the blocked step would have been a full 65.
  Frame(h, 10);
  h->SetPosition(VisVector_cl(-480, 0, 500));
  VisBaseEntity_cl* block =
      Vision::Game.CreateEntity("TestBlock", VisVector_cl(-480, -200, 500), nullptr, "gfx/terrain/models/crate.v3o");
  ASSERT_NE(block, nullptr);
  Frame(h);
  const float step = 1300.0f * kDt;
  // A blocked move keeps 8 percent of its sideways step, 5.2 of 65, and lifts the helicopter by
  // 20.
  EXPECT_NEAR(h->GetPosition().y, -step * 0.08f, 0.01f);
  EXPECT_NEAR(h->GetPosition().z, 520.0f, 0.01f);
  block->Remove();
  Vision::Game.FreeRemovedEntities();

  VisBaseEntity_cl* powerUp = Vision::Game.CreateEntity("cPowerUpEntity", VisVector_cl(-480, -200, 500), nullptr,
                                                        "gfx/terrain/models/crate.v3o");
  ASSERT_NE(powerUp, nullptr);
  // The power-up gets a physics object as well, so that flying through it is not just a lack of
  // collision.
  powerUp->CreatePhysicsObject(true)->SetCollision(0, 7, 0);
  h->SetPosition(VisVector_cl(-480, 0, 500));
  Frame(h);
  // The whole step of 65 is made and the height stays the same.
  EXPECT_NEAR(h->GetPosition().y, -step, 0.01f);
  EXPECT_NEAR(h->GetPosition().z, 500.0f, 0.01f);
}

TEST_F(Helicopter, AFiredRocketFliesOnFromItsRack) {
  // The game's own rocket class, as the game registers it: firing must set
  // the rocket flying, not only show it.
  RegisterPlayerWeaponClasses();
  cPlayerHelicopterEntity* h = Heli();
  h->AddRockets(1);
  h->FireRocket();
  auto* rocket = dynamic_cast<cHelicopterRocketEntity*>(h->GetFlyingRocket(0));
  VisBaseEntity_cl* rack = h->GetRackRocket(0);
  // The class's plain stand-in again for the tests that follow.
  SetEntityClassFactory("cHelicopterRocketEntity", nullptr);
  // Checked only after the class factory was put back: a failing ASSERT leaves the test at once
  // and would skip that step.
  ASSERT_NE(rocket, nullptr);
  EXPECT_TRUE(rocket->IsFlying());
  EXPECT_FLOAT_EQ(rocket->GetLifetime(), 3.0f);
  EXPECT_NE(rocket->GetVisibleBitmask(), 0u);
  // The flying rocket has to start exactly where its rack rocket sits, or it would visibly jump
  // when fired.
  const VisVector_cl d = rocket->GetPosition() - rack->GetPosition();
  EXPECT_NEAR(d.GetLength(), 0.0f, 1e-3f);
  EXPECT_NEAR(rocket->GetDirection().GetLength(), 1.0f, 1e-4f);
}

// Firing uses up pairs without hiding their rack rockets, so what the racks show does not tell how
// many shots remain.
TEST_F(Helicopter, RocketsFillRacksAndLaunchEachPairOnce) {
  cPlayerHelicopterEntity* h = Heli();
  h->FireRocket();  // empty racks
  EXPECT_EQ(Fx().Count("launch"), 0);
  h->AddRockets(3);
  // 3 and 20 would make 23, but there are only eight pairs, so the rest is dropped.
  h->AddRockets(20);
  for (int i = 0; i < 8; ++i) EXPECT_NE(h->GetRackRocket(i)->GetVisibleBitmask(), 0u);
  // Nine shots give eight launches; the ninth finds no pair left and does nothing.
  for (int i = 0; i < 9; ++i) h->FireRocket();
  EXPECT_EQ(Fx().Count("launch"), 8);
  EXPECT_EQ(Fx().Count("smoke"), 8);
  EXPECT_FLOAT_EQ(Fx().Last("smoke")->m_fValue, 0.5f);
  EXPECT_FLOAT_EQ(Fx().Last("launch")->m_fValue, 3.0f);
  // The racks stay filled.
  for (int i = 0; i < 8; ++i) EXPECT_NE(h->GetRackRocket(i)->GetVisibleBitmask(), 0u);
}

// An extra count of 0, 3 or 6 selects set 0, 1 or 2, and the set number is part of the sound
// names. If the loop sound cannot be loaded the set is -1, yet the gun still fires, silently.
TEST_F(Helicopter, MachineGunSetFollowsThePowerUpExtraCount) {
  const struct {
    const char* heli;
    int extra;
    int set;
    const char* missing;
  } kCases[] = {
      {"huey", 0, 0, nullptr},
      {"huey", 3, 1, nullptr},
      {"huey", 6, 2, nullptr},
      {"blackhawk", 6, 2, nullptr},
      {"huey", 3, -1, "helicopter/huey_mg_1_loop"},
  };
  for (const auto& c : kCases) {
    // The gun set belongs to the class and not to one helicopter, so it is reset for each row,
    // together with the recorders and the list of missing sounds.
    PlayerEnv::InstallStandalone();
    cPlayerHelicopterEntity::ResetClassState();
    Mission().m_HelicopterName = c.heli;
    Mission().m_iPowerUpExtra = c.extra;
    if (c.missing) Snd().m_Missing.push_back(c.missing);
    cPlayerHelicopterEntity* h = Heli();
    // The rotor sound is loaded and started in this frame; clearing the log afterwards leaves only
    // the gun's entries to check.
    Frame(h);
    EXPECT_EQ(Snd().SlotOf(std::string("helicopter/") + c.heli + "_rotor_loop"), h->GetRotorSound());
    Snd().m_Log.clear();
    h->SetMachineGun(true);
    EXPECT_TRUE(h->IsFiring());
    EXPECT_EQ(cPlayerHelicopterEntity::GetGunSet(), c.set) << c.heli << c.extra;
    if (c.set >= 0) {
      const std::string n = std::string("helicopter/") + c.heli + "_mg_" + std::to_string(c.set);
      ASSERT_EQ(Snd().m_Log.size(), 1u);
      EXPECT_EQ(Snd().m_Log[0], "play " + std::to_string(Snd().SlotOf(n + "_loop")) + " loop");
      Snd().m_Log.clear();
      h->SetMachineGun(false);
      ASSERT_EQ(Snd().m_Log.size(), 2u);
      // Order matters: the loop is stopped before the release sound plays once.
      EXPECT_EQ(Snd().m_Log[0], "stop " + std::to_string(Snd().SlotOf(n + "_loop")));
      EXPECT_EQ(Snd().m_Log[1], "play " + std::to_string(Snd().SlotOf(n + "_release")) + " once");
    } else {
      EXPECT_TRUE(Snd().m_Log.empty());
      h->SetMachineGun(false);
      EXPECT_TRUE(Snd().m_Log.empty());
    }
    EXPECT_FALSE(h->IsFiring());
    EXPECT_EQ(cPlayerHelicopterEntity::GetGunSet(), -1);
    h->Remove();
    Vision::Game.FreeRemovedEntities();
  }
}

// Each attempt to load the sound logs one "group 1" entry, so that count tells how often it was
// tried: twice while the sound is missing, a third time when it loads, and no more after that.
TEST_F(Helicopter, RotorSoundRetriesUntilItLoadsThenPlaysLooped) {
  Snd().m_Missing.push_back("helicopter/huey_rotor_loop");
  cPlayerHelicopterEntity* h = Heli();
  Frame(h, 2);
  EXPECT_EQ(h->GetRotorSound(), -1);
  EXPECT_EQ(Snd().Count("group 1"), 2);
  Snd().m_Missing.clear();
  Frame(h);
  ASSERT_GE(h->GetRotorSound(), 0);
  EXPECT_EQ(Snd().Count("play " + std::to_string(h->GetRotorSound()) + " loop"), 1);
  EXPECT_EQ(Snd().Count("volume " + std::to_string(h->GetRotorSound()) + " 0.4"), 1);
  Frame(h, 3);
  EXPECT_EQ(Snd().Count("group 1"), 3);
}

TEST_F(Helicopter, GunSpinsUpCastsShellsAndSpinsDown) {
  g_App.m_iGraphicDetailWorld = 2;
  HeliSpec s;
  s.barrels = 2;
  cPlayerHelicopterEntity* h = Heli(s);
  Frame(h);
  h->SetMachineGun(true);
  Fx().m_Calls.clear();
  Frame(h);
  // Spinning up adds 100 a second, which is 5 in the first frame.
  EXPECT_FLOAT_EQ(h->GetBarrelSpin(), 100.0f * kDt);
  // Two barrels at world detail 2 cast 20 shells in this one frame.
  EXPECT_EQ(Fx().Count("bullet"), 2 * 2 * 5);
  const auto* b = Fx().Last("bullet");
  EXPECT_EQ(b->m_vB.x, 0.0f);
  EXPECT_LE(b->m_vB.y, 0.0f);  // facing 0: thrown towards -y
  EXPECT_GE(b->m_vB.z, -15.0f);
  // 200 more frames would add 1000, so the value shows the limit of 600.
  Frame(h, 200);
  EXPECT_FLOAT_EQ(h->GetBarrelSpin(), 600.0f);
  h->SetMachineGun(false);
  Frame(h);
  EXPECT_NEAR(h->GetBarrelSpin(), 600.0f - 200.0f * kDt, 1e-3f);
  // Spinning down takes 200 a second, three seconds from 600. These five seconds show that it
  // stops at 0 and does not go negative.
  Frame(h, 100);
  EXPECT_EQ(h->GetBarrelSpin(), 0.0f);

  // Without a casing pool the gun still fires and spins.
  Fx().m_bNoBulletPool = true;
  // The pool is requested while a helicopter is created, so the flag must be set first and needs a
  // new helicopter to have an effect.
  cPlayerHelicopterEntity* h2 = Heli(s);
  Frame(h2);
  h2->SetMachineGun(true);
  Fx().m_Calls.clear();
  Frame(h2);
  EXPECT_EQ(Fx().Count("bullet"), 0);
  EXPECT_GT(h2->GetBarrelSpin(), 0.0f);
}

// The index wraps around the number of barrels in both directions: with two barrels, 2 means
// barrel 0 and -1 means barrel 1. The direction loses its x part and is brought back to length 1,
// here 0.6 and -0.8.
TEST_F(Helicopter, BonePairsGiveBarrelPositionAndPlayfieldDirection) {
  HeliSpec s;
  s.barrels = 2;
  cPlayerHelicopterEntity* h = Heli(s, VisVector_cl(-480, 0, 500));
  VisVector_cl p0, d0, p1, d1, p2, d2, pm, dm;
  ASSERT_TRUE(h->GetBonePairMatrices(0, p0, d0));
  ASSERT_TRUE(h->GetBonePairMatrices(1, p1, d1));
  ASSERT_TRUE(h->GetBonePairMatrices(2, p2, d2));
  ASSERT_TRUE(h->GetBonePairMatrices(-1, pm, dm));
  EXPECT_NEAR(p0.x, -430.0f, 1e-3f);
  EXPECT_NEAR(p0.y, 0.0f, 1e-3f);
  EXPECT_NEAR(p1.y, 20.0f, 1e-3f);
  EXPECT_NEAR(p2.y, p0.y, 1e-6f);
  EXPECT_NEAR(pm.y, p1.y, 1e-6f);
  EXPECT_EQ(d0.x, 0.0f);
  EXPECT_NEAR(d0.GetLength(), 1.0f, 1e-5f);
  EXPECT_NEAR(d0.y, 0.6f, 1e-5f);
  EXPECT_NEAR(d0.z, -0.8f, 1e-5f);
}

// The tracer aims where the last traced bullet went, not at an older
// impact that a bullet into nothing left standing.
TEST_F(Helicopter, TracerRunsFromTheMuzzleToWhereTheBulletWent) {
  cPlayerHelicopterEntity* h = Heli(HeliSpec(), VisVector_cl(-480, 0, 500));
  // Impact and aim lie on opposite sides, at y 4000 and -3000, so the end of the tracer shows
  // which of the two was used.
  Mission().m_vBulletImpact = VisVector_cl(-500, 4000, 0);
  Mission().m_vBulletAim = VisVector_cl(-500, -3000, 0);
  Frame(h);
  h->SetMachineGun(true);
  const struct {
    float timeLeft;
    int kind, expected;
  } kCases[] = {{0.0f, 2, 0}, {5.0f, 1, 1}, {5.0f, 2, 2}, {5.0f, 3, 0}};
  // The power-up kind reaches the flash only while time is left, and only kinds 1 and 2 do; kind 3
  // draws the plain flash 0.
  for (const auto& c : kCases) {
    Mission().m_fPowerUpTimeLeft = c.timeLeft;
    Mission().m_iPowerUpKind = c.kind;
    Fx().m_Calls.clear();
    h->ThinkFunction();
    const auto* f = Fx().Last("flash");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_iValue, c.expected);
    EXPECT_FLOAT_EQ(f->m_fValue, 0.66f);
    EXPECT_FLOAT_EQ(f->m_vB.y, -3000.0f);
    VisVector_cl p, d;
    h->GetBonePairMatrices(0, p, d);
    // The tracer starts 10 units along the barrel and another 10 towards -x.
    EXPECT_NEAR(f->m_vA.x, p.x + d.x * 10.0f - 10.0f, 1e-3f);
    EXPECT_NEAR(f->m_vA.z, p.z + d.z * 10.0f, 1e-3f);
  }
  // Not firing, or no flash pool: no tracer.
  Fx().m_bMissing[MissionEnv::POOL_MUZZLE_FLASH] = true;
  Fx().m_Calls.clear();
  h->ThinkFunction();
  EXPECT_EQ(Fx().Count("flash"), 0);
}

TEST_F(Helicopter, HitsLowerEnergyAndShowDamageFramesOncePerChange) {
  cPlayerHelicopterEntity* h = Heli();
  Frame(h);
  // The hit takes 500 from the initial 1000. Nothing is drawn yet: the skin, explosion, radio call
  // and camera shake follow in the next frame.
  h->MessageFunction(OBJ_MSG_HIT, 500, 0);
  EXPECT_DOUBLE_EQ(Mission().m_dEnergy, 500.0);
  Fx().m_Calls.clear();
  Snd().m_Log.clear();
  Frame(h);
  // The frame is the lost share of the energy times the number of frames: half of 4 is 2. Files
  // are numbered from 01, so frame 2 is skin03.
  EXPECT_EQ(h->GetDamageFrameShown(0), 2);
  EXPECT_STREQ(h->GetModel()->GetSurface(0)->GetBaseTexture(), "gfx/helicopter/testheli_skin03.png");
  EXPECT_EQ(Fx().Count("explosion"), 1);
  EXPECT_EQ(Snd().Count("radio"), 1);
  EXPECT_FLOAT_EQ(Mission().m_fCameraShake, 2.5f);
  // The gauge has not caught up: nothing more happens.
  Frame(h, 3);
  EXPECT_EQ(Fx().Count("explosion"), 1);
  EXPECT_EQ(Snd().Count("radio"), 1);

  // Energy 0 would need frame 4 of 4: the frame stays.
  Mission().m_dEnergy = 0.0;
  Frame(h);
  EXPECT_EQ(h->GetDamageFrameShown(0), 2);
  // Energy below 0 (nothing clamps it) changes nothing either.
  h->MessageFunction(OBJ_MSG_HIT, 100, 0);
  EXPECT_DOUBLE_EQ(Mission().m_dEnergy, -100.0);
  Frame(h);
  EXPECT_EQ(h->GetDamageFrameShown(0), 2);

  // Teardown puts frame 0 back.
  h->Remove();
  // Remove has not deleted the helicopter yet, so its model can still be fetched. The extra
  // reference then keeps the model alive past the teardown that is checked here, and Release gives
  // it back.
  VisModelInterface_cl* model = h->GetModel();
  model->AddRef();
  Vision::Game.FreeRemovedEntities();
  EXPECT_STREQ(model->GetSurface(0)->GetBaseTexture(), "gfx/helicopter/testheli_skin01.png");
  model->Release();
}

TEST_F(Helicopter, EightDamageFramesAndNoDamageBonesPlaceNothingAtTheOrigin) {
  HeliSpec s;
  // Eight is the limit for damage frames, whatever the number of files on disk.
  s.skinFrames = 9;  // a ninth file is never read
  s.rotors = false;
  s.cable = false;
  cPlayerHelicopterEntity* h = Heli(s);
  EXPECT_EQ(h->GetDamageFrameCount(0), 8);
  Frame(h);
  Mission().m_dEnergy = 10.0;
  Fx().m_Calls.clear();
  Frame(h);
  // 10 of 1000 energy left means 0.99 * 8 = 7.92, rounded down to frame 7.
  EXPECT_EQ(h->GetDamageFrameShown(0), 7);
  // The skin still changes, but explosion and smoke need a bone to start from and are left out
  // when there is none.
  EXPECT_EQ(Fx().Count("explosion"), 0);
  EXPECT_EQ(Fx().Count("smoke"), 0);
  // At energy 0 frame 8 does not exist.
  Mission().m_dEnergyShown = 1000.0;
  // The hit takes the energy from 10 to 0, which asks for frame 8 while only 0 to 7 exist, so
  // frame 7 stays.
  h->MessageFunction(OBJ_MSG_HIT, 10, 0);
  Frame(h);
  EXPECT_EQ(h->GetDamageFrameShown(0), 7);
}

TEST_F(Helicopter, LowEnergySmokesFromTheDamageBones) {
  cPlayerHelicopterEntity* h = Heli(HeliSpec(), VisVector_cl(-480, 0, 500));
  Frame(h);
  const struct {
    double energy;
    int puffs;
  } kCases[] = {{1000.0, 0}, {760.0, 0}, {740.0, 1}, {490.0, 2}, {240.0, 3}};
  for (const auto& c : kCases) {
    // Shown and real energy are set alike, so no fresh damage is reported and the smoke counted
    // comes from low energy alone.
    Mission().m_dEnergy = Mission().m_dEnergyShown = c.energy;
    Fx().m_Calls.clear();
    Frame(h);
    EXPECT_EQ(Fx().Count("smoke"), c.puffs) << c.energy;
    for (const auto& call : Fx().m_Calls)
      if (call.m_What == "smoke") {
        EXPECT_GT(call.m_vA.GetLength(), 100.0f);  // never the origin
      }
  }
}

// The controls are given before the pause, so a frame that let time pass would show in the
// position, the eased control and the rotor speed alike.
TEST_F(Helicopter, NothingMovesWhilePaused) {
  cPlayerHelicopterEntity* h = Heli();
  h->PlayerArmorScale(1, 1);
  g_App.m_Timer.Pause();
  const VisVector_cl p = h->GetPosition();
  Frame(h, 5);
  g_App.m_Timer.Resume();
  EXPECT_EQ(h->GetPosition().y, p.y);
  EXPECT_EQ(h->GetControlX(), 0.0f);
  EXPECT_EQ(h->GetMainRotorSpeed(), 0.0f);
  Frame(h);
  // One frame of running time adds 50 to each rotor, exactly as if the five paused frames had not
  // happened.
  EXPECT_FLOAT_EQ(h->GetMainRotorSpeed(), 50.0f);
  EXPECT_FLOAT_EQ(h->GetRearRotorSpeed(), 50.0f);
}

TEST_F(Helicopter, TeardownRemovesWinchAndRocketsTheEngineWay) {
  cPlayerHelicopterEntity* h = Heli();
  // Numbers are kept instead of pointers, because the entities are deleted before they are looked
  // up again.
  const int winch = h->GetWinch()->GetNumber();
  const int rack = h->GetRackRocket(0)->GetNumber();
  // Another owner already let one flying rocket go.
  VisBaseEntity_cl* gone = h->GetFlyingRocket(1);
  const int goneNumber = gone->GetNumber();
  gone->Remove();
  Vision::Game.FreeRemovedEntities();
  // The helicopter's reference turns null once the rocket is freed elsewhere, so its teardown does
  // not touch a deleted entity.
  EXPECT_EQ(h->GetFlyingRocket(1), nullptr);
  // Counted after the lone rocket was freed, which is why only 7 flying rockets are in the sum
  // below.
  const int before = Vision::Game.GetEntityCount();
  h->Remove();
  Vision::Game.FreeRemovedEntities();
  // The first pass frees the helicopter, whose teardown removes its winch and rockets; the second
  // frees those.
  Vision::Game.FreeRemovedEntities();
  EXPECT_EQ(Vision::Game.GetEntityByNumber(winch), nullptr);
  EXPECT_EQ(Vision::Game.GetEntityByNumber(rack), nullptr);
  EXPECT_EQ(Vision::Game.GetEntityByNumber(goneNumber), nullptr);
  // Helicopter, winch, 8 racks and 7 flying rockets.
  EXPECT_EQ(before - Vision::Game.GetEntityCount(), 1 + 1 + 8 + 7);
  EXPECT_EQ(Fx().m_iPoolsLive, 0);
}

TEST_F(Helicopter, RotorSoundPansWithTheScreenPosition) {
  // The pan comes from the position on screen, so the test needs a video mode with a known width
  // of 800.
  ASSERT_TRUE(Vision::Video.Init("", "", nullptr));
  ASSERT_TRUE(Vision::Video.SetMode(VVideoConfig(800, 600)));
  // The camera looks along +x from 2520 units away with a 90 degree view, so half the screen, 400
  // pixels, spans 2520 units to each side. At y 500 the helicopter appears about 79 pixels left of
  // the middle, which gives a pan near -0.05.
  Vision::Game.SetViewCamera(VisVector_cl(-3000, 0, 500), VisMatrix3x3_cl(), 90.0f, 1e6f);
  const struct {
    float y;
    float pan;
  } kCases[] = {{0.0f, 0.0f}, {500.0f, ((400.0f - 500.0f / 2520.0f * 400.0f) - 400.0f) / 800.0f / 2.0f}};
  for (const auto& c : kCases) {
    cPlayerHelicopterEntity* h = Heli(HeliSpec(), VisVector_cl(-480, c.y, 500));
    Snd().m_Log.clear();
    Frame(h);
    // The slot is known only once the frame above has loaded the sound.
    const std::string prefix = "pan " + std::to_string(h->GetRotorSound()) + " ";
    std::string line;
    for (const std::string& l : Snd().m_Log)
      if (l.rfind(prefix, 0) == 0) line = l;
    ASSERT_FALSE(line.empty()) << c.y;
    EXPECT_NEAR(std::stof(line.substr(prefix.size())), c.pan, 1e-3f) << c.y;
    h->Remove();
    Vision::Game.FreeRemovedEntities();
  }
  // The camera and video mode are global, so they are put back for the tests that follow.
  Vision::Game.SetViewCamera(VisVector_cl(), VisMatrix3x3_cl(), 90.0f, 1e30f);
  Vision::Video.DeInit();
}

namespace {
// Global because the light hook is a plain function that cannot carry state. The effects belong to
// smart pointers in the test below, so these pointers are good only while it runs.
VisEffect_cl* g_heliLight[2] = {nullptr, nullptr};  // with alpha, without
// Answers null for the object variant, so a helicopter asking for that one would end up with no
// effect.
VisEffect_cl* HeliLightEffect(bool withoutAlpha, bool objectVariant) {
  return objectVariant ? nullptr : g_heliLight[withoutAlpha ? 1 : 0];
}
// An assignment with an empty surface name covers the whole model. The result is "-" when there is
// none and an empty string when there is one without an effect, so the two cases stay apart.
std::string WholeModelEffectName(const VisBaseEntity_cl* e) {
  for (const VisShaders_cl::Assignment& a : Vision::Shaders.GetAssignedEffects(e))
    if (a.surface.empty()) return a.effect ? a.effect->GetName() : "";
  return "-";
}
}  // namespace

// The helicopter shades its model with the directional light's effect:
// each surface asks for the variant of its blending and the model keeps
// the last one.
TEST_F(Helicopter, TheModelCarriesTheLightsEffectForItsLastSurface) {
  VSmartPtr<VisEffect_cl> withAlpha(new VisEffect_cl("Directional Lighting", "", 1));
  VSmartPtr<VisEffect_cl> withoutAlpha(new VisEffect_cl("Directional Lighting WO Alpha", "", 1));
  g_heliLight[0] = withAlpha.Get();
  g_heliLight[1] = withoutAlpha.Get();
  struct Case {
    const char* name;
    bool blendedGlass;
    const char* effect;
  };
  const Case cases[] = {
      {"opaque surfaces", false, "Directional Lighting"},
      {"last surface blended", true, "Directional Lighting WO Alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntitiesEnv::Testing().lightEffect = &HeliLightEffect;
    const std::string file = Model(HeliSpec());
    if (c.blendedGlass) {
      // Rewrites the generated model file so that its glass surface blends; the rest of the model
      // stays the same.
      std::ifstream in(dir.path / file);
      std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string glass = "<surface name=\"glass\" texture=\"\"/>";
      xml.replace(xml.find(glass), glass.size(), "<surface name=\"glass\" texture=\"\" transparency=\"alpha\"/>");
      Write(file, xml);
      // The model may still be cached from the previous row, in which case the rewritten file
      // would not be read.
      Vision::ModelManager.EvictModel(file.c_str());
    }
    auto* h = dynamic_cast<cPlayerHelicopterEntity*>(
        Vision::Game.CreateEntity("cPlayerHelicopterEntity", VisVector_cl(0, 0, 0), nullptr, file.c_str()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WholeModelEffectName(h), c.effect);
    h->Remove();
    Vision::Game.FreeRemovedEntities();
  }
  // Without the light's effects nothing is assigned.
  EntitiesEnv::Testing().lightEffect = nullptr;
  cPlayerHelicopterEntity* h = Heli();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WholeModelEffectName(h), "-");
}

// The helicopter model's damage frame names are probed only inside the
// install: a name leading out (climbing, with '\', into a device) is
// refused before any probe, named with the model that holds it, and the
// bait is never reached.
TEST_F(Helicopter, ADamageFrameNameLeadingOutIsNamedWithTheModelAndNeverProbed) {
  // The bait lies outside the install, and its name ends in 01 as the first damage frame of a skin
  // does.
  TempDir outside("velmora-bait");
  std::ofstream(outside.path / "evil01.png") << "not a picture";
  Vision::File.AddRootDirectory(dir.path.c_str());
  std::string up14;
  // Fourteen steps up are more than the test folder is deep; the surplus ones stay at the root.
  for (int i = 0; i < 14; ++i) up14 += "../";
  // relative_path drops the leading slash, so the bait's path can follow the climbing steps.
  const std::string climb = up14 + outside.path.relative_path().string() + "/evil01.png";
  std::string back = climb;
  std::replace(back.begin(), back.end(), '/', '\\');
  for (const std::string& texture : {climb, back, up14 + "dev/null01.png"}) {
    SCOPED_TRACE(texture);
    Write("gfx/helicopter/evil.v3o", "<model version=\"1\">\n<box min=\"-100 -100 -50\" max=\"100 100 100\"/>\n"
                                     "<surface name=\"skin01\" texture=\"" + texture + "\"/>\n</model>\n");
    Vision::ModelManager.EvictModel("gfx/helicopter/evil.v3o");
    int probes = 0;
    // Counts each probe but answers from the real disk, so a name that got this far would find the
    // bait.
    EntitiesEnv::InstallTesting().fileExists = [&](const char* path) {
      ++probes;
      return EntitiesEnv::HostFileExists(path);
    };
    EngineLogFile log;
    BaitWatch watch({outside.path});
    auto* h = dynamic_cast<cPlayerHelicopterEntity*>(
        Vision::Game.CreateEntity("cPlayerHelicopterEntity", VisVector_cl(0, 0, 0), nullptr, "gfx/helicopter/evil.v3o"));
    ASSERT_NE(h, nullptr);
    // The helicopter itself is still created; only the damage skin is given up.
    EXPECT_EQ(h->GetDamageTextureCount(), 0);
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(watch.Events(), 0);
    // One message for each name, not one for each frame that might have been tried.
    EXPECT_EQ(log.Count("Name \"" + EntitiesEnv::Get().InstallPath(texture.c_str()) + "\" in \""), 1) << log.Text();
    EXPECT_EQ(log.Count("evil.v3o\" is refused: it leads outside the install and data folders"), 1) << log.Text();
    h->Remove();
    Vision::Game.RemoveAllEntities();
  }
}
