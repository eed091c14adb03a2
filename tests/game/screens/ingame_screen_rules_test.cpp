// The mission rules in the running in-game screen: the end of a mission,
// objectives, time limits and the clock, completion, power-ups, the
// submission switch, the camera shake, the radar, convoys, the debug
// overlay, and the texts the screen shows.

#include "tests/game/screens/ingame_screen_test.h"

using namespace ingame_screen_test;

namespace {

TEST_F(GameScreenRulesTest, EndMissionRunsOnceAndNamesTheResultScreen) {
  Start();
  ASSERT_TRUE(screen->Enter());
  // Time runs out in this frame; later frames and a second end change
  // nothing more.
  cGameScreen::Counters().m_fMissionTimeLeft = 0.01f;
  EXPECT_TRUE(screen->Update(0.02f));
  EXPECT_TRUE(screen->HasMissionEnded());
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, 1);
  cScreen* next = screen->GetNext();
  EXPECT_NE(dynamic_cast<cResultScreen*>(next), nullptr);
  screen->EndMission(false);
  cGameScreen::Counters().m_bPrimaryFailed = true;
  for (int i = 0; i < 3; ++i) screen->Update(0.02f);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, 1);
  EXPECT_EQ(screen->GetNext(), next);
}

TEST_F(GameScreenRulesTest, ThePrimaryObjectiveStopsTheTimeLimitAndTheSecondaryAddsItsScore) {
  Start();
  ASSERT_TRUE(screen->Enter());
  ClearObjectives();
  screen->m_iHostagesRequired[0] = 0;
  screen->m_bSecondaryDone = false;
  const int score = cGameScreen::Counters().m_iScore;
  screen->Update(0.02f);
  ASSERT_TRUE(screen->m_bPrimaryDone);
  EXPECT_TRUE(screen->m_bSecondaryDone);
  EXPECT_EQ(cGameScreen::Counters().m_iScore, score + 100 + 250);
  // Each objective's text joins the HUD's message line.
  ASSERT_EQ(screen->GetMessageCount(), 2u);
  EXPECT_STREQ(screen->GetFrontMessage()->GetText(), "secondary objective accomplished");
  // With the work done, the clock no longer runs out on the player.
  cGameScreen::Counters().m_fMissionTimeLeft = 0.01f;
  for (int i = 0; i < 10; ++i) screen->Update(0.02f);
  EXPECT_FALSE(screen->HasMissionEnded());
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fMissionTimeLeft, 0.01f);
  EXPECT_EQ(cGameScreen::Counters().m_iScore, score + 100 + 250) << "each objective scores once";
}

