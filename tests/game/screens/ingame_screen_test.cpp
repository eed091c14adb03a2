// The in-game screen's mission lifecycle over the staged demo data: Enter's
// steps in order on a world manager that loads a small terrain of the
// test's own, the entities and masks it makes,
// Leave's teardown, a second mission on the same data, and the failure
// paths (no description, no world manager, a terrain that does not load)
// after which the screen keeps running without a mission.

#include "tests/game/screens/ingame_screen_test.h"

#include <fstream>
#include <iterator>

#include "game/app/audio/buffer_voice.h"
#include "tests/game/screens/logged_lines.h"

using namespace ingame_screen_test;

namespace {

TEST_F(GameScreenTest, TheDemoMissionEntersInOrderAndBuildsItsWorld) {
  Start();
  ASSERT_NE(g_App.m_GameState->m_pMissionDescription, nullptr);
  ASSERT_FALSE(g_App.m_GameState->m_pMissionDescription->IsEmpty());
  EXPECT_STREQ(screen->GetMissionFileName(), "demo_start.xml");
  ASSERT_TRUE(screen->Enter());
  EXPECT_TRUE(screen->IsEntered());

  // The world's steps, in order: the sun's light, the depth shadows (full
  // size, every frame, with the world's geometry) and the ground fog flag
  // are set when the terrain starts to load; the time of day's sky comes
  // after it, stopped.
  const std::string stage = g_Install.Root().string();
  const std::vector<std::string> expected = {
      "terrain.load:" + stage + "/gfx/terrain/demo",
      "world light:1 shadows:512,0,1 noGroundFog:1 sky:0 speed:0.25 ground:0",
  };
  EXPECT_EQ(Journal(), expected);
  // Every effect pool of the mission, each the one the entities reach, and
  // the sky backdrop on the engine's render hooks.
  EXPECT_EQ(MissionPools(), cGameScreen::kPools);
  EXPECT_TRUE(screen->GetSky().IsRegistered());
  EXPECT_EQ(WorldState(), "world light:1 shadows:512,0,1 noGroundFog:1 sky:1 speed:0 ground:9");
  // The helicopter faces the mission's start direction, its racks filled.
  const auto* heli = dynamic_cast<const cPlayerHelicopterEntity*>(screen->GetPlayer());
  ASSERT_NE(heli, nullptr);
  EXPECT_FLOAT_EQ(heli->GetFacing(), 1.0f);
  EXPECT_EQ(ShownRackRockets(screen->GetPlayer()), 8);
  EXPECT_TRUE(overlayDuringLoad);
  EXPECT_EQ(screen->GetLoadingOverlay(), nullptr);

  // Carriers take what touches their box, faces included.
  ASSERT_EQ(carrier->GetLinkedInstances().size(), 1u);
  EXPECT_EQ(carrier->GetLinkedInstances()[0], carried);
  EXPECT_EQ(carried->GetCarrier(), carrier);
  EXPECT_EQ(apart->GetCarrier(), nullptr);

  // The hostage beyond the world's end moves to the other half.
  const cEntityLists& l = g_App.m_EntityLists;
  EXPECT_EQ(l.m_HostageList.m_List.GetSize(), 2);
  EXPECT_EQ(l.m_HostageList.m_Companion.GetSize(), 1);
  EXPECT_EQ(screen->m_iHostageCount[0], 2);
  EXPECT_EQ(screen->m_iHostageCount[1], 1);
  EXPECT_EQ(screen->m_iHostagesRequired[0], 2u);  // the demo asks for all of them
  EXPECT_FALSE(screen->m_bPrimaryDone);           // a primary target stands
  EXPECT_TRUE(screen->m_bSecondaryDone);
  EXPECT_TRUE(screen->m_bObjectivesPending);
  EXPECT_EQ(screen->m_iTargetCount, 1);
  EXPECT_EQ(screen->m_iFriendCount, 1);
  EXPECT_EQ(cGameScreen::Counters().m_iScore, 120);

  // Markers, radar sprites, cursor, pools and the player.
  const cMissionObjects& objects = *g_App.m_MissionState;
  for (VisScreenMask_cl* marker : objects.m_pMarkers) {
    ASSERT_NE(marker, nullptr);
    EXPECT_FALSE(marker->IsVisible());
  }
  ASSERT_NE(screen->GetCursor(), nullptr);
  EXPECT_FALSE(screen->GetCursor()->IsVisible());
  for (int i = 0; i < cGameScreen::kRadarSprites; ++i) ASSERT_NE(screen->GetRadarSprite(i), nullptr);
  ASSERT_NE(screen->GetRadarSprite(0)->GetMask(), nullptr);
  EXPECT_EQ(screen->GetRadarSprite(1)->GetMask()->GetOrder(), screen->GetRadarSprite(0)->GetMask()->GetOrder() - 1);
  EXPECT_NE(objects.m_pSmokePool, nullptr);
  EXPECT_EQ(objects.m_pSmokePool, screen->GetPool(cMissionPools::POOL_SMOKE));
  EXPECT_EQ(objects.m_pDustPool, screen->GetPool(cMissionPools::POOL_DUST));
  EXPECT_EQ(objects.m_pDamageSmokePool, screen->GetPool(cMissionPools::POOL_DAMAGE_SMOKE));
  EXPECT_EQ(screen->GetGroundFogPool(), nullptr);
  ASSERT_NE(screen->GetPlayer(), nullptr);
  EXPECT_EQ(objects.m_pPlayer, screen->GetPlayer());
  const VisVector_cl& at = screen->GetPlayer()->GetPosition();
  EXPECT_FLOAT_EQ(at.x, 0.0f);
  EXPECT_FLOAT_EQ(at.y, 1500.0f);
  EXPECT_FLOAT_EQ(at.z, 500.0f);
  EXPECT_FLOAT_EQ(screen->GetPlayer()->GetOrientation().x, -90.0f);
  EXPECT_FLOAT_EQ(camera.GetPosition().x, -5250.0f);
  EXPECT_FLOAT_EQ(camera.GetPosition().y, 1500.0f);
  EXPECT_FLOAT_EQ(camera.GetPosition().z, 450.0f);

  // The HUD page is up; the GUI holds the three files' pages.
  ASSERT_NE(screen->GetGui(), nullptr);
  EXPECT_NE(screen->GetGui()->Find("hud"), nullptr);
  EXPECT_NE(screen->GetGui()->Find("menu"), nullptr);
  EXPECT_NE(screen->GetGui()->Find("missionBriefing"), nullptr);
  ASSERT_NE(screen->m_pRocketIcon, nullptr);
  EXPECT_TRUE(screen->m_pRocketIcon->IsVisible());  // the blackhawk carries rockets
  ASSERT_NE(screen->m_pCrewIcon, nullptr);
  EXPECT_FALSE(screen->m_pCrewIcon->IsVisible());  // hostages to rescue
  ASSERT_NE(screen->m_pCrewWarnIcon, nullptr);
  EXPECT_TRUE(screen->m_pCrewWarnIcon->IsVisible());

  // Gauges of the demo's equipment, the day and the time limit.
  const cMissionState& state = *g_App.m_GameState;
  EXPECT_EQ(state.m_iWeaponKind, 1);
  EXPECT_EQ(state.m_PlayerEnergy.m_Value.Get(), kArmorMaxBlackhawk);
  EXPECT_EQ(state.m_Ammo.m_Value.Get(), 64800.00390625);
  EXPECT_EQ(state.m_Fuel.m_Value.Get(), 100.0);
  EXPECT_EQ(state.m_Rockets.m_Max.Get(), 8.0);
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fMissionTimeLeft, 480.0f);
  EXPECT_FLOAT_EQ(screen->m_fDayStart, 570.0f / 1440.0f);
  EXPECT_FLOAT_EQ(screen->m_fDayNow, screen->m_fDayStart);
  EXPECT_NEAR(screen->m_fDayRate, (30.0f / 1440.0f) / 480.0f, 1e-9);

