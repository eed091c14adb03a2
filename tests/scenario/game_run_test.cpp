// Whole-program runs of the game, headless, each in a fresh home folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <sstream>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <signal.h>

#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;

namespace {
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}
std::string OptionValue(const std::string& xml, const std::string& key) {
  std::smatch m;
  if (std::regex_search(xml, m, std::regex("<" + key + ">([^<]*)</" + key + ">"))) return m[1];
  return "";
}
}  // namespace

TEST(GameRun, AHeadlessRunMakesItsFoldersAndWritesItsOptions) {
  GameSandbox box;
  GameRun run = box.Run({"-windowed", "-nointro"}, {{"VELMORA_FRAMES", "60"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  for (const char* folder : {"slots", "cache", "temp"}) EXPECT_TRUE(fs::is_directory(box.DataFolder() / folder));
  EXPECT_TRUE(fs::is_directory(box.ImagesFolder() / "Shots"));
  std::string ini = box.ReadFile(box.ImagesFolder() / "desktop.ini");
  EXPECT_EQ(ini.rfind("[.ShellClassInfo]\nIconFile=", 0), 0u) << ini;
  EXPECT_NE(ini.find("/bin/velmora,0\nIconIndex=0"), std::string::npos) << ini;
  EXPECT_TRUE(fs::exists(box.DataFolder() / "vision.log"));

  std::string options = box.ReadFile(box.DataFolder() / "options.dat");
  EXPECT_EQ(options.rfind("<Configuration>\n    <ControlEnableForceFeedback>true</ControlEnableForceFeedback>\n", 0),
            0u)
      << options;
  EXPECT_EQ(OptionValue(options, "DisplayWidth"), "800");
  EXPECT_EQ(OptionValue(options, "GraphicGamma"), "1.000000");
  EXPECT_EQ(Count(options, "</"), 21);  // twenty options and the root
  // Switches given on the command line are not saved.
  EXPECT_EQ(options.find("windowed"), std::string::npos);
  EXPECT_EQ(options.find("optionsDegraded"), std::string::npos);
}

TEST(GameRun, SafeModeValuesAreSavedAndTheNextRunStartsFromThem) {
  GameSandbox box;
  ASSERT_EQ(box.Run({"/SafeMode"}, {{"VELMORA_FRAMES", "3"}}).exitCode, 0);
  std::string options = box.ReadFile(box.DataFolder() / "options.dat");
  EXPECT_EQ(OptionValue(options, "DisplayWidth"), "1024");
  EXPECT_EQ(OptionValue(options, "DisplayDepth"), "16");
  EXPECT_EQ(OptionValue(options, "MediaMusicVolume"), "0.000000");
  EXPECT_EQ(options.find("safemode"), std::string::npos);
  EXPECT_EQ(options.find("nosound"), std::string::npos);

  // A hand-written switch and an unknown key survive the next run.
  std::string edited = options;
  edited.insert(edited.find("</Configuration>"), "    <shotmode>true</shotmode>\n    <Custom>x</Custom>\n");
  std::ofstream(box.DataFolder() / "options.dat") << edited;
  ASSERT_EQ(box.Run({}, {{"VELMORA_FRAMES", "3"}}).exitCode, 0);
  options = box.ReadFile(box.DataFolder() / "options.dat");
  EXPECT_EQ(OptionValue(options, "DisplayWidth"), "1024");
  EXPECT_EQ(OptionValue(options, "shotmode"), "true");
  EXPECT_EQ(OptionValue(options, "Custom"), "x");
}

TEST(GameRun, EveryEngineOptionIsSteppedDownBeforeGivingUp) {
  // A device that never starts: every engine option is given up, one per
  // attempt, the last being the render depth; then the error box and -1.
  GameSandbox box;
  GameRun run = box.Run({}, {{"VELMORA_FAIL_VIDEO_INIT", "-1"}, {"VELMORA_DEBUG_OUTPUT", "1"}});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_NE(run.stdErr.find("[Error] Unable to create the rendering device."), std::string::npos) << run.stdErr;
  const int steps = Count(run.stdErr, "> Option degraded [");
  EXPECT_GT(steps, 62);  // levels above 1 take one step each
  const std::string last = "> Option degraded [renderDepth]\n";
  EXPECT_EQ(run.stdErr.rfind("> Option degraded ["), run.stdErr.find(last)) << run.stdErr;
  // Nothing of the shutdown ran: no options written.
  EXPECT_FALSE(fs::exists(box.DataFolder() / "options.dat"));

  // A device that starts at the very last step: the run goes on.
  GameSandbox box2;
  run = box2.Run(
      {}, {{"VELMORA_FRAMES", "2"}, {"VELMORA_FAIL_VIDEO_INIT", std::to_string(steps)}, {"VELMORA_DEBUG_OUTPUT", "1"}});
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_EQ(Count(run.stdErr, "> Option degraded ["), steps);
}

TEST(GameRun, TheVideoModeIsSteppedDownAndFinallyRefused) {
  GameSandbox box;
  // Seven video settings can be lowered from the defaults.
  GameRun run = box.Run({}, {{"VELMORA_FRAMES", "2"}, {"VELMORA_FAIL_VIDEO_MODE", "7"}});
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  GameSandbox box2;
  run = box2.Run({}, {{"VELMORA_FAIL_VIDEO_MODE", "8"}});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_NE(run.stdErr.find("[Error] Unable to set the video mode 1024x768"), std::string::npos) << run.stdErr;
}

TEST(GameRun, WithoutTheFilePluginTheGameIsSkippedAndTheSettingsStillWritten) {
  GameSandbox box;
  box.UsePrivateInstall({"f_Canopy.so"});
  fs::create_directories(box.DataFolder());
  std::ofstream(box.DataFolder() / "controls.map") << "old bindings";
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "1000000"}}, 60);
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_NE(run.stdErr.find("[Error] Unable to initialize media interfaces. Please try to reinstall."),
            std::string::npos)
      << run.stdErr;
  EXPECT_TRUE(fs::exists(box.DataFolder() / "options.dat"));
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "controls.map"), "old bindings");
}

