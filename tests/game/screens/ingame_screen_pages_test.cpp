// The in-game screen's HUD, its messages and the pages over the frozen
// scene: the briefings, the pause menu, the options panel and the second
// submission's briefing.

#include "tests/game/screens/ingame_screen_test.h"

#include "game/app/file_replace.h"
#include "game/app/file_replace_testing.h"
#include "game/app/game_timer.h"
#include "game/app/paths.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_picture.h"
#include "game/screens/menu_screen_testing.h"
#include "platform/engine/services.h"

using namespace ingame_screen_test;

namespace {

// ---- HUD, messages and the pages over the frozen scene ----------------------

std::string LabelText(cGuiElement* hud, const char* name) {
  auto* label = dynamic_cast<cGuiLabel*>(hud ? hud->FindChild(name) : nullptr);
  return label && label->GetTextObject() ? label->GetTextObject()->GetText() : std::string("<none>");
}

TEST_F(GameScreenTest, ScoreLabelClosesOnTheScoreByTenthsAndTheLastTenPointsAtOnce) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cGuiElement* hud = screen->GetGui()->Find("hud");
  cGameScreen::Counters().m_iScore = 1000;
  screen->m_iShownScore = 0;
  std::vector<std::string> shown;
  for (int i = 0; i < 60 && screen->m_iShownScore != 1000; ++i) {
    screen->UpdateHudAt(100.0, 0.02f);
    shown.push_back(LabelText(hud, "lblScore"));
  }
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[0], "00100");
  EXPECT_EQ(shown[1], "00190");
  EXPECT_EQ(shown[2], "00271");
  EXPECT_EQ(shown.back(), "01000");
  // The step before the end is at most ten points away.
  EXPECT_GE(std::stoi(shown[shown.size() - 2]), 990);
}

TEST_F(GameScreenTest, TimeLabelBlinksRedAndGreenInTheLastMinuteAndEmptiesOnceThePrimaryIsDone) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cGuiElement* hud = screen->GetGui()->Find("hud");
  cGuiElement* time = hud->FindChild("lblTime");
  ASSERT_NE(time, nullptr);
  struct Case {
    float left;
    const char* text;
    float red, green;  // colour in the last minute
  };
  screen->m_bPrimaryDone = false;
  for (const Case& c : {Case{59.7f, "00:59", 0, 1}, Case{59.4f, "00:59", 1, 0}, Case{59.0f, "00:59", 1, 0},
                        Case{0.6f, "00:00", 0, 1}, Case{125.0f, "02:05", -1, -1}}) {
    time->SetColor(0.5f, 0.5f, 0.5f, 1);
    cGameScreen::Counters().m_fMissionTimeLeft = c.left;
    screen->UpdateHudAt(10.0, 0.02f);
    EXPECT_EQ(LabelText(hud, "lblTime"), c.text) << c.left;
    float r, g, b, a;
    time->GetColor(r, g, b, a);
    if (c.red < 0) {
      EXPECT_FLOAT_EQ(r, 0.5f) << "no blinking with a minute or more left";
    } else {
      EXPECT_FLOAT_EQ(r, c.red) << c.left;
      EXPECT_FLOAT_EQ(g, c.green) << c.left;
    }
  }
  screen->m_bPrimaryDone = true;
  screen->UpdateHudAt(10.0, 0.02f);
  EXPECT_EQ(LabelText(hud, "lblTime"), "");
}

TEST_F(GameScreenTest, GaugesDrawTheirBarsWhenTheyChangeAndLowFuelPulsesTheIcon) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cMissionState& state = *g_App.m_GameState;
  const auto& fuelBars = screen->GetBars(cGameScreen::BARS_FUEL);
  ASSERT_FALSE(fuelBars.empty());
  state.m_Fuel.m_Max.Set(100);
  state.m_Fuel.m_Value.Set(100);
  screen->UpdateHudAt(1.0, 0.02f);
  for (cGuiElement* bar : fuelBars) EXPECT_TRUE(bar->IsVisible());
  // 13 of 100 is under two fifteenths: the icon pulses, the bars follow.
  state.m_Fuel.m_Value.Set(13);
  screen->UpdateHudAt(1.0, 0.02f);
  EXPECT_FALSE(fuelBars.back()->IsVisible());
  cGuiElement* fuelIcon = screen->GetGui()->Find("hud")->FindChild("fuelICO");
  ASSERT_NE(fuelIcon, nullptr);
  EXPECT_NEAR(fuelIcon->GetAlpha(), std::fabs(std::sin(1.0f)), 1e-4);
  screen->UpdateHudAt(2.4, 0.02f);
  state.m_Fuel.m_Value.Set(50);
  screen->UpdateHudAt(3.0, 0.02f);
  EXPECT_FLOAT_EQ(fuelIcon->GetAlpha(), 1.0f);
}