  // Sounds: the theme plays, the radio holds a mission-start call.
  ASSERT_GE(g_MusicPlayer.GetCurrentSlot(), 0);
  EXPECT_NE(std::string(g_App.m_SoundBank->FileName(g_MusicPlayer.GetCurrentSlot())).find("theme.wav"),
            std::string::npos);
  const cRadioMessages& radio = objects.m_Radio;
  EXPECT_GE(radio.m_iPendingSlot, 0);
  EXPECT_EQ(radio.m_iPendingPriority, 0);
  EXPECT_FLOAT_EQ(radio.m_fPendingDelay, 1.0f);
  EXPECT_FALSE(g_App.m_Timer.IsPaused());
  // The atmosphere loop is sfx/music followed by the mission's atmo text.
  ASSERT_GE(screen->GetAtmosphereSlot(), 0);
  const std::string atmo = g_App.m_SoundBank->FileName(screen->GetAtmosphereSlot());
  EXPECT_NE(atmo.find("sfx/effects/../music/atmo_jungle"), std::string::npos) << atmo;

  // Frames run with the 3-D view on.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(screen->Update(1.0f / 30.0f));
}

// The mission's atmosphere loop (sfx/music followed by its atmo text,
// loaded through the effect library) in a format the sound device makes no
// buffer for, nine channels, is named in the log with its format, and the
// mission plays on without it; a loop it can play is taken without a word.
TEST_F(GameScreenTest, AnAtmosphereLoopTheSoundDeviceCannotPlayIsNamedAndTheMissionPlaysOn) {
  std::ifstream in(Stage("campaign/demo_start.xml"), std::ios::binary);
  const std::string demo{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_NE(demo.find("<atmo>/atmo_jungle</atmo>"), std::string::npos);
  for (const bool playable : {true, false}) {
    SCOPED_TRACE(playable ? "one channel" : "nine channels");
    // A loop of its own for each case: a sound is named once a run.
    const std::string atmo = playable ? "atmo_calm" : "atmo_nine";
    std::string mission = demo;
    mission.replace(mission.find("/atmo_jungle"), 12, "/" + atmo);
    g_Install.Write("campaign/demo_start.xml", mission);
    g_Install.Write("sfx/music/" + atmo + ".wav", Wav(playable ? 1 : 9, 22050, 16, Ramp(18 * 200)));
    Start();
    debug_output::Clear();
    ASSERT_TRUE(screen->Enter());
    const int slot = screen->GetAtmosphereSlot();
    ASSERT_GE(slot, 0);
    const std::string file = g_App.m_SoundBank->FileName(slot);
    EXPECT_NE(file.find("sfx/effects/../music/" + atmo + ".wav"), std::string::npos) << file;
    const auto* voice = dynamic_cast<const cBufferVoice*>(g_App.m_SoundBank->GetVoice(slot, 0));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->Buffer() != nullptr, playable);
    const std::vector<std::string> named =
        playable ? std::vector<std::string>{}
                 : std::vector<std::string>{"Sound \"" + file +
                                            "\" is refused: the sound device makes no buffer for it (9 channels, 16 "
                                            "bits, 22050 Hz)"};
    EXPECT_EQ(LoggedLines("Sound"), named);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(screen->Update(1.0f / 30.0f));
    EXPECT_TRUE(screen->IsEntered());
    EXPECT_TRUE(screen->Leave());
    ActiveScreen = nullptr;
    delete screen;
    screen = nullptr;
    Vision::Game.FreeRemovedEntities();
  }
}

