// The campaign's first mission, "First flight", played headless from the
// game's start through the menu with scripted keys: a newcomer's flight that
// wins it within a minute with nothing fired at the helicopter; a longer won
// flight that destroys the tank with a rocket, fires the gun, winches the
// hostage up and carries it the length of the strip to the rescue platform
// there; and a flight that runs out of time. The radar station's replays
// fly the same mission over the radar arena, which has a station: the first
// mission has none.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;

namespace {

std::string StateText(GameSandbox& box) { return box.ReadFile(box.Root() / "state.txt"); }

// From now on the box runs "First flight" over the radar arena: the strip
// with a radar station on the hill behind it and one target far ahead of
// the start, so the mission runs on while the helicopter waits.
void UseRadarArena(GameSandbox& box) {
  const std::string terrain = box.ReadFile(fs::path(VELMORA_FIGHT_ARENAS) / "arena_radar.PCTerrain");
  ASSERT_FALSE(terrain.empty());
  std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
  const std::regex map("<map>[^<]*</map>");
  ASSERT_TRUE(std::regex_search(mission, map)) << mission;
  mission = std::regex_replace(mission, map, "<map>arena_radar</map>");
  box.UseInstallWith({{"campaign/demo_start.xml", mission}, {"gfx/terrain/arena_radar.PCTerrain", terrain}});
}

// From now on the box runs "First flight" with its tank filled to `fuel`.
void UseFuelAtStart(GameSandbox& box, const char* fuel) {
  std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
  const std::regex tank("<fuel>[0-9.]+</fuel>");
  ASSERT_TRUE(std::regex_search(mission, tank)) << mission;
  mission = std::regex_replace(mission, tank, std::string("<fuel>") + fuel + "</fuel>");
  box.UseInstallWith({{"campaign/demo_start.xml", mission}});
}

}  // namespace

