// The entry function run in-process (each test is a process of its own), so
// the simulated desktop and the engine's records can be read afterwards.
#include "game/main/game_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/actors/actors_env.h"
#include "game/actors/playfield.h"
#include "game/entities/mission_env.h"
#include "game/app/hook_defaults.h"
#include "game/screens/screens_env.h"
#include "game/app/app_globals.h"
#include "game/app/settings_store.h"
#include "game/app/paths.h"
#include "game/app/scripts/script_host.h"
#include "game/entities/script_object_world.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"
#include "game/main/actor_wiring.h"
#include "game/main/player_services.h"
#include "game/main/hook_census.h"
#include "game/main/script_world_wiring.h"
#include "game/main/world_queries_service.h"
#include "game/entities/world_queries_testing.h"
#include "game/screens/ingame_world.h"
#include "game/world/directional_light.h"
#include "game/world/time_of_day.h"
#include "game/world/world_manager.h"
#include "game/player/player_env.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/context.h"
#include "platform/engine/game.h"
#include "platform/engine/texture.h"
#include "game/screens/sky_layer_overlay.h"
#include "platform/engine/video.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"
#include "platform/win32/files.h"
#include "platform/win32/files_testing.h"
#include "platform/win32/system.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/global_state.h"
#include "tests/support/temp_dir.h"
#include "platform/win32/system_testing.h"

namespace fs = std::filesystem;

namespace {
class GameMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The staged install tree, with its plug-ins, is the install folder.
    win32_files::SetModuleFileName(std::string(VELMORA_STAGE_DIR) + "/bin/velmora");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (root / "pictures").c_str(), 1);
    setenv("VELMORA_FRAMES", "3", 1);
    app_paths::ResetForTests();
    // Each run starts from an empty settings store, as a new process does;
    // a switch given to an earlier run must not carry over.
    g_App.m_Settings.Clear();
  }
  void TearDown() override {
    win32_files::SetModuleFileName("");
    unsetenv("VELMORA_FRAMES");
  }
  // Where the entry is first recorded at or after `from`; -1 if nowhere.
  static int Position(const std::string& entry, int from = 0) {
    const auto& j = render_journal::Entries();
    if (from < 0 || from > static_cast<int>(j.size())) return -1;
    auto it = std::find(j.begin() + from, j.end(), entry);
    return it == j.end() ? -1 : static_cast<int>(it - j.begin());
  }
  TempDir rootDir{"velmora-main"};  // removed after TearDown
  fs::path root = rootDir.path;
};
}  // namespace

TEST_F(GameMainTest, ASixteenBitDesktopIsDeepenedForTheRunAndRestoredAfter) {
  auto& desktop = win32_system::Desktop();
  desktop.displayMode.dmBitsPerPel = 16;
  desktop.screenSaverActive = TRUE;
  EXPECT_EQ(GameMain("-nointro"), 0);
  ASSERT_EQ(desktop.displayChanges.size(), 2u);
  EXPECT_EQ(desktop.displayChanges[0].dmBitsPerPel, 32u);
  EXPECT_EQ(desktop.displayChanges[1].dmBitsPerPel, 16u);
  EXPECT_TRUE(desktop.screenSaverActive);
}

TEST_F(GameMainTest, AFailedDeepeningIsNotUndone) {
  auto& desktop = win32_system::Desktop();
  desktop.displayMode.dmBitsPerPel = 16;
  desktop.displayChangeFails = true;
  EXPECT_EQ(GameMain("-nointro"), 0);
  EXPECT_TRUE(desktop.displayChanges.empty());
}