TEST_F(GameScreenTest, LeaveTearsDownInOrderAndASecondMissionStartsClean) {
  Start();
  ASSERT_TRUE(screen->Enter());
  for (int i = 0; i < 3; ++i) screen->Update(0.02f);
  // The pause menu is open when the mission is left.
  screen->OpenMenu("menu");
  EXPECT_FALSE(screen->Update(0.02f));
  EXPECT_TRUE(g_App.m_Timer.IsPaused());
  const int firstPlayer = screen->GetPlayer()->GetNumber();
  EXPECT_TRUE(screen->Leave());
  // The world is taken down: shadows, the sky, the terrain's ground and
  // the light; the sky overlay and the pools with it.
  EXPECT_EQ(WorldState(), "world light:0 shadows:none noGroundFog:1 sky:0 speed:0 ground:0");
  EXPECT_FALSE(worldManager.IsTerrainLoaded());
  EXPECT_FALSE(screen->GetSky().IsRegistered());
  EXPECT_EQ(MissionPools(), 0);
  EXPECT_EQ(Vision::Game.GetEntityByNumber(firstPlayer), nullptr) << "the player is gone";
  EXPECT_FALSE(screen->m_bMenuOpen);
  EXPECT_FALSE(g_App.m_Timer.IsPaused());
  EXPECT_EQ(screen->GetGui(), nullptr);
  EXPECT_EQ(g_App.m_GameState->m_pMissionDescription, nullptr);
  const cMissionObjects& objects = *g_App.m_MissionState;
  EXPECT_EQ(objects.m_pPlayer, nullptr);
  EXPECT_EQ(objects.m_pSmokePool, nullptr);
  for (VisScreenMask_cl* marker : objects.m_pMarkers) EXPECT_EQ(marker, nullptr);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iCredits, 3);  // lives were left
  delete screen;
  screen = nullptr;
  ActiveScreen = nullptr;
  Vision::Game.FreeRemovedEntities();

  // The same mission again, now on a terrain without a start platform:
  // the first mission's platform position is still the one the helicopter
  // starts over.
  withStartPlatform = false;
  Journal().clear();
  Start();
  ASSERT_TRUE(screen->Enter());
  // The terrain loads on the world the first mission left, and the sky
  // comes after it.
  EXPECT_EQ(Entries("world "),
            std::vector<std::string>{"world light:1 shadows:512,0,1 noGroundFog:1 sky:0 speed:0 ground:0"});
  EXPECT_EQ(WorldState(), "world light:1 shadows:512,0,1 noGroundFog:1 sky:1 speed:0 ground:9");
  ASSERT_NE(screen->GetPlayer(), nullptr);
  EXPECT_FLOAT_EQ(screen->GetPlayer()->GetPosition().y, 1500.0f);
  EXPECT_FLOAT_EQ(screen->GetPlayer()->GetPosition().z, 500.0f);
  EXPECT_EQ(carrier->GetLinkedInstances().size(), 1u);
  EXPECT_EQ(g_App.m_EntityLists.m_HostageList.m_List.GetSize(), 2);
  EXPECT_EQ(MissionPools(), cGameScreen::kPools);
  EXPECT_TRUE(screen->Update(0.02f));
  EXPECT_TRUE(screen->Leave());
}