TEST_F(GameScreenTest, AboveTheRadarCeilingTheAlarmSoundsAndAfterSixSecondsARocketComes) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cGuiElement* hud = screen->GetGui()->Find("hud");
  cGuiElement* blip = hud->FindChild("radarblip");
  cGuiElement* warning = hud->FindChild("radarwarning");
  ASSERT_NE(screen->GetPlayer(), nullptr);
  // No radar stations: no meter, no warning.
  g_App.m_EntityLists.m_RadarList.m_List.Clear();
  screen->UpdateHudAt(1.0, 0.5f);
  EXPECT_FALSE(blip->IsVisible());
  EXPECT_FALSE(warning->IsVisible());

  // Two stations: the lower one sets the ceiling at 1000 + 200.
  cTerrainObjectInstance* high = Place(0, 0, 0, 1500, nullptr);
  cTerrainObjectInstance* low = Place(0, 0, 0, 1000, nullptr);
  high->SetClassName("cHighRadar");
  low->SetClassName("cLowRadar");
  g_App.m_EntityLists.m_RadarList.m_List.Add(high);
  g_App.m_EntityLists.m_RadarList.m_List.Add(low);
  screen->GetPlayer()->SetPosition(0, 0, 1200);
  const std::size_t before = Vision::Game.GetEntities().size();
  for (int i = 0; i < 20; ++i) screen->UpdateHudAt(1.0 + i, 0.5f);
  EXPECT_TRUE(EntitiesSince<cRocketEntity>(before).empty()) << "exactly at the ceiling is not above it";
  EXPECT_FLOAT_EQ(warning->GetAlpha(), 0.0f);
  float x, y;
  blip->GetPosition(x, y);
  EXPECT_FLOAT_EQ(x, 43.0f);
  EXPECT_FLOAT_EQ(y, 53.0f);

  screen->GetPlayer()->SetPosition(0, 0, 1200.01f);
  for (int i = 0; i < 11; ++i) screen->UpdateHudAt(30.0 + i, 0.5f);
  EXPECT_TRUE(EntitiesSince<cRocketEntity>(before).empty());
  screen->UpdateHudAt(41.0, 0.5f);
  const std::vector<cRocketEntity*> rockets = EntitiesSince<cRocketEntity>(before);
  ASSERT_EQ(rockets.size(), 1u);
  EXPECT_FLOAT_EQ(rockets[0]->GetDamageScale(), 4.5f);
  // It starts 4500 along the strip from the helicopter and flies at it.
  EXPECT_FLOAT_EQ(std::fabs(rockets[0]->GetPosition().y), 4500.0f);
  EXPECT_LT(rockets[0]->GetFlightVector().Dot(rockets[0]->GetPosition()), 0.0f);
  // The rocket is the watching station's in the fight's tally.
  EXPECT_EQ(CombatLog::Summary(), "cLowRadar:0/1/0");
  // Far below the ceiling the meter stops at its end.
  screen->GetPlayer()->SetPosition(0, 0, -5000);
  screen->UpdateHudAt(42.0, 0.5f);
  blip->GetPosition(x, y);
  EXPECT_FLOAT_EQ(y, 53.0f + 38.0f);
  EXPECT_FLOAT_EQ(warning->GetAlpha(), 0.0f);
}

