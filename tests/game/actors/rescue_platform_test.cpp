// Rescue platforms: the service while the helicopter hovers close with its
// controls at rest (fuel, ammunition, one hostage a second for score, time
// and armour), the shared unloading clock, the start platform's position,
// and a whole rescue from the hook to the platform.
#include <gtest/gtest.h>

#include <string>

#include "game/entities/entity_messages.h"
#include "tests/game/actors/rescue_test_support.h"

namespace {

using rescue_test::RescueFixture;

class RescuePlatforms : public RescueFixture {
 protected:
  enum { ARMOR = MissionEnv::GAUGE_ARMOR, AMMO = MissionEnv::GAUGE_AMMO, FUEL = MissionEnv::GAUGE_FUEL };
  cTerrainObjectInstance* Platform(float y = 0.0f, const char* cls = "cSupportPlatformEntity") {
    return PlaceAt(cls, 0.0f, y, 0.0f, "");
  }
  static int InPlatformList(cTerrainObjectInstance* r) {
    return g_App.m_EntityLists.m_PlatformList.m_List.CountOf(r);
  }
};

}  // namespace

TEST_F(RescuePlatforms, BothClassesJoinThePlatformListAndLoadTheirSoundsOnce) {
  cTerrainObjectInstance* support = Platform(0.0f);
  cTerrainObjectInstance* start = Platform(5000.0f, "cStartPlatformEntity");
  EXPECT_NE(dynamic_cast<cSupportPlatformEntity*>(Engine(support)), nullptr);
  EXPECT_NE(dynamic_cast<cStartPlatformEntity*>(Engine(start)), nullptr);
  EXPECT_EQ(InPlatformList(support), 1);
  EXPECT_EQ(InPlatformList(start), 1);
  ASSERT_EQ(mission.effects.size(), 2u);
  EXPECT_EQ(mission.effects[0], "hostagerescued01");
  EXPECT_EQ(mission.effects[1], "hostagerescued02");
  EXPECT_EQ(mission.handles.size(), 2u);

  Unload(support);
  Unload(start);
  EXPECT_EQ(InPlatformList(support), 0);
  EXPECT_EQ(InPlatformList(start), 0);
}

TEST_F(RescuePlatforms, TheStartPlatformLastInitialisedGivesTheStartPosition) {
  Platform(700.0f);
  EXPECT_FLOAT_EQ(g_StartPlatformPosition.y, 0.0f);
  cTerrainObjectInstance* first = NewRecord("cStartPlatformEntity", "");
  first->SetPosition(10.0f, 1500.0f, 300.0f);
  ASSERT_TRUE(first->Realize(true));
  first->GetEntity()->AllocState();
  first->GetEntity()->Init();
  EXPECT_FLOAT_EQ(g_StartPlatformPosition.y, 1500.0f);
  EXPECT_FLOAT_EQ(g_StartPlatformPosition.z, 300.0f);
  // Without a state block the start platform still publishes its place.
  cTerrainObjectInstance* second = NewRecord("cStartPlatformEntity", "");
  second->SetPosition(20.0f, -2500.0f, 40.0f);
  ASSERT_TRUE(second->Realize(true));
  second->GetEntity()->Init();
  EXPECT_EQ(InPlatformList(second), 0);
  EXPECT_FLOAT_EQ(g_StartPlatformPosition.x, 20.0f);
  EXPECT_FLOAT_EQ(g_StartPlatformPosition.y, -2500.0f);
}