TEST_F(GameScreenRulesTest, AReturnHomeMissionIsCompleteOnlyWithin500OfTheStart) {
  std::string sub = kRulesSub;
  sub.replace(sub.find("<helicopter>"), 0, "<tags>returnhome</tags>");
  WriteCampaign("home", sub);
  const struct {
    float distance;
    bool complete;
  } cases[] = {{0.0f, true}, {499.0f, true}, {501.0f, false}, {1000.0f, false}, {4900.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    Start("home");
    ASSERT_TRUE(screen->Enter());
    ClearObjectives();
    const VisVector_cl home = g_StartPlatformPosition;
    screen->GetPlayer()->SetPosition(home.x, home.y + c.distance, home.z);
    for (int i = 0; i < 400 && screen->GetMessageCount() + (i < 2 ? 1 : 0) > 0; ++i) screen->Update(0.05f);
    for (int i = 0; i < 2; ++i) screen->Update(0.02f);
    EXPECT_TRUE(screen->m_bPrimaryDone);
    EXPECT_EQ(screen->m_bMissionAccomplished, c.complete);
    screen->Leave();
    delete screen;
    ActiveScreen = screen = nullptr;
  }
}

// Sent home while right over the start platform: fuel alone leaves the
// mission running there, where the platform fills the helicopter up; what
// the platform cannot mend (armour, a lost friend) and the work done end it
// there at once.
TEST_F(GameScreenRulesTest, OverTheStartPlatformOnlyAShortTankLeavesTheMissionRunning) {
  const struct {
    const char* what;
    bool fuelLow, armourLow, friendLost, accomplished, ends;
  } cases[] = {
      {"nothing", false, false, false, false, false},     {"fuel", true, false, false, false, false},
      {"armour", false, true, false, false, true},        {"fuel and armour", true, true, false, false, true},
      {"a lost friend", false, false, true, false, true}, {"fuel and a lost friend", true, false, true, false, true},
      {"the work done", false, false, false, true, true}, {"fuel with the work done", true, false, false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    ASSERT_TRUE(screen->Enter());
    cMissionState& s = *g_App.m_GameState;
    if (c.fuelLow) s.m_Fuel.m_Value.Set(s.m_Fuel.m_Max.Get() / 16.0);
    if (c.armourLow) s.m_PlayerEnergy.m_Value.Set(s.m_PlayerEnergy.m_Max.Get() / 16.0);
    if (c.friendLost) screen->m_iFriendCount = g_App.m_EntityLists.m_FriendList.m_List.GetSize() + 1;
    screen->m_bMissionAccomplished = c.accomplished;
    // 60 along the strip and 200 above the platform: within 100 in y.
    const VisVector_cl home = g_StartPlatformPosition;
    screen->GetPlayer()->SetPosition(home.x, home.y + 60.0f, home.z + 200.0f);
    for (int i = 0; i < 3; ++i) screen->Update(0.02f);
    EXPECT_EQ(screen->HasMissionEnded(), c.ends);
    screen->Leave();
    delete screen;
    ActiveScreen = screen = nullptr;
  }
}

// Sent home for what ran low, away from the platform, with a hostage still
// to rescue: the flight home ends the attempt. Heavy damage is told as the
// plain failure; otherwise the hostage left behind is what the result names,
// however short the tank was.
TEST_F(GameScreenRulesTest, AFlightHomeEndsWithTheResultOfDamageElseOfTheHostages) {
  const struct {
    const char* what;
    bool fuelLow, armourLow;
    int code;
  } cases[] = {{"fuel", true, false, MISSION_RESULT_HOSTAGES_DIED},
               {"armour", false, true, MISSION_RESULT_NOT_ACCOMPLISHED},
               {"fuel and armour", true, true, MISSION_RESULT_NOT_ACCOMPLISHED},
               {"a lost friend", false, false, MISSION_RESULT_HOSTAGES_DIED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    ASSERT_TRUE(screen->Enter());
    g_App.m_SaveGame->State().m_iLives = 3;  // not the last life
    // One of the three waiting hostages is required; none is rescued yet.
    screen->m_iHostagesRequired[0] = 1;
    cMissionState& s = *g_App.m_GameState;
    if (c.fuelLow) s.m_Fuel.m_Value.Set(s.m_Fuel.m_Max.Get() / 16.0);
    if (c.armourLow) s.m_PlayerEnergy.m_Value.Set(s.m_PlayerEnergy.m_Max.Get() / 16.0);
    if (!c.fuelLow && !c.armourLow) screen->m_iFriendCount = g_App.m_EntityLists.m_FriendList.m_List.GetSize() + 1;
    // Home, 300 along the strip from the platform: past the stretch where
    // the platform fills the tank, within the 500 where the flight ends.
    const VisVector_cl home = g_StartPlatformPosition;
    screen->GetPlayer()->SetPosition(home.x, home.y + 300.0f, home.z);
    screen->Update(0.02f);
    ASSERT_TRUE(screen->HasMissionEnded());
    const auto* result = dynamic_cast<const cResultScreen*>(screen->GetNext());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetCode(), c.code);
    screen->Leave();
    delete screen;
    ActiveScreen = screen = nullptr;
  }
}

TEST_F(GameScreenRulesTest, HostageShortfallAndFailedPrimaryEndTheMission) {
  for (int variant = 0; variant < 2; ++variant) {
    Start();
    ASSERT_TRUE(screen->Enter());
    if (variant == 0) {
      screen->m_iHostagesRequired[0] = 5;  // three waiting, none rescued
    } else {
      screen->m_bObjectivesPending = true;
      cGameScreen::Counters().m_bPrimaryFailed = true;
    }
    screen->Update(0.02f);
    EXPECT_TRUE(screen->HasMissionEnded()) << variant;
    screen->Leave();
    delete screen;
    ActiveScreen = screen = nullptr;
  }
  // The second loss took the last life; leaving gave the game-over continue.
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, 3);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iCredits, 2);
}