TEST_F(GameScreenTest, TheLargeEnergyBarShowsTheChosenRecordsHealthAndHidesWithoutOne) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cGuiElement* boss = screen->GetGui()->Find("hud")->FindChild("bossenergy");
  ASSERT_NE(boss, nullptr);
  cGuiElement* background = boss->FindChild("background");
  cGuiElement* energy = boss->FindChild("energy");
  ASSERT_TRUE(background && energy);
  float fullW = 0, fullH = 0;
  energy->GetSize(fullW, fullH);
  ASSERT_GT(fullW, 0.0f);
  auto width = [&] {
    float w = 0, h = 0;
    energy->GetSize(w, h);
    EXPECT_FLOAT_EQ(h, fullH);
    return w;
  };

  // Nothing chosen: the group stays out of sight.
  g_App.m_pLargeEnergyRecord = nullptr;
  screen->UpdateHudAt(1.0, 0.02f);
  EXPECT_FALSE(background->IsShown());
  EXPECT_FALSE(energy->IsShown());

  // A boss already down to three quarters before it was chosen: the bar
  // starts from its state, not from a full bar.
  cTerrainObjectInstance* bossRecord = Place(0, 0, 2000, 0, nullptr);
  auto* block = new cEntityState();
  block->m_fHealth = 150.0f;
  block->m_fMaxHealth = 200.0f;
  bossRecord->SetEntityState(block);
  g_App.m_pLargeEnergyRecord = bossRecord;
  struct Step {
    int handedOver;  // -1: no change since the last frame
    float fraction;
    bool energyShown;
  };
  for (const Step& s : {Step{-1, 0.75f, true}, Step{40, 0.4f, true}, Step{-1, 0.4f, true}, Step{100, 1.0f, true},
                        Step{0, 0.0f, false}}) {
    if (s.handedOver >= 0) bossRecord->SetHealthPercent(s.handedOver);
    screen->UpdateHudAt(2.0, 0.02f);
    EXPECT_TRUE(background->IsShown()) << s.handedOver;
    EXPECT_EQ(energy->IsShown(), s.energyShown) << s.handedOver;
    EXPECT_NEAR(width(), fullW * s.fraction, 1e-3) << s.handedOver;
  }
  // The HUD took the handed-over value: it is not read twice.
  EXPECT_EQ(bossRecord->TakeHealthPercent(), -1);

  // Another record (a convoy) replaces the first; then none again.
  cTerrainObjectInstance* convoy = Place(0, 0, 3000, 0, nullptr);
  convoy->SetHealthPercent(20);
  g_App.m_pLargeEnergyRecord = convoy;
  screen->UpdateHudAt(3.0, 0.02f);
  EXPECT_NEAR(width(), fullW * 0.2f, 1e-3);
  EXPECT_TRUE(energy->IsShown());
  g_App.m_pLargeEnergyRecord = nullptr;
  screen->UpdateHudAt(4.0, 0.02f);
  EXPECT_FALSE(background->IsShown());
  EXPECT_FALSE(energy->IsShown());
}

TEST_F(GameScreenTest, LifeIconsFollowTheCampaignsLives) {
  g_App.m_SaveGame->State().m_iLives = 2;
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cGuiElement* bottom = screen->GetGui()->Find("hud")->FindChild("bottom");
  EXPECT_TRUE(bottom->FindChild("life_1")->IsVisible());
  EXPECT_TRUE(bottom->FindChild("life_2")->IsVisible());
  EXPECT_FALSE(bottom->FindChild("life_3")->IsVisible());
  // The running submission's helicopter is the one shown.
  cGuiElement* icons = bottom->FindChild("helicopter");
  EXPECT_TRUE(icons->FindChild("blackhawk")->IsVisible());
  EXPECT_FALSE(icons->FindChild("huey")->IsVisible());
}

TEST_F(GameScreenTest, MessagesShowOneAfterAnotherFadingInAndOutOverASecond) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(screen->ShowMessage(text, 5.0f));
  EXPECT_EQ(screen->GetMessageCount(), 3u);
  cTextObject* first = screen->GetFrontMessage();
  EXPECT_FALSE(first->IsVisible());
  screen->UpdateMessages(0.25f);
  EXPECT_TRUE(first->IsVisible());
  EXPECT_EQ(first->GetColor().a, 0);
  screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 63);
  screen->UpdateMessages(0.25f);
  screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 255) << "faded in after one second";
  // Five seconds on screen, then one second of fading out.
  for (int i = 4; i < 20; ++i) screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 255);
  screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 255);
  screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 191);
  for (int i = 0; i < 3; ++i) screen->UpdateMessages(0.25f);
  EXPECT_EQ(first->GetColor().a, 0);
  EXPECT_EQ(screen->GetMessageCount(), 3u);
  screen->UpdateMessages(0.25f);
  ASSERT_EQ(screen->GetMessageCount(), 2u);
  EXPECT_STREQ(screen->GetFrontMessage()->GetText(), "two");
  EXPECT_TRUE(screen->GetFrontMessage()->IsVisible());
  EXPECT_EQ(screen->GetFrontMessage()->GetColor().a, 0);
}

