// Whole-program runs with install files that are no files: a named pipe, a
// link to /dev/zero, a folder, a link that leads round in a loop and one
// that leads nowhere in
// place of a movie, a picture, a menu sound, language.dll and a mission
// file (the menu's road), and of a model, a script, a mission sound and a
// sky picture (the mission's road). Nothing waits on the pipe or reads the
// device without end: each run ends by itself within its frames, the
// mission plays on without what was refused, and vision.log names every
// such file once, with what it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;

namespace {

struct NoFileKind {
  const char* name;
  const char* reason;  // as vision.log says it
  void (*make)(const fs::path& at);
};

const NoFileKind kNoFileKinds[] = {
    {"pipe", "it is not a regular file", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    {"/dev/zero", "it is not a regular file", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
    {"folder", "it is a folder", [](const fs::path& at) { fs::create_directory(at); }},
    {"loop", "it is a link that leads round in a loop",
     [](const fs::path& at) { fs::create_symlink(at.filename(), at); }},
    // A file that is missing may be an optional one; a link to nothing is
    // a file that was meant to be there.
    {"dangling link", "it is a link that leads nowhere",
     [](const fs::path& at) { fs::create_symlink("gone.bin", at); }},
};

// An install whose files of those names are of the kind given: the staged
// install everywhere else.
void InstallWithKind(GameSandbox& box, const std::vector<std::string>& files, const NoFileKind& kind) {
  std::map<std::string, std::string> placeholders;
  for (const std::string& file : files) placeholders[file] = "";
  box.UseInstallWith(placeholders);
  for (const std::string& file : files) {
    const fs::path at = box.Root() / "install" / file;
    fs::remove(at);
    kind.make(at);
  }
}

// The lines the gate wrote for a file of the install: its name, perhaps the
// data file that named it, and what it is.
int RefusalsOf(const GameSandbox& box, const std::string& log, const std::string& file, const NoFileKind& kind) {
  const std::string head = "File \"" + (box.Root() / "install" / file).string() + "\" ";
  const std::string tail = std::string(" is refused: ") + kind.reason;
  int n = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    n += line.rfind(head, 0) == 0 && line.size() >= tail.size() &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  return n;
}

}  // namespace

// The intro's movies, the menu font's picture, the menu music, the
// language table and a start mission: the intros are skipped, the menu
// comes up with the built-in texts, a new campaign is made without the
// mission, and the run ends on its own.
TEST(NoFileKinds, OnTheMenusRoadEachIsNamedAndNothingWaits) {
  const std::vector<std::string> files = {"gfx/screens/intro/intro_logo.mpg",
                                          "gfx/screens/intro/intro.mpg",
                                          "gfx/fonts/default.png",
                                          "sfx/music/menu.wav",
                                          "language.dll",
                                          "campaign/extra_start.xml"};
  for (const NoFileKind& kind : kNoFileKinds) {
    SCOPED_TRACE(kind.name);
    GameSandbox box;
    InstallWithKind(box, files, kind);
    // Past the intros into the menu, then Start and the name page's Next:
    // the new campaign lists the start missions.
    std::ofstream(box.Root() / "keys.txt") << kIntoTheMission;
    GameRun run = box.Run(
        {}, {{"USER", "pilot"}, {"VELMORA_FRAMES", "300"}, {"VELMORA_INPUT", (box.Root() / "keys.txt").string()}}, 60);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
    for (const std::string& file : files) EXPECT_EQ(RefusalsOf(box, log, file, kind), 1) << file << "\n" << log;
  }
}

// The mission's helicopter and a model on its terrain, the rebels'
// script, the rotor's sound and the sky's picture: the mission starts and
// plays on without them.
TEST(NoFileKinds, OnTheMissionsRoadEachIsNamedAndTheMissionPlaysOn) {
  const std::vector<std::string> files = {
      "gfx/helicopter/blackhawk.v3o", "gfx/terrain/models/fueltank.v3o", "scripts/enemyRebel.script",
      "sfx/effects/helicopter/blackhawk_rotor_loop.wav", "gfx/terrain/sky/sky_day.png"};
  for (const NoFileKind& kind : kNoFileKinds) {
    SCOPED_TRACE(kind.name);
    GameSandbox box;
    InstallWithKind(box, files, kind);
    std::ofstream(box.Root() / "keys.txt") << kIntoTheMission;
    GameRun run = box.Run(
        {"-nointro"},
        {{"USER", "pilot"}, {"VELMORA_FRAMES", "400"}, {"VELMORA_INPUT", (box.Root() / "keys.txt").string()}}, 90);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
    EXPECT_NE(log.find("Mission \"demo_start.xml\" started"), std::string::npos) << log;
    for (const std::string& file : files) EXPECT_EQ(RefusalsOf(box, log, file, kind), 1) << file << "\n" << log;
  }
}

// A pipe at a plug-in's name, or at the device layer's the game and its
// input plug-in load, would hold the loader's open for ever, and no signal
// would end the run. It is refused and named, and start-up goes on as for a
// missing plug-in: the media error, the normal shutdown, a run that ends by
// itself well before its time limit.
TEST(NoFileKinds, APipeAtAPlugInsNameIsNamedAndTheRunEndsAsWithoutIt) {
  for (const char* plugin : {"s_Marimba.so", "i_Tessel.so", "dinput8.so"}) {
    SCOPED_TRACE(plugin);
    GameSandbox box;
    box.UsePrivateInstall({plugin});
    const fs::path at = box.Root() / "install/bin" / plugin;
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "1000000"}}, 60);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_NE(run.stdErr.find("[Error] Unable to initialize media interfaces. Please try to reinstall."),
              std::string::npos)
        << run.stdErr;
    const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
    EXPECT_NE(log.find("File \"" + at.string() + "\" is refused: it is not a regular file"), std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(box.DataFolder() / "options.dat"));
  }
}