TEST(GameRun, ANormalRunWritesTheBindingsFile) {
  GameSandbox box;
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "5"}});
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_EQ(fs::file_size(box.DataFolder() / "controls.map"), 1360000u);
  // Both saves went through a file beside their target; none is left over.
  for (const auto& e : fs::directory_iterator(box.DataFolder())) {
    const std::string name = e.path().filename();
    EXPECT_NE(name.rfind("controls.map.", 0), 0u) << name;
    EXPECT_NE(name.rfind("options.dat.", 0), 0u) << name;
  }
}

TEST(GameRun, InterruptOrTerminateEndsTheRunThroughTheNormalShutdown) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    GameSandbox box;
    // No frame budget: only the signal ends this run.
    GameRun run = box.Run({"-nointro"}, {}, 60, [&](int pid) {
      // The data folders are made after the handlers are in place.
      for (int i = 0; i < 3000 && !fs::is_directory(box.DataFolder() / "temp"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      kill(pid, signal);
    });
    EXPECT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_TRUE(fs::exists(box.DataFolder() / "options.dat"));
    EXPECT_EQ(fs::file_size(box.DataFolder() / "controls.map"), 1360000u);
  }
}

TEST(GameRun, WithoutAnAudioDeviceTheSilentMixerTakesOverQuietly) {
  GameSandbox box;
  // An ALSA set-up that knows no device at all: every lookup fails, and the
  // library would say so on stderr line after line.
  const fs::path noCards = box.Root() / "no-cards.conf";
  std::ofstream(noCards) << "# no sound cards\n";
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "3"},
                                       {"VELMORA_AUDIO", ""},
                                       {"SDL_AUDIODRIVER", "alsa"},
                                       {"ALSA_CONFIG_PATH", noCards.string()}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_EQ(run.stdErr.find("ALSA"), std::string::npos) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_EQ(Count(log, "sound plays on the silent mixer"), 1) << log;
}

TEST(GameRun, WithoutALanguageTableTheGameEndsAtOnce) {
  GameSandbox box;
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "5"}, {"VELMORA_FAIL_LANGUAGE", "1"}});
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_NE(run.stdErr.find("[Error] Unable to initialize language data. Please try to reinstall."), std::string::npos)
      << run.stdErr;
  // No shutdown ran: neither file is written.
  EXPECT_FALSE(fs::exists(box.DataFolder() / "options.dat"));
  EXPECT_FALSE(fs::exists(box.DataFolder() / "controls.map"));
}

