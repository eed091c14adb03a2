// A mission's load flushes nothing to the disk: only the saves of user
// files do. The staged game runs with a library preloaded that sees every
// flush the process asks for (tests/scenario/flush_counter.c) and writes
// each into the state file among the mission's events, so a flush shows
// where it happened: start-up, the menu, the load, play, or shutdown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "replay.h"

namespace fs = std::filesystem;
using namespace menu_run;

namespace {

struct FlushCase {
  const char* name;
  const char* mission;
  // 0: a new campaign; else the place of the mission in the demo campaign,
  // entered from a saved campaign that has it open, on the country at x, y
  // of the mission map.
  int inCampaign;
  double x, y;
  int playFrom;  // a frame by which the mission runs
};

// gtest names a case by its name, not its bytes.
[[maybe_unused]] void PrintTo(const FlushCase& c, std::ostream* out) { *out << c.name; }

// The keys from the game's start to the briefing's Accept: the menu's way
// into a new campaign, or the menu's Load, the load page's Load (the only
// campaign), the country on the map and the briefing's Accept.
std::string WayIn(GameSandbox& box, const FlushCase& c) {
  if (c.inCampaign == 0) return kIntoTheMission;
  static const Campaign::Entry kDemo[] = {{"demo_start.xml", "Demoland", true, true},
                                          {"demo_follow.xml", "Demoland", true, true},
                                          {"fjord_rescue.xml", "Nordmark", true, true},
                                          {"fjord_escort.xml", "Nordmark", true, true}};
  std::vector<Campaign::Entry> entries(kDemo, kDemo + c.inCampaign);
  entries.back().accomplished = false;
  PutSavegame(box, CampaignFile("ACE", 2, 1500, entries));
  Replay replay;
  replay.Click(180, kMainMenuX, kLoadY).Key(240, "DIK_RETURN");
  replay.Click(300, c.x, c.y).Key(380, "DIK_RETURN");
  return box.ReadFile(replay.Write(box));
}

class MissionLoadFlushTest : public ::testing::TestWithParam<FlushCase> {};

}  // namespace

// From the program's start through the menu, the mission's load and its
// first seconds of play (a flight with the gun and a rocket, then the
// pause menu), the process flushes nothing. Leaving it saves options.dat
// and controls.map, whose flushes the same run sees: the count is alive.
TEST_P(MissionLoadFlushTest, NothingIsFlushedBeforeThePauseMenuOpens) {
  const FlushCase& c = GetParam();
  GameSandbox box;
  const int from = c.playFrom;
  const std::string keys = WayIn(box, c) + Hold("DIK_LEFT", from, from + 240) + Hold("DIK_SPACE", from, from + 240) +
                           KeyPresses({{from + 60, "DIK_RETURN"}, {from + 300, "DIK_ESCAPE"}});
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  // The sanitizer's runtime wants to come first among the libraries; the
  // preloaded one only forwards calls and allocates nothing.
  asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "open:menu", 0, run,
                                                 {{"LD_PRELOAD", VELMORA_FLUSH_COUNTER},
                                                  {"FLUSH_COUNTER_LOG", (box.Root() / "state.txt").string()},
                                                  {"ASAN_OPTIONS", asan},
                                                  {"VELMORA_FRAMES", std::to_string(from + 900)}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");

  size_t start = lines.size(), paused = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].event == "start" && start == lines.size()) start = i;
    if (lines[i].event == "open:menu" && paused == lines.size()) paused = i;
  }
  ASSERT_LT(start, paused) << state;
  EXPECT_EQ(lines[start].values.at("mission"), c.mission);
  // Seconds of play, not a pause menu over the load's last frame.
  EXPECT_GT(lines[paused].Number("playTime"), 4.0) << state;

  std::string early, late;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].event != "flush") continue;
    const std::string what = lines[i].values.at("call") + " " + lines[i].values.at("path") + "\n";
    (i < paused ? early : late) += what;
  }
  EXPECT_EQ(early, "") << "flushed before the pause menu opened";
  EXPECT_NE(late.find("options.dat"), std::string::npos) << late;

  // The mission's scripts were compiled and cached all the same, and no
  // save left a temporary file there.
  int cached = 0;
  for (const auto& entry : fs::directory_iterator(box.DataFolder() / "cache")) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    cached += entry.is_regular_file();
  }
  EXPECT_GT(cached, 0);
}

INSTANTIATE_TEST_SUITE_P(DemoMissions, MissionLoadFlushTest,
                         ::testing::Values(FlushCase{"FirstFlight", "demo_start.xml", 0, 0, 0, 300},
                                           FlushCase{"NightWatch", "demo_follow.xml", 2, 512, 384, 500},
                                           FlushCase{"FrozenBay", "fjord_rescue.xml", 3, 736, 220, 500},
                                           FlushCase{"Escort", "fjord_escort.xml", 4, 736, 220, 500}),
                         [](const ::testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });
