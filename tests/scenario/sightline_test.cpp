// Whole-program runs of the infantry's line of sight: placed objects stand
// in it. The arena (tests/scenario/data/fight_arena/sightline.txt) puts a
// tower block between the start platform and a rebel on the plain behind
// it, and a guard in the open beside the block. The helicopter takes off
// and hovers over the platform, within both soldiers' sight; the replay
// reads the fight's tally from the state lines when the mission is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;

namespace {

// The arena's mission: the blackhawk with plenty of armour, against time
// enough; every enemy a primary target, so the mission runs until the
// replay ends.
std::string SightlineMission() {
  return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
         "<mission>\n"
         "  <country>Demoland</country>\n"
         "  <id>1</id>\n"
         "  <map>arena_sightline</map>\n"
         "  <image>demo_start</image>\n"
         "  <followmissions><mission>demo_follow.xml</mission></followmissions>\n"
         "  <theme>theme</theme>\n"
         "  <atmo>/atmo_jungle</atmo>\n"
         "  <groundfog>0</groundfog>\n"
         "  <sky><background>sky_day.png</background></sky>\n"
         "  <submissions>\n"
         "    <mission>\n"
         "      <name>Sightline|Destroy every enemy</name>\n"
         "      <border>0</border>\n"
         "      <rescue>0</rescue>\n"
         "      <startdirection>left</startdirection>\n"
         "      <helicopter>blackhawk</helicopter>\n"
         "      <equipment><fuel>100</fuel><swat>0</swat><weapon>mg</weapon><ammo>100</ammo>"
         "<armor>300</armor></equipment>\n"
         "      <time><mission>00:10:00</mission><day><start>09:30:00</start><end>10:00:00</end></day></time>\n"
         "    </mission>\n"
         "  </submissions>\n"
         "</mission>\n";
}

// The shots of a class that cost the helicopter armour, from the state
// line's "class:hits/rockets/kills,..."; 0 for a class not in the fight.
int Hits(const std::string& fight, const std::string& cls) {
  std::istringstream in(fight);
  for (std::string entry; std::getline(in, entry, ',');)
    if (entry.rfind(cls + ":", 0) == 0) return std::stoi(entry.substr(cls.size() + 1));
  return 0;
}

}  // namespace

// The rebel sees the helicopter only through the tower block: it holds its
// fire, and no shot of it costs armour. The guard, as near and with a free
// line, hits the helicopter over the same time, so the helicopter was in
// reach and in the soldiers' sight all along.
TEST(Sightline, ATowerBlockBetweenARebelAndTheHelicopterHoldsItsFire) {
  const std::string map = "arena_sightline";
  GameSandbox box;
  const std::string terrain = box.ReadFile(fs::path(VELMORA_FIGHT_ARENAS) / (map + ".PCTerrain"));
  ASSERT_FALSE(terrain.empty()) << map;
  box.UseInstallWith({{"campaign/demo_start.xml", SightlineMission()}, {"gfx/terrain/" + map + ".PCTerrain", terrain}});

  GameRun run;
  const std::vector<StateLine> lines =
      RunReplay(box, kIntoTheMission, "leave", 0, run, {{"VELMORA_FRAMES", "1800"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* leave = FindLine(lines, "leave");
  ASSERT_TRUE(start && leave) << state;
  EXPECT_EQ(start->Number("targets"), 2.0) << state;
  // Still over the platform, short of the block's near wall.
  EXPECT_LT(leave->Number("y"), -3450.0) << state;

  const std::string fight = leave->values.at("fight");
  EXPECT_GT(Hits(fight, "cEnemyGuardEntity"), 0) << state;
  EXPECT_EQ(Hits(fight, "cEnemyRebelEntity"), 0) << state;
  EXPECT_LT(leave->Number("armor"), start->Number("armor")) << state;
}