// After the mission is left, nothing it made is left: the player, what
// the mission placed, its rockets and effects are freed with Leave, not
// only marked. The pages after a mission draw no 3-D frame, where the
// frame loop frees what was removed, so they would live on into the next
// mission's load and be taken down inside it. What was there before the
// mission stays; the same mission started again finds none of the first
// one's entities.
TEST_F(GameScreenTest, LeavingAMissionFreesWhatItMadeAndAStartAgainFindsNoneOfIt) {
  std::vector<int> kept;
  for (int i = 0; i < 3; ++i)
    kept.push_back(Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(0, 0, 0))->GetNumber());
  Start();
  ASSERT_TRUE(screen->Enter());
  const int atFirstStart = Vision::Game.GetEntityCount();
  for (int i = 0; i < 3; ++i) screen->Update(0.02f);
  // Something in flight when the mission ends, made after the player.
  const int stray = Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(0, 1500, 400))->GetNumber();
  std::vector<int> made;
  for (const VisBaseEntity_cl* e : Vision::Game.GetEntities())
    if (!e->IsRemoved() && std::find(kept.begin(), kept.end(), e->GetNumber()) == kept.end())
      made.push_back(e->GetNumber());
  ASSERT_GT(made.size(), 2u) << "the player and what the mission placed";
  ASSERT_NE(std::find(made.begin(), made.end(), stray), made.end());

  EXPECT_TRUE(screen->Leave());
  delete screen;
  ActiveScreen = screen = nullptr;
  // Freed: the table holds what was there before the mission, and only that.
  std::vector<int> left;
  for (const VisBaseEntity_cl* e : Vision::Game.GetEntities()) left.push_back(e->GetNumber());
  EXPECT_EQ(left, kept);

  Start();
  ASSERT_TRUE(screen->Enter());
  EXPECT_EQ(Vision::Game.GetEntityCount(), atFirstStart) << "the same mission starts with the same entities";
  for (int n : kept) EXPECT_NE(Vision::Game.GetEntityByNumber(n), nullptr);
}

TEST_F(GameScreenTest, ATerrainThatDoesNotLoadStopsTheMissionWithAClearErrorAndGoesBackToTheMap) {
  // The mission's terrain file ends inside its first chunk's header.
  g_Install.Write("gfx/terrain/demo.PCTerrain", "HVAL");
  cCampaignState& campaign = g_App.m_SaveGame->State();
  campaign.m_iLives = 2;
  campaign.m_iCredits = 1;
  campaign.m_iScore = 4321;
  campaign.m_iPlayTime = 99;
  const int livesBefore = 2, creditsBefore = 1, scoreBefore = 4321, playTimeBefore = 99;
  Start();
  win32_system::ClearMessageBoxes();
  EXPECT_FALSE(screen->Enter());
  EXPECT_FALSE(screen->IsEntered());
  const auto boxes = win32_system::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("demo_start.xml"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("\"demo\""), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("could not be loaded (truncated chunk header)"), std::string::npos) << boxes[0].text;
  // Nothing of the mission was built on the empty world.
  EXPECT_FALSE(worldManager.IsTerrainLoaded());
  EXPECT_EQ(timeOfDay.GetSky(), nullptr);
  EXPECT_EQ(MissionPools(), 0);
  EXPECT_EQ(screen->GetPlayer(), nullptr);
  EXPECT_EQ(screen->GetGui(), nullptr);
  EXPECT_EQ(screen->GetLoadingOverlay(), nullptr);
  EXPECT_FALSE(g_App.m_Timer.IsPaused());
  EXPECT_EQ(Vision::Game.GetEntityCount(), 0);

  // The player is sent back to the mission map (not left on a screen with
  // nothing to run), with the campaign as it was.
  auto* next = dynamic_cast<cMenuScreen*>(screen->GetNext());
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->IsContinue());
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, livesBefore);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iScore, scoreBefore);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iPlayTime, playTimeBefore);
  // Until the frame loop takes it, the screen runs without a mission.
  EXPECT_FALSE(screen->Update(0.02f));
  screen->OnEngineEvent(0, 0.0f);
  screen->ActivatePowerUp(1);
  screen->OpenMenu("menu");
  EXPECT_FALSE(screen->m_bMenuOpen);
  EXPECT_TRUE(screen->Leave());
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, livesBefore);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iCredits, creditsBefore);
  EXPECT_FALSE(screen->Update(0.02f));
}