TEST_F(GameScreenTest, MessagesBeyondTheFontsSixteenTextsAreRefused) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  int shown = 0;
  for (int i = 0; i < 20; ++i) shown += screen->ShowMessage("busy", 5.0f) ? 1 : 0;
  EXPECT_GT(shown, 0);
  EXPECT_LE(shown, 16);
  EXPECT_FALSE(screen->ShowMessage("one more", 5.0f));
  EXPECT_FALSE(screen->ShowMessage(nullptr, 5.0f));
}

TEST_F(GameScreenTest, PauseMenuStopsTheClockMutesTheMissionAndCloseGivesASecondWithoutSteering) {
  g_App.m_fMediaEffectVolume = 0.8f;
  g_Install.Write("sfx/effects/fuel.wav", Wav(1, 22050, 16, Ramp(500)));
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  // A display of 1024 x 768, for where the page puts the cursor.
  Vision::Video.SetBackend(CreateNullVideoBackend(-1));
  ASSERT_TRUE(Vision::Video.Init("", "", nullptr));
  ASSERT_TRUE(Vision::Video.SetMode(VVideoConfig(1024, 768)));
  const int missionSlot = screen->GetSoundSlot(cGameScreen::SND_FUEL);
  ASSERT_GE(missionSlot, 0);
  screen->OpenMenu("menu");
  EXPECT_TRUE(screen->m_bMenuOpen);
  EXPECT_TRUE(g_App.m_Timer.IsPaused());
  EXPECT_FLOAT_EQ(g_App.m_SoundBank->GetVolume(missionSlot), 0.0f);
  EXPECT_FALSE(screen->GetRadarSprite(0)->IsVisible());
  // The cursor shows in the middle, where a click before any mouse move
  // acts.
  auto cursorAt = [&](float x, float y) {
    float cx = -1, cy = -1;
    screen->GetCursor()->GetPos(cx, cy);
    EXPECT_TRUE(screen->GetCursor()->IsVisible());
    EXPECT_FLOAT_EQ(cx, x);
    EXPECT_FLOAT_EQ(cy, y);
  };
  const float midX = 512.0f, midY = 384.0f;
  cursorAt(midX, midY);
  EXPECT_EQ(screen->GetGui()->GetActive(), screen->GetGui()->Find("menu"));
  EXPECT_FALSE(screen->Update(0.1f)) << "the mission does not run under the page";
  // A second open does nothing; the page stays.
  screen->OpenMenu("options");
  EXPECT_EQ(screen->GetGui()->GetActive(), screen->GetGui()->Find("menu"));

  // Continue closes the page.
  cGuiElement* cont = screen->GetGui()->Find("menu")->FindChild("btnMenuContinue");
  ASSERT_NE(cont, nullptr);
  EXPECT_TRUE(screen->OnMouseDown(cont, 0, 0, 1));
  EXPECT_FALSE(screen->m_bMenuOpen);
  EXPECT_FALSE(g_App.m_Timer.IsPaused());
  EXPECT_FLOAT_EQ(g_App.m_SoundBank->GetVolume(missionSlot), 0.8f);
  EXPECT_FLOAT_EQ(screen->m_fInputDelay, 1.0f);
  EXPECT_FALSE(screen->GetCursor()->IsVisible());
  EXPECT_EQ(screen->GetMenuBackground(), nullptr);
  EXPECT_EQ(screen->GetGui()->GetActive(), screen->GetGui()->Find("hud"));
  // The HUD fades in over a third of a second of frame time in seconds,
  // not in one frame.
  EXPECT_TRUE(screen->Update(0.1f));
  EXPECT_NE(screen->GetGui()->GetIncoming(), nullptr);
  EXPECT_TRUE(screen->Update(0.3f));
  EXPECT_TRUE(screen->Update(0.1f));
  EXPECT_EQ(screen->GetGui()->GetIncoming(), nullptr);
  // The controls stay still for one second of frames after the page, so
  // half a second in, half of it is left.
  EXPECT_NEAR(screen->m_fInputDelay, 0.5f, 1e-5f);
  // A second close does nothing.
  screen->m_fInputDelay = 0.0f;
  screen->CloseMenu();
  EXPECT_FLOAT_EQ(screen->m_fInputDelay, 0.0f);
  // Opened again, the page shows the cursor in the middle once more, not
  // where the close put it away.
  screen->OpenMenu("menu");
  cursorAt(midX, midY);
  Vision::Video.DeInit();
  Vision::Video.SetBackend(nullptr);
}