// The helicopter near (a full 3-D distance below 700), horizontal control
// strictly inside +-0.05 and vertical above -0.05: at 0.1 s a frame the
// fuel rises by 0.5 and the ammunition by 100.
TEST_F(RescuePlatforms, TheServiceRunsOnlyCloseWithTheControlsAtRest) {
  struct Case {
    const char* what;
    VisVector_cl at;
    float horizontal, vertical;
    int barrels;
    bool serviced;
    bool ammo;
  } cases[] = {
      {"699 above", VisVector_cl(0, 0, 699), 0, 0, 1, true, true},
      {"700 above", VisVector_cl(0, 0, 700), 0, 0, 1, false, false},
      {"699 across three axes", VisVector_cl(403.5f, 403.5f, 403.5f), 0, 0, 1, true, true},
      {"horizontal 0.05", VisVector_cl(0, 0, 200), 0.05f, 0, 1, false, false},
      {"horizontal -0.05", VisVector_cl(0, 0, 200), -0.05f, 0, 1, false, false},
      {"horizontal 0.049", VisVector_cl(0, 0, 200), 0.049f, 0, 1, true, true},
      {"vertical -0.05", VisVector_cl(0, 0, 200), 0, -0.05f, 1, false, false},
      {"vertical -0.049", VisVector_cl(0, 0, 200), 0, -0.049f, 1, true, true},
      {"vertical 1", VisVector_cl(0, 0, 200), 0, 1.0f, 1, true, true},
      {"no gun barrels", VisVector_cl(0, 0, 200), 0, 0, 0, true, false},
  };
  cTerrainObjectInstance* platform = Platform(0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mission.playerPos = platform->GetPosition() + c.at;
    mission.horizontal = c.horizontal;
    mission.vertical = c.vertical;
    mission.barrels = c.barrels;
    mission.gauges[FUEL] = 50.0;
    mission.gauges[AMMO] = 1000.0;
    Frames(1, 0.1);
    EXPECT_NEAR(mission.gauges[FUEL], c.serviced ? 50.5 : 50.0, 1e-6);
    EXPECT_NEAR(mission.gauges[AMMO], c.ammo ? 1100.0 : 1000.0, 1e-3);
  }

  // Full gauges stay full; nothing without a player.
  mission.playerPos = platform->GetPosition();
  mission.horizontal = mission.vertical = 0.0f;
  mission.barrels = 1;
  mission.gauges[FUEL] = 99.9;
  mission.gauges[AMMO] = 64790.0;
  Frames(1, 0.1);
  EXPECT_DOUBLE_EQ(mission.gauges[FUEL], 100.0);
  EXPECT_DOUBLE_EQ(mission.gauges[AMMO], 64800.0);
  mission.player = false;
  mission.gauges[FUEL] = 10.0;
  Frames(1, 0.1);
  EXPECT_DOUBLE_EQ(mission.gauges[FUEL], 10.0);
}

TEST_F(RescuePlatforms, OneHostageASecondForScoreTimeAndArmour) {
  cTerrainObjectInstance* platform = Platform(0.0f);
  mission.playerPos = platform->GetPosition() + VisVector_cl(0, 0, 200);
  mission.onBoard = 3;
  mission.score = 1000;
  mission.timeLeft = 60.0f;
  mission.gauges[ARMOR] = 5000.0;
  // The clock must pass 1.0: four quarters are not enough.
  Frames(4, 0.25);
  EXPECT_EQ(mission.onBoard, 3);
  EXPECT_FLOAT_EQ(cSupportPlatformEntity::UnloadingClock(), 1.0f);
  Frames(1, 0.25);
  EXPECT_EQ(mission.onBoard, 2);
  EXPECT_EQ(mission.rescued, 1);
  EXPECT_EQ(mission.score, 1050);
  EXPECT_FLOAT_EQ(mission.timeLeft, 70.0f);
  EXPECT_DOUBLE_EQ(mission.gauges[ARMOR], 5130.0);  // 5200 / 40
  ASSERT_EQ(mission.played.size(), 1u);
  EXPECT_TRUE(mission.played[0] == 0 || mission.played[0] == 1);
  EXPECT_FLOAT_EQ(cSupportPlatformEntity::UnloadingClock(), 0.0f);

  // The next one after a further full second and a bit; the armour is
  // topped up to its maximum and no further.
  mission.gauges[ARMOR] = 5150.0;
  Frames(5, 0.25);
  EXPECT_EQ(mission.onBoard, 1);
  EXPECT_DOUBLE_EQ(mission.gauges[ARMOR], 5200.0);
  Frames(5, 0.25);
  EXPECT_EQ(mission.onBoard, 0);
  EXPECT_EQ(mission.rescued, 3);
  EXPECT_EQ(mission.score, 1150);
  EXPECT_FLOAT_EQ(mission.timeLeft, 90.0f);
  EXPECT_DOUBLE_EQ(mission.gauges[ARMOR], 5200.0);
  EXPECT_EQ(mission.played.size(), 3u);

  // Nobody on board: the clock stands still.
  Frames(8, 0.25);
  EXPECT_EQ(mission.rescued, 3);
  EXPECT_FLOAT_EQ(cSupportPlatformEntity::UnloadingClock(), 0.0f);
}