TEST_F(GameScreenTest, RefusalsBeforeTheWorldIsBuilt) {
  // No description: nothing at all happens but the way back to the map.
  Start("no_such_mission");
  EXPECT_TRUE(g_App.m_GameState->m_pMissionDescription->IsEmpty());
  EXPECT_FALSE(screen->Enter());
  EXPECT_TRUE(Journal().empty());
  EXPECT_NE(dynamic_cast<cMenuScreen*>(screen->GetNext()), nullptr);
  EXPECT_FALSE(screen->Update(0.1f));
  EXPECT_TRUE(screen->Leave());
  delete screen;
  screen = nullptr;

  // A name that leaves the campaign folder is never opened.
  for (const char* name : {"../options", "sub/demo_start", "..\\demo_start", "demo..start"}) {
    Journal().clear();
    Start(name);
    EXPECT_TRUE(g_App.m_GameState->m_pMissionDescription->IsEmpty()) << name;
    EXPECT_FALSE(screen->Enter()) << name;
    delete screen;
    screen = nullptr;
  }

  // No world manager: the set-up before it runs, the world is not touched.
  Journal().clear();
  g_App.m_pWorldManager = nullptr;
  Start();
  EXPECT_FALSE(screen->Enter());
  EXPECT_EQ(WorldState(), "world light:1 shadows:none noGroundFog:0 sky:0 speed:0.25 ground:0");
  EXPECT_EQ(At("terrain."), -1);
  EXPECT_FALSE(screen->Update(0.1f));
  EXPECT_TRUE(screen->Leave());
}

// The world steps ask the world manager start-up made; without one (before
// start-up, after shut-down) they leave the world alone, and the terrain
// load says why it failed.
TEST_F(GameScreenTest, WithoutAWorldManagerTheWorldStepsDoNothing) {
  g_App.m_pWorldManager = nullptr;
  const std::string before = WorldState();
  std::string error;
  EXPECT_FALSE(IngameWorld::HasWorldManager());
  EXPECT_FALSE(IngameWorld::LoadTerrain(Stage("gfx/terrain/demo"), error));
  EXPECT_EQ(error, "No world manager.");
  EXPECT_EQ(At("terrain.load:"), -1);
  IngameWorld::SetTerrainNoGroundFog(true);
  IngameWorld::SetDepthShadowEnabled(true, false, false, true);
  IngameWorld::TimeOfDayInit();
  IngameWorld::SetTimeOfDaySpeed(0.0f);
  IngameWorld::ApplyDayTime(0.5f);
  IngameWorld::TimeOfDayDeInit();
  IngameWorld::UnloadTerrain();
  EXPECT_EQ(WorldState(), before);
}

// The gun fires from the player helicopter's own barrel pairs, which take
// turns; anything else has no barrels.
TEST_F(GameScreenTest, TheGunFiresFromTheHelicoptersBarrelPairs) {
  Start();
  ASSERT_TRUE(screen->Enter());
  auto* heli = dynamic_cast<cPlayerHelicopterEntity*>(screen->GetPlayer());
  ASSERT_NE(heli, nullptr);
  ASSERT_GT(heli->GetBarrelCount(), 0);
  for (int n = 0; n < 4; ++n) {
    VisVector_cl muzzle, direction, wantMuzzle, wantDirection;
    ASSERT_TRUE(IngameWorld::GunBarrel(heli, n, muzzle, direction)) << n;
    ASSERT_TRUE(heli->GetBonePairMatrices(n, wantMuzzle, wantDirection));
    EXPECT_EQ((muzzle - wantMuzzle).GetLength(), 0.0f) << n;
    EXPECT_EQ((direction - wantDirection).GetLength(), 0.0f) << n;
    EXPECT_NEAR(direction.GetLength(), 1.0f, 1e-4f) << n;
  }
  VisVector_cl muzzle, direction;
  EXPECT_FALSE(IngameWorld::GunBarrel(nullptr, 1, muzzle, direction));
  VisBaseEntity_cl* other = Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(0, 0, 0));
  EXPECT_FALSE(IngameWorld::GunBarrel(other, 1, muzzle, direction));
}

TEST_F(GameScreenTest, MissingScreenFilesLeaveAMissionWithoutHud) {
  g_Install.Hide("gfx/screens");
  Start();
  ASSERT_TRUE(screen->Enter());
  ASSERT_NE(screen->GetGui(), nullptr);
  EXPECT_EQ(screen->GetGui()->Find("hud"), nullptr);
  EXPECT_EQ(screen->m_pRocketIcon, nullptr);
  EXPECT_EQ(screen->m_pCrewWarnIcon, nullptr);
  EXPECT_TRUE(screen->Update(0.02f));
  EXPECT_TRUE(screen->Leave());
}