TEST(GameRun, ShotModeKeysFromTheReplayWriteTheirPictures) {
  GameSandbox box;
  std::ofstream(box.Root() / "keys.txt") << "3 key DIK_F10 1\n4 key DIK_F10 0\n"
                                            "8 key DIK_F11 1\n9 key DIK_F11 0\n"
                                            "11 key DIK_F11 1\n12 key DIK_F11 0\n";
  // The menu's loading overlay presents frames of its own while it builds
  // its pages, so the budget leaves room for them.
  GameRun run = box.Run({"-shotmode", "-nointro"},
                        {{"VELMORA_FRAMES", "40"}, {"VELMORA_INPUT", (box.Root() / "keys.txt").string()}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  std::vector<std::string> bmp, jpg;
  for (const auto& e : fs::directory_iterator(box.ImagesFolder() / "Shots")) {
    std::string name = e.path().filename();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".bmp") bmp.push_back(name);
    if (name.rfind("seq_", 0) == 0) jpg.push_back(name);
  }
  ASSERT_EQ(bmp.size(), 1u);
  EXPECT_TRUE(std::regex_match(bmp[0], std::regex("[0-9]{8}_[0-9]{9}\\.bmp"))) << bmp[0];
  // Frames 8, 9 and 10 of the sequence, the first written twice: four files.
  std::sort(jpg.begin(), jpg.end());
  ASSERT_EQ(jpg.size(), 4u);
  EXPECT_TRUE(std::regex_match(jpg[0], std::regex("seq_[0-9]{8}_[0-9]{6}_00000\\.jpg"))) << jpg[0];
  EXPECT_EQ(jpg[3].substr(jpg[3].size() - 9), "00003.jpg");
}

namespace {
// Replay lines that type a text on the keyboard, one key every other frame
// from the given frame on; returns the frame after the last line.
int TypeText(std::ostream& out, int frame, const std::string& text) {
  auto press = [&](const std::string& key, bool shift) {
    if (shift) out << frame << " key DIK_LSHIFT 1\n";
    out << frame << " key " << key << " 1\n" << frame + 1 << " key " << key << " 0\n";
    if (shift) out << frame + 1 << " key DIK_LSHIFT 0\n";
    frame += 3;
  };
  for (char c : text) {
    if (c >= 'a' && c <= 'z')
      press(std::string("DIK_") + char(c - 'a' + 'A'), false);
    else if (c >= 'A' && c <= 'Z')
      press(std::string("DIK_") + c, true);
    else if (c >= '0' && c <= '9')
      press(std::string("DIK_") + c, false);
    else if (c == '(')
      press("DIK_8", true);
    else if (c == ')')
      press("DIK_9", true);
    else if (c == '"')
      press("DIK_2", true);
    else if (c == '+')
      press("DIK_ADD", false);
    else if (c == '.')
      press("DIK_PERIOD", false);
    else if (c == '\n')
      press("DIK_RETURN", false);
  }
  return frame;
}
}  // namespace

TEST(GameRun, TheConsoleEvaluatesALineSavesItsTextAndQuitsTheGame) {
  GameSandbox box;
  // An install of its own (the console saves into it) that shows the staged
  // data: without its main menu the game would not start.
  box.UseInstallWith({});
  std::ofstream keys(box.Root() / "keys.txt");
  keys << "10 key DIK_GRAVE 1\n11 key DIK_GRAVE 0\n";
  TypeText(keys, 13, "1+2\nSaveConsole(\"con\")\nquit()\n");
  keys.close();
  // No frame budget: only quit() ends this run.
  GameRun run = box.Run({"-quibbleton", "-nointro"}, {{"VELMORA_INPUT", (box.Root() / "keys.txt").string()}}, 60);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  std::string saved = box.ReadFile(box.Root() / "install/con");
  EXPECT_NE(saved.find("1+2\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("3\r\n"), std::string::npos) << saved;
  EXPECT_TRUE(fs::exists(box.DataFolder() / "options.dat"));
}

// A script's SaveConsole with a link at the name: the file the link leads
// to, outside the install, keeps its bytes; a file of the game's own takes
// the name, and vision.log says so.
TEST(GameRun, TheConsoleSavesNotThroughALinkAtTheName) {
  GameSandbox box;
  box.UseInstallWith({});
  const fs::path outside = box.Root() / "outside-notes.txt", saved = box.Root() / "install/notes.txt";
  std::ofstream(outside) << "the user's notes\n";
  fs::create_symlink(outside, saved);
  std::ofstream keys(box.Root() / "keys.txt");
  keys << "10 key DIK_GRAVE 1\n11 key DIK_GRAVE 0\n";
  TypeText(keys, 13, "SaveConsole(\"notes.txt\")\nquit()\n");
  keys.close();
  GameRun run = box.Run({"-quibbleton", "-nointro"}, {{"VELMORA_INPUT", (box.Root() / "keys.txt").string()}}, 60);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_EQ(box.ReadFile(outside), "the user's notes\n");
  ASSERT_FALSE(fs::is_symlink(saved));
  EXPECT_EQ(box.ReadFile(saved), "> SaveConsole(\"notes.txt\")\r\n");
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("notes.txt was a link to " + outside.string() +
                     ": it is not written through, a file of the game's own takes its place"),
            std::string::npos)
      << log;
}

// A crash of the running game (a fatal signal, sent once its first frame is
// on the screen) adds its report behind the old reports in exception.txt;
// a link at that name is neither read nor written through: the report
// takes its place, and the standard error says so.
TEST(GameRun, ACrashAddsItsReportBehindTheOldOnesAndNeverThroughALink) {
  const std::string header = "\n--# FV EIP------------- RetAddr--------- FramePtr-------- StackPtr-------- Symbol\n";
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a link" : "a file of old reports");
    GameSandbox box;
    const fs::path report = box.DataFolder() / "exception.txt", outside = box.Root() / "notes.txt";
    fs::create_directories(box.DataFolder());
    std::ofstream(outside) << "the user's notes\n";
    if (linked)
      fs::create_symlink(outside, report);
    else
      std::ofstream(report) << "an earlier report\n";
    const fs::path phases = box.Root() / "phases.txt";
    GameRun run = box.Run({"-nointro"}, {{"VELMORA_LOAD_PHASES", phases.string()}}, 120, [&](int pid) {
      for (int i = 0; i < 6000 && box.ReadFile(phases).find("load ") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      kill(pid, SIGSEGV);
    });
    // Ended by the signal, or by the sanitizer's abort the handler hands it to.
    EXPECT_TRUE(run.exitCode == 128 + SIGSEGV || run.exitCode == 128 + SIGABRT) << run.exitCode << run.stdErr;
    EXPECT_NE(run.stdErr.find("Exception: A fatal exception occured"), std::string::npos) << run.stdErr;
    EXPECT_EQ(box.ReadFile(outside), "the user's notes\n");
    ASSERT_FALSE(fs::is_symlink(report));
    const std::string text = box.ReadFile(report);
    EXPECT_EQ(text.rfind((linked ? "" : "an earlier report\n") + header, 0), 0u) << text.substr(0, 300);
    EXPECT_NE(text.find(header + "\n  0 .. "), std::string::npos) << text.substr(0, 2000);
    if (linked) {
      EXPECT_NE(run.stdErr.find(report.string() + " was a link to " + outside.string() + ": it is not written through"),
                std::string::npos)
          << run.stdErr;
    }
  }
}

TEST(GameRun, TheMainMenuQuitsThroughItsQuestion) {
  GameSandbox box;
  // Quit sits above Start; the question opens on No, Yes is to its left.
  std::ofstream(box.Root() / "keys.txt") << KeyPresses(
      {{60, "DIK_UP"}, {90, "DIK_RETURN"}, {140, "DIK_LEFT"}, {170, "DIK_RETURN"}});
  // No frame budget: only the menu's quit ends this run.
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_INPUT", (box.Root() / "keys.txt").string()}}, 120);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_TRUE(fs::exists(box.DataFolder() / "options.dat"));
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "vision.log").find("Mission"), std::string::npos);
}