TEST_F(RescuePlatforms, TheUnloadingClockCarriesOverToTheNextVisitAtAnyPlatform) {
  cTerrainObjectInstance* a = Platform(0.0f);
  cTerrainObjectInstance* b = Platform(5000.0f);
  mission.onBoard = 2;
  mission.playerPos = a->GetPosition() + VisVector_cl(0, 0, 100);
  Frames(3, 0.25);
  EXPECT_FLOAT_EQ(cSupportPlatformEntity::UnloadingClock(), 0.75f);
  // Away from both: nothing moves.
  mission.playerPos = VisVector_cl(0, 2500, 100);
  Frames(6, 0.25);
  EXPECT_FLOAT_EQ(cSupportPlatformEntity::UnloadingClock(), 0.75f);
  // At the other platform a quarter brings it to 1.0, the next passes it.
  mission.playerPos = b->GetPosition() + VisVector_cl(0, 0, 100);
  Frames(1, 0.25);
  EXPECT_EQ(mission.onBoard, 2);
  Frames(1, 0.25);
  EXPECT_EQ(mission.onBoard, 1);
  EXPECT_EQ(mission.rescued, 1);
}

TEST_F(RescuePlatforms, ScoreCountsAsAnUnsignedNumber) {
  cTerrainObjectInstance* platform = Platform(0.0f);
  mission.playerPos = platform->GetPosition();
  mission.onBoard = 1;
  mission.score = -20;
  Frames(5, 0.25);
  EXPECT_EQ(mission.score, 30);
}

// From the hook to the platform: a full helicopter (two barrels, four on
// board) offers no hook; once a platform has taken one over, the hostage
// takes the hook, is wound in, and is unloaded in its turn.
TEST_F(RescuePlatforms, AWholeRescueWithTheDemoScript) {
  cTerrainObjectInstance* platform = Platform(0.0f);
  cTerrainObjectInstance* hostage = PlaceAt("cHostageEntity", 0.0f, 3000.0f, 0.0f);
  VisBaseEntity_cl* he = Engine(hostage);
  mission.barrels = 2;
  mission.onBoard = 4;
  mission.hook = hostage->GetPosition() + VisVector_cl(0, 0, 50);
  mission.playerPos = hostage->GetPosition() + VisVector_cl(0, 0, 800);
  Frames(4, 0.25);
  EXPECT_EQ(mission.held, nullptr);

  mission.playerPos = platform->GetPosition() + VisVector_cl(0, 0, 300);
  mission.hook = platform->GetPosition() + VisVector_cl(0, 0, 200);
  Frames(5, 0.25);
  EXPECT_EQ(mission.onBoard, 3);
  EXPECT_EQ(mission.rescued, 1);

  mission.playerPos = hostage->GetPosition() + VisVector_cl(0, 0, 800);
  mission.hook = hostage->GetPosition() + VisVector_cl(0, 0, 50);
  EXPECT_EQ(mission.held, nullptr);
  Frames(1, 0.25);
  ASSERT_EQ(mission.held, he);
  he->MessageFunction(OBJ_MSG_COLLECTED, 0, 0);
  mission.held = nullptr;
  EXPECT_EQ(mission.onBoard, 4);
  EXPECT_EQ(g_App.m_EntityLists.m_HostageList.m_List.GetSize(), 0);

  mission.playerPos = platform->GetPosition() + VisVector_cl(0, 0, 300);
  Frames(20, 0.25);
  EXPECT_EQ(mission.onBoard, 0);
  EXPECT_EQ(mission.rescued, 5);
  EXPECT_EQ(mission.score, 250);
}