TEST_F(GameScreenTest, BloomGroundFogAndLowDetail) {
  g_App.m_bGraphicUseBloom = true;
  g_App.m_iGraphicDetailObjects = 0;
  WriteCampaign("fog",
                "<mission><name>x</name><border>0</border><rescue>50</rescue><helicopter>BlackHawk</helicopter>"
                "<equipment><fuel>70</fuel><swat>0</swat><weapon>mg</weapon><armor>50</armor></equipment>"
                "<time><mission>01:00:00</mission><day><start>22:00:00</start><end>02:00:00</end></day></time>"
                "</mission>");
  Start("fog");
  ASSERT_TRUE(screen->Enter());
  // The glow view: four blur passes of 0.3, glow 0.25, 5, 4.
  ASSERT_NE(g_App.m_pSceneView, nullptr);
  const cGlowRenderLoop* glow = g_App.m_pSceneView->GetRenderLoop();
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->GetBlurPasses(), 4);
  EXPECT_FLOAT_EQ(glow->GetBlurStep(), 0.3f);
  float glowA = 0, glowB = 0, glowC = 0;
  glow->GetGlowParams(glowA, glowB, glowC);
  EXPECT_FLOAT_EQ(glowA, 0.25f);
  EXPECT_FLOAT_EQ(glowB, 5.0f);
  EXPECT_FLOAT_EQ(glowC, 4.0f);
  EXPECT_FALSE(worldManager.GetTerrain().HasNoGroundFog());
  // Low detail: the explosion, fire and damage-smoke pools only, and the
  // ground fog.
  EXPECT_EQ(MissionPools(), 3);
  for (int kind : {cMissionPools::POOL_EXPLOSION, cMissionPools::POOL_FIRE, cMissionPools::POOL_DAMAGE_SMOKE})
    EXPECT_NE(screen->GetPool(kind), nullptr) << kind;
  EXPECT_EQ(g_MissionPools.m_pGroundFogPool, screen->GetGroundFogPool());
  EXPECT_EQ(g_App.m_MissionState->m_pSmokePool, nullptr);
  EXPECT_NE(screen->GetGroundFogPool(), nullptr);
  // Half of the two hostages in play are to be rescued.
  EXPECT_EQ(screen->m_iHostagesRequired[0], 1u);
  EXPECT_FALSE(screen->m_bPrimaryDone);
  ASSERT_NE(screen->m_pCrewWarnIcon, nullptr);
  EXPECT_TRUE(screen->m_pCrewWarnIcon->IsVisible());
  ASSERT_NE(screen->m_pRocketIcon, nullptr);
  EXPECT_TRUE(screen->m_pRocketIcon->IsVisible());
  EXPECT_EQ(ShownRackRockets(screen->GetPlayer()), 8);
  EXPECT_EQ(g_App.m_GameState->m_PlayerEnergy.m_Value.Get(), 50 * static_cast<double>(7799.99951171875f) / 100);
  // The day wraps over midnight.
  EXPECT_NEAR(screen->m_fDayStart, 0.9166667f, 1e-6);
  EXPECT_NEAR(screen->m_fDayEnd, 0.0833333f, 1e-6);
  EXPECT_NEAR(screen->m_fDayRate, (0.0833333f - 0.9166667f + 1.0f) / 3600.0f, 1e-9);

  EXPECT_TRUE(screen->Leave());
  EXPECT_EQ(g_App.m_pSceneView, nullptr);
  EXPECT_EQ(g_MissionPools.m_pGroundFogPool, nullptr);
}

TEST_F(GameScreenTest, TheDisplayModeSwitchesOnlyAwayFromTheMenuMode) {
  Start();
  Vision::Video.ChangeScreenResolution(1024, 768);
  ASSERT_TRUE(screen->Enter());
  EXPECT_EQ(g_App.m_iDisplayWidth, 1024);
  EXPECT_TRUE(screen->Leave());
  delete screen;
  screen = nullptr;

  // Without an open video mode the engine reports no size, and the options
  // keep theirs.
  g_App.m_iDisplayWidth = 1280;
  g_App.m_iDisplayHeight = 960;
  Start();
  ASSERT_TRUE(screen->Enter());
  EXPECT_EQ(g_App.m_iDisplayWidth, 1280);
  EXPECT_EQ(g_App.m_iDisplayHeight, 960);
  EXPECT_TRUE(screen->Leave());
}

TEST_F(GameScreenTest, LeaveAppliesTheGameOverContinue) {
  struct Case {
    int lives, credits, score;
    int livesAfter, creditsAfter, scoreAfter;
  };
  for (const Case& c : {Case{1, 2, 500, 1, 2, 500}, Case{0, 2, 500, 3, 1, 0}, Case{-1, 0, 10, 3, 0, 0}}) {
    cCampaignState& s = g_App.m_SaveGame->State();
    s.m_iLives = c.lives;
    s.m_iCredits = c.credits;
    s.m_iScore = c.score;
    cGameScreen leaving("no_such_mission");
    EXPECT_TRUE(leaving.Leave());
    EXPECT_EQ(s.m_iLives, c.livesAfter);
    EXPECT_EQ(s.m_iCredits, c.creditsAfter);
    EXPECT_EQ(s.m_iScore, c.scoreAfter);
  }
}