TEST_F(GameMainTest, StartUpAndShutdownRunInOrder) {
  auto& desktop = win32_system::Desktop();
  desktop.screenSaverActive = FALSE;
  EXPECT_EQ(GameMain("-nointro -windowed"), 0);
  EXPECT_FALSE(desktop.screenSaverActive);  // restored to what it was
  EXPECT_TRUE(desktop.displayChanges.empty());
  // Engine up, window, mode, world, frames, then down again.
  int init = Position("Vision.Init"), video = Position("Video.Init"), mode = Position("Video.SetMode 1024x768x32"),
      world = Position("Vision.LoadWorld SkyOnly"), frame = Position("Video.UpdateScreen", std::max(world, 0)),
      deinit = Position("Vision.DeInit"), videoDown = Position("Video.DeInit");
  EXPECT_GE(init, 0);
  EXPECT_LT(init, video);
  EXPECT_LT(video, mode);
  EXPECT_LT(mode, world);
  // The start-up picture of the install tree is shown once the mode is set,
  // before anything else is drawn.
  const int splash = Position("Vision.RenderScreenMasks");
  EXPECT_GT(splash, mode);
  EXPECT_LT(splash, world);
  EXPECT_LT(Position("Video.UpdateScreen"), world);
  EXPECT_LT(world, frame);
  EXPECT_LT(frame, deinit);
  EXPECT_LT(deinit, videoDown);
  EXPECT_EQ(Vision::Contexts.GetContextCount(), 0);
  EXPECT_FALSE(VVideo::HasSavedGamma());
  EXPECT_EQ(g_App.m_pLanguage, nullptr);
  EXPECT_EQ(Vision::Renderer.m_fFovX, 54.5f);
  EXPECT_EQ(Vision::Renderer.m_fAlphaTestThreshold, 0.75f);
  EXPECT_TRUE(fs::exists(root / "data/Tumblewick/KAVEN/options.dat"));
  EXPECT_EQ(fs::file_size(root / "data/Tumblewick/KAVEN/controls.map"), 1360000u);
}

TEST_F(GameMainTest, TheFrontEndRunsAt1024x768WhateverTheDisplayOptionsHold) {
  fs::path data = root / "data/Tumblewick/KAVEN";
  fs::create_directories(data);
  {
    std::ofstream options(data / "options.dat");
    options << "<Configuration><DisplayWidth>1280</DisplayWidth><DisplayHeight>1024</DisplayHeight></Configuration>";
  }
  EXPECT_EQ(GameMain("-nointro -windowed"), 0);
  EXPECT_GE(Position("Video.SetMode 1024x768x32"), 0);
  // The options themselves (a size the display offers) are kept for the
  // missions.
  EXPECT_EQ(g_App.m_iDisplayWidth, 1280);
  EXPECT_EQ(g_App.m_iDisplayHeight, 1024);
}

// What the user stored survives a start: a size the Video page does not
// list, a size larger than this start's display (run in the page's smallest
// instead) and a depth of 24 are written back at shutdown as they were.
TEST_F(GameMainTest, TheStoredDisplayOptionsSurviveAStart) {
  const struct {
    const char* width;
    const char* height;
    int runWidth, runHeight;
    const char* logged;  // none: nothing to say
  } cases[] = {
      {"1280", "800", 1280, 800, nullptr},
      {"2560", "1600", 800, 600,
       "options.dat: the display size 2560 x 1600 does not fit the display; 800 x 600 is used for this run, and "
       "options.dat keeps 2560 x 1600\n"},
  };
  const fs::path data = root / "data/Tumblewick/KAVEN";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    fs::create_directories(data);
    const std::string stored = std::string("<Configuration><DisplayWidth>") + c.width +
                               "</DisplayWidth><DisplayHeight>" + c.height +
                               "</DisplayHeight><DisplayDepth>24</DisplayDepth></Configuration>";
    std::ofstream(data / "options.dat") << stored;
    g_App.m_Settings.Clear();
    ASSERT_EQ(GameMain("-nointro -windowed"), 0);
    EXPECT_EQ(g_App.m_iDisplayWidth, c.runWidth);
    EXPECT_EQ(g_App.m_iDisplayHeight, c.runHeight);
    EXPECT_EQ(g_App.m_iDisplayDepth, 24);
    std::ifstream in(data / "options.dat");
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find(std::string("<DisplayWidth>") + c.width + "</DisplayWidth>"), std::string::npos) << saved;
    EXPECT_NE(saved.find(std::string("<DisplayHeight>") + c.height + "</DisplayHeight>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<DisplayDepth>24</DisplayDepth>"), std::string::npos) << saved;
    std::ifstream logIn(data / "vision.log");
    const std::string log((std::istreambuf_iterator<char>(logIn)), std::istreambuf_iterator<char>());
    if (c.logged)
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("display size"), std::string::npos) << log;
    EXPECT_EQ(log.find("DisplayDepth"), std::string::npos) << log;
  }
}