// Over a paused mission the frame loop hands the screen the stopped clock's
// frame time, next to nothing; the pages move on the frame's real time
// instead (here a run held at 24 frames a second). Moving the focus down
// the options panel's sliders leaves one lit: the sliders it passed fade
// out within a second, and so does the over picture of the button it
// left.
TEST_F(GameScreenTest, OnThePausedOptionsPanelOnlyTheFocusedSliderStaysLit) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  screen->OpenMenu("menu");
  cGuiManager* gui = screen->GetGui();
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("menu")->FindChild("btnMenuOptions"), 0, 0, 1));
  ASSERT_TRUE(g_App.m_Timer.IsPaused());
  cGuiElement* options = gui->Find("options");
  auto* apply = dynamic_cast<cGuiButton*>(options->FindChild("btnOptionsApply"));
  ASSERT_NE(apply, nullptr);
  ASSERT_EQ(g_guiFocusedElement, apply);
  const char* sliders[] = {"sldOptionsAudioVolumeEffects", "sldOptionsAudioVolumeMusic",
                           "sldOptionsControlControllerSensitivity", "sldOptionsControlMouseSensitivity"};
  auto light = [&](const char* name) {
    auto* slider = dynamic_cast<cGuiSlider*>(options->FindChild(name));
    return slider && slider->GetFocusPicture() && slider->GetFocusPicture()->IsVisible()
               ? slider->GetFocusPicture()->GetAlpha()
               : 0.0f;
  };
  Vision::Timer.ForceFrameRate(24);
  const float stoppedClock = static_cast<float>(cGameTimer::kMinFrameTime);
  for (int step = 0; step < 4; ++step) {
    ASSERT_TRUE(gui->NavigateDown());
    for (int frame = 0; frame < 3; ++frame) screen->Update(stoppedClock);
  }
  // A second and a quarter later, with the focus on the fourth slider.
  for (int frame = 0; frame < 30; ++frame) screen->Update(stoppedClock);
  Vision::Timer.ForceFrameRate(0);
  ASSERT_EQ(g_guiFocusedElement, options->FindChild(sliders[3]));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(light(sliders[i]), 0.0f) << sliders[i];
  EXPECT_EQ(light(sliders[3]), 1.0f);
  EXPECT_EQ(apply->GetFade(), 0.0f);
  EXPECT_EQ(apply->GetState(), GUI_BUTTON_NORMAL);
  ASSERT_NE(apply->GetPicture(GUI_BUTTON_OVER), nullptr);
  EXPECT_FALSE(apply->GetPicture(GUI_BUTTON_OVER)->IsVisible());
  screen->CloseMenu();
}

