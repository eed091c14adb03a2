// The mission's services as start-up wires them: the areas read and refill
// the running mission's gauges and change its counters, and between
// missions they read nothing and change nothing.
#include "game/main/mission_services.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "game/app/app_globals.h"
#include "game/app/screen.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"

namespace {

// The services decide whether a mission runs from the global ActiveScreen, so each test switches
// it between null and a local cGameScreen. The mission state and counters are shared globals that
// outlive a test, which is why the tests set their own values or compare with a reading taken
// beforehand.
class MissionServices : public ::testing::Test {
 protected:
  void SetUp() override { ConnectMissionServices(); }
  // The test's local screen is already destroyed when this runs, so the global must not keep
  // pointing at it.
  void TearDown() override { ActiveScreen = nullptr; }
};

TEST_F(MissionServices, TheGaugesAreTheRunningMissionsAndNoneBetweenMissions) {
  cMissionState& state = *g_App.m_GameState;
  const struct {
    MissionEnv::eGauge gauge;
    cGauge* mission;
  } gauges[] = {
      {MissionEnv::GAUGE_ARMOR, &state.m_PlayerEnergy},
      {MissionEnv::GAUGE_AMMO, &state.m_Ammo},
      {MissionEnv::GAUGE_ROCKETS, &state.m_Rockets},
      {MissionEnv::GAUGE_FUEL, &state.m_Fuel},
  };
  // The interface the areas reach through Get() has to be the very object start-up installs, or
  // the checks below would exercise something the game does not use.
  MissionEnv::Services& mission = MissionEnv::Get();
  ASSERT_EQ(&mission, &GameMissionServices());
  double value = -1.0, maximum = -1.0;
  ActiveScreen = nullptr;
  for (const auto& g : gauges) {
    // With no screen active, the refused write of 70 must leave this 50 in place.
    g.mission->m_Value.Set(50.0);
    EXPECT_FALSE(mission.GetGauge(g.gauge, value, maximum)) << g.gauge;
    mission.SetGauge(g.gauge, 70.0);
    EXPECT_DOUBLE_EQ(g.mission->m_Value.Get(), 50.0) << g.gauge;
  }
  mission.DamagePlayer(5.0);
  EXPECT_DOUBLE_EQ(state.m_PlayerEnergy.m_Value.Get(), 50.0) << "no damage between missions";

  cGameScreen screen("");
  ActiveScreen = &screen;
  // Every gauge gets its own seed (armour 100, ammo 200, rockets 300, fuel 400), so an enumerator
  // wired to the wrong gauge shows up as a wrong number. The maximum is ten times the seed, which
  // keeps the later write of seed + 1 below the cap.
  double seed = 100.0;
  for (const auto& g : gauges) {
    SCOPED_TRACE(g.gauge);
    g.mission->m_Value.Set(seed);
    g.mission->m_Max.Set(seed * 10.0);
    ASSERT_TRUE(mission.GetGauge(g.gauge, value, maximum));
    EXPECT_DOUBLE_EQ(value, seed);
    EXPECT_DOUBLE_EQ(maximum, seed * 10.0);
    mission.SetGauge(g.gauge, seed + 1.0);
    EXPECT_DOUBLE_EQ(g.mission->m_Value.Get(), seed + 1.0);
    seed += 100.0;
  }
  mission.DamagePlayer(25.0);
  // The loop left the armour at 100 + 1, so 25 damage brings it to 76.
  EXPECT_DOUBLE_EQ(state.m_PlayerEnergy.m_Value.Get(), 101.0 - 25.0);

  // A value at or above the maximum takes the maximum's own stored form.
  for (const double over : {400.0, 400.5}) {
    state.m_Rockets.m_Max.Set(400.0);
    mission.SetGauge(MissionEnv::GAUGE_ROCKETS, over);
    EXPECT_DOUBLE_EQ(state.m_Rockets.m_Value.Get(), 400.0) << over;
  }
}

TEST_F(MissionServices, TheCountersAreTheRunningMissionsAndNoneBetweenMissions) {
  MissionEnv::Services& mission = GameMissionServices();
  int onBoard = -1;
  std::int32_t score = -1;
  ActiveScreen = nullptr;
  EXPECT_FALSE(mission.HostagesOnBoard(onBoard));
  EXPECT_FALSE(mission.Score(score));
  // The counters can be read without a screen and may hold an earlier test's score, so the check
  // is for no change, not for zero.
  const std::int32_t scoreBetween = cGameScreen::Counters().m_iScore;
  mission.AddScore(15);
  EXPECT_EQ(cGameScreen::Counters().m_iScore, scoreBetween) << "no score between missions";
  // A refused read leaves the caller's variable as it was, here still -1.
  EXPECT_EQ(onBoard, -1);
  EXPECT_EQ(score, -1);

  cGameScreen screen("");
  ActiveScreen = &screen;
  cGameScreen::Counters().m_iHostagesOnBoard = 2;
  ASSERT_TRUE(mission.HostagesOnBoard(onBoard));
  EXPECT_EQ(onBoard, 2);
  mission.SetHostagesOnBoard(3);
  EXPECT_EQ(cGameScreen::Counters().m_iHostagesOnBoard, 3);
  cGameScreen::Counters().m_iScore = 40;
  ASSERT_TRUE(mission.Score(score));
  EXPECT_EQ(score, 40);
  mission.SetScore(90);
  EXPECT_EQ(cGameScreen::Counters().m_iScore, 90);
  mission.AddScore(15);
  EXPECT_EQ(cGameScreen::Counters().m_iScore, 105);
  const float timeLeft = cGameScreen::Counters().m_fMissionTimeLeft;
  mission.AddMissionTime(30.0f);
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fMissionTimeLeft, timeLeft + 30.0f);
  // A rescue counts for the submission that runs, none outside the two.
  for (int sub : {1, 0, 2, -1}) {
    SCOPED_TRACE(sub);
    // Submissions 1 and 0 each raise their own entry by one; 2 and -1 lie outside the two-entry
    // array and must raise neither.
    g_App.m_GameState->m_iCurrentSubMission = sub;
    const std::uint32_t before[2] = {cGameScreen::Counters().m_iHostagesRescued[0], cGameScreen::Counters().m_iHostagesRescued[1]};
    mission.AddHostageRescued();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(cGameScreen::Counters().m_iHostagesRescued[i], before[i] + (i == sub ? 1u : 0u)) << i;
  }
  // The loop ends on -1, so the shared state is put back to a valid submission.
  g_App.m_GameState->m_iCurrentSubMission = 0;
  mission.SetPrimaryFailed();
  EXPECT_TRUE(cGameScreen::Counters().m_bPrimaryFailed);
  // Checked before the secondary failure is set, to show that the first call touches only its own
  // flag.
  EXPECT_FALSE(cGameScreen::Counters().m_bSecondaryFailed);
  mission.SetSecondaryFailed();
  EXPECT_TRUE(cGameScreen::Counters().m_bSecondaryFailed);
}

}  // namespace
