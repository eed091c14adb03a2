#include "game/main/game_main.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "game/app/app_globals.h"
#include "game/app/app_settings.h"
#include "game/app/appsvc/crash_report.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/engine_options.h"
#include "game/app/frame_loop.h"
#include "game/app/game_app.h"
#include "game/app/input/input_bindings.h"
#include "game/app/input/input_manager.h"
#include "game/app/paths.h"
#include "game/app/plugin_host.h"
#include "game/app/screen.h"
#include "game/app/screenshots.h"
#include "game/app/scripts/script_api.h"
#include "game/app/scripts/script_console.h"
#include "game/app/scripts/script_host.h"
#include "game/app/settings_record.h"
#include "game/app/settings_store.h"
#include "game/entities/script_object_world.h"
#include "game/main/actor_wiring.h"
#include "game/main/entities_wiring.h"
#include "game/main/gui_wiring.h"
#include "game/main/hook_census.h"
#include "game/main/mission_services.h"
#include "game/main/player_services.h"
#include "game/main/screens_wiring.h"
#include "game/main/script_world_wiring.h"
#include "game/main/world_queries_service.h"
#include "game/screens/intro_screen.h"
#include "game/screens/menu_screen.h"
#include "game/world/time_of_day.h"
#include "game/world/world_manager.h"
#include "platform/base/load_phases.h"
#include "platform/engine/vision.h"
#include "platform/host/host.h"
#include "platform/win32/environment.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/time.h"
#include "plugins/api/file_interface.h"

namespace {
// Gives the images folder the program's icon when it has no desktop.ini.
void WriteDesktopIni() {
  const char* path = ImagesPath("desktop.ini");
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return;
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char module[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  char text[2048];
  int len = std::snprintf(text, sizeof text, "[.ShellClassInfo]\nIconFile=%s,0\nIconIndex=0", module);
  if (len > 0) {
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(len < static_cast<int>(sizeof text) ? len : sizeof text - 1), &written,
              nullptr);
  }
  CloseHandle(file);
}

struct StartState {
  BOOL screenSaverActive = FALSE;
  DEVMODEA displayMode{};
};

// The settings write-back and the release of every service, shared by the
// normal end and the failed plug-in start.
void Shutdown(const StartState& state, bool pluginsLoaded) {
  try {
    // Each save replaces its file whole or keeps the old one, and a failed
    // one is named in the log where it failed.
    WriteMembersIntoSettings(g_App);
    g_App.m_Settings.Save(DataPath("options.dat"));
    // Without the plug-ins the devices never came up: the bindings on disk
    // stay as they are.
    if (pluginsLoaded) g_App.m_Input->SaveBindings(DataPath("controls.map"));
    g_App.m_Input->Shutdown();
    g_App.m_SoundBank->ReleaseGroup(0xFFFFFFFFu);
    UnloadPlugins();
    platform_host::Stop();
    VVideo::RestoreGamma();
    Vision::Contexts.Clear();
    Vision::DeInit();
    Vision::Video.DeInit();
    // The roots start-up named go with the game it ran.
    Vision::File.RemoveAllRootDirectories();
    delete g_App.m_pLanguage;
    g_App.m_pLanguage = nullptr;
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<unsigned>(state.screenSaverActive), nullptr, 0);
    if (state.displayMode.dmBitsPerPel > 0 && state.displayMode.dmBitsPerPel < 24) {
      DEVMODEA saved = state.displayMode;
      ChangeDisplaySettingsA(&saved, 0);
    }
  } catch (...) {
  }
}

// What a running mission reaches: the actors' services and the scripts'
// world.
void ConnectScreenServices() {
  ConnectActorServices();
  ConnectScriptWorldServices();
}