TEST_F(GameScreenTest, OptionsBackReturnsToTheStoredValuesAndApplyKeepsTheNewOnes) {
  g_App.m_fMediaMusicVolume = 0.6f;
  g_App.m_fGraphicGamma = 1.0f;
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  screen->OpenMenu("menu");
  cGuiManager* gui = screen->GetGui();
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("menu")->FindChild("btnMenuOptions"), 0, 0, 1));
  EXPECT_EQ(gui->GetActive(), gui->Find("options"));
  auto* music = dynamic_cast<cGuiSlider*>(gui->Find("options")->FindChild("sldOptionsAudioVolumeMusic"));
  auto* gamma = dynamic_cast<cGuiSlider*>(gui->Find("options")->FindChild("sldOptionsVideoGamma"));
  ASSERT_NE(music, nullptr);
  ASSERT_NE(gamma, nullptr);
  EXPECT_NEAR(music->GetValue(), 0.6f, 1e-4);
  gamma->SetValue(1.75f);
  EXPECT_NEAR(gamma->GetValue(), 1.75f, 1e-4);

  // Back: the stored value stays.
  music->SetValue(0.2f);
  screen->OnCommand(music, GUI_CMD_SLIDER_CHANGED, nullptr, 0);
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("options")->FindChild("btnOptionsBack"), 0, 0, 1));
  EXPECT_FLOAT_EQ(g_App.m_fMediaMusicVolume, 0.6f);
  EXPECT_EQ(gui->GetActive(), gui->Find("menu"));

  // Apply: the new value is stored, the bloom toggle makes the glow view.
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("menu")->FindChild("btnMenuOptions"), 0, 0, 1));
  music->SetValue(0.2f);
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("options")->FindChild("chkOptionsVideoFullScreenEffectsYes"), 0, 0, 1));
  ASSERT_EQ(g_App.m_pSceneView, nullptr);
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("options")->FindChild("btnOptionsApply"), 0, 0, 1));
  EXPECT_NEAR(g_App.m_fMediaMusicVolume, 0.2f, 1e-4);
  EXPECT_TRUE(g_App.m_bGraphicUseBloom);
  ASSERT_NE(g_App.m_pSceneView, nullptr);
  EXPECT_EQ(gui->GetActive(), gui->Find("options"));
  // Applied again with the glow still on, the view stays the one made: the
  // same object, with what was set on it since.
  cSceneView* glowView = g_App.m_pSceneView;
  ASSERT_NE(glowView->GetRenderLoop(), nullptr);
  glowView->GetRenderLoop()->SetBlurPasses(7);
  ASSERT_TRUE(screen->OnMouseDown(gui->Find("options")->FindChild("btnOptionsApply"), 0, 0, 1));
  EXPECT_EQ(g_App.m_pSceneView, glowView);
  EXPECT_EQ(g_App.m_pSceneView->GetRenderLoop()->GetBlurPasses(), 7);
  // A label is not a control: the click sound only.
  EXPECT_FALSE(screen->OnMouseDown(gui->Find("options")->FindChild("lblOptions"), 0, 0, 1));
  screen->CloseMenu();
}

// The panel's values are saved with the other options at shutdown. With
// options.dat left unread at start no save of this run writes them, and
// the panel says so where the change was made, in the Options page's words
// for a save that failed; opening the panel again starts it clear.
TEST_F(GameScreenTest, ApplyOnThePanelSaysWhenTheOptionsWillNotBeSaved) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  screen->OpenMenu("menu");
  cGuiManager* gui = screen->GetGui();
  auto* note = dynamic_cast<cGuiLabel*>(gui->Find("options")->FindChild("lblOptionsApplyText"));
  ASSERT_NE(note, nullptr);
  const auto shown = [note] {
    return note->GetTextObject() ? std::string(note->GetTextObject()->GetText()) : std::string();
  };
  for (const bool unread : {false, true, false}) {
    SCOPED_TRACE(unread ? "left unread" : "read");
    user_files::ResetForTests();
    if (unread) LeaveUnread(DataPath("options.dat"));
    ASSERT_TRUE(screen->OnMouseDown(gui->Find("menu")->FindChild("btnMenuOptions"), 0, 0, 1));
    EXPECT_EQ(shown(), "");
    ASSERT_TRUE(screen->OnMouseDown(gui->Find("options")->FindChild("btnOptionsApply"), 0, 0, 1));
    EXPECT_EQ(shown(), unread ? "Die Einstellungen konnten nicht gespeichert werden." : "");
    EXPECT_EQ(gui->GetActive(), gui->Find("options"));
    ASSERT_TRUE(screen->OnMouseDown(gui->Find("options")->FindChild("btnOptionsBack"), 0, 0, 1));
  }
  user_files::ResetForTests();
  screen->CloseMenu();
}

