// The actors wired to the running game as start-up wires them: they read
// and refill the running mission's gauges and change the in-game screen's
// counters, and between missions they read nothing and change nothing.
#include "game/main/actor_wiring.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "game/actors/actors_env.h"
#include "game/app/app_globals.h"
#include "game/app/screen.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"

namespace {

// Each test gets freshly connected actor services and then switches between "no mission" and
// "mission running" through ActiveScreen alone: null means none, a cGameScreen means one runs. The
// tests point it at a screen on their own stack, so TearDown clears the pointer once that screen
// is gone.
class ActorWiring : public ::testing::Test {
 protected:
  void SetUp() override { ConnectActorServices(); }
  void TearDown() override { ActiveScreen = nullptr; }
};

TEST_F(ActorWiring, TheGaugesAreTheRunningMissionsAndNoneBetweenMissions) {
  cMissionState& state = *g_App.m_GameState;
  const struct {
    ActorsEnv::eGauge gauge;
    cGauge* mission;
  } gauges[] = {
      {ActorsEnv::GAUGE_ARMOR, &state.m_PlayerEnergy},
      {ActorsEnv::GAUGE_AMMO, &state.m_Ammo},
      {ActorsEnv::GAUGE_FUEL, &state.m_Fuel},
  };
  ActorsEnv::Services& actors = ActorsEnv::Get();
  double value = -1.0, maximum = -1.0;
  ActiveScreen = nullptr;
  // With no active screen a read must return false and a write must be dropped, so each gauge
  // still holds 50 after the attempt to set 70.
  for (const auto& g : gauges) {
    g.mission->m_Value.Set(50.0);
    EXPECT_FALSE(actors.GetGauge(g.gauge, value, maximum)) << g.gauge;
    actors.SetGauge(g.gauge, 70.0);
    EXPECT_DOUBLE_EQ(g.mission->m_Value.Get(), 50.0) << g.gauge;
  }
  actors.DamagePlayer(5.0);
  EXPECT_DOUBLE_EQ(state.m_PlayerEnergy.m_Value.Get(), 50.0) << "no damage between missions";

  cGameScreen screen("");
  ActiveScreen = &screen;
  // Each gauge gets its own numbers (100, 200, 300, with maxima ten times as large), so an actor
  // gauge tied to the wrong mission gauge fails the comparison.
  double seed = 100.0;
  for (const auto& g : gauges) {
    SCOPED_TRACE(g.gauge);
    g.mission->m_Value.Set(seed);
    g.mission->m_Max.Set(seed * 10.0);
    ASSERT_TRUE(actors.GetGauge(g.gauge, value, maximum));
    EXPECT_DOUBLE_EQ(value, seed);
    EXPECT_DOUBLE_EQ(maximum, seed * 10.0);
    actors.SetGauge(g.gauge, seed + 1.0);
    EXPECT_DOUBLE_EQ(g.mission->m_Value.Get(), seed + 1.0);
    seed += 100.0;
  }
  actors.DamagePlayer(25.0);
  // Armor came first in the table: seeded with 100, set to 101 through the service, and now 76
  // after the damage.
  EXPECT_DOUBLE_EQ(state.m_PlayerEnergy.m_Value.Get(), 101.0 - 25.0);
}

TEST_F(ActorWiring, TheCountersAreTheRunningScreensAndNoneBetweenMissions) {
  ActorsEnv::Services& actors = ActorsEnv::Get();
  int onBoard = -1;
  std::int32_t score = -1;
  ActiveScreen = nullptr;
  EXPECT_FALSE(actors.HostagesOnBoard(onBoard));
  EXPECT_FALSE(actors.Score(score));
  // A refused read leaves the caller's variable as it was.
  EXPECT_EQ(onBoard, -1);
  EXPECT_EQ(score, -1);

  cGameScreen screen("");
  ActiveScreen = &screen;
  screen.m_iHostagesOnBoard = 2;
  ASSERT_TRUE(actors.HostagesOnBoard(onBoard));
  EXPECT_EQ(onBoard, 2);
  actors.SetHostagesOnBoard(3);
  EXPECT_EQ(screen.m_iHostagesOnBoard, 3);
  screen.m_iScore = 40;
  ASSERT_TRUE(actors.Score(score));
  EXPECT_EQ(score, 40);
  actors.SetScore(90);
  EXPECT_EQ(screen.m_iScore, 90);
  const float timeLeft = screen.m_fMissionTimeLeft;
  actors.AddMissionTime(30.0f);
  EXPECT_FLOAT_EQ(screen.m_fMissionTimeLeft, timeLeft + 30.0f);
  // A rescue counts for the submission that runs, none outside the two.
  for (int sub : {1, 0, 2, -1}) {
    SCOPED_TRACE(sub);
    g_App.m_GameState->m_iCurrentSubMission = sub;
    // The counts carry over from one pass to the next, so each pass compares against its own
    // snapshot.
    const std::uint32_t before[2] = {screen.m_iHostagesRescued[0], screen.m_iHostagesRescued[1]};
    actors.AddHostageRescued();
    // Submissions 2 and -1 match neither index, so both counts must stay put.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(screen.m_iHostagesRescued[i], before[i] + (i == sub ? 1u : 0u)) << i;
  }
  // The loop leaves -1 in the global mission state.
  g_App.m_GameState->m_iCurrentSubMission = 0;
  actors.SetPrimaryFailed();
  EXPECT_TRUE(screen.m_bPrimaryFailed);
  EXPECT_FALSE(screen.m_bSecondaryFailed);
  actors.SetSecondaryFailed();
  EXPECT_TRUE(screen.m_bSecondaryFailed);
}

}  // namespace