TEST_F(GameScreenRulesTest, TheFrozenClockNeverRunsOutAndTheDayCrossesMidnight) {
  WriteCampaign("night", kRulesSub);
  Start("night");
  ASSERT_TRUE(screen->Enter());
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fMissionTimeLeft, 14400.0f);
  // The fuel runs out within the first hour and sends the helicopter home:
  // its platform lies far off, so the flight home does not end the mission
  // while the hours pass.
  const VisVector_cl home = g_StartPlatformPosition;
  g_StartPlatformPosition = VisVector_cl(0, 50000, 0);
  // Three hours of a four-hour mission between 22:00 and 02:00: each
  // frame sets the time of day to that frame's hour.
  std::vector<float> days;
  for (int hour = 0; hour < 3; ++hour) {
    screen->Update(3600.0f);
    days.push_back(cTimeOfDay::GetDayTime());
  }
  EXPECT_FALSE(screen->HasMissionEnded());
  const float expected[] = {23.0f / 24.0f, 0.0f, 1.0f / 24.0f};
  for (int i = 0; i < 3; ++i) {
    const float day = days[static_cast<size_t>(i)];
    float distance = std::fabs(day - expected[i]);
    distance = std::min(distance, 1.0f - distance);
    EXPECT_LT(distance, 1e-3f) << day;
  }
  // The fuel ran out long ago and the low warning was asked for once.
  EXPECT_EQ(g_App.m_GameState->m_Fuel.m_Value.Get(), 0.0);
  EXPECT_FALSE(ingame_testing::WarningLatch());

  // F8 in cheat mode freezes the mission time: a whole day passes.
  g_App.m_bCheatMode = true;
  bool pressed = true;
  SetAsyncKeyStateSource([&pressed](int vk) -> int16_t {
    if (vk != 0x77 || !pressed) return 0;
    pressed = false;
    return 1;
  });
  for (int hour = 0; hour < 24; ++hour) screen->Update(3600.0f);
  EXPECT_FALSE(screen->HasMissionEnded());
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fMissionTimeLeft, 5999.89990234375f - 3600.0f);
  g_StartPlatformPosition = home;
}

TEST_F(GameScreenRulesTest, CompletionWritesTheCampaignOnceAndKeepsWonFollowMissions) {
  WriteMission("rules_a.xml", {"rules_b.xml", "missing.xml"});
  WriteMission("rules_b.xml", {});
  for (int run = 0; run < 2; ++run) {
    WriteMission("rules_b.xml", {});
    Start("rules_a");
    ASSERT_TRUE(screen->Enter());
    ClearObjectives();
    for (int i = 0; i < 4; ++i) screen->Update(0.02f);
    // The objective's text shows on the HUD first; the mission is complete
    // once the message line is empty again.
    ASSERT_EQ(screen->GetMessageCount(), 1u);
    EXPECT_STREQ(screen->GetFrontMessage()->GetText(), "mission objective accomplished");
    EXPECT_FALSE(screen->m_bMissionAccomplished);
    for (int i = 0; i < 200 && screen->GetMessageCount() > 0; ++i) screen->Update(0.05f);
    EXPECT_EQ(screen->GetMessageCount(), 0u);
    for (int i = 0; i < 2; ++i) screen->Update(0.02f);
    EXPECT_TRUE(screen->m_bMissionAccomplished);
    EXPECT_EQ(screen->GetCompletionCount(), 1);
    // Written once: with the follow mission gone, later frames would open
    // none if they read it again.
    g_Install.Hide("campaign/rules_b.xml");
    for (int i = 0; i < 4; ++i) screen->Update(0.02f);
    EXPECT_EQ(screen->GetCompletionCount(), 1) << "run " << run;
    bool open = false;
    EXPECT_TRUE(Accomplished("rules_a.xml", &open));
    EXPECT_TRUE(open);
    // The first run opens the follow mission; the player then wins it, and
    // winning the first mission again must not take that back.
    EXPECT_EQ(Accomplished("rules_b.xml", &open), run == 1);
    EXPECT_TRUE(open);
    if (run == 0) g_App.m_SaveGame->SetEntry("rules_b.xml", "Demoland", true, true, false);
    screen->Leave();
    delete screen;
    ActiveScreen = screen = nullptr;
  }
}