TEST_F(GameScreenTest, AcceptingTheSecondBriefingJoinsTheSecondAreaAndCountsItsObjectives) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  cEntityLists& l = g_App.m_EntityLists;
  cTerrainObjectInstance* firstTarget = Place(0x01, 0, 0, 0, nullptr);
  cTerrainObjectInstance* secondTarget = Place(0x01, 0, 9000, 0, nullptr);
  cTerrainObjectInstance* enemy = Place(0, 0, 9000, 0, nullptr);
  l.m_PrimaryTargetList.m_List.Clear();
  l.m_PrimaryTargetList.m_List.Add(firstTarget);
  l.m_PrimaryTargetList.m_Companion.Add(secondTarget);
  l.m_EnemyList.m_List.Clear();
  l.m_EnemyList.m_Companion.Add(enemy);
  l.m_SecondaryTargetList.m_List.Clear();
  l.m_SecondaryTargetList.m_Companion.Clear();
  screen->m_iHostagesRequired[1] = 0;
  g_App.m_GameState->m_iCurrentSubMission = 1;
  cGameScreen::Counters().m_fPowerUpTimeLeft = 3.0f;
  cGameScreen::Counters().m_iPowerUpKind = 2;

  screen->OpenMenu("missionBriefing");
  ASSERT_EQ(screen->GetGui()->GetActive(), screen->GetGui()->Find("missionBriefing"));
  EXPECT_TRUE(screen->GetGui()->GetActive()->FindChild("background")->IsVisible());
  cGuiElement* accept = screen->GetGui()->Find("missionBriefing")->FindChild("btnMissionBriefingAccept");
  ASSERT_TRUE(screen->OnMouseDown(accept, 0, 0, 1));
  EXPECT_FALSE(screen->m_bMenuOpen);
  EXPECT_EQ(l.m_PrimaryTargetList.m_List.Items(), std::vector<cTerrainObjectInstance*>{secondTarget});
  EXPECT_EQ(firstTarget->GetFlags() & 3u, 0u);
  EXPECT_TRUE(l.m_EnemyList.m_List.Contains(enemy));
  EXPECT_EQ(l.m_EnemyList.m_Companion.GetSize(), 0);
  EXPECT_FALSE(screen->m_bPrimaryDone);
  EXPECT_TRUE(screen->m_bSecondaryDone);
  EXPECT_TRUE(screen->m_bObjectivesPending);
  EXPECT_EQ(screen->m_iTargetCount, 1);
  EXPECT_EQ(cGameScreen::Counters().m_iPowerUpKind, 0);
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fPowerUpTimeLeft, 0.0f);
  g_App.m_GameState->m_iCurrentSubMission = 0;
}

static uint8_t g_TestBorderFlags[cWorldQueries::kBorderFlagCount];

TEST_F(GameScreenTest, AcceptingTheSecondBriefingPlaysBetweenTheSecondSubmissionsBorders) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  ProvidePlayfieldClasses();
  WorldQueries::Recording().m_pBorderFlags = g_TestBorderFlags;
  std::fill(std::begin(g_TestBorderFlags), std::end(g_TestBorderFlags), 0);
  g_TestBorderFlags[0] = 1;
  cBorderEntity::ClearBorders();
  // Two borders for each submission, placed as the terrain places them.
  const struct {
    float y;
    uint32_t id;
  } kBorders[] = {{-3700, 0}, {650, 0}, {850, 1}, {3700, 1}};
  for (const auto& b : kBorders) {
    cTerrainObjectInstance* r = Place(0, 0, b.y, 0, "gfx/terrain/models/crate.v3o");
    r->SetClassName("cBorderEntity");
    r->SetBorderId(b.id);
    ASSERT_TRUE(r->Realize(true));
    r->GetEntity()->AllocState();
    r->GetEntity()->Init();
    r->Release();
  }
  float minY = 0, maxY = 0;
  cBorderEntity::GetBorderLimits(minY, maxY);
  EXPECT_FLOAT_EQ(minY, -3700.0f);
  EXPECT_FLOAT_EQ(maxY, 650.0f);

  // The second submission names border 1 only: after its briefing the
  // strip is its own part, even with the border records released.
  std::fill(std::begin(g_TestBorderFlags), std::end(g_TestBorderFlags), 0);
  g_TestBorderFlags[1] = 1;
  g_App.m_GameState->m_iCurrentSubMission = 1;
  screen->OpenMenu("missionBriefing");
  cGuiElement* accept = screen->GetGui()->Find("missionBriefing")->FindChild("btnMissionBriefingAccept");
  ASSERT_TRUE(screen->OnMouseDown(accept, 0, 0, 1));
  cBorderEntity::GetBorderLimits(minY, maxY);
  EXPECT_FLOAT_EQ(minY, 850.0f);
  EXPECT_FLOAT_EQ(maxY, 3700.0f);
  EXPECT_EQ(cBorderEntity::GetBorders().size(), 2u);
  for (cTerrainObjectInstance* r : g_App.m_EntityLists.m_BorderList.Items()) EXPECT_EQ(r->GetEntity(), nullptr);
  g_App.m_GameState->m_iCurrentSubMission = 0;
  cBorderEntity::ClearBorders();
}