TEST_F(GameScreenTest, SubmissionGaugesAtStartAndOnASwitch) {
  cGameScreen s("no_such_mission");
  cSubMission sub;
  std::strcpy(sub.m_szHelicopter, "huey");
  sub.m_Armor.Set(50);
  sub.m_Ammo.Set(100);
  sub.m_Fuel.Set(80);
  s.SetupSubmissionGauges(sub, false);
  cMissionState& st = *g_App.m_GameState;
  EXPECT_EQ(st.m_PlayerEnergy.m_Value.Get(), 2600.0);
  EXPECT_EQ(st.m_PlayerEnergy.m_Max.Get(), 5200.0);
  EXPECT_EQ(st.m_Ammo.m_Value.Get(), 64800.00390625);  // a little above the maximum
  EXPECT_EQ(st.m_Ammo.m_Max.Get(), 64800.002574920654);
  EXPECT_EQ(st.m_VulcanAmmo.m_Max.Get(), 64800.002574920654);
  EXPECT_EQ(st.m_Fuel.m_Value.Get(), 80.0);
  EXPECT_EQ(st.m_Fuel.m_Max.Get(), 100.0);
  for (int i = 0; i < cMissionState::kGaugeCount; ++i) EXPECT_EQ(st.Gauge(i).m_fShown, -1.0);

  // A switch with negative amounts keeps armour, ammunition and fuel.
  st.m_PlayerEnergy.m_Value.Set(100.0);
  st.m_Fuel.m_Value.Set(12.0);
  std::strcpy(sub.m_szHelicopter, "BLACKHAWK");
  sub.m_Armor.Set(-1);
  sub.m_Ammo.Set(-1);
  sub.m_Fuel.Set(-1);
  s.SetupSubmissionGauges(sub, true);
  EXPECT_EQ(st.m_PlayerEnergy.m_Value.Get(), 100.0);
  EXPECT_EQ(st.m_Fuel.m_Value.Get(), 12.0);
  EXPECT_EQ(st.m_Rockets.m_Value.Get(), 8.0);
  EXPECT_EQ(st.m_Rockets.m_Max.Get(), 8.0);

  // Times: out-of-range clocks keep the old day value; a switch without a
  // time keeps the limit and the day as they run; no limit gives a still
  // day.
  auto set = [](cMissionClock& c, int h, int m, int sec) {
    c.m_Hours.Set(h);
    c.m_Minutes.Set(m);
    c.m_Seconds.Set(sec);
  };
  set(sub.m_DayStart, 9, 30, 0);
  set(sub.m_DayEnd, 24, 0, 0);
  set(sub.m_MissionTime, 0, 10, 0);
  s.m_fDayEnd = 0.5f;
  s.SetupSubmissionTime(sub, false);
  EXPECT_FLOAT_EQ(s.m_fDayStart, 570.0f / 1440.0f);
  EXPECT_FLOAT_EQ(s.m_fDayEnd, 0.5f);
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fMissionTimeLeft, 600.0f);
  set(sub.m_DayStart, 20, 0, 0);
  set(sub.m_DayEnd, 12, 60, 0);
  set(sub.m_MissionTime, 0, 0, 0);
  s.m_fDayNow = 0.45f;
  const float rate = s.m_fDayRate;
  s.SetupSubmissionTime(sub, true);
  EXPECT_FLOAT_EQ(s.m_fDayStart, 570.0f / 1440.0f);
  EXPECT_FLOAT_EQ(s.m_fDayEnd, 0.5f);
  EXPECT_FLOAT_EQ(s.m_fDayNow, 0.45f);
  EXPECT_FLOAT_EQ(s.m_fDayRate, rate);
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fMissionTimeLeft, 600.0f);
  // With a time of its own the second part sets the day anew.
  set(sub.m_MissionTime, 0, 0, 30);
  s.SetupSubmissionTime(sub, true);
  EXPECT_FLOAT_EQ(s.m_fDayStart, 1200.0f / 1440.0f);
  EXPECT_FLOAT_EQ(s.m_fDayEnd, 780.0f / 1440.0f);
  EXPECT_FLOAT_EQ(s.m_fDayNow, 1200.0f / 1440.0f);
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fMissionTimeLeft, 30.0f);
  set(sub.m_MissionTime, 0, 0, 0);
  s.SetupSubmissionTime(sub, false);
  EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fMissionTimeLeft, 0.0f);
  EXPECT_EQ(s.m_fDayRate, 0.0f);
}