TEST_F(GameScreenRulesTest, PowerUpsShowOnTheHudAndRunOut) {
  Start();
  ASSERT_TRUE(screen->Enter());
  cGuiElement* group = screen->GetGui()->Find("hud")->FindChild("powerup");
  ASSERT_NE(group, nullptr);
  cGuiElement* left = group->FindChild("back_left");
  cGuiElement* right = group->FindChild("back_right");
  cGuiElement* display = group->FindChild("display");
  ASSERT_TRUE(left && right && display);

  for (int i = 0; i < 5; ++i) screen->Update(0.5f);  // the HUD has faded in
  screen->ActivatePowerUp(2);                        // 15 s
  EXPECT_TRUE(left->IsVisible() && right->IsVisible() && display->IsVisible());
  float x = 0, y = 0, w = 0, h = 0;
  right->GetPosition(x, y);
  right->GetSize(w, h);
  const float s = 1024.0f / 600.0f;
  EXPECT_FLOAT_EQ(x, 1024.0f - 70 * s);
  EXPECT_FLOAT_EQ(y, 30 * s);
  EXPECT_FLOAT_EQ(w, -70 * s);
  EXPECT_FLOAT_EQ(h, 433 * s);
  cGuiElement* back = screen->GetGui()->Find("hud")->FindChild("bottom")->FindChild("back");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsVisible());
  // The time bars show the time left: all of them at the start, fewer as
  // it runs out, none at the end.
  const std::vector<cGuiElement*>& bars = screen->GetBars(cGameScreen::BARS_POWERUP_TIME);
  ASSERT_GT(bars.size(), 4u);
  const auto shown = [&bars] {
    return std::count_if(bars.begin(), bars.end(), [](cGuiElement* b) { return b->IsVisible(); });
  };
  EXPECT_EQ(shown(), static_cast<long>(bars.size()));
  screen->Update(1.0f);
  EXPECT_NEAR(left->GetAlpha(), 0.5f, 1e-5);
  EXPECT_NEAR(back->GetAlpha(), 0.5f, 1e-5);
  const long afterOne = shown();
  EXPECT_GT(afterOne, 0);
  EXPECT_EQ(afterOne, static_cast<long>(std::ceil(bars.size() * 14.0 / 15.0)));
  for (int i = 0; i < 7; ++i) screen->Update(1.0f);
  EXPECT_LT(shown(), afterOne);
  EXPECT_GT(shown(), 0);
  // The power-up's gun is firing as it runs out.
  auto* heli = dynamic_cast<cPlayerHelicopterEntity*>(screen->GetPlayer());
  ASSERT_NE(heli, nullptr);
  heli->SetMachineGun(true);
  ASSERT_TRUE(heli->IsFiring());
  for (int i = 0; i < 7; ++i) screen->Update(1.0f);
  EXPECT_EQ(cGameScreen::Counters().m_iPowerUpKind, 0);
  EXPECT_EQ(cGameScreen::Counters().m_iDamageMultiplier, 0);
  EXPECT_FALSE(left->IsVisible() || right->IsVisible() || display->IsVisible() || back->IsVisible());
  EXPECT_EQ(shown(), 0);
  // The power-up's gun stops with it.
  EXPECT_FALSE(heli->IsFiring());

  // An unknown kind touches nothing on the HUD and is over the next frame.
  screen->ActivatePowerUp(7);
  EXPECT_FALSE(left->IsVisible());
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fPowerUpTimeLeft, 0.01f);
  screen->Update(0.02f);
  EXPECT_EQ(cGameScreen::Counters().m_fPowerUpTimeLeft, 0.0f);
}

