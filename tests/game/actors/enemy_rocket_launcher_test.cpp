#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/actors/enemy_rocket_launcher.h"
#include "game/entities/base_entity.h"
#include "game/entities/entity_messages.h"
#include "platform/engine/bone.h"
#include "tests/game/actors/vehicle_test_support.h"

namespace {

using enemy_test::Score;
using vehicle_test::VehicleFixture;

class RocketLauncher : public VehicleFixture {
 protected:
  cTerrainObjectInstance* PlaceLauncher(const char* model = "models/launcher.v3o") {
    return Place("cEnemyRocketLauncherEntity", "health=100;", model);
  }
  static cRocketLauncherState* LState(cTerrainObjectInstance* r) {
    return dynamic_cast<cRocketLauncherState*>(r->GetEntityState());
  }
  static VisVector_cl Joint(VisBaseEntity_cl* e, const char* bone) {
    return e->GetJointRotation(e->GetModel()->GetBoneIndex(bone));
  }
};

// Launcher at (100, 2000, 0) facing +x: the right tube sits at y - 20 and
// the left at y + 20, both 30 ahead and 80 up; both fire along +x.
TEST_F(RocketLauncher, NineLaunchesSendEightRocketsFromAlternatingTubesRightFirst) {
  cTerrainObjectInstance* r = PlaceLauncher();
  ASSERT_EQ(LState(r)->m_iRocketsLeft, 8);
  ASSERT_TRUE(r->Realize(true));
  VisBaseEntity_cl* e = Live(r);
  for (int i = 0; i < 9; ++i) e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_EQ(LState(r)->m_iRocketsLeft, 0);

  const auto rockets = Rockets();
  ASSERT_EQ(rockets.size(), 8u);
  for (size_t i = 0; i < rockets.size(); ++i) {
    SCOPED_TRACE(i);
    const bool right = i % 2 == 0;
    EXPECT_FLOAT_EQ(rockets[i]->GetPosition().y, right ? 1980.0f : 2020.0f);
    EXPECT_FLOAT_EQ(rockets[i]->GetPosition().x, 130.0f);
    EXPECT_FLOAT_EQ(rockets[i]->GetPosition().z, 80.0f);
    // The enemy rocket's flight vector is 2.6 x the tube's direction.
    EXPECT_NEAR(rockets[i]->GetFlightVector().x, 2.6f, 1e-5f);
    EXPECT_NEAR(rockets[i]->GetFlightVector().y, 0.0f, 1e-5f);
    EXPECT_NEAR(rockets[i]->GetFlightVector().z, 0.0f, 1e-5f);
    EXPECT_EQ(rockets[i]->GetParentEntity(), e);
  }
  // One launch sound per rocket, from the three launch sounds.
  ASSERT_EQ(rec.played.size(), 8u);
  for (size_t i = 0; i < rec.played.size(); ++i)
    EXPECT_EQ(rec.PlayedName(i).rfind("properties/rocket_ground_to_air_0", 0), 0u) << rec.PlayedName(i);
  r->Release();
}

TEST_F(RocketLauncher, AMissingTubeWastesItsRockets) {
  cTerrainObjectInstance* r = PlaceLauncher("models/launcher_right.v3o");
  ASSERT_TRUE(r->Realize(true));
  for (int i = 0; i < 8; ++i) Live(r)->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_EQ(LState(r)->m_iRocketsLeft, 0);
  const auto rockets = Rockets();
  ASSERT_EQ(rockets.size(), 4u);
  for (cRocketEntity* rocket : rockets) EXPECT_FLOAT_EQ(rocket->GetPosition().y, 1980.0f);
  EXPECT_EQ(rec.played.size(), 4u);
  r->Release();

  // Without any tube every launch is spent without a rocket or a sound.
  cTerrainObjectInstance* bare = PlaceLauncher("models/soldier.v3o");
  ASSERT_TRUE(bare->Realize(true));
  for (int i = 0; i < 3; ++i) Live(bare)->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  EXPECT_EQ(LState(bare)->m_iRocketsLeft, 5);
  EXPECT_EQ(Rockets().size(), 4u);
  Live(bare)->MessageFunction(OBJ_MSG_AIM, 0, 0);
  bare->Release();
}

// The rockets are counted on the record: a launcher released and realised
// again neither reloads nor loses its place in the tube order.
TEST_F(RocketLauncher, RocketsLeftSurviveReleaseAndRealise) {
  cTerrainObjectInstance* r = PlaceLauncher();
  ASSERT_TRUE(r->Realize(true));
  for (int i = 0; i < 3; ++i) Live(r)->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  r->Release();
  ASSERT_TRUE(r->Realize(true));
  EXPECT_EQ(LState(r)->m_iRocketsLeft, 5);
  Live(r)->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  ASSERT_EQ(Rockets().size(), 4u);
  EXPECT_FLOAT_EQ(Rockets().back()->GetPosition().y, 2020.0f);  // the fourth is a left one
  r->Release();
}

TEST_F(RocketLauncher, AimingStepsBaseAndArmTowardsTheTarget) {
  cTerrainObjectInstance* r = PlaceLauncher();
  ASSERT_TRUE(r->Realize(true));
  VisBaseEntity_cl* e = Live(r);

  // Straight ahead: the base stays, the arm pitches to put the target 230
  // above its line: -(500 - 230) / 200 degrees.
  MakePlayer(VisVector_cl(2100.0f, 2000.0f, 500.0f));
  e->MessageFunction(OBJ_MSG_AIM, 0, 0);
  EXPECT_NEAR(Joint(e, "rotation_x").x, 0.0f, 1e-4f);
  EXPECT_NEAR(Joint(e, "noweight2").y, -1.35f, 1e-4f);
  // The spread argument plays no part.
  e->MessageFunction(OBJ_MSG_AIM, 9999, 0);
  EXPECT_NEAR(Joint(e, "rotation_x").x, 0.0f, 1e-4f);

  // To the side: one step is the offset / 100 degrees, and repeated steps
  // bring the tubes round onto the target.
  rec.player->SetPosition(VisVector_cl(100.0f, 3000.0f, 80.0f));
  e->MessageFunction(OBJ_MSG_AIM, 0, 0);
  EXPECT_NEAR(Joint(e, "rotation_x").x, 10.0f, 1e-3f);
  for (int i = 0; i < 200; ++i) e->MessageFunction(OBJ_MSG_AIM, 0, 0);
  EXPECT_NEAR(Joint(e, "rotation_x").x, 90.0f, 0.5f);
  e->MessageFunction(OBJ_MSG_FIRE, 0, 0);
  ASSERT_EQ(Rockets().size(), 1u);
  const VisVector_cl flight = Rockets()[0]->GetFlightVector();
  EXPECT_NEAR(flight.x, 0.0f, 0.05f);
  EXPECT_GT(flight.y, 2.5f);
  r->Release();
}

// With the helicopter in reach the script aims and fires on its own; hits
// bring the launcher down once, with its explosion and its score.
TEST_F(RocketLauncher, TheScriptFightsAndDies) {
  cTerrainObjectInstance* r = PlaceLauncher();
  AngelScript::asIScriptModule* m = NewestModule();
  EXPECT_EQ(Global<std::string>(m, "g_Name"), "EnemyRocketLauncher");
  MakePlayer(VisVector_cl(600.0f, 2400.0f, 900.0f));
  ASSERT_TRUE(r->Realize(true));
  Frames(50);  // 2.5 s: one launch at 2 s
  EXPECT_EQ(Rockets().size(), 1u);
  EXPECT_EQ(LState(r)->m_iRocketsLeft, 7);
  EXPECT_NE(Joint(Live(r), "rotation_x").x, 0.0f);

  for (int i = 0; i < 3; ++i) SendMessageToRecord(r, OBJ_MSG_HIT, 40, 0);
  EXPECT_FALSE(LState(r)->m_bAlive);
  EXPECT_EQ(Score(), 10);
  ASSERT_EQ(rec.boxExplosions.size(), 1u);
  VisBoundingBox_cl box;
  Live(r)->GetCurrentVisBoundingBox(box);
  EXPECT_FLOAT_EQ(rec.boxExplosions[0].box.m_vMax.z, box.m_vMax.z);
  EXPECT_FALSE(g_App.m_EntityLists.m_EnemyList.m_List.Contains(r));
  // Dead: no more aiming or firing from the script.
  Frames(100);
  EXPECT_EQ(Rockets().size(), 1u);
  SendMessageToRecord(r, OBJ_MSG_DEACTIVATE, 0, 0);
  EXPECT_EQ(Score(), 10);
  r->Release();
}

// The launch sounds load once per program run and are registered with the
// effect library so that releasing the effects resets them.
TEST_F(RocketLauncher, LaunchSoundsLoadOnceAndRegister) {
  PlaceLauncher();
  PlaceLauncher();
  EXPECT_EQ(rec.effects.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(rec.effects[static_cast<size_t>(cEnemyRocketLauncherEntity::LaunchSounds()[i])],
              "properties/rocket_ground_to_air_0" + std::to_string(i + 1));
  ASSERT_GE(rec.handles.size(), 3u);
  for (int* h : rec.handles) *h = -1;
  EXPECT_EQ(cEnemyRocketLauncherEntity::LaunchSounds()[0], -1);
}

}  // namespace