// A damaged language.dll is named in vision.log, with the line that is
// wrong; the program's own texts are used.
TEST_F(GameMainTest, ARefusedLanguageFileIsNamedInTheLog) {
  // An install of the test's own: the staged tree through links, and a
  // language.dll that gives one text twice.
  const fs::path install = root / "install";
  fs::create_directories(install / "bin");
  const fs::path stage = VELMORA_STAGE_DIR;
  for (const auto& entry : fs::directory_iterator(stage))
    if (entry.path().filename() != "bin") fs::create_symlink(entry.path(), install / entry.path().filename());
  for (const auto& entry : fs::directory_iterator(stage / "bin"))
    fs::create_symlink(entry.path(), install / "bin" / entry.path().filename());
  std::ofstream(install / "language.dll", std::ios::binary) << "1001\tStart\n1002\tLoad\n1001\tAgain\n";
  win32_files::SetModuleFileName((install / "bin/velmora").string());
  app_paths::ResetForTests();
  ASSERT_EQ(GameMain("-nointro"), 0);
  std::ifstream logIn(root / "data/Tumblewick/KAVEN/vision.log");
  const std::string log((std::istreambuf_iterator<char>(logIn)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Language data \"" + (install / "language.dll").string() +
                     "\" is refused: line 3: id 1001 was given on line 1 already; the program's own texts are used\n"),
            std::string::npos)
      << log;
}

// The intro opens the staged logo movie into the video texture; with
// nointro the run starts without it.
static int VideoTextureCount() {
  const auto& j = render_journal::Entries();
  return static_cast<int>(std::count_if(
      j.begin(), j.end(), [](const std::string& e) { return e.rfind("tex-create <video> 512 256", 0) == 0; }));
}

TEST_F(GameMainTest, TheIntroIsTheFirstScreen) {
  EXPECT_EQ(GameMain(""), 0);
  EXPECT_EQ(VideoTextureCount(), 1);
}

TEST_F(GameMainTest, NoIntroStartsWithoutIt) {
  EXPECT_EQ(GameMain("-nointro"), 0);
  EXPECT_EQ(VideoTextureCount(), 0);
}

// The whole game is linked here, so every per-test reset resolves but the
// mixer's, which lives inside the sound plug-in.
TEST(GlobalStateResets, EveryResetOfTheGameResolves) {
  const std::vector<std::string> missing = UnresolvedGlobalStateResets();
  EXPECT_EQ(missing, (std::vector<std::string>{"dsound_test::ClearFailures", "dsound_test::ResetCaps"}));
}

TEST_F(GameMainTest, WithoutTheCheatSwitchNoConsoleFunctionIsRegistered) {
  // A reference of the test's own keeps the run's engine for a look after it.
  ASSERT_TRUE(AcquireScriptEngine());
  EXPECT_EQ(GameMain("-nointro"), 0);
  AngelScript::asIScriptEngine* engine = GetScriptEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_GE(engine->GetGlobalPropertyIndexByName("Math"), 0);  // the script interface is there
  for (const char* declaration : {"void _grab(int)", "void _grab(string &in)", "bool SaveConsole(string &in)",
                                  "bool Execute(string &in)", "void exit()", "void quit()"})
    EXPECT_EQ(engine->GetGlobalFunctionByDecl(declaration), nullptr) << declaration;
  ReleaseScriptEngine();
}

// Start-up wires the areas to the running mission: a radio call by its
// index in the radio table queues that slot's sound while a mission runs,
// an index outside the table is dropped, and the camera shake they raise
// is the amount the in-game screen plays out and lets decay.
TEST_F(GameMainTest, TheAreasReachTheMissionRadioAndCameraShake) {
  ASSERT_EQ(GameMain("-nointro"), 0);
  ASSERT_TRUE(MissionEnv::Installed());
  MissionEnv::Services& actors = MissionEnv::Get();
  cMissionObjects& objects = *g_App.m_MissionState;
  cRadioMessages& radio = objects.m_Radio;
  radio.Clear();
  radio.m_Slots[1] = 41;
  const int cleared = radio.m_iPendingSlot;
  cScreen* const before = ActiveScreen;
  ActiveScreen = nullptr;
  actors.RequestRadio(1, 0.5f, 2);
  EXPECT_EQ(radio.m_iPendingSlot, cleared) << "nothing is said between missions";
  cGameScreen screen("");
  ActiveScreen = &screen;
  actors.RequestRadio(1, 0.5f, 2);
  EXPECT_EQ(radio.m_iPendingSlot, 41);
  for (int outside : {-1, cRadioMessages::kSlotCount}) actors.RequestRadio(outside, 0.5f, 9);
  EXPECT_EQ(radio.m_iPendingSlot, 41);
  EXPECT_EQ(radio.m_iPendingPriority, 2);
  radio.Clear();
  ActiveScreen = before;

  objects.m_fCameraShake = 0.25f;
  actors.SetCameraShake(1.5f);
  EXPECT_FLOAT_EQ(objects.m_fCameraShake, 1.5f);
  EXPECT_FLOAT_EQ(actors.CameraShake(), 1.5f);
  objects.m_fCameraShake = 0.0f;
}