TEST_F(GameScreenRulesTest, ASecondSubmissionSwitchesAfterItsCountdown) {
  WriteCampaign("twice", std::string(kRulesSub) +
                             "<mission><name>y</name><border>0</border><rescue>0</rescue>"
                             "<helicopter>blackhawk</helicopter><equipment><fuel>-1</fuel><swat>0</swat>"
                             "<weapon>mg</weapon></equipment><time><mission>00:00:00</mission>"
                             "<day><start>22:00:00</start><end>02:00:00</end></day></time></mission>");
  Start("twice");
  ASSERT_TRUE(screen->Enter());
  ClearObjectives();
  // A target beyond the first submission's borders.
  g_App.m_EntityLists.m_PrimaryTargetList.m_Companion.Add(Place(1, 0, 90000, 0, nullptr));
  g_App.m_GameState->m_Fuel.m_Value.Set(40.0);
  const int score = cGameScreen::Counters().m_iScore;
  VisBaseEntity_cl* oldPlayer = screen->GetPlayer();
  const VisVector_cl at = oldPlayer->GetPosition();
  const int oldNumber = oldPlayer->GetNumber();
  // Something hangs on the old helicopter's winch.
  VisGame_cl::RegisterEntityClass("cPlacedProbe", [] { return new cPlacedProbe(); });
  cPlacedProbe::s_iPlaced = 0;
  auto* oldHeli = dynamic_cast<cPlayerHelicopterEntity*>(oldPlayer);
  ASSERT_NE(oldHeli, nullptr);
  ASSERT_NE(oldHeli->GetWinch(), nullptr);
  oldHeli->SetWinchTarget(Vision::Game.CreateEntity("cPlacedProbe", VisVector_cl(0, 0, 0)));
  ASSERT_NE(oldHeli->GetWinchTarget(), nullptr);

  screen->Update(0.02f);
  EXPECT_EQ(cGameScreen::Counters().m_iScore, score + 250 + 500);  // primary done, then the switch
  EXPECT_EQ(g_App.m_GameState->m_iCurrentSubMission, 1);
  EXPECT_STREQ(screen->m_pPendingPage, "missionbriefing");
  EXPECT_FALSE(screen->m_bMenuOpen);
  // The countdown starts once the objective's message has left the HUD.
  ASSERT_EQ(screen->GetMessageCount(), 1u);
  for (int i = 0; i < 1000 && screen->GetMessageCount() > 0; ++i) screen->Update(0.02f);
  EXPECT_FALSE(screen->m_bMenuOpen);
  // A power-up still running when the submissions switch.
  screen->ActivatePowerUp(1);
  cGuiElement* hud = screen->GetGui()->Find("hud");
  const std::vector<cGuiElement*> panels = {
      hud->FindChild("powerup")->FindChild("back_left"), hud->FindChild("powerup")->FindChild("back_right"),
      hud->FindChild("powerup")->FindChild("display"), hud->FindChild("bottom")->FindChild("back")};
  for (cGuiElement* panel : panels) ASSERT_TRUE(panel && panel->IsVisible());
  const double fuel = g_App.m_GameState->m_Fuel.m_Value.Get();
  for (int i = 0; i < 99; ++i) screen->Update(0.02f);  // 1.98 s: still waiting
  EXPECT_FALSE(screen->m_bMenuOpen);
  screen->Update(0.05f);
  EXPECT_TRUE(screen->m_bMenuOpen);
  // The first submission's power-up ends with it, panels and time bars too.
  EXPECT_EQ(cGameScreen::Counters().m_iPowerUpKind, 0);
  for (cGuiElement* panel : panels) EXPECT_FALSE(panel->IsVisible()) << panel->GetName();
  for (cGuiElement* bar : screen->GetBars(cGameScreen::BARS_POWERUP_TIME)) EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(screen->m_pPendingPage, nullptr);
  EXPECT_FALSE(screen->m_bMissionAccomplished);
  // The second submission's helicopter in place of the first, the fuel kept.
  EXPECT_EQ(cPlacedProbe::s_iPlaced, 1) << "what hung on the old winch is set down";
  EXPECT_EQ(ShownRackRockets(screen->GetPlayer()), 8);
  // The first submission's helicopter is freed, and the one that flies on
  // is made anew from the second submission's model: one player alone.
  // (Its address says nothing: the freed one's memory may be reused.)
  EXPECT_EQ(Vision::Game.GetEntityByNumber(oldNumber), nullptr);
  VisBaseEntity_cl* player = screen->GetPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_GT(player->GetNumber(), oldNumber);
  ASSERT_NE(player->GetModel(), nullptr);
  EXPECT_NE(std::string(player->GetModel()->GetModelFileName()).find("blackhawk"), std::string::npos)
      << player->GetModel()->GetModelFileName();
  int helicopters = 0;
  for (VisBaseEntity_cl* e : Vision::Game.GetEntities())
    if (!e->IsRemoved() && dynamic_cast<cPlayerHelicopterEntity*>(e)) ++helicopters;
  EXPECT_EQ(helicopters, 1);
  EXPECT_EQ(player->GetPosition().y, at.y);
  EXPECT_NEAR(g_App.m_GameState->m_Fuel.m_Value.Get(), fuel - 2.03 * 100 / 330, 0.02);
  EXPECT_EQ(g_App.m_GameState->m_Rockets.m_Value.Get(), 8.0);
  // The HUD shows the new helicopter's icon under the briefing already.
  cGuiElement* icons = hud->FindChild("bottom")->FindChild("icons")->FindChild("helicopter");
  ASSERT_NE(icons, nullptr);
  EXPECT_TRUE(icons->FindChild("blackhawk")->IsVisible());
  EXPECT_FALSE(icons->FindChild("huey")->IsVisible());
}