// Input devices come up with their bindings: the saved ones, or none, and
// defaults for devices that have none yet.
void StartInput() {
  cInputManager& input = *g_App.m_Input;
  input.SetInterfaces(g_App.m_pInputInterface, g_App.m_pFileInterface);
  input.Init();
  std::string note;
  if (!LoadBindingsAtStart(input, DataPath("controls.map"), note) && !note.empty()) Vision::Error.Log(note.c_str());
  BindDefaultControls(input, false);
  ShowCursor(FALSE);
  Vision::Video.SetCursorVisible(false);
  input.SelectMouseDevice("SYSMOUSE");
  input.SetSensitivity(1, g_App.m_fControlMouseSensitivity);
  input.SetSensitivity(4, g_App.m_fControlJoystickSensitivity);
}

// The texts come from language.dll beside the program when there is one.
// VELMORA_FAIL_LANGUAGE=1 stands in for a table whose memory cannot be had.
cLanguageTable* CreateLanguageTable() {
  if (platform_env::FailureSwitch("LANGUAGE")) return nullptr;
  cFileInterface* files = g_App.m_pFileInterface;
  const char* library = InstallPath("language.dll");
  bool haveLibrary = files && files->FileExists(library);
  return new (std::nothrow) cLanguageTable(haveLibrary ? library : nullptr, 16, 4096);
}
// Any fixed value does; this one keeps the generator away from its zero.
constexpr uint32_t kReplaySeed = 20070212u;

// The folders the game writes into, and the crash handler that reports
// into one of them, before anything else can fail.
void PrepareFolders() {
  platform_host::CatchStopSignals();
  cCrashHandler::Install(DataPath("exception.txt"));

  CreateDirectoryA(DataPath("slots/"), nullptr);
  CreateDirectoryA(ImagesPath("Shots/"), nullptr);
  CreateDirectoryA(DataPath("cache/"), nullptr);
  CreateDirectoryA(DataPath("temp/"), nullptr);
  WriteDesktopIni();
}

// A replay at a fixed frame rate plays the same game every time: the
// generator otherwise starts from the millisecond tick, and the tick
// itself starts at zero and moves with the frames.
void SeedForReplay() {
  if (platform_env::FixedFrameRate() > 0) {
    g_App.m_Random.SetSeed(kReplaySeed);
    win32_time::StepTick();
  }
}

// A linked settings file written in place by a save that was cut short
// is made whole (the new bytes or the old) before it is read; the log,
// once open, says which.
void FinishCutSaves(SettingsNotes& notes) {
  for (const char* file : {"options.dat", "controls.map"})
    for (std::string& line : settings_record::FinishCutSave(DataPath(file))) notes.push_back(std::move(line));
}

// The options file, the command line and safe mode, in that order; what
// the options file refused is logged once the log is open.
void ReadSettings(const char* commandLine, StartState& state, SettingsNotes& notes) {
  g_App.m_pSoundInterface = nullptr;
  g_App.m_pFileInterface = nullptr;
  g_App.m_pInputInterface = nullptr;
  for (HMODULE& module : g_App.m_hPluginModules) module = nullptr;

  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &state.screenSaverActive, 0);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);

  SetDefaultSettings(g_App);
  LoadSettingsFile(g_App, DataPath("options.dat"), notes);
  ParseCommandLine(commandLine);
  bool safeMode = false;
  g_App.m_Settings.GetBool("safemode", &safeMode);
  if (safeMode) ApplySafeModeSettings(g_App);
  ReadSettingsIntoMembers(g_App, &notes);
}

