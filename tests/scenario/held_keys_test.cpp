// Whole-program runs, headless, of keys held into a page: a page acts only
// on presses made while it is shown. Space (the gun) and an arrow held in
// flight as the attempt ends press nothing on the result page that follows
// and steer nothing on the mission map after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;

namespace {

// First flight with a clock of six seconds: the attempt is lost by the
// clock a few seconds into the flight, whatever the keys do.
std::string ShortFirstFlight(const std::string& staged) {
  const std::string from = "<mission>00:08:00</mission>";
  std::string mission = staged;
  const size_t at = mission.find(from);
  if (at == std::string::npos) return "";
  return mission.replace(at, from.size(), "<mission>00:00:06</mission>");
}

}  // namespace

// Space and Left held from the flight on, across the end of the attempt,
// Space let go on the result page, Left held on. The page stays on Retry,
// its first focus: then Right and Space, pressed there, choose the menu.
// The mission map opens with its cross-hair on First flight's country
// while Left is still held; once Left is let go, Return opens the
// country's briefing and Return again starts the mission. Had the held
// Space pressed Retry, the mission would start again at once; had the held
// Left moved the map's cross-hair, Return would find no country there and
// the mission would not start again.
TEST(HeldKeys, KeysHeldAcrossTheEndOfAnAttemptPressNothingOnTheResultPageOrTheMap) {
  GameSandbox box;
  const std::string mission = ShortFirstFlight(box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml"));
  ASSERT_FALSE(mission.empty());
  box.UseInstallWith({{"campaign/demo_start.xml", mission}});
  std::string keys = kIntoTheMission;
  keys += Hold("DIK_SPACE", 400, 1100) + Hold("DIK_LEFT", 400, 1600);
  keys += KeyPresses({{1200, "DIK_RIGHT"}, {1260, "DIK_SPACE"}, {1700, "DIK_RETURN"}, {1760, "DIK_RETURN"}});
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "start", 1, run, {{"VELMORA_FRAMES", "2200"}});
  std::string events;
  for (const StateLine& line : lines) events += line.event + " ";
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  ASSERT_EQ(events, "start end leave start leave ") << state << box.ReadFile(box.DataFolder() / "vision.log");
  const StateLine* end = FindLine(lines, "end");
  const StateLine* again = FindLine(lines, "start", 1);
  EXPECT_GE(end->Number("result"), 2.0) << state;
  // Started by the Returns on the map, long after the keys held into the
  // result page were let go.
  EXPECT_GT(again->Number("time") - end->Number("time"), 15.0) << state;
}