// A shake shows the camera off its place for a while and leaves it where
// it follows to: its height is back to the start once the shake is over.
TEST_F(GameScreenRulesTest, ACameraShakeLeavesTheCameraWhereItWas) {
  Start();
  ASSERT_TRUE(screen->Enter());
  const float z = g_App.m_pCamera->GetPosition().z;
  g_App.m_MissionState->m_fCameraShake = 2.0f;
  float farthest = 0.0f;
  for (int frame = 0; frame < 180; ++frame) {
    screen->Update(1.0f / 60.0f);
    const float off = std::fabs(g_App.m_pCamera->GetPosition().z - z);
    EXPECT_LE(off, 20.0f) << frame;
    farthest = std::max(farthest, off);
  }
  EXPECT_GT(farthest, 1.0f);
  EXPECT_LE(g_App.m_MissionState->m_fCameraShake, 0.0f);
  EXPECT_EQ(g_App.m_pCamera->GetPosition().z, z);
}

TEST_F(GameScreenRulesTest, TheRadarDropsVanishedEnemiesButKeepsHostages) {
  Start();
  ASSERT_TRUE(screen->Enter());
  cEntityLists& l = g_App.m_EntityLists;
  const float y = g_App.m_pCamera->GetPosition().y;
  cTerrainObjectInstance* enemy = Place(0, 0, y + 100, 0, nullptr);
  l.m_EnemyList.Add(enemy);
  const int hostages = l.m_HostageList.m_List.GetSize();
  ASSERT_GT(hostages, 0);
  screen->Update(0.02f);
  EXPECT_FALSE(l.m_EnemyList.m_List.Contains(enemy));
  EXPECT_EQ(l.m_HostageList.m_List.GetSize(), hostages);
  EXPECT_FALSE(screen->HasMissionEnded());
  // Player, 81 relief samples and the hostages within range.
  EXPECT_GE(screen->GetRadarBlips().size(), 82u + static_cast<size_t>(hostages) - 1);
  EXPECT_EQ(screen->GetRadarBlips()[0].kind, IngameRules::BLIP_PLAYER);
}

// A friendly convoy's entity that counts the times it is sent out of play.
class cConvoyProbe : public DecorationEntity_cl {
 public:
  void MessageFunction(int id, intptr_t, intptr_t) override {
    if (id == OBJ_MSG_DEACTIVATE) ++s_Deactivations;
  }
  static int s_Deactivations;
};
int cConvoyProbe::s_Deactivations = 0;

// A friendly convoy that arrives within reach of two bridges at once
// leaves play once: the friend count drops by one, not two (a count one too
// low would keep a later lost friend from sending the helicopter home).
TEST_F(GameScreenRulesTest, AFriendlyConvoyBetweenTwoBridgesArrivesOnce) {
  Start();
  ASSERT_TRUE(screen->Enter());
  VisGame_cl::RegisterEntityClass("cFriendConvoyEntity", [] { return new cConvoyProbe(); });
  cConvoyProbe::s_Deactivations = 0;
  cEntityLists& l = g_App.m_EntityLists;
  cTerrainObjectInstance* convoy = Place(0, 0, 0, 0, "gfx/terrain/models/crate.v3o");
  convoy->SetClassName("cFriendConvoyEntity");
  ASSERT_TRUE(convoy->Realize());
  l.m_ConvoyList.Add(convoy);
  l.m_FriendList.Add(convoy);
  for (float y : {600.0f, -600.0f}) l.m_BridgeList.Add(Place(0, 0, y, 0, nullptr));
  const int friends = l.m_FriendList.m_List.GetSize();
  screen->m_iFriendCount = friends;

  screen->Update(0.02f);
  EXPECT_EQ(cConvoyProbe::s_Deactivations, 1);
  EXPECT_EQ(screen->m_iFriendCount, friends - 1);
  EXPECT_TRUE(screen->m_bObjectivesPending);
  RegisterEntityClasses();
}

