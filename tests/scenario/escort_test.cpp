// Whole-program runs of the campaign's last mission, "Escort": a campaign
// whose first three missions are done is loaded from its slot, the mission
// is picked on the map, and the run is read back from the state file.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>

#include "menu_replay.h"
#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;
using namespace menu_run;

namespace {

// Nordmark's country on the mission map (its frame on the 1024 x 768 page).
constexpr double kNordmarkX = 736, kNordmarkY = 220;
// The state file's "convoyDistance" below which an enemy convoy ends the
// mission at a bridge.
constexpr double kConvoyAtBridge = 1500.0;
// The enemy column drives this many units a second.
constexpr double kColumnSpeed = 20.0;

const std::string kCampaignName = "ACE";
constexpr int kStartScore = 2000;

// Puts a campaign in the slots whose first three missions are accomplished
// and whose last one is open; returns the file's bytes.
std::string PutCampaign(const GameSandbox& box) {
  return PutSavegame(box, CampaignFile(kCampaignName, 3, kStartScore,
                                       {{"demo_start.xml", "Demoland", true, true},
                                        {"demo_follow.xml", "Demoland", true, true},
                                        {"fjord_rescue.xml", "Nordmark", true, true},
                                        {"fjord_escort.xml", "Nordmark", true, false}}));
}

// Load, the load page's Load on the only slot, Nordmark on the map and the
// briefing's Accept: the mission runs from about frame 290.
Replay IntoTheEscort() {
  Replay replay;
  replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN");
  replay.Click(180, kNordmarkX, kNordmarkY).Key(260, "DIK_RETURN");
  return replay;
}

// Like RunReplay, with the program's arguments given: runs until the state
// file holds the line wanted and, when given, the file named exists (or the
// mission was lost, which leaves no such file), then ends the run.
std::vector<StateLine> RunWithArgs(GameSandbox& box, const Replay& replay, const std::vector<std::string>& args,
                                   const std::string& waitFor, const fs::path& alsoWaitFor, GameRun& run) {
  const fs::path state = box.Root() / "state.txt";
  const std::map<std::string, std::string> env = {{"USER", "pilot"},
                                                  {"VELMORA_INPUT", replay.Write(box).string()},
                                                  {"VELMORA_MISSION_STATE", state.string()},
                                                  {"VELMORA_FRAME_RATE", "60"}};
  run = box.Run(args, env, 660, [&](int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::vector<StateLine> lines = ReadStateLines(box.ReadFile(state));
      // Only a won mission leaves the file behind: a lost one is over at the
      // line wanted, and a failing test need not wait out the time limit.
      const StateLine* end = FindLine(lines, "end");
      const bool lost = end && end->Number("result") != 0.0;
      if (FindLine(lines, waitFor) && (alsoWaitFor.empty() || lost || fs::exists(alsoWaitFor))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
  });
  return ReadStateLines(box.ReadFile(state));
}

// Holds a key from one frame to another.
void HoldKey(Replay& replay, const std::string& key, int from, int to) {
  replay.Line(std::to_string(from) + " key " + key + " 1").Line(std::to_string(to) + " key " + key + " 0");
}

}  // namespace

// Nobody stops the enemy column: the helicopter escorts the supply convoy
// south without firing, the column comes within reach of the ridge bridge
// and the mission is lost there, before the convoy is through and not
// before the player had time to act.
TEST(EscortRun, TheEnemyColumnReachingTheBridgeLosesTheMission) {
  GameSandbox box;
  const std::string saved = PutCampaign(box);
  GameRun run;
  Replay replay = IntoTheEscort();
  HoldKey(replay, "DIK_RIGHT", 300, 6000);
  const std::vector<StateLine> lines = RunWithArgs(box, replay, {"-nointro"}, "end", fs::path(), run);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string text = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && end) << text;
  EXPECT_EQ(start->values.at("mission"), "fjord_escort.xml");
  EXPECT_EQ(start->Number("score"), kStartScore);