// The scripts ask where the player's gun last struck: start-up answers
// with the running mission's impact point, not the empty default.
TEST_F(GameMainTest, TheScriptsSeeWhereThePlayersGunLastStruck) {
  ASSERT_EQ(GameMain("-nointro"), 0);
  ASSERT_TRUE(ScriptObjectWorld::Installed());
  cMissionObjects& objects = *g_App.m_MissionState;
  const VisVector_cl before = objects.m_vBulletImpactPos;
  objects.m_vBulletImpactPos = VisVector_cl(120.0f, -340.0f, 55.0f);
  const VisVector_cl seen = ScriptObjectWorld::Get().BulletImpact();
  EXPECT_FLOAT_EQ(seen.x, 120.0f);
  EXPECT_FLOAT_EQ(seen.y, -340.0f);
  EXPECT_FLOAT_EQ(seen.z, 55.0f);
  objects.m_vBulletImpactPos = before;
}

// The world queries start-up installs answer from the world manager's
// loaded terrain: before a terrain is loaded nothing is there; once one is,
// the heights, the slope, the water level and the box are the terrain's,
// and a trace straight down (as a script's drop to the floor makes it)
// meets the ground at the terrain's height. Off the terrain nothing is hit.
TEST_F(GameMainTest, TheWorldQueriesAnswerFromTheLoadedTerrain) {
  ASSERT_EQ(GameMain("-nointro"), 0);
  ASSERT_TRUE(WorldQueries::Installed());
  cWorldQueries& queries = WorldQueries::Get();
  cWorldManager* saved = g_App.m_pWorldManager;
  g_App.m_pWorldManager = nullptr;
  const VisVector_cl high(0.0f, 0.0f, 100000.0f), low(0.0f, 0.0f, -100000.0f);
  float h = 0.0f;
  VisVector_cl n;
  VisBoundingBox_cl box;
  VisTraceLineInfo_t hit;
  EXPECT_FALSE(queries.HasWorld());
  EXPECT_FALSE(queries.TerrainHeight(0.0f, 0.0f, h));
  EXPECT_FALSE(queries.TerrainNormal(0.0f, 0.0f, n));
  EXPECT_FALSE(queries.WaterHeight(h));
  EXPECT_FALSE(queries.WorldBox(box));
  EXPECT_FALSE(queries.TraceLine(high, low, cWorldQueries::kTraceGround, &hit, nullptr));

  // The demo terrain without its placed objects: the game has shut down,
  // and their entities would ask it for their sounds.
  std::ifstream in(VELMORA_STAGE_DIR "/gfx/terrain/demo.PCTerrain", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string kept;
  for (std::size_t at = 0; at + 8 <= file.size();) {
    std::uint32_t length = 0;
    std::memcpy(&length, file.data() + at + 4, 4);
    ASSERT_LE(at + 8 + length, file.size());
    if (file.compare(at, 4, "OCED") != 0) kept.append(file, at, 8 + length);  // "DECO", stored backwards
    at += 8 + length;
  }
  std::ofstream(root / "ground.PCTerrain", std::ios::binary) << kept;
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory(VELMORA_STAGE_DIR "/gfx/terrain/");
  cWorldManager world;
  ASSERT_TRUE(world.Init(true));
  std::string error;
  ASSERT_TRUE(world.LoadTerrain((root / "ground").c_str(), error)) << error;
  g_App.m_pWorldManager = &world;
  EXPECT_TRUE(queries.HasWorld());
  ASSERT_TRUE(queries.WaterHeight(h));
  EXPECT_EQ(h, world.GetTerrain().GetWaterHeight());
  ASSERT_TRUE(queries.WorldBox(box));
  const VisBoundingBox_cl terrainBox = world.GetWorldBox();
  EXPECT_EQ(box.m_vMin.y, terrainBox.m_vMin.y);
  EXPECT_EQ(box.m_vMax.y, terrainBox.m_vMax.y);
  bool sloped = false;
  for (const float x : {-2000.0f, 0.0f, 1500.0f})
    for (const float y : {-3000.0f, -700.0f, 2500.0f}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const float terrain = world.GetTerrainHeight(x, y, false);
      ASSERT_TRUE(queries.TerrainHeight(x, y, h));
      EXPECT_EQ(h, terrain);
      cTerrainObjectInstance* object = reinterpret_cast<cTerrainObjectInstance*>(&h);
      ASSERT_TRUE(queries.TraceLine(VisVector_cl(x, y, 100000.0f), VisVector_cl(x, y, -100000.0f),
                                    cWorldQueries::kTraceGround, &hit, &object));
      EXPECT_NEAR(hit.touchPoint.z, terrain, 0.5f);
      EXPECT_EQ(object, nullptr) << "the ground is no placed object";
      VisVector_cl want;
      world.GetTerrain().GetNormalAt(VisVector_cl(x, y, 0.0f), &want);
      ASSERT_TRUE(queries.TerrainNormal(x, y, n));
      EXPECT_EQ(n.x, want.x);
      EXPECT_EQ(n.y, want.y);
      EXPECT_EQ(n.z, want.z);
      sloped = sloped || want.z < 0.9999f;
      // A line that stays above the ground meets nothing.
      EXPECT_FALSE(queries.TraceLine(VisVector_cl(x, y, terrain + 500.0f),
                                     VisVector_cl(x, y + 100.0f, terrain + 500.0f),
                                     cWorldQueries::kTraceGround | cWorldQueries::kTraceObjects, &hit, nullptr));
    }
  EXPECT_TRUE(sloped) << "the points should include a slope";
  EXPECT_FALSE(queries.TraceLine(VisVector_cl(1.0e7f, 1.0e7f, 100000.0f), VisVector_cl(1.0e7f, 1.0e7f, -100000.0f),
                                 cWorldQueries::kTraceGround, &hit, nullptr));
  g_App.m_pWorldManager = nullptr;
  world.DeInit();
  g_App.m_pWorldManager = saved;
}

// The day clock's light comes from the sun's place mirrored across the
// vertical axis (x and y turned round, the height kept): at half past nine
// in the morning from behind the start's camera (which looks along +x) and
// from above, so the faces the player sees are lit.
TEST_F(GameMainTest, TheDayClocksLightComesFromTheSunsMirroredPlace) {
  ASSERT_EQ(GameMain("-nointro"), 0);
  Vision::Video.SetBackend(CreateNullVideoBackend(-1));
  ASSERT_TRUE(Vision::Video.Init("", "", nullptr));
  ASSERT_TRUE(Vision::Video.SetMode(VVideoConfig(1024, 768)));
  Vision::File.AddDataDirectory(VELMORA_STAGE_DIR);
  ASSERT_TRUE(cDirectionalLight::Init("gfx/shader/directional"));
  cWorldManager world;
  cTimeOfDay day;
  day.Init();
  world.SetTimeOfDay(&day);
  g_App.m_pWorldManager = &world;
  render_journal::Clear();
  IngameWorld::ApplyDayTime(0.0f);
  const VColorRef midnight = g_App.m_SceneLightColour;
  IngameWorld::ApplyDayTime(9.5f / 24.0f);
  const VColorRef morning = g_App.m_SceneLightColour;
  g_App.m_pWorldManager = nullptr;
  world.SetTimeOfDay(nullptr);
  day.DeInit();
  cDirectionalLight::DeInit();
  Vision::File.RemoveAllDataDirectories();
  Vision::Video.DeInit();

  float x = 0, y = 0, z = 0;
  int lights = 0;
  for (const std::string& entry : render_journal::Entries())
    if (std::sscanf(entry.c_str(), "light-directional %f %f %f", &x, &y, &z) == 3) ++lights;
  ASSERT_GT(lights, 0);
  VisVector_cl sun;
  cTimeOfDay::GetSunDirection(9.5f / 24.0f, sun);
  EXPECT_NEAR(x, -sun.x, 1e-4);
  EXPECT_NEAR(y, -sun.y, 1e-4);
  EXPECT_NEAR(z, sun.z, 1e-4);
  EXPECT_LT(x, 0.0f) << "the light comes from the far side";
  EXPECT_GT(z, 0.0f);

  // The scene's light colour is the sun's colour of the day clock with each
  // channel raised to 16 and full alpha, kept for the sky backdrop.
  const struct {
    float day;
    VColorRef seen;
  } colours[] = {{0.0f, midnight}, {9.5f / 24.0f, morning}};
  for (const auto& c : colours) {
    VColorRef sunColour;
    float layer1 = 0, layer2 = 0;
    cTimeOfDay::GetColors(1.0f, c.day, sunColour, layer1, layer2);
    const VColorRef expected(std::max<std::uint8_t>(sunColour.r, 16), std::max<std::uint8_t>(sunColour.g, 16),
                             std::max<std::uint8_t>(sunColour.b, 16), 255);
    EXPECT_EQ(c.seen, expected) << "day " << c.day;
  }
  EXPECT_EQ(midnight.g, 16) << "no green in the midnight sun: raised to 16";
}

// The sky backdrop joins the scene's render hooks while it is set up: on
// the scene's first hook it draws its quads, in its colour, through the
// engine's overlay calls; on the other hooks nothing; released, never.
TEST_F(GameMainTest, TheSkyBackdropDrawsOnTheScenesFirstRenderHook) {
  ASSERT_EQ(GameMain("-nointro"), 0);
  Vision::Video.SetBackend(CreateNullVideoBackend(-1));
  ASSERT_TRUE(Vision::Video.Init("", "", nullptr));
  ASSERT_TRUE(Vision::Video.SetMode(VVideoConfig(1024, 768)));
  // A sky picture of 2 x 2 pixels (24-bit, rows padded to 4 bytes).
  {
    std::ofstream bmp(root / "sky.bmp", std::ios::binary);
    const unsigned char header[54] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0,  54, 0, 0, 0, 40, 0,  0, 0, 2,
                                      0,   0,   0,  2, 0, 0, 0, 1, 0, 24, 0,  0, 0, 0, 0,  16, 0, 0, 0};
    bmp.write(reinterpret_cast<const char*>(header), sizeof header);
    const char pixels[16] = {};
    bmp.write(pixels, sizeof pixels);
  }
  Vision::File.AddDataDirectory(root.c_str());
  VisCallback_cl& hooks = Vision::Callbacks.OnRenderHook;
  const int before = hooks.GetHandlerCount();
  {
    cSkyLayerOverlay sky;
    for (int setUp = 0; setUp < 2; ++setUp) {  // a second set-up replaces the first
      ASSERT_TRUE(sky.Init(1, 2));
      EXPECT_EQ(hooks.GetHandlerCount(), before + 1);
    }
    ASSERT_TRUE(sky.SetBackground("sky.bmp"));
    sky.SetColor(VColorRef(200, 100, 50, 7));
    VisRenderContext_cl::GetMainRenderContext()->Activate();
    render_steps::Clear();
    render_journal::Clear();
    hooks.TriggerCallbacks(0x8);
    EXPECT_TRUE(render_steps::Pending().empty());
    hooks.TriggerCallbacks(0x2);
    const std::vector<std::string> drawn(render_journal::Entries().begin() + 1, render_journal::Entries().end());
    EXPECT_EQ(drawn,
              (std::vector<std::string>{"hook 0x2", "overlay-begin", "overlay-quad 0 0 1024 768 0", "overlay-end"}));
    ASSERT_EQ(render_steps::Pending().size(), 1u);
    ASSERT_EQ(render_steps::Pending()[0].masks.size(), 1u);
    EXPECT_EQ(render_steps::Pending()[0].masks[0].color, VColorRef(200, 100, 50, 255));
    render_steps::Clear();
  }
  EXPECT_EQ(hooks.GetHandlerCount(), before);
  Vision::TextureManager.PurgeUnusedTextures();
  Vision::File.RemoveAllDataDirectories();
  Vision::Video.DeInit();
}