// A newcomer who has not read the README: what the briefing names (the
// arrow keys, Space, Enter, Page Down, Page Up) wins the mission from the
// main menu, flown without a pause and without precision (a climb and a
// look round first, and the flight to the hostage overshoots it and comes
// back with a tap). Nothing fires at the helicopter on the way; the first
// mission has no radar station whose ceiling the climb could break.
TEST(FirstFlight, ANewcomersFlightWinsWithinAMinuteWithNothingFiredAtTheHelicopter) {
  GameSandbox box;
  GameRun run;
  const std::vector<StateLine> lines =
      RunReplay(box, NewcomerFlight(), "end", 0, run, {{"VELMORA_DEBUG_OUTPUT", "1"}, {"VELMORA_FRAMES", "2800"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  const StateLine* kill = FindLine(lines, "kill:cBaseEntity");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && kill && end) << StateText(box);
  EXPECT_EQ(start->values.at("mission"), "demo_start.xml");
  EXPECT_EQ(start->Number("targets"), 1.0);
  EXPECT_EQ(start->Number("hostages"), 1.0);

  // The tank fell within seconds of the attack, before the hostage was
  // reached; the hostage went on board and the start platform took it.
  EXPECT_LT(kill->Number("playTime"), 20.0) << StateText(box);
  EXPECT_EQ(kill->Number("onBoard"), 0.0);
  EXPECT_EQ(end->Number("result"), 0.0) << StateText(box);
  EXPECT_EQ(end->Number("targets"), 0.0);
  EXPECT_EQ(end->Number("hostages"), 0.0);
  EXPECT_EQ(end->Number("onBoard"), 0.0);
  EXPECT_EQ(end->Number("rescued"), 1.0);
  EXPECT_LT(std::fabs(end->Number("y") - start->Number("y")), 500.0) << StateText(box);
  // Well within the ten minutes a newcomer is given, and a life kept.
  EXPECT_LT(end->Number("playTime"), 60.0) << StateText(box);
  EXPECT_EQ(end->Number("lives"), start->Number("lives"));
  EXPECT_NE(run.stdErr.find(">>> Result : Primary and secondary objective succeeded"), std::string::npos) << run.stdErr;

  // Nothing fired at the helicopter: the fight's tally, which only grows,
  // holds the tank's death and no class that hit the helicopter or launched
  // a rocket at it (a radar station's rockets would stand there), and the
  // armour is whole at the end.
  EXPECT_EQ(end->values.at("fight"), "cBaseEntity:0/0/1") << StateText(box);
  EXPECT_EQ(end->Number("armor"), start->Number("armor")) << StateText(box);
}

TEST(FirstFlight, ARocketATankTheHostageOnThePlatformAndTheFlightHomeWinTheMission) {
  GameSandbox box;
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, FirstFlightWin(), "leave", 0, run,
                                                 // A flight that misses the hostage ends with the
                                                 // run, not with the mission's eight minutes.
                                                 {{"VELMORA_DEBUG_OUTPUT", "1"}, {"VELMORA_FRAMES", "4200"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && end) << StateText(box);
  EXPECT_EQ(start->values.at("mission"), "demo_start.xml");
  // The mission starts with the tank and the hostage waiting, eight rockets
  // on the racks and full tanks.
  EXPECT_EQ(start->Number("targets"), 1.0);
  EXPECT_EQ(start->Number("hostages"), 1.0);
  EXPECT_EQ(start->Number("rockets"), 8.0);
  EXPECT_EQ(start->Number("fuel"), 100.0);

  // The rocket destroyed the tank before the gun was ever used.
  const StateLine* shot = FindLine(lines, "open:menu", 0);
  const StateLine* winched = FindLine(lines, "open:menu", 1);
  const StateLine* arrived = FindLine(lines, "open:menu", 2);
  ASSERT_TRUE(shot && arrived && winched) << StateText(box);
  EXPECT_EQ(shot->Number("rockets"), 7.0);
  EXPECT_EQ(shot->Number("targets"), 0.0) << StateText(box);
  EXPECT_EQ(shot->Number("ammo"), start->Number("ammo"));
  EXPECT_EQ(shot->Number("hostages"), 1.0);
  // The camera stays with the helicopter near the start, then follows it
  // the length of the strip: over the far platform it is with the
  // helicopter again, far from where it started.
  EXPECT_NEAR(shot->Number("cameraY"), shot->Number("y"), 50.0) << StateText(box);
  EXPECT_LT(std::fabs(shot->Number("cameraY") - start->Number("cameraY")), 500.0) << StateText(box);
  EXPECT_LT(arrived->Number("y"), start->Number("y") - 15000.0);
  EXPECT_NEAR(arrived->Number("cameraY"), arrived->Number("y"), 50.0) << StateText(box);
  // Left of the start: the gun fired, the hostage wound up on board.
  EXPECT_LT(winched->Number("ammo"), start->Number("ammo") - 700.0);
  EXPECT_GT(winched->Number("y"), start->Number("y") + 1000.0);
  EXPECT_EQ(winched->Number("onBoard"), 1.0) << StateText(box);
  EXPECT_EQ(winched->Number("hostages"), 0.0);
  EXPECT_EQ(winched->Number("rescued"), 0.0);
  EXPECT_EQ(arrived->Number("onBoard"), 1.0);

  // The tank, a plain object the mission names as its target, died into the
  // fight's tally and wrote its kill line; nothing fired at the helicopter.
  EXPECT_EQ(start->values.at("fight"), "-");
  EXPECT_EQ(shot->values.at("fight"), "cBaseEntity:0/0/1") << StateText(box);
  EXPECT_NE(FindLine(lines, "kill:cBaseEntity"), nullptr) << StateText(box);
  EXPECT_EQ(FindLine(lines, "kill:cBaseEntity", 1), nullptr) << StateText(box);

  // Won with nothing left undone: the hostage set down on the far platform,
  // where the helicopter also took on fuel and ammunition, and the flight
  // home ended the mission once the helicopter had left the camera, which
  // stops following on the way home, far behind.
  EXPECT_EQ(end->Number("result"), 0.0) << StateText(box);
  EXPECT_EQ(end->Number("targets"), 0.0);
  EXPECT_EQ(end->Number("rockets"), 7.0);
  EXPECT_EQ(end->Number("onBoard"), 0.0);
  EXPECT_EQ(end->Number("rescued"), 1.0);
  EXPECT_GT(end->Number("fuel"), arrived->Number("fuel") + 1.0);
  EXPECT_GT(end->Number("ammo"), arrived->Number("ammo"));
  EXPECT_GT(end->Number("y"), arrived->Number("y") + 3000.0);
  EXPECT_GT(end->Number("y") - end->Number("cameraY"), 3000.0) << StateText(box);
  EXPECT_EQ(end->Number("lives"), start->Number("lives"));
  // The set-down hostage added ten seconds; the clock stopped with the
  // objective done, well inside the limit.
  EXPECT_GT(end->Number("timeLeft"), arrived->Number("timeLeft"));
  EXPECT_NE(run.stdErr.find(">>> Result : Primary and secondary objective succeeded"), std::string::npos) << run.stdErr;

  // The automatic save: this mission accomplished, the next one open, and
  // the mission's score carried into the campaign.
  const std::string saved = box.ReadFile(box.DataFolder() / "slots/autosave.savegame");
  ASSERT_EQ(saved.size(), menu_run::kCampaignSize);
  const menu_run::Campaign campaign = menu_run::ReadCampaign(saved);
  EXPECT_FALSE(campaign.player.empty());
  bool started = false, follow = false;
  for (const menu_run::Campaign::Entry& e : campaign.entries) {
    if (e.name == "demo_start.xml") {
      started = true;
      EXPECT_TRUE(e.open);
      EXPECT_TRUE(e.accomplished);
    }
    if (e.name == "demo_follow.xml") {
      follow = true;
      EXPECT_TRUE(e.open);
      EXPECT_FALSE(e.accomplished);
    }
  }
  EXPECT_TRUE(started && follow) << campaign.entries.size();
  const int score = static_cast<int>(menu_run::U32(saved, 44));
  EXPECT_EQ(score, static_cast<int>(end->Number("score")));
  // The hostage's 50 and the primary objective's 250 come on top of the tank.
  EXPECT_GT(score, 300);
  EXPECT_EQ(static_cast<int>(menu_run::U32(saved, 32)), static_cast<int>(start->Number("lives")));
  // The campaign goes on: the highscore table takes a campaign only once it
  // is complete or over.
  EXPECT_FALSE(fs::exists(box.DataFolder() / "highscore.dat"));
}

// The arena's radar station watches a ceiling 200 units above it. The
// helicopter climbs well above it and hovers there: the alarm runs, and
// after six seconds of it a rocket comes from the side, bursts on the
// helicopter and costs it 240 armour times the rocket's damage factor of
// 4.5. Nothing else in the mission fires at it.
TEST(RadarStation, AboveTheCeilingARocketComesAndCostsArmour) {
  GameSandbox box;
  ASSERT_NO_FATAL_FAILURE(UseRadarArena(box));
  const std::string keys = kIntoTheMission + Hold("DIK_UP", 300, 480) +
                           KeyPresses({{500, "DIK_ESCAPE"}, {560, "DIK_RETURN"}, {1200, "DIK_ESCAPE"}});
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "open:menu", 1, run);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  const StateLine* climbed = FindLine(lines, "open:menu", 0);
  const StateLine* later = FindLine(lines, "open:menu", 1);
  ASSERT_TRUE(start && climbed && later) << StateText(box);
  EXPECT_GT(climbed->Number("z"), start->Number("z") + 500.0) << StateText(box);
  EXPECT_GT(later->Number("z"), start->Number("z") + 500.0) << StateText(box);
  EXPECT_EQ(climbed->Number("armor"), start->Number("armor")) << StateText(box);
  EXPECT_LE(later->Number("armor"), climbed->Number("armor") - 240.0 * 4.5 + 0.1) << StateText(box);
  // The rocket is the radar station's, in the fight's tally.
  EXPECT_EQ(climbed->values.at("fight"), "-");
  const std::regex radar("^cRadarEntity:0/([0-9]+)/0$");
  std::smatch rockets;
  const std::string fight = later->values.at("fight");
  ASSERT_TRUE(std::regex_match(fight, rockets, radar)) << fight;
  EXPECT_GE(std::stoi(rockets[1]), 1);
}

// A radar rocket's hit shakes the camera, which otherwise keeps its height:
// the pause menu opens every third of a second while the helicopter hovers
// above the ceiling, and each opening writes where the camera is.
TEST(RadarStation, ARocketHitShakesTheCamera) {
  GameSandbox box;
  ASSERT_NO_FATAL_FAILURE(UseRadarArena(box));
  std::string keys = kIntoTheMission + Hold("DIK_UP", 300, 360);
  for (int f = 380; f < 1200; f += 24) keys += KeyPresses({{f, "DIK_ESCAPE"}, {f + 4, "DIK_RETURN"}});
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "leave", 0, run, {{"VELMORA_FRAMES", "1230"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  ASSERT_NE(start, nullptr) << StateText(box);
  const double cameraZ = start->Number("cameraZ");
  int before = 0, after = 0, shaken = 0;
  for (const StateLine& line : lines) {
    if (line.event != "open:menu") continue;
    if (line.Number("armor") == start->Number("armor")) {
      ++before;
      EXPECT_EQ(line.Number("cameraZ"), cameraZ) << StateText(box);
    } else if (after++ < 3) {
      shaken += std::fabs(line.Number("cameraZ") - cameraZ) > 0.05;
    }
  }
  EXPECT_GT(before, 5) << StateText(box);
  ASSERT_GT(after, 0) << StateText(box);
  EXPECT_GT(shaken, 0) << StateText(box);
}

// Armour that runs low right over the start platform sends the helicopter
// home where it already is: it is brought down onto the platform and the
// mission ends there, lost, long before its time is up. The radar's
// rockets wear the armour down while the helicopter hovers above its
// ceiling over the platform.
TEST(RadarStation, AFlightHomeBegunOverThePlatformEndsTheMission) {
  GameSandbox box;
  ASSERT_NO_FATAL_FAILURE(UseRadarArena(box));
  const std::string keys = kIntoTheMission + Hold("DIK_UP", 300, 360);
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "leave", 0, run, {{"VELMORA_FRAMES", "4000"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && end) << StateText(box);
  EXPECT_EQ(end->Number("result"), 4.0) << StateText(box);
  EXPECT_LT(end->Number("armor"), start->Number("armor") / 15.0);
  EXPECT_GT(end->Number("timeLeft"), start->Number("timeLeft") - 90.0) << StateText(box);
  // It never left the platform: home is where the flight home began.
  EXPECT_NEAR(end->Number("y"), start->Number("y"), 100.0) << StateText(box);
  EXPECT_LT(end->Number("z"), start->Number("z") + 500.0) << StateText(box);
  EXPECT_NE(end->values.at("fight").find("cRadarEntity:0/"), std::string::npos) << StateText(box);
  EXPECT_EQ(end->Number("lives"), start->Number("lives") - 1);
}

// A tank below a fifteenth right over the start platform: the helicopter
// hovers there with its controls at rest, the platform fills it up and the
// attempt goes on. Twenty seconds into the flight the pause menu opens on
// a mission still running, its tank above the mark.
TEST(FirstFlight, AShortTankOverTheStartPlatformIsFilledUpThere) {
  GameSandbox box;
  UseFuelAtStart(box, "6");
  const std::string keys = kIntoTheMission + KeyPresses({{1560, "DIK_ESCAPE"}});
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "open:menu", 0, run, {{"VELMORA_FRAMES", "1700"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  const StateLine* paused = FindLine(lines, "open:menu");
  ASSERT_TRUE(start && paused) << StateText(box);
  EXPECT_EQ(FindLine(lines, "end"), nullptr) << StateText(box);
  EXPECT_EQ(start->Number("fuel"), 6.0);
  EXPECT_GT(paused->Number("playTime"), 20.0) << StateText(box);
  EXPECT_EQ(paused->Number("result"), -1.0);
  EXPECT_GT(paused->Number("fuel"), 100.0 / 15.0) << StateText(box);
  EXPECT_EQ(paused->Number("lives"), start->Number("lives"));
  // It stayed over the platform, where it started.
  EXPECT_NEAR(paused->Number("y"), start->Number("y"), 100.0) << StateText(box);
}

TEST(FirstFlight, WhenTheTimeRunsOutTheMissionIsLostWithALifeAndNothingSaved) {
  GameSandbox box;
  std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
  const std::regex limit("<mission>[0-9:]+</mission>");
  ASSERT_TRUE(std::regex_search(mission, limit)) << mission;
  mission = std::regex_replace(mission, limit, "<mission>00:00:05</mission>", std::regex_constants::format_first_only);
  box.UseInstallWith({{"campaign/demo_start.xml", mission}});
  // A short climb, then the helicopter hovers until the time is up.
  const std::string keys = kIntoTheMission + Hold("DIK_UP", 300, 330);
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "leave", 0, run, {{"VELMORA_DEBUG_OUTPUT", "1"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && end) << StateText(box);
  EXPECT_EQ(start->Number("timeLeft"), 5.0);
  EXPECT_EQ(end->Number("result"), 2.0) << StateText(box);
  EXPECT_LE(end->Number("timeLeft"), 0.0);
  // Five seconds of play, no more: the mission ended when its time did.
  EXPECT_NEAR(end->Number("playTime"), 5.0, 0.1);
  EXPECT_EQ(end->Number("lives"), start->Number("lives") - 1);
  EXPECT_EQ(end->Number("targets"), 1.0);
  EXPECT_EQ(end->Number("hostages"), 1.0);
  EXPECT_NE(run.stdErr.find(">>> Result : Timeout"), std::string::npos) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("Mission \"demo_start.xml\" ended with result 2"), std::string::npos) << log;
  // A lost mission writes no automatic save and no highscore.
  EXPECT_FALSE(fs::exists(box.DataFolder() / "slots/autosave.savegame"));
  EXPECT_FALSE(fs::exists(box.DataFolder() / "highscore.dat"));
}

// A tank of 7 runs below a fifteenth soon after the helicopter has flown
// away from the start platform towards the hostage: it is flown home and
// the mission ends there, lost, with the hostage still waiting. With the
// armour whole, the hostage left behind is what the result names (code 3),
// short tank or not.
TEST(FirstFlight, AHelicopterSentHomeShortOfFuelWithTheHostageWaitingEndsWithTheHostagesResult) {
  GameSandbox box;
  UseFuelAtStart(box, "7");
  const std::string keys = kIntoTheMission + Hold("DIK_LEFT", 300, 600);
  GameRun run;
  const std::vector<StateLine> lines =
      RunReplay(box, keys, "leave", 0, run, {{"VELMORA_DEBUG_OUTPUT", "1"}, {"VELMORA_FRAMES", "2400"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && end) << StateText(box);
  EXPECT_EQ(end->Number("result"), 3.0) << StateText(box);
  EXPECT_LT(end->Number("fuel"), 100.0 / 15.0) << StateText(box);
  EXPECT_GT(end->Number("armor"), start->Number("armor") / 15.0);
  // The hostage was never reached, and the clock had long to run.
  EXPECT_EQ(end->Number("hostages"), 1.0);
  EXPECT_EQ(end->Number("rescued"), 0.0);
  EXPECT_GT(end->Number("timeLeft"), 400.0);
  // Flown home: it ended near the start platform, where it began.
  EXPECT_NEAR(end->Number("y"), start->Number("y"), 500.0) << StateText(box);
  EXPECT_NE(run.stdErr.find(">>> Result : Too many hostages died"), std::string::npos) << run.stdErr;
}

// The same mission lost on time and started again twice with Retry: each
// start finds only its own entities. The first mission's (its placed
// objects, the player, its rockets, the trees) are freed when it is left,
// not kept into the next start.
TEST(FirstFlight, EachRetryStartsWithTheEntitiesOfTheFirstStart) {
  GameSandbox box;
  std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
  const std::regex limit("<mission>[0-9:]+</mission>");
  ASSERT_TRUE(std::regex_search(mission, limit)) << mission;
  mission = std::regex_replace(mission, limit, "<mission>00:00:05</mission>", std::regex_constants::format_first_only);
  box.UseInstallWith({{"campaign/demo_start.xml", mission}});
  // Retry on the result page (its button at 272..492 x 600..644) after
  // each five-second attempt.
  const std::string keys = kIntoTheMission + menu_run::Replay().Click(700, 382, 622).Click(1200, 382, 622).Text();
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "start", 2, run, {{"VELMORA_FRAMES", "1800"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  std::vector<double> starts, ends;
  for (int i = 0; i < 3; ++i) {
    const StateLine* start = FindLine(lines, "start", i);
    ASSERT_NE(start, nullptr) << StateText(box);
    starts.push_back(start->Number("entities"));
    if (const StateLine* end = FindLine(lines, "end", i)) ends.push_back(end->Number("entities"));
  }
  ASSERT_EQ(ends.size(), 2u) << StateText(box);
  EXPECT_GT(starts[0], 0.0);
  EXPECT_EQ(starts[1], starts[0]) << StateText(box);
  EXPECT_EQ(starts[2], starts[0]) << StateText(box);
  EXPECT_EQ(ends[1], ends[0]) << StateText(box);
}

// In the pause menu the keys highlight Continue. The first move of the
// mouse hands the menu to the pointer, which here rests on no button: the
// highlight is let go and a press of the gun no longer continues the flight.
TEST(FirstFlight, TheFirstMouseMoveInThePauseMenuLetsGoOfTheHighlightedButton) {
  GameSandbox box;
  GameRun run;
  const std::string keys =
      kIntoTheMission + KeyPresses({{400, "DIK_ESCAPE"}}) + "430 mouse x 700\n" + KeyPresses({{470, "DIK_SPACE"}});
  const std::vector<StateLine> lines = RunReplay(box, keys, "leave", 0, run, {{"VELMORA_FRAMES", "560"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  // The menu stays open until the run ends (leaving the mission closes it).
  std::vector<std::string> events;
  for (const StateLine& line : lines) events.push_back(line.event);
  const std::vector<std::string> expected = {"start", "open:menu", "leave", "close"};
  EXPECT_EQ(events, expected) << StateText(box);
}

// A newcomer who flies at the tank with the gun held overshoots it, turns
// round and comes back at it with the gun and two rockets: that fire runs
// back towards the start platform and past it. The tank falls; the
// hostage left of the start is out of its reach and waits on, alive.
TEST(FirstFlight, FireAtTheTankFromBeyondItSparesTheHostage) {
  GameSandbox box;
  const std::string keys = kIntoTheMission + Hold("DIK_RIGHT", 300, 460) + Hold("DIK_SPACE", 300, 460) +
                           KeyPresses({{470, "DIK_LEFT"}}) + Hold("DIK_LEFT", 490, 610) + Hold("DIK_SPACE", 490, 610) +
                           KeyPresses({{510, "DIK_RETURN"}, {540, "DIK_RETURN"}});
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "leave", 0, run, {{"VELMORA_FRAMES", "810"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* start = FindLine(lines, "start");
  const StateLine* kill = FindLine(lines, "kill:cBaseEntity");
  const StateLine* leave = FindLine(lines, "leave");
  ASSERT_TRUE(start && kill && leave) << StateText(box);
  // The rockets went, and the helicopter came back past the tank towards
  // the start, firing.
  EXPECT_EQ(leave->Number("rockets"), start->Number("rockets") - 2.0) << StateText(box);
  EXPECT_GT(leave->Number("y"), 12900.0) << StateText(box);
  EXPECT_EQ(leave->Number("targets"), 0.0);
  EXPECT_EQ(leave->Number("hostages"), 1.0) << StateText(box);
  EXPECT_EQ(FindLine(lines, "kill:cHostageEntity"), nullptr) << StateText(box);
  EXPECT_EQ(leave->values.at("fight"), "cBaseEntity:0/0/1") << StateText(box);
}