TEST(GameRun, APlayerStartsTheDemoMissionFromTheMenuAndTheRunEndsIt) {
  GameSandbox box;
  // Start, the name page's Next (the name comes from the user name), the
  // demo country that holds the map's focus, the briefing's Accept.
  std::ofstream(box.Root() / "keys.txt") << KeyPresses(
      {{60, "DIK_RETURN"}, {120, "DIK_RETURN"}, {180, "DIK_RETURN"}, {240, "DIK_RETURN"}});
  GameRun run = box.Run(
      {"-nointro"},
      {{"USER", "pilot"}, {"VELMORA_FRAMES", "420"}, {"VELMORA_INPUT", (box.Root() / "keys.txt").string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  // Every file the path reads is there: nothing reported missing.
  EXPECT_EQ(run.stdErr.find("cannot be"), std::string::npos) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  const size_t started = log.find("Mission \"demo_start.xml\" started");
  const size_t left = log.find("Mission \"demo_start.xml\" left");
  ASSERT_NE(started, std::string::npos) << log;
  // The closed window left the mission through the normal shutdown.
  ASSERT_NE(left, std::string::npos) << log;
  EXPECT_LT(started, left);
  EXPECT_EQ(Count(log, "started"), 1) << log;
  EXPECT_TRUE(fs::exists(box.DataFolder() / "options.dat"));
  EXPECT_EQ(fs::file_size(box.DataFolder() / "controls.map"), 1360000u);
}

// Start-up connects every hook the libraries expose (their hook sets, the
// player's services and effects, the scripts' view of the world, the
// world's services). One it missed is named on the debugger output at
// start-up, and its default names it again when called; a run into the
// demo mission that flies, fires the gun and a rocket and lowers the winch
// names none.
TEST(GameRun, EveryHookIsConnectedWhenAMissionRuns) {
  GameSandbox box;
  const std::string keys = kIntoTheMission + Hold("DIK_UP", 300, 420) + Hold("DIK_LEFT", 420, 480) +
                           Hold("DIK_SPACE", 440, 520) + KeyPresses({{450, "DIK_RETURN"}}) +
                           Hold("DIK_NEXT", 500, 560) + KeyPresses({{600, "DIK_ESCAPE"}});
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "open:menu", 0, run, {{"VELMORA_DEBUG_OUTPUT", "1"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  ASSERT_TRUE(FindLine(lines, "start")) << box.ReadFile(box.Root() / "state.txt");

  std::set<std::string> named;
  const std::regex hook("Hook ([A-Za-z]+\\.[A-Za-z]+) is not connected");
  for (std::sregex_iterator it(run.stdErr.begin(), run.stdErr.end(), hook), end; it != end; ++it)
    named.insert((*it)[1]);
  EXPECT_TRUE(named.empty()) << run.stdErr;
}

// ---- Replays of the demo mission ---------------------------------------------
//
// A won mission is one more replay of the same kind: fly to a hostage,
// lower the winch (Page Down) and reel it in (Page Up), hover over a rescue
// platform until it is unloaded, and wait for the line "end ... result=0"
// (or 1), then read slots/autosave.savegame for the accomplished entry.

TEST(GameRun, AReplayTakesOffFliesAndShootsInTheDemoMission) {
  GameSandbox box;
  const std::string keys = kIntoTheMission + Hold("DIK_UP", 300, 420) + Hold("DIK_LEFT", 420, 480) +
                           Hold("DIK_SPACE", 440, 560) + KeyPresses({{600, "DIK_ESCAPE"}});
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "open:menu", 0, run);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  const StateLine* paused = FindLine(lines, "open:menu");
  const StateLine* left = FindLine(lines, "leave");
  ASSERT_TRUE(start && paused && left) << box.ReadFile(box.Root() / "state.txt");
  EXPECT_EQ(start->values.at("mission"), "demo_start.xml");
  // Two seconds of climbing reach well above the start; a second to the
  // left moves along the strip.
  EXPECT_GT(paused->Number("z"), start->Number("z") + 500.0) << box.ReadFile(box.Root() / "state.txt");
  EXPECT_GT(paused->Number("y"), start->Number("y") + 300.0);
  // Two seconds of fire used at least that much ammunition; fuel burnt.
  EXPECT_LT(paused->Number("ammo"), start->Number("ammo") - 1.9 * 792.0);
  EXPECT_LT(paused->Number("fuel"), start->Number("fuel"));
  EXPECT_EQ(paused->Number("result"), -1.0);
  EXPECT_EQ(FindLine(lines, "end"), nullptr);
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("Mission \"demo_start.xml\" left"), std::string::npos) << log;
}

TEST(GameRun, AReplayThatRunsLowOnFuelFailsTheMissionAndShowsTheResult) {
  GameSandbox box;
  // The demo mission with a tank that is nearly empty at the start.
  std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
  const size_t fuel = mission.find("<fuel>100</fuel>");
  ASSERT_NE(fuel, std::string::npos);
  mission.replace(fuel, 16, "<fuel>7</fuel>");
  // No hostage quota: a mission lost with hostages short reports that
  // instead of the empty tank.
  const std::regex quota("<rescue>[0-9]+</rescue>");
  ASSERT_TRUE(std::regex_search(mission, quota));
  mission = std::regex_replace(mission, quota, "<rescue>0</rescue>");
  box.UseInstallWith({{"campaign/demo_start.xml", mission}});
  // Away from the start, so that the flight home has a way to go.
  const std::string keys = kIntoTheMission + Hold("DIK_LEFT", 300, 420);
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "leave", 0, run, {{"VELMORA_DEBUG_OUTPUT", "1"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && end) << box.ReadFile(box.Root() / "state.txt");
  EXPECT_EQ(start->Number("fuel"), 7.0);
  // Below a fifteenth of the tank the helicopter was taken home and the
  // mission failed there: objective not accomplished, one life less.
  EXPECT_LT(end->Number("fuel"), 100.0 / 15.0);
  EXPECT_EQ(end->Number("result"), 4.0);
  EXPECT_GT(end->Number("timeLeft"), 0.0);
  EXPECT_EQ(end->Number("lives"), start->Number("lives") - 1);
  // The result screen followed with its page for that result.
  EXPECT_NE(run.stdErr.find(">>> Result : Objective not accomplished"), std::string::npos) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  const size_t ended = log.find("Mission \"demo_start.xml\" ended with result 4");
  ASSERT_NE(ended, std::string::npos) << log;
  EXPECT_LT(ended, log.find("Mission \"demo_start.xml\" left"));
  // A failed mission writes no autosave.
  EXPECT_FALSE(fs::exists(box.DataFolder() / "slots/autosave.savegame"));
}

TEST(GameRun, ThePauseKeyOpensTheMenuWhichStopsTheClockAndMutesTheMission) {
  GameSandbox box;
  // Escape, then Return on Continue, which the page opens with; a short
  // flight off the start platform (which would fill the tank up again);
  // later Escape once more to end the replay.
  const std::string keys = kIntoTheMission +
                           KeyPresses({{320, "DIK_ESCAPE"}, {440, "DIK_RETURN"}, {560, "DIK_ESCAPE"}}) +
                           Hold("DIK_LEFT", 505, 535);
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "open:menu", 1, run);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* open = FindLine(lines, "open:menu");
  const StateLine* close = FindLine(lines, "close");
  const StateLine* again = FindLine(lines, "open:menu", 1);
  ASSERT_TRUE(open && close && again) << box.ReadFile(box.Root() / "state.txt");
  EXPECT_EQ(open->Number("paused"), 1.0);
  EXPECT_EQ(open->Number("missionVolume"), 0.0);
  EXPECT_EQ(close->Number("paused"), 0.0);
  EXPECT_GT(close->Number("missionVolume"), 0.0);
  // Two seconds and more went by behind the page, none of them on the
  // mission's clock: no game time, no play time, no fuel.
  EXPECT_NEAR(close->Number("time"), open->Number("time"), 0.05);
  EXPECT_EQ(close->Number("playTime"), open->Number("playTime"));
  EXPECT_EQ(close->Number("fuel"), open->Number("fuel"));
  EXPECT_EQ(close->Number("timeLeft"), open->Number("timeLeft"));
  // After it the clock runs again, for two seconds and more.
  EXPECT_GT(again->Number("time"), close->Number("time") + 1.9);
  EXPECT_GT(again->Number("playTime"), close->Number("playTime") + 1.9);
  EXPECT_LT(again->Number("fuel"), close->Number("fuel"));
}
