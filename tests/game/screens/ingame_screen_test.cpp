// The in-game screen's mission lifecycle over the staged demo data: Enter's
// steps in order with a recording world, the entities and masks it makes,
// Leave's teardown, a second mission on the same data, and the failure
// paths (no description, no world manager, a terrain that does not load)
// after which the screen keeps running without a mission.
#include "game/screens/ingame_screen.h"
#include "game/player/player_helicopter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/actors/actors_env.h"
#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/audio/effect_library.h"
#include "game/app/audio/music_player.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/paths.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_classes.h"
#include "game/entities/terrain_object_instance.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_env.h"
#include "game/gui/gui_manager.h"
#include "game/gui/sprite_sheet.h"
#include "game/screens/ingame_env.h"
#include "game/screens/ingame_testing.h"
#include "game/screens/mission_description.h"
#include "game/screens/save_game_record.h"
#include "platform/engine/context.h"
#include "platform/engine/model.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"
#include "platform/win32/system_testing.h"
#include "tests/game/app/audio/audio_rig.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

using namespace audio_fixtures;

namespace {

std::string g_CampaignDir;  // empty: the staged campaign folder

std::string Stage(const char* relative) {
  const std::string r = relative ? relative : "";
  if (!g_CampaignDir.empty() && r.rfind("campaign/", 0) == 0) return g_CampaignDir + r.substr(9);
  return std::string(VELMORA_STAGE_DIR) + "/" + r;
}
std::string StageForGui(const char* relative) { return Stage(relative); }
int ScreenW() { return 1024; }
int ScreenH() { return 768; }
double Now() { return 0; }

std::vector<std::string> Entries(const char* prefix) {
  std::vector<std::string> out;
  for (const std::string& e : IngameEnv::Journal())
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}
// The position of the first journal entry that begins with prefix, -1 when
// there is none.
int At(const char* prefix) {
  const auto& j = IngameEnv::Journal();
  for (size_t i = 0; i < j.size(); ++i)
    if (j[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

bool WorldY(float& minY, float& maxY) {
  minY = -1000.0f;
  maxY = 4000.0f;
  return true;
}

class GameScreenTest : public AudioRig {
 protected:
  void SetUp() override {
    AudioRig::SetUp();
    m_Files.files[std::string(InstallPath("sfx/music/")) + "theme.wav"] = Wav(1, 22050, 16, Ramp(2000));
    for (const char* n : {"mission_start_01", "mission_start_02", "mission_start_03"})
      m_Files.files[std::string(InstallPath("sfx/effects/radio/")) + n + ".wav"] = Wav(1, 22050, 16, Ramp(500));

    IngameEnv::Reset();
    IngameEnv::Get().installPath = [](const char* r) { return Stage(r); };
    g_CampaignDir.clear();
    GuiEnv::Reset();
    GuiEnv::SetInstallPathFn(&StageForGui);
    GuiEnv::SetFileInterface(&hostFiles);
    GuiEnv::SetScreenSizeFns(&ScreenW, &ScreenH);
    GuiEnv::SetTimeFn(&Now);
    language = std::make_unique<cLanguageTable>(nullptr, 4, 256);
    g_App.m_pLanguage = language.get();

    // The game provides the player classes before any mission starts.
    ProvidePlayerClasses();
    RegisterEntityClasses();
    EntitiesEnv::ResetForTesting();
    EntitiesEnv::SetInstallPathFn([](const char* r) { return Stage(r); });
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(VELMORA_STAGE_DIR);
    Vision::Game.RemoveAllEntities();
    ActorsEnv::ResetForTesting();
    ActorsEnv::SetWorldYExtentFn(&WorldY);

    g_App.m_iDisplayWidth = 1024;
    g_App.m_iDisplayHeight = 768;
    g_App.m_iGraphicDetailObjects = 1;
    g_App.m_bGraphicUseBloom = false;
    g_App.m_iGraphicShadowType = 1;
    g_App.m_iGraphicShadowDetail = 2;
    g_App.m_fGraphicGamma = 1.0f;
    g_App.m_pCamera = &camera;
    g_App.m_SaveGame->Clear();
    g_App.m_SaveGame->State().m_iScore = 120;
    g_App.m_SaveGame->State().m_iLives = 2;
    g_App.m_SaveGame->State().m_iCredits = 3;
    g_App.m_EntityLists.ClearAll();
    if (g_App.m_Timer.IsPaused()) g_App.m_Timer.Resume();
    crt_srand(1);

    IngameEnv::Get().loadTerrain = [this](const std::string& path, std::string& error) {
      IngameEnv::Record("terrain.load:" + path);
      if (auto* screen = dynamic_cast<cGameScreen*>(ActiveScreen)) {
        overlayDuringLoad = screen->GetLoadingOverlay() != nullptr;
        screen->OnEngineEvent(1, 50.0f);
      }
      if (terrainFails) {
        error = "gfx/terrain/demo.PCTerrain: not a terrain file";
        return false;
      }
      PlaceDemoObjects();
      return true;
    };
    IngameEnv::Get().unloadTerrain = [this] {
      IngameEnv::Record("terrain.unload");
      g_App.m_EntityLists.ClearAll();
      records.clear();
    };
  }

  void TearDown() override {
    if (screen && screen->IsEntered()) screen->Leave();
    if (screen) {
      if (ActiveScreen == screen) ActiveScreen = nullptr;
      delete screen;
      screen = nullptr;
    }
    ActiveScreen = nullptr;
    Vision::Game.FreeRemovedEntities();
    Vision::Game.RemoveAllEntities();
    g_App.m_EntityLists.ClearAll();
    records.clear();
    g_TerrainModels.Clear();
    Vision::ModelManager.EvictAll();
    Vision::File.RemoveAllDataDirectories();
    delete g_App.m_GameState->m_pMissionDescription;
    g_App.m_GameState->m_pMissionDescription = nullptr;
    g_MusicPlayer.ReleaseAll();
    g_EffectLibrary.ReleaseAll();
    g_App.m_SoundBank->ReleaseAll();
    IngameEnv::Reset();
    GuiEnv::Reset();
    EntitiesEnv::ResetForTesting();
    ActorsEnv::ResetForTesting();
    g_App.m_pCamera = nullptr;
    g_App.m_pLanguage = nullptr;
    g_App.m_SaveGame->Clear();
    if (g_App.m_Timer.IsPaused()) g_App.m_Timer.Resume();
    g_CampaignDir.clear();
    AudioRig::TearDown();
  }

  cTerrainObjectInstance* Place(uint32_t flags, float x, float y, float z, const char* model) {
    records.push_back(std::make_unique<cTerrainObjectInstance>());
    cTerrainObjectInstance* r = records.back().get();
    r->SetFlags(flags);
    if (model) {
      EXPECT_TRUE(r->SetModel(model)) << model;
    }
    r->SetPosition(x, y, z);
    return r;
  }

  // What the demo terrain's placed objects put into the lists: a truck
  // carrying a crate on its roof, a crate elsewhere, hostages on both
  // sides of the playfield's far end, a primary target and a friend.
  void PlaceDemoObjects() {
    cEntityLists& l = g_App.m_EntityLists;
    carrier = Place(0x40, 1000, 500, 0, "gfx/terrain/models/crate.v3o");
    l.m_CarrierList.Add(carrier);
    carried = Place(0x80, 1000, 500, 100, "gfx/terrain/models/crate.v3o");  // touches the top face
    l.m_CarriedList.Add(carried);
    apart = Place(0x80, 3000, 500, 0, "gfx/terrain/models/crate.v3o");
    l.m_CarriedList.Add(apart);
    for (float y : {0.0f, 2000.0f, 5000.0f}) l.m_HostageList.Add(Place(0, 0, y, 0, nullptr));
    l.m_PrimaryTargetList.Add(Place(1, 0, 100, 0, nullptr));
    l.m_FriendList.Add(Place(8, 0, 300, 0, nullptr));
    if (withStartPlatform) g_StartPlatformPosition = VisVector_cl(0, 1500, 300);
  }

  cGameScreen* Start(const char* name = "demo_start") {
    screen = new cGameScreen(name);
    ActiveScreen = screen;
    return screen;
  }

  void WriteCampaign(const char* name, const std::string& submission) {
    g_CampaignDir = dir.path.string() + "/";
    std::ofstream(dir.path / (std::string(name) + ".xml"))
        << "<mission><country>Demoland</country><id>9</id><map>demo</map><theme>theme</theme>"
           "<groundfog>-25</groundfog><sky><background>sky</background></sky><submissions>"
        << submission << "</submissions></mission>";
  }

  cHostFiles hostFiles;
  std::unique_ptr<cLanguageTable> language;
  VisContextCamera_cl camera;
  ::TempDir dir;
  std::vector<std::unique_ptr<cTerrainObjectInstance>> records;
  cTerrainObjectInstance* carrier = nullptr;
  cTerrainObjectInstance* carried = nullptr;
  cTerrainObjectInstance* apart = nullptr;
  cGameScreen* screen = nullptr;
  bool terrainFails = false;
  bool withStartPlatform = true;
  bool overlayDuringLoad = false;
};

TEST_F(GameScreenTest, TheDemoMissionEntersInOrderAndBuildsItsWorld) {
  Start();
  ASSERT_NE(g_App.m_GameState->m_pMissionDescription, nullptr);
  ASSERT_FALSE(g_App.m_GameState->m_pMissionDescription->IsEmpty());
  EXPECT_STREQ(screen->GetMissionFileName(), "demo_start.xml");
  ASSERT_TRUE(screen->Enter());
  EXPECT_TRUE(screen->IsEntered());

  // The world's steps, in order.
  const std::string stage = VELMORA_STAGE_DIR;
  const std::vector<std::string> expected = {
      "light.registerCallbacks",
      "light.init:" + stage + "/gfx/shader/directional",
      "shadows:1,0,0,1",
      "terrain.noGroundFog:1",
      "terrain.load:" + stage + "/gfx/terrain/demo",
      "timeOfDay.init",
      "timeOfDay.speed:0",
      "pool.create:smoke",
      "pool.create:muzzleFlash",
      "pool.create:sparkle",
      "pool.create:rocketSmoke",
      "pool.create:spray",
      "pool.create:dust",
      "pool.create:explosion",
      "pool.create:fire",
      "pool.create:damageSmoke",
      "player.facing:1",
      "renderLoop.operation",
      "player.addRockets:0",
  };
  EXPECT_EQ(IngameEnv::Journal(), expected);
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
  EXPECT_EQ(screen->m_iHostagesRequired[0], 0u);  // the demo asks for no rescue
  EXPECT_FALSE(screen->m_bPrimaryDone);           // a primary target stands
  EXPECT_TRUE(screen->m_bSecondaryDone);
  EXPECT_TRUE(screen->m_bObjectivesPending);
  EXPECT_EQ(screen->m_iTargetCount, 1);
  EXPECT_EQ(screen->m_iFriendCount, 1);
  EXPECT_EQ(screen->m_iScore, 120);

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
  EXPECT_EQ(objects.m_pSmokePool, screen->GetPool(IngameEnv::POOL_SMOKE));
  EXPECT_EQ(objects.m_pDustPool, screen->GetPool(IngameEnv::POOL_DUST));
  EXPECT_EQ(objects.m_pDamageSmokePool, screen->GetPool(IngameEnv::POOL_DAMAGE_SMOKE));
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
  EXPECT_FALSE(screen->m_pRocketIcon->IsVisible());  // the huey carries no rockets
  ASSERT_NE(screen->m_pCrewIcon, nullptr);
  EXPECT_TRUE(screen->m_pCrewIcon->IsVisible());     // hostages, none required
  ASSERT_NE(screen->m_pCrewWarnIcon, nullptr);
  EXPECT_FALSE(screen->m_pCrewWarnIcon->IsVisible());

  // Gauges of the demo's equipment, the day and the time limit.
  const cMissionState& state = *g_App.m_GameState;
  EXPECT_EQ(state.m_iWeaponKind, 1);
  EXPECT_EQ(state.m_PlayerEnergy.m_Value.Get(), 5200.0);
  EXPECT_EQ(state.m_Ammo.m_Value.Get(), 64800.00390625);
  EXPECT_EQ(state.m_Fuel.m_Value.Get(), 100.0);
  EXPECT_EQ(state.m_Rockets.m_Max.Get(), 0.0);
  EXPECT_FLOAT_EQ(screen->m_fMissionTimeLeft, 300.0f);
  EXPECT_FLOAT_EQ(screen->m_fDayStart, 570.0f / 1440.0f);
  EXPECT_FLOAT_EQ(screen->m_fDayNow, screen->m_fDayStart);
  EXPECT_NEAR(screen->m_fDayRate, (30.0f / 1440.0f) / 300.0f, 1e-9);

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

TEST_F(GameScreenTest, LeaveTearsDownInOrderAndASecondMissionStartsClean) {
  Start();
  ASSERT_TRUE(screen->Enter());
  for (int i = 0; i < 3; ++i) screen->Update(0.02f);
  // The pause menu is open when the mission is left.
  screen->OpenMenu("menu");
  EXPECT_FALSE(screen->Update(0.02f));
  EXPECT_TRUE(g_App.m_Timer.IsPaused());
  VisBaseEntity_cl* firstPlayer = screen->GetPlayer();
  IngameEnv::ClearJournal();
  EXPECT_TRUE(screen->Leave());
  const std::vector<std::string> teardown = {
      "shadows:0,0,0,0",         "timeOfDay.deinit",        "terrain.unload",       "light.deinit",
      "pool.delete:smoke",       "pool.delete:muzzleFlash", "pool.delete:explosion", "pool.delete:damageSmoke",
      "pool.delete:fire",        "pool.delete:sparkle",     "pool.delete:rocketSmoke", "pool.delete:spray",
      "pool.delete:dust",
  };
  EXPECT_EQ(IngameEnv::Journal(), teardown);
  EXPECT_TRUE(firstPlayer->IsRemoved());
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
  // the first mission's platform position does not carry over.
  withStartPlatform = false;
  IngameEnv::ClearJournal();
  Start();
  ASSERT_TRUE(screen->Enter());
  EXPECT_EQ(At("terrain.load:"), At("timeOfDay.init") - 1);
  ASSERT_NE(screen->GetPlayer(), nullptr);
  EXPECT_FLOAT_EQ(screen->GetPlayer()->GetPosition().y, 0.0f);
  EXPECT_FLOAT_EQ(screen->GetPlayer()->GetPosition().z, 200.0f);
  EXPECT_EQ(carrier->GetLinkedInstances().size(), 1u);
  EXPECT_EQ(g_App.m_EntityLists.m_HostageList.m_List.GetSize(), 2);
  EXPECT_EQ(Entries("pool.create:").size(), 9u);
  EXPECT_TRUE(screen->Update(0.02f));
  EXPECT_TRUE(screen->Leave());
}

TEST_F(GameScreenTest, ATerrainThatDoesNotLoadStopsTheMissionWithAClearError) {
  terrainFails = true;
  Start();
  win32_system::ClearMessageBoxes();
  EXPECT_FALSE(screen->Enter());
  EXPECT_FALSE(screen->IsEntered());
  const auto boxes = win32_system::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("demo_start.xml"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("\"demo\""), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("not a terrain file"), std::string::npos) << boxes[0].text;
  // Nothing of the mission was built on the empty world.
  EXPECT_EQ(At("timeOfDay.init"), -1);
  EXPECT_EQ(Entries("pool.create:").size(), 0u);
  EXPECT_EQ(screen->GetPlayer(), nullptr);
  EXPECT_EQ(screen->GetGui(), nullptr);
  EXPECT_EQ(screen->GetLoadingOverlay(), nullptr);
  EXPECT_FALSE(g_App.m_Timer.IsPaused());
  EXPECT_EQ(Vision::Game.GetEntityCount(), 0);

  // The frame loop keeps running the screen until it is left.
  EXPECT_FALSE(screen->Update(0.02f));
  screen->OnEngineEvent(0, 0.0f);
  screen->ActivatePowerUp(1);
  screen->OpenMenu("menu");
  EXPECT_FALSE(screen->m_bMenuOpen);
  EXPECT_TRUE(screen->Leave());
  EXPECT_FALSE(screen->Update(0.02f));
}

TEST_F(GameScreenTest, RefusalsBeforeTheWorldIsBuilt) {
  // No description: nothing at all happens.
  Start("no_such_mission");
  EXPECT_TRUE(g_App.m_GameState->m_pMissionDescription->IsEmpty());
  EXPECT_FALSE(screen->Enter());
  EXPECT_TRUE(IngameEnv::Journal().empty());
  EXPECT_FALSE(screen->Update(0.1f));
  EXPECT_TRUE(screen->Leave());
  delete screen;
  screen = nullptr;

  // A name that leaves the campaign folder is never opened.
  for (const char* name : {"../options", "sub/demo_start", "..\\demo_start", "demo..start"}) {
    IngameEnv::ClearJournal();
    Start(name);
    EXPECT_TRUE(g_App.m_GameState->m_pMissionDescription->IsEmpty()) << name;
    EXPECT_FALSE(screen->Enter()) << name;
    delete screen;
    screen = nullptr;
  }

  // No world manager: the set-up before it runs, the world is not touched.
  IngameEnv::ClearJournal();
  IngameEnv::Get().worldManagerExists = [] { return false; };
  Start();
  EXPECT_FALSE(screen->Enter());
  EXPECT_GE(At("light.init:"), 0);
  EXPECT_EQ(At("terrain."), -1);
  EXPECT_EQ(At("shadows:"), -1);
  EXPECT_FALSE(screen->Update(0.1f));
  EXPECT_TRUE(screen->Leave());
}

TEST_F(GameScreenTest, MissingScreenFilesLeaveAMissionWithoutHud) {
  IngameEnv::Get().installPath = [](const char* r) {
    const std::string s = r;
    if (s.rfind("gfx/screens/", 0) == 0) return std::string(VELMORA_STAGE_DIR) + "/missing/" + s;
    return Stage(r);
  };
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
  EXPECT_EQ(Entries("sceneView.create:"), std::vector<std::string>{"sceneView.create:4,0.3,0.25,5,4"});
  EXPECT_NE(g_App.m_pSceneView, nullptr);
  EXPECT_EQ(Entries("terrain.noGroundFog:"), std::vector<std::string>{"terrain.noGroundFog:0"});
  EXPECT_EQ(Entries("pool.create:"),
            (std::vector<std::string>{"pool.create:explosion", "pool.create:fire", "pool.create:damageSmoke",
                                      "pool.create:groundFog"}));
  EXPECT_EQ(g_App.m_MissionState->m_pSmokePool, nullptr);
  EXPECT_NE(screen->GetGroundFogPool(), nullptr);
  // Half of the two hostages in play are to be rescued.
  EXPECT_EQ(screen->m_iHostagesRequired[0], 1u);
  EXPECT_FALSE(screen->m_bPrimaryDone);
  ASSERT_NE(screen->m_pCrewWarnIcon, nullptr);
  EXPECT_TRUE(screen->m_pCrewWarnIcon->IsVisible());
  ASSERT_NE(screen->m_pRocketIcon, nullptr);
  EXPECT_TRUE(screen->m_pRocketIcon->IsVisible());
  EXPECT_EQ(Entries("player.addRockets:"), std::vector<std::string>{"player.addRockets:8"});
  EXPECT_EQ(g_App.m_GameState->m_PlayerEnergy.m_Value.Get(), 50 * static_cast<double>(7799.99951171875f) / 100);
  // The day wraps over midnight.
  EXPECT_NEAR(screen->m_fDayStart, 0.9166667f, 1e-6);
  EXPECT_NEAR(screen->m_fDayEnd, 0.0833333f, 1e-6);
  EXPECT_NEAR(screen->m_fDayRate, (0.0833333f - 0.9166667f + 1.0f) / 3600.0f, 1e-9);

  IngameEnv::ClearJournal();
  EXPECT_TRUE(screen->Leave());
  EXPECT_EQ(g_App.m_pSceneView, nullptr);
  EXPECT_EQ(At("sceneView.delete"), 0);
  EXPECT_GE(At("pool.delete:groundFog"), 0);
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
  for (const Case& c : {Case{1, 2, 500, 1, 2, 500}, Case{0, 2, 500, 3, 1, 0}, Case{-1, 0, 10, 3, -1, 0}}) {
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
  // time keeps the limit; no limit gives a still day.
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
  EXPECT_FLOAT_EQ(s.m_fMissionTimeLeft, 600.0f);
  set(sub.m_DayEnd, 12, 60, 0);
  set(sub.m_MissionTime, 0, 0, 0);
  s.SetupSubmissionTime(sub, true);
  EXPECT_FLOAT_EQ(s.m_fDayEnd, 780.0f / 1440.0f);
  EXPECT_FLOAT_EQ(s.m_fMissionTimeLeft, 600.0f);
  s.SetupSubmissionTime(sub, false);
  EXPECT_FLOAT_EQ(s.m_fMissionTimeLeft, 0.0f);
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
    EXPECT_EQ(s.m_iPowerUpKind, c.kindAfter);
    EXPECT_FLOAT_EQ(s.m_fPowerUpTimeLeft, c.seconds);
    EXPECT_FLOAT_EQ(s.m_fPowerUpDuration, c.seconds);
    EXPECT_EQ(s.m_iDamageMultiplier, c.multiplier);
  }
}

// The staged screen files hold every element the in-game screen, its HUD
// and its pages look up, where they look them up.
TEST_F(GameScreenTest, TheScreenFilesHoldEveryElementByItsPath) {
  cGuiManager gui;
  for (const char* file : {"gfx/screens/ingame/screen.xml", "gfx/screens/ingame/hud.xml", "gfx/screens/menu/briefing.xml"})
    ASSERT_TRUE(gui.Load(Stage(file).c_str())) << file;
  const char* const paths[] = {
      "hud/rocket", "hud/mg", "hud/crew", "hud/crewWarn", "hud/bossenergy", "hud/powerup/back_left",
      "hud/powerup/back_right", "hud/powerup/display", "hud/top/lblCrew", "hud/top/lblScore", "hud/top/lblTime",
      "hud/top/truck/background", "hud/top/truck/truckNormal", "hud/top/truck/truckHurry",
      "hud/top/bossenergy/background", "hud/top/bossenergy/energy", "hud/top/icons/fuelICO", "hud/radarblip",
      "hud/radarwarning", "hud/bottom/back", "hud/bottom/life_1", "hud/bottom/life_2", "hud/bottom/life_3",
      "hud/bottom/radar", "hud/bottom/icons/helicopter/huey", "hud/bottom/icons/helicopter/hueyHIT",
      "hud/bottom/icons/helicopter/MediHuey", "hud/bottom/icons/helicopter/MediHueyHIT",
      "hud/bottom/icons/helicopter/blackhawk", "hud/bottom/icons/helicopter/blackhawkHIT", "hud/fuel/energy_00",
      "hud/poweruptime/energy_00", "hud/armor/energy_00", "hud/ammunition/energy_00", "hud/rockets/energy_00",
      "menu/btnMenuContinue", "menu/btnMenuOptions", "menu/btnMenuCancel", "options/lblOptions",
      "options/lblOptionsAudioVolumeEffects", "options/lblOptionsAudioVolumeEffectsMax",
      "options/lblOptionsAudioVolumeEffectsMin", "options/lblOptionsAudioVolumeMusic",
      "options/lblOptionsAudioVolumeMusicMax", "options/lblOptionsAudioVolumeMusicMin",
      "options/lblOptionsControlControllerSensitivity", "options/lblOptionsControlMouseSensitivity",
      "options/lblOptionsControlForceFeedback", "options/lblOptionsControlForceFeedbackNo",
      "options/lblOptionsControlForceFeedbackYes", "options/lblOptionsVideoAnisotropicFiltering",
      "options/lblOptionsVideoFullScreenEffects", "options/lblOptionsVideoFullScreenEffectsNo",
      "options/lblOptionsVideoFullScreenEffectsYes", "options/lblOptionsVideoGamma", "options/btnOptionsBack",
      "options/btnOptionsStandard", "options/btnOptionsApply", "options/chkOptionsControlForceFeedbackNo",
      "options/chkOptionsControlForceFeedbackYes", "options/chkOptionsVideoFullScreenEffectsNo",
      "options/chkOptionsVideoFullScreenEffectsYes", "options/sldOptionsAudioVolumeEffects",
      "options/sldOptionsAudioVolumeMusic", "options/sldOptionsControlControllerSensitivity",
      "options/sldOptionsControlMouseSensitivity", "options/sldOptionsVideoGamma",
      "options/sldOptionsVideoAnisotropicFiltering", "missionBriefing/btnMissionBriefingBack",
      "missionBriefing/btnMissionBriefingAccept", "missionBriefing/background", "missionBriefing/lblMissionCountry",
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

TEST_F(GameScreenTest, TheTestEntryPointStartsAMissionDirectly) {
  screen = ingame_testing::StartMission("demo_start");
  EXPECT_EQ(ActiveScreen, screen);
  EXPECT_TRUE(screen->IsEntered());
  EXPECT_TRUE(screen->Leave());
}

}  // namespace

namespace {

// Every text the in-game screen and its pages show, by id, as the game's
// own table holds it (Windows-1252).
TEST(InGameTexts, EveryIdHasItsText) {
  struct Text {
    int id;
    const char* text;
  };
  const Text texts[] = {
      {1023, "Zur\xFC" "ck"}, {1024, "Optionen"}, {1025, "Standard"}, {1026, "Anwenden"}, {1050, "Bloom"},
      {1054, "An"}, {1055, "Aus"}, {1056, "Anisotropischer Filter"}, {1057, "Gamma"}, {1075, "Musik"},
      {1076, "100%"}, {1077, "Effekte"}, {1078, "100%"}, {1079, "0%"}, {1080, "0%"},
      {1081, "Controller Sensitivity"}, {1082, "Mouse Sensitivity"}, {1083, "Force Feedback aktiv"}, {1084, "Ja"},
      {1085, "Nein"}, {1086, "Hoch"}, {1087, "Runter"}, {1088, "Links"}, {1089, "Rechts"},
      {1090, "Schie\xDF" "en / Best\xE4tigen"}, {1091, "Pause / Men\xFC"}, {1092, "Seil ausklinken"},
      {1114, "Weiter"}, {1115, "Men\xFC"}, {1119, "Weiter"}, {1120, "Optionen"}, {1121, "Men\xFC"},
      {1122, "mission objective accomplished"}, {1123, "secondary objective accomplished"}, {1133, "Seil hoch"},
      {1134, "Seil runter"}, {1135, "Rakete"}, {1142, "Zur\xFC" "ck zur Basis"},
  };
  cLanguageTable table(nullptr, 4, 256);
  for (const Text& t : texts) EXPECT_STREQ(table.GetString(t.id), t.text) << t.id;
}

}  // namespace