TEST_F(GameScreenTest, TheCancelButtonsLeaveForTheCampaignMap) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  screen->OpenMenu("menu");
  ASSERT_TRUE(screen->OnMouseDown(screen->GetGui()->Find("menu")->FindChild("btnMenuCancel"), 0, 0, 1));
  EXPECT_NE(dynamic_cast<cMenuScreen*>(screen->GetNext()), nullptr);
}

TEST_F(GameScreenTest, TheTestEntryPointStartsAMissionDirectly) {
  screen = ingame_testing::StartMission("demo_start");
  EXPECT_EQ(ActiveScreen, screen);
  EXPECT_TRUE(screen->IsEntered());
  EXPECT_TRUE(screen->Leave());
}

}  // namespace

namespace {

// The page input of the in-game pages tests: kept as the test leaves it,
// presses for one frame.
cMenuInputFrame& PageInput() {
  static cMenuInputFrame frame;
  return frame;
}
cMenuInputFrame NextPageInput() {
  const cMenuInputFrame frame = PageInput();
  for (bool& pressed : PageInput().m_bPressed) pressed = false;
  PageInput().m_iPresses = 0;
  return frame;
}
void HoldPageKey(int action, bool down) {
  PageInput().m_bDown[action] = down;
  PageInput().m_fHeld[action] = down ? 1.0f : 0.0f;
}

}  // namespace

// The pause menu and the second submission's briefing opened while Space
// (the gun) and Down are held: neither the lit button is pressed nor the
// focus moved, however long they are held, also when Down, on a stick
// pushed further, rises again. Let go and pressed again, Space
// presses the lit button, which closes the page. The pause menu is opened
// a second time right after it closed, the same page again with the keys
// held anew: they are held back as on its first opening.
TEST_F(GameScreenTest, KeysHeldAsAnInGamePageOpensPressNothingOnIt) {
  screen = ingame_testing::StartMission("demo_start");
  ASSERT_TRUE(screen->IsEntered());
  MenuScreenTesting::SetInputSource(&NextPageInput);
  struct SourceReset {
    ~SourceReset() { MenuScreenTesting::Reset(); }
  } sourceReset;
  int opening = 0;
  for (const char* page : {"menu", "menu", "missionbriefing"}) {
    SCOPED_TRACE(std::string(page) + ", opening " + std::to_string(++opening));
    PageInput() = {};
    HoldPageKey(1, true);
    HoldPageKey(4, true);
    screen->OpenMenu(page);
    ASSERT_TRUE(screen->m_bMenuOpen);
    const cGuiElement* lit = g_guiFocusedElement;
    ASSERT_NE(lit, nullptr);
    for (int frame = 0; frame < 40; ++frame) {
      // Down on a game controller's stick, pushed further while held,
      // rises once more.
      if (frame == 20) {
        PageInput().m_bPressed[1] = true;
        PageInput().AddPress(1);
      }
      screen->Update(0.05f);
    }
    EXPECT_TRUE(screen->m_bMenuOpen);
    EXPECT_EQ(g_guiFocusedElement, lit);
    HoldPageKey(1, false);
    HoldPageKey(4, false);
    screen->Update(0.05f);
    HoldPageKey(4, true);
    PageInput().m_bPressed[4] = true;
    PageInput().AddPress(4);
    screen->Update(0.05f);
    EXPECT_FALSE(screen->m_bMenuOpen);
    HoldPageKey(4, false);
    screen->CloseMenu();
  }
}