// The helicopter's view of the world carries the playfield limits: with no
// border placed they are the terrain's own extent along the strip.
TEST(WorldServices, TheHelicopterIsHeldInsideThePlayfieldLimits) {
  cRecordingWorldQueries& world = WorldQueries::InstallRecording();
  world.m_bWorld = true;
  world.SetWorldBoxY(-100.0f, 250.0f);
  float minY = 0.0f, maxY = 0.0f;
  RunningWorldQueries().BorderLimits(minY, maxY);
  EXPECT_FLOAT_EQ(minY, -100.0f);
  EXPECT_FLOAT_EQ(maxY, 250.0f);
}

// The lanes a script Object keeps to: a car's are the car barriers' around
// its y, anything else's the plain barriers'.
TEST(WorldServices, ACarKeepsToTheCarLanesAndEverythingElseToThePlainOnes) {
  for (const char* cls : {"cCarEntity", "cLaneWalker"})
    VisGame_cl::RegisterEntityClass(cls, [] { return new VisBaseEntity_cl(); });
  VisBaseEntity_cl* car = Vision::Game.CreateEntity("cCarEntity", VisVector_cl(0, 0, 0));
  VisBaseEntity_cl* walker = Vision::Game.CreateEntity("cLaneWalker", VisVector_cl(0, 0, 0));
  ASSERT_TRUE(car && walker);
  for (float y : {100.0f, 300.0f}) cBarrierEntity::AddBarrier(y);
  for (float y : {150.0f, 250.0f}) cCarBarrierEntity::AddCarBarrier(y);
  const struct {
    VisBaseEntity_cl* entity;
    float y, left, right;
  } cases[] = {
      {car, 200.0f, 155.0f, 245.0f},
      {walker, 200.0f, 105.0f, 295.0f},
  };
  for (const auto& c : cases) {
    float left = -1.0f, right = -1.0f;
    RunningWorldQueries().LaneLimits(c.entity, c.y, left, right);
    EXPECT_FLOAT_EQ(left, c.left) << c.entity->GetClassIdField();
    EXPECT_FLOAT_EQ(right, c.right) << c.entity->GetClassIdField();
  }
  cBarrierEntity::ClearBarriers();
  cCarBarrierEntity::ClearCarBarriers();
  Vision::Game.RemoveAllEntities();
}