  // Lost at the bridge: one life less, with time, fuel and armour left,
  // the column just within reach, and no bridge down or turn seen.
  EXPECT_EQ(end->Number("result"), 4.0) << text;
  EXPECT_EQ(end->Number("lives"), start->Number("lives") - 1);
  EXPECT_GT(end->Number("timeLeft"), 0.0);
  EXPECT_LT(end->Number("convoyDistance"), kConvoyAtBridge);
  EXPECT_GT(end->Number("convoyDistance"), kConvoyAtBridge - 5.0);
  EXPECT_EQ(FindLine(lines, "bridge"), nullptr) << text;
  EXPECT_EQ(FindLine(lines, "turn"), nullptr) << text;
  // The column starts far enough off to give the player more than half a
  // minute.
  EXPECT_GT(end->Number("playTime"), 40.0);

  // A lost mission writes no autosave; the loaded slot is as it was.
  EXPECT_FALSE(fs::exists(box.DataFolder() / "slots/autosave.savegame"));
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), saved);
}

// The whole mission, without cheats: south along the strip beside the
// supply convoy (the helicopter may not leave it more than 4000 behind, so
// it rides that limit, nose down from flying forward), and a single rocket
// fired on the way, some 1900 short of the ridge: it comes down the strip
// and strikes the ridge by the bridge, bringing it down. Every enemy convoy
// hears it and the column turns back. The helicopter hovers where it
// stopped while the supply convoy reaches the depot bridge under escort,
// then flies back north to the start platform and comes down over it, and
// the mission is won, and with it the campaign.
TEST(EscortRun, TheBridgeFallsTheColumnTurnsBackAndTheFlightHomeWinsTheCampaign) {
  GameSandbox box;
  const std::string saved = PutCampaign(box);
  Replay replay = IntoTheEscort();
  HoldKey(replay, "DIK_RIGHT", 300, 2550);
  // A pause page on the way: a checkpoint of the camera.
  replay.Key(1500, "DIK_ESCAPE").Key(1560, "DIK_RETURN");
  // The helicopter is near y -1630 here, the ridge bridge at -3500: the
  // rocket bursts on the ridge a little short of it, well within its blast.
  replay.Key(2450, "DIK_RETURN");
  // Once the supply convoy is through (about frame 5260): north to the
  // start platform and down over it.
  HoldKey(replay, "DIK_LEFT", 5400, 5620);
  HoldKey(replay, "DIK_DOWN", 5620, 6300);
  GameRun run;
  const fs::path highscores = box.DataFolder() / "highscore.dat";
  const std::vector<StateLine> lines = RunWithArgs(box, replay, {"-nointro"}, "leave", highscores, run);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string text = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* bridge = FindLine(lines, "bridge");
  const StateLine* turn = FindLine(lines, "turn");
  const StateLine* arrive = FindLine(lines, "arrive");
  const StateLine* end = FindLine(lines, "end");
  const StateLine* escorting = FindLine(lines, "open:menu");
  ASSERT_TRUE(start && bridge && turn && arrive && end && escorting) << text;

  // The fjord lies in ground fog: its pool is full from the start and stays
  // so all the way south, its particles placed again around the helicopter
  // rather than dying.
  for (const StateLine* line : {start, escorting, bridge})
    EXPECT_NE(("," + line->values.at("particles") + ",").find(",cGroundFogPool:500,"), std::string::npos) << text;

  // On the way south the camera went with the helicopter, leading it a
  // little in the direction of flight, far from where both started.
  EXPECT_EQ(start->Number("cameraY"), start->Number("y"));
  EXPECT_LT(escorting->Number("y"), start->Number("y") - 3000.0) << text;
  EXPECT_LT(escorting->Number("cameraY"), start->Number("cameraY") - 3000.0) << text;
  EXPECT_LT(std::fabs(escorting->Number("cameraY") - escorting->Number("y")), 2000.0) << text;

  // The one rocket brought the bridge down from far off: one of the eight
  // had gone, fired from more than a thousand short of the ridge, and the
  // gun was never fired.
  EXPECT_EQ(start->Number("rockets"), 8.0);
  EXPECT_EQ(bridge->Number("rockets"), 7.0) << text;
  EXPECT_EQ(end->Number("rockets"), 7.0) << text;
  EXPECT_GT(bridge->Number("y"), -3500.0 + 1000.0) << text;
  EXPECT_EQ(end->Number("ammo"), start->Number("ammo"));

  // One bridge falls, one convoy turns, both in the same frame: the column
  // that was heading west (yaw 180) heads east, still out of reach.
  EXPECT_EQ(FindLine(lines, "bridge", 1), nullptr) << text;
  EXPECT_EQ(FindLine(lines, "turn", 1), nullptr) << text;
  EXPECT_EQ(turn->Number("time"), bridge->Number("time"));
  EXPECT_NEAR(std::remainder(turn->Number("convoyYaw"), 360.0), 0.0, 0.01) << text;
  EXPECT_GT(turn->Number("convoyX"), 0.0);
  EXPECT_GT(turn->Number("convoyDistance"), kConvoyAtBridge);

  // The supply convoy, once, within reach of the depot bridge (0, -2000)
  // coming down the road from the north, after the bridge fell; that was
  // the last objective, and the clock stopped there.
  EXPECT_EQ(FindLine(lines, "arrive", 1), nullptr) << text;
  EXPECT_GT(arrive->Number("time"), bridge->Number("time"));
  EXPECT_NEAR(arrive->Number("convoyX"), 0.0, 1.0);
  EXPECT_GT(arrive->Number("convoyY"), -2000.0);
  EXPECT_LT(arrive->Number("convoyY"), -2000.0 + kConvoyAtBridge);
  EXPECT_EQ(end->Number("timeLeft"), arrive->Number("timeLeft"));
  EXPECT_GT(end->Number("timeLeft"), 0.0);

  // Won: the column drove away from the bridge all the while, and the
  // mission ended later than the column, had it kept coming, would have
  // reached the bridge.
  EXPECT_EQ(end->Number("result"), 0.0) << text;
  EXPECT_EQ(end->Number("lives"), start->Number("lives"));
  EXPECT_GT(end->Number("convoyDistance"), turn->Number("convoyDistance") + 500.0);
  EXPECT_GT(end->Number("time") - turn->Number("time"),
            (turn->Number("convoyDistance") - kConvoyAtBridge) / kColumnSpeed);
  // Home only once it flew back: the mission ended some seconds after the
  // convoy arrived, over the platform (3000), lower than the helicopter
  // flew at the depot.
  EXPECT_GT(end->Number("playTime"), arrive->Number("playTime") + 3.0);
  EXPECT_LE(std::fabs(end->Number("y") - 3000.0), 500.0) << text;
  EXPECT_LT(end->Number("z"), arrive->Number("z"));
  // The primary objective's 250 and what the rocket's blast destroyed.
  const double score = end->Number("score");
  EXPECT_GE(score, kStartScore + 250) << text;

  // The last mission completes the campaign: the highscore table takes the
  // player with the mission's score and all four missions; no autosave
  // follows a completed campaign, and the loaded slot is left alone.
  const std::string table = box.ReadFile(highscores);
  ASSERT_GE(table.size(), 4u + 332u) << table.size();
  EXPECT_EQ(U32(table, 0), 1u);
  EXPECT_EQ(std::string(table.c_str() + 4), kCampaignName);
  EXPECT_NE(std::string(table.c_str() + 4 + 260), "");
  EXPECT_EQ(U32(table, 4 + 324), static_cast<uint32_t>(score));
  EXPECT_EQ(U32(table, 4 + 328), 4u);
  EXPECT_FALSE(fs::exists(box.DataFolder() / "slots/autosave.savegame"));
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), saved);
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("Mission \"fjord_escort.xml\" ended with result 0"), std::string::npos) << log;
}