// A desktop of fewer than 24 bits a pixel is raised to 32 for the game;
// the mode it had is kept to put back at the end.
void DeepenDesktop(StartState& state) {
  std::memset(&state.displayMode, 0, sizeof state.displayMode);
  if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &state.displayMode) && state.displayMode.dmBitsPerPel < 24) {
    DEVMODEA deeper = state.displayMode;
    deeper.dmBitsPerPel = 32;
    if (ChangeDisplaySettingsA(&deeper, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
      std::memset(&state.displayMode, 0, sizeof state.displayMode);
  }
}

// The engine and its window, stepping the engine options down until the
// video starts; false (after the error box) when nothing is left to drop.
bool StartEngine(VisConfig3_t& engineConfig, const SettingsNotes& notes) {
  Vision::Error.SetOutput(true, true, true, true, true, true, DataPath("vision.log"));
  for (const std::string& line : notes) Vision::Error.Log(line.c_str());
  Vision::Renderer.SetVideoWait(1, 1);
  FillEngineConfig(engineConfig);
  Vision::Init(engineConfig, "");

  for (const char* folder : {"", "gfx/base/", "gfx/", "gfx/terrain/", "gfx/terrain/models"})
    Vision::File.AddDataDirectory(InstallPath(folder));
  // Every name the engine's lookup takes, whichever file named it, is held
  // inside these two.
  Vision::File.AddRootDirectory(InstallPath(""));
  Vision::File.AddRootDirectory(DataPath(""));

  Vision::Renderer.SetInternalTextureColorBits(g_App.m_bSafeMode ? 16 : 32);

  while (!Vision::Video.Init("VISIONWINDOW", "Build [Feb 12 2007]", nullptr)) {
    if (!DegradeEngineOption(engineConfig)) {
      ShowErrorBox(VVideo::GetLastError());
      return false;
    }
    g_App.m_Settings.SetBool("optionsDegraded", true, true);
    Vision::Init(engineConfig, "");
  }
  return true;
}

// The video mode, stepped down until one is set; false (after the error
// box) when none can be. Then the renderer's settings from the options.
bool SetVideoMode(VisConfig3_t& engineConfig) {
  VVideoConfig videoConfig(800, 600);
  FillVideoConfig(videoConfig);
  videoConfig.m_iXRes = 1024;
  videoConfig.m_iYRes = 768;
  while (!Vision::Video.SetMode(videoConfig)) {
    if (!DegradeVideoMode(videoConfig)) {
      ShowErrorBox(VVideo::GetLastError());
      return false;
    }
    g_App.m_Settings.SetBool("optionsDegraded", true, true);
    Vision::Init(engineConfig, "");
  }
  // The displays are known now: the mission's size must be one of theirs.
  const std::string displayNote = CheckDisplaySize(g_App);
  if (!displayNote.empty()) Vision::Error.Log(displayNote.c_str());

  Vision::ResourceSystem.SetReportSurvivingResources(g_App.m_bDebugMode);
  Vision::Renderer.SetDelayedBufferSwap(!g_App.m_bDisableBufferSwapDelay);
  VVideo::SaveGamma();
  Vision::Renderer.SetGlobalAlphaTestThreshold(0.75f);
  Vision::Renderer.SetMaxAnisotropy(g_App.m_fGraphicMaxAnisotropy);
  VVideo::SetGamma(g_App.m_fGraphicGamma, g_App.m_fGraphicGamma, g_App.m_fGraphicGamma);
  return true;
}

// Every area's services, before the first screen runs; the census then
// names any left unconnected.
void ConnectServices() {
  SetUpGuiToolkit();
  ConnectScreensEnvServices();
  ConnectEntityServices();
  ConnectScreenServices();
  ConnectPlayerServices();
  ConnectMissionServices();
  ConnectWorldQueries();
  ReportUnconnectedHooks();
}

// What start-up owns while the loop runs: the application, its physics
// module and the time of day. The engine only uses them, and they are
// released after the engine is down.
struct RunningGame {
  std::unique_ptr<cGameApp> app;
  std::unique_ptr<VisionPhysicsModule_cl> physics;
  std::unique_ptr<cTimeOfDay> timeOfDay;
};

// The first screen (the intro unless switched off; the main menu follows
// it), the application and camera, the world manager that owns the
// terrain, and the script engine, all before a screen can load a mission.
void CreateGame(cFrameLoop& loop, RunningGame& game) {
  Vision::Renderer.SetFOV(54.5f, 0.0f);
  Vision::LoadWorld("SkyOnly");

  if (g_App.m_bNoIntro)
    ActiveScreen = new cMenuScreen(false);
  else
    ActiveScreen = new cIntroScreen();

  game.app = std::make_unique<cGameApp>(loop.GetCurrentScreenVariable());
  Vision::SetApplication(game.app.get());

  g_App.m_pCamera = new VisContextCamera_cl();
  Vision::Contexts.SetContext(0, VisRenderContext_cl::GetMainRenderContext());
  VisRenderContext_cl::GetMainRenderContext()->SetCamera(g_App.m_pCamera);

  game.physics = std::make_unique<VisionPhysicsModule_cl>();
  Vision::GetApplication()->SetPhysicsModule(game.physics.get());

  g_App.m_pWorldManager = new cWorldManager();
  g_App.m_pWorldManager->Init(true);
  game.timeOfDay = std::make_unique<cTimeOfDay>();
  g_App.m_pWorldManager->SetTimeOfDay(game.timeOfDay.get());
  cTimeOfDay::RegisterShaders();

  AcquireScriptEngine();
  if (g_App.m_bCheatMode) RegisterConsoleFunctions();
  RegisterScriptApi();
  RegisterScriptObjectWorld(GetScriptEngine());
}

// The world goes before the script engine its entities' scripts run on;
// whatever either throws is dropped, so the settings are still written.
void ReleaseWorldAndScripts() {
  try {
    if (cWorldManager* world = g_App.m_pWorldManager) {
      // Deleted and forgotten however the teardown ends.
      struct Forget {
        ~Forget() {
          delete g_App.m_pWorldManager;
          g_App.m_pWorldManager = nullptr;
        }
      } forget;
      if (cTimeOfDay* tod = world->GetTimeOfDay()) tod->DeInit();
      world->SetTimeOfDay(nullptr);
      world->DeInit();
    }
  } catch (...) {
  }
  try {
    ReleaseScriptEngine();
  } catch (...) {
  }
}

}  // namespace

