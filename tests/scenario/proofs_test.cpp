// Whole-program runs that show what the game's camera decides: an object
// burning in its view shows its fire and the smoke rising from it, the
// same object out of its view costs nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;

namespace {

// The first demo mission played on another map, with no hostages to
// rescue: the map's targets are the whole task.
std::string MissionOn(GameSandbox& box, const std::string& map) {
  std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
  mission = std::regex_replace(mission, std::regex("<map>[^<]*</map>"), "<map>" + map + "</map>");
  return std::regex_replace(mission, std::regex("<rescue>[0-9]+</rescue>"), "<rescue>0</rescue>");
}

// "kind:count,..." as the state line writes its live particles.
std::map<std::string, int> ParseParticles(const std::string& word) {
  std::map<std::string, int> out;
  std::istringstream in(word);
  for (std::string entry; std::getline(in, entry, ',');) {
    const size_t colon = entry.find(':');
    if (colon != std::string::npos) out[entry.substr(0, colon)] = std::stoi(entry.substr(colon + 1));
  }
  return out;
}

}  // namespace

// A crate placed burning stands on the strip ahead of the start platform.
// Left idle there, the mission shows the crate's fire and the smoke puffs
// its flames give off; the same crate placed out of the camera's sight
// neither burns nor smokes, as nobody could see it.
TEST(BurningObject, SmokesInFrontOfTheCameraAndNotOutOfItsSight) {
  const struct {
    const char* map;
    bool seen;
  } kCases[] = {{"arena_burning", true}, {"arena_burning_unseen", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.map);
    GameSandbox box;
    const std::string terrain = box.ReadFile(fs::path(VELMORA_FIGHT_ARENAS) / (std::string(c.map) + ".PCTerrain"));
    ASSERT_FALSE(terrain.empty());
    box.UseInstallWith({{"campaign/demo_start.xml", MissionOn(box, c.map)},
                        {"gfx/terrain/" + std::string(c.map) + ".PCTerrain", terrain}});
    // Into the mission from about frame 250; nine seconds later the pause
    // menu writes what is alive at that moment.
    GameRun run;
    const std::vector<StateLine> lines = RunReplay(box, kIntoTheMission + KeyPresses({{800, "DIK_ESCAPE"}}),
                                                   "open:menu", 0, run, {{"VELMORA_FRAMES", "1400"}});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string state = box.ReadFile(box.Root() / "state.txt");
    const StateLine* start = FindLine(lines, "start");
    const StateLine* menu = FindLine(lines, "open:menu");
    ASSERT_TRUE(start && menu) << state;
    EXPECT_EQ(start->Number("targets"), 1.0) << state;
    EXPECT_EQ(start->values.at("particles"), "-") << "nothing burns before the first frame";
    const std::map<std::string, int> live = ParseParticles(menu->values.at("particles"));
    const int fire = live.count("cFirePool") ? live.at("cFirePool") : 0;
    const int smoke = live.count("cDamageSmokePool") ? live.at("cDamageSmokePool") : 0;
    if (c.seen) {
      EXPECT_GT(fire, 0) << state;
      EXPECT_GT(smoke, 0) << state;
    } else {
      EXPECT_EQ(fire, 0) << state;
      EXPECT_EQ(smoke, 0) << state;
    }
  }
}

namespace {

// Replay lines that click the pause menu at a point of the mission's 800 x
// 600 screen: the pointer first into the top-left corner, then across to
// the point (the mouse moves it by its movement times the default
// sensitivity, 1.5), the button pressed there without a further move.
std::string PauseClick(int frame, double x, double y) {
  constexpr double kSensitivity = 1.5;
  std::ostringstream s;
  s << frame << " mouse x -100000\n" << frame << " mouse y -100000\n";
  s << frame + 2 << " mouse x " << std::lround(x / kSensitivity) << "\n";
  s << frame + 2 << " mouse y " << std::lround(y / kSensitivity) << "\n";
  s << frame + 4 << " mouse button 0 1\n" << frame + 6 << " mouse button 0 0\n";
  return s.str();
}

}  // namespace

// The pause menu answers the mouse: a click on Options opens the options
// page, the bloom's No and Apply store the choice, Back and Continue return
// to the flight. The game keeps the choice in options.dat when it ends.
TEST(PauseMenu, ClicksSwitchTheBloomOffAndReturnToTheFlight) {
  GameSandbox box;
  fs::create_directories(box.DataFolder());
  std::ofstream(box.DataFolder() / "options.dat")
      << "<Configuration>\n    <GraphicUseBloom>true</GraphicUseBloom>\n</Configuration>\n";
  const std::string keys = kIntoTheMission + KeyPresses({{700, "DIK_ESCAPE"}}) + PauseClick(800, 400, 300) +
                           PauseClick(830, 406, 316) + PauseClick(860, 662, 536) + PauseClick(890, 138, 536) +
                           PauseClick(920, 400, 246);
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "close", 0, run, {{"VELMORA_FRAMES", "1300"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* open = FindLine(lines, "open:menu");
  const StateLine* close = FindLine(lines, "close");
  ASSERT_TRUE(open && close) << state;
  EXPECT_EQ(open->Number("paused"), 1.0) << state;
  EXPECT_EQ(close->Number("paused"), 0.0) << state;
  const std::string options = box.ReadFile(box.DataFolder() / "options.dat");
  EXPECT_NE(options.find("<GraphicUseBloom>false</GraphicUseBloom>"), std::string::npos) << options;
}