TEST_F(GameScreenTest, PowerUpTable) {
  cGameScreen s("no_such_mission");
  struct Case {
    int kind, kindAfter;
    float seconds;
    int multiplier;
  };
  for (const Case& c : {Case{1, 1, 30.0f, 3}, Case{2, 2, 15.0f, 6}, Case{3, 3, 5.0f, 0}, Case{4, 4, 5.0f, 0},
                        Case{7, 0, 0.01f, 0}, Case{0, 0, 0.01f, 0}}) {
    s.ActivatePowerUp(c.kind);
    EXPECT_EQ(cGameScreen::Counters().m_iPowerUpKind, c.kindAfter);
    EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fPowerUpTimeLeft, c.seconds);
    EXPECT_FLOAT_EQ(cGameScreen::Counters().m_fPowerUpDuration, c.seconds);
    EXPECT_EQ(cGameScreen::Counters().m_iDamageMultiplier, c.multiplier);
  }
}

// The staged screen files hold every element the in-game screen, its HUD
// and its pages look up, where they look them up.
TEST_F(GameScreenTest, TheScreenFilesHoldEveryElementByItsPath) {
  cGuiManager gui;
  for (const char* file :
       {"gfx/screens/ingame/screen.xml", "gfx/screens/ingame/hud.xml", "gfx/screens/menu/briefing.xml"})
    ASSERT_TRUE(gui.Load(Stage(file).c_str())) << file;
  const char* const paths[] = {
      "hud/rocket",
      "hud/mg",
      "hud/crew",
      "hud/crewWarn",
      "hud/bossenergy",
      "hud/powerup/back_left",
      "hud/powerup/back_right",
      "hud/powerup/display",
      "hud/top/lblCrew",
      "hud/top/lblScore",
      "hud/top/lblTime",
      "hud/top/truck/background",
      "hud/top/truck/truckNormal",
      "hud/top/truck/truckHurry",
      "hud/top/bossenergy/background",
      "hud/top/bossenergy/energy",
      "hud/top/icons/fuelICO",
      "hud/radarblip",
      "hud/radarwarning",
      "hud/bottom/back",
      "hud/bottom/life_1",
      "hud/bottom/life_2",
      "hud/bottom/life_3",
      "hud/bottom/radar",
      "hud/bottom/icons/helicopter/huey",
      "hud/bottom/icons/helicopter/hueyHIT",
      "hud/bottom/icons/helicopter/MediHuey",
      "hud/bottom/icons/helicopter/MediHueyHIT",
      "hud/bottom/icons/helicopter/blackhawk",
      "hud/bottom/icons/helicopter/blackhawkHIT",
      "hud/fuel/energy_00",
      "hud/poweruptime/energy_00",
      "hud/armor/energy_00",
      "hud/ammunition/energy_00",
      "hud/rockets/energy_00",
      "menu/btnMenuContinue",
      "menu/btnMenuOptions",
      "menu/btnMenuCancel",
      "options/lblOptions",
      "options/lblOptionsAudioVolumeEffects",
      "options/lblOptionsAudioVolumeEffectsMax",
      "options/lblOptionsAudioVolumeEffectsMin",
      "options/lblOptionsAudioVolumeMusic",
      "options/lblOptionsAudioVolumeMusicMax",
      "options/lblOptionsAudioVolumeMusicMin",
      "options/lblOptionsControlControllerSensitivity",
      "options/lblOptionsControlMouseSensitivity",
      "options/lblOptionsControlForceFeedback",
      "options/lblOptionsControlForceFeedbackNo",
      "options/lblOptionsControlForceFeedbackYes",
      "options/lblOptionsVideoAnisotropicFiltering",
      "options/lblOptionsVideoFullScreenEffects",
      "options/lblOptionsVideoFullScreenEffectsNo",
      "options/lblOptionsVideoFullScreenEffectsYes",
      "options/lblOptionsVideoGamma",
      "options/btnOptionsBack",
      "options/btnOptionsStandard",
      "options/btnOptionsApply",
      "options/chkOptionsControlForceFeedbackNo",
      "options/chkOptionsControlForceFeedbackYes",
      "options/chkOptionsVideoFullScreenEffectsNo",
      "options/chkOptionsVideoFullScreenEffectsYes",
      "options/sldOptionsAudioVolumeEffects",
      "options/sldOptionsAudioVolumeMusic",
      "options/sldOptionsControlControllerSensitivity",
      "options/sldOptionsControlMouseSensitivity",
      "options/sldOptionsVideoGamma",
      "options/sldOptionsVideoAnisotropicFiltering",
      "missionBriefing/btnMissionBriefingBack",
      "missionBriefing/btnMissionBriefingAccept",
      "missionBriefing/background",
      "missionBriefing/lblMissionCountry",
  };
  for (const char* path : paths) {
    std::string rest = path;
    const size_t slash = rest.find('/');
    cGuiElement* e = gui.Find(rest.substr(0, slash).c_str());
    rest = rest.substr(slash + 1);
    while (e && !rest.empty()) {
      const size_t next = rest.find('/');
      e = e->FindChild(rest.substr(0, next).c_str());
      rest = next == std::string::npos ? "" : rest.substr(next + 1);
    }
    EXPECT_NE(e, nullptr) << path;
  }
}

}  // namespace