int GameMain(const char* commandLine) {
  // With VELMORA_LOAD_PHASES set, start-up up to the end of the first frame
  // is recorded as one load, with every file it opened; nothing otherwise.
  std::optional<load_phases::LoadRecord> startUpRecord(std::in_place);
  PrepareFolders();
  SeedForReplay();

  StartState state;
  SettingsNotes settingsNotes;
  FinishCutSaves(settingsNotes);
  ReadSettings(commandLine, state, settingsNotes);
  DeepenDesktop(state);

  VisConfig3_t engineConfig;
  if (!StartEngine(engineConfig, settingsNotes) || !SetVideoMode(engineConfig)) return -1;

  Vision::Video.PumpMessages();
  ShowSplashScreen(InstallPath("gfx/screens/init.dds"));

  // The device layer feeds the key state and listens to the window's events
  // before the input plug-in starts.
  platform_host::Start();
  if (!LoadPlugins()) {
    ShowErrorBox("Unable to initialize media interfaces. Please try to reinstall.");
    Shutdown(state, false);
    return 0;
  }
  StartInput();

  g_App.m_pLanguage = CreateLanguageTable();
  if (!g_App.m_pLanguage) {
    ShowErrorBox("Unable to initialize language data. Please try to reinstall.");
    return -1;
  }
  // A refused language.dll is the user's to know about, not only the
  // debugger's.
  if (!g_App.m_pLanguage->GetRefusal().empty()) Vision::Error.Log(g_App.m_pLanguage->GetRefusal().c_str());

  ConnectServices();

  cFrameLoop loop;
  RunningGame game;
  CreateGame(loop, game);

  g_bF10Latch = g_bF11Latch = false;
  bool running = loop.RunPass();
  startUpRecord.reset();
  while (running && loop.RunPass()) {
  }

  // A menu without its main menu quits at once (it named the file in the
  // log): the game would otherwise show a window from which no mission can
  // ever start.
  const bool menuRefused = !MainMenuRefusal().empty();
  if (menuRefused)
    ShowErrorBox(
        (std::string("Unable to load the main menu (") + kMainMenuFile + "). Please try to reinstall.").c_str());

  ReleaseWorldAndScripts();
  Shutdown(state, true);
  Vision::SetApplication(nullptr);
  delete g_App.m_pCamera;
  g_App.m_pCamera = nullptr;
  return menuRefused ? -1 : 0;
}