// The hook census names each area whose services start-up has not
// installed, and stops naming it once its wiring ran.
TEST(HookCensus, AnAreaLeftUninstalledIsNamedUntilItsWiringRuns) {
  const struct {
    const char* name;
    void (*connect)();
  } kAreas[] = {
      {"WorldQueries.Queries", ConnectWorldQueries},
      {"ActorsEnv.Services", ConnectActorServices},
      {"PlayerEnv.Services", ConnectPlayerServices},
      {"PlayerEffects.Effects", ConnectPlayerServices},
      {"ScriptObjectWorld.Services", ConnectScriptWorldServices},
  };
  auto named = [](const char* name) {
    const std::vector<std::string> open = UnconnectedHooks();
    return std::find(open.begin(), open.end(), name) != open.end();
  };
  for (const auto& area : kAreas) EXPECT_TRUE(named(area.name)) << area.name;
  for (const auto& area : kAreas) {
    area.connect();
    EXPECT_FALSE(named(area.name)) << area.name;
  }
}

// An area left unconnected is named in the engine's log, not only on the
// debugger output: at start-up by the census, and again by its default the
// first time the running game calls it.
TEST(HookCensus, AnAreaLeftUnconnectedIsNamedInTheEngineLog) {
  EngineLogFile log;
  HookDefaults::ResetForTesting();
  const std::vector<std::string> open = UnconnectedHooks();
  ASSERT_FALSE(open.empty());
  ReportUnconnectedHooks();
  for (const std::string& hook : open)
    EXPECT_EQ(log.Count("Hook " + hook + " is not connected at start-up"), 1) << hook;
  ScreensEnv::Get().CreateGameScreen("demo_start");
  ScreensEnv::Get().CreateGameScreen("demo_start");
  EXPECT_EQ(log.Count("Hook ScreensEnv.CreateGameScreen is not connected: its default answers nothing"), 1)
      << log.Text();
  HookDefaults::ResetForTesting();
}