TEST_F(GameScreenRulesTest, TheDebugOverlayPrintsWhileTabIsHeldInDebugMode) {
  Start();
  ASSERT_TRUE(screen->Enter());
  g_App.m_EntityLists.m_PrimaryTargetList.m_List.Items()[0]->SetName("Truck");
  cTerrainObjectInstance* bunker = Place(2, 0, 1800, 0, nullptr);
  bunker->SetName("Bunker");
  g_App.m_EntityLists.m_SecondaryTargetList.Add(bunker);
  bool tab = false;
  SetAsyncKeyStateSource([&tab](int vk) -> int16_t { return vk == 0x09 && tab ? static_cast<int16_t>(0x8000) : 0; });
  struct Case {
    bool debug, tab;
  } off[] = {{false, true}, {true, false}};
  for (const Case& c : off) {
    g_App.m_bDebugMode = c.debug;
    tab = c.tab;
    Vision::Message.ClearPendingTexts2D();
    screen->Update(0.02f);
    EXPECT_TRUE(Vision::Message.GetPendingTexts2D().empty());
  }
  g_App.m_bDebugMode = true;
  tab = true;
  screen->Update(0.02f);
  Vision::Message.ClearPendingTexts2D();
  screen->Update(0.04f);
  g_App.m_bDebugMode = false;
  std::vector<std::pair<int, std::string>> printed;
  for (const auto& t : Vision::Message.GetPendingTexts2D()) {
    EXPECT_EQ(t.x, 0);
    printed.push_back({t.y, t.text});
  }
  ASSERT_EQ(printed.size(), 9u);
  EXPECT_EQ(printed[0].first, 0);
  EXPECT_EQ(printed[0].second.rfind("TIME   ~ ", 0), 0u);
  const float py = screen->GetPlayer()->GetPosition().y;
  const std::vector<std::pair<int, std::string>> rest(printed.begin() + 1, printed.end());
  EXPECT_EQ(rest, (std::vector<std::pair<int, std::string>>{
                      {16, "DIFF   ~ 0.040"},
                      {32, "FPS    ~ 25.000"},
                      {48, "AVGFPS - 33.333"},
                      {96, "POLY   - 0"},
                      {128, "<primary objectives>"},
                      {144, "Truck - " + std::to_string(static_cast<int>(py - 100.0f))},
                      {176, "<secondary objectives>"},
                      {192, "Bunker - " + std::to_string(static_cast<int>(py - 1800.0f))},
                  }));
  Vision::Message.ClearPendingTexts2D();
}

// Every text the in-game screen and its pages show, by id, as the game's
// own table holds it (Windows-1252).
TEST(InGameTexts, EveryIdHasItsText) {
  struct Text {
    int id;
    const char* text;
  };
  const Text texts[] = {
      {1023,
       "Zur\xFC"
       "ck"},
      {1024, "Optionen"},
      {1025, "Standard"},
      {1026, "Anwenden"},
      {1050, "Bloom"},
      {1054, "An"},
      {1055, "Aus"},
      {1056, "Anisotropischer Filter"},
      {1057, "Gamma"},
      {1075, "Musik"},
      {1076, "100%"},
      {1077, "Effekte"},
      {1078, "100%"},
      {1079, "0%"},
      {1080, "0%"},
      {1081, "Controller Sensitivity"},
      {1082, "Mouse Sensitivity"},
      {1083, "Force Feedback aktiv"},
      {1084, "Ja"},
      {1085, "Nein"},
      {1086, "Hoch"},
      {1087, "Runter"},
      {1088, "Links"},
      {1089, "Rechts"},
      {1090,
       "Schie\xDF"
       "en / Best\xE4tigen"},
      {1091, "Pause / Men\xFC"},
      {1092, "Seil ausklinken"},
      {1114, "Weiter"},
      {1115, "Men\xFC"},
      {1119, "Weiter"},
      {1120, "Optionen"},
      {1121, "Men\xFC"},
      {1122, "mission objective accomplished"},
      {1123, "secondary objective accomplished"},
      {1133, "Seil hoch"},
      {1134, "Seil runter"},
      {1135, "Rakete"},
      {1142,
       "Zur\xFC"
       "ck zur Basis"},
  };
  cLanguageTable table(nullptr, 4, 256);
  for (const Text& t : texts) EXPECT_STREQ(table.GetString(t.id), t.text) << t.id;
}

}  // namespace
