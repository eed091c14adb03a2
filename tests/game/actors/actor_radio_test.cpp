// The actors' radio calls as the running game takes them: into the radio
// queue of the mission that runs, and nowhere while no mission runs. An
// actor left over from a mission (a wreck still burning, a vehicle still
// hit) would otherwise leave its call in the queue, and the next mission
// would open with it.
#include <gtest/gtest.h>

#include "game/actors/enemy_vehicle_weapons.h"
#include "game/app/app_globals.h"
#include "game/app/screen.h"
#include "game/main/mission_services.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"

namespace {

// A screen that is not the in-game one: a menu or the result page.
class cOtherScreen : public cScreen {
 public:
  bool Enter() override { return true; }
  bool Leave() override { return true; }
  bool Update(float) override { return false; }
};

class ActorRadio : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectMissionServices();
    // The game clock moves a second per tick, only when told.
    g_App.m_Timer.Reset();
    g_App.m_Timer.SetStep(1.0);
    radio().Clear();
    // The sound handles of the three armoured-enemy calls the callout says.
    for (int i = 0; i < 3; ++i) radio().m_Slots[i] = 100 + i;
  }
  void TearDown() override {
    ActiveScreen = nullptr;
    g_App.m_Timer.SetStep(0.0);
    MissionEnv::Reset();
  }
  static cRadioMessages& radio() { return g_App.m_MissionState->m_Radio; }

  // An armoured enemy hit twice, a second apart: the first hit starts the
  // callout's clock, the second one calls.
  void HitTwice() {
    VehicleWeapons::cHitCallout callout;
    callout.OnHit();
    g_App.m_Timer.Tick();
    callout.OnHit();
    ASSERT_GT(callout.GetNextTime(), static_cast<float>(g_App.m_Timer.GetTime())) << "the callout did call";
  }
};

TEST_F(ActorRadio, ACallReachesTheRunningMissionsQueueAndNoneBetweenMissions) {
  ActiveScreen = nullptr;
  ASSERT_NO_FATAL_FAILURE(HitTwice());
  EXPECT_EQ(radio().m_iPendingSlot, -1) << "no mission runs: nothing is queued";
  EXPECT_EQ(radio().m_iPendingPriority, 0);

  // Another screen than the in-game one runs (a menu, the result page).
  cOtherScreen other;
  ActiveScreen = &other;
  ASSERT_NO_FATAL_FAILURE(HitTwice());
  EXPECT_EQ(radio().m_iPendingSlot, -1);
  EXPECT_EQ(radio().m_iPendingPriority, 0);

  cGameScreen mission("");
  ActiveScreen = &mission;
  ASSERT_NO_FATAL_FAILURE(HitTwice());
  EXPECT_GE(radio().m_iPendingSlot, 100);
  EXPECT_LE(radio().m_iPendingSlot, 102);
  EXPECT_EQ(radio().m_iPendingPriority, 1);
  EXPECT_GE(radio().m_fPendingDelay, 0.5f);
  EXPECT_LT(radio().m_fPendingDelay, 2.0f);
}

}  // namespace
