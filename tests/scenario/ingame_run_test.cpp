// Whole-program runs of the in-game screen with broken or hostile data: a
// mission whose terrain does not load, a campaign whose lives are out of
// range, and a mission script that never returns. Each run is steered by a
// replay and read back from the state file, the log and the slots.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>

#include "menu_replay.h"
#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;
using namespace menu_run;

namespace {

// Demoland's country on the mission map, and Nordmark's.
constexpr double kDemolandX = 512, kDemolandY = 384;
constexpr double kNordmarkX = 736, kNordmarkY = 220;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

std::string Staged(const std::string& relative) {
  std::ifstream in(fs::path(VELMORA_STAGE_DIR) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a replay until the state file holds the line wanted, then ends the
// run; the state lines come back.
std::vector<StateLine> RunUntil(GameSandbox& box, const Replay& replay, const std::string& waitFor, GameRun& run) {
  const fs::path state = box.Root() / "state.txt";
  const std::map<std::string, std::string> env = {{"USER", "pilot"},
                                                  {"VELMORA_INPUT", replay.Write(box).string()},
                                                  {"VELMORA_MISSION_STATE", state.string()},
                                                  {"VELMORA_FRAME_RATE", "60"}};
  run = box.Run({"-nointro"}, env, 240, [&](int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    while (std::chrono::steady_clock::now() < deadline) {
      if (FindLine(ReadStateLines(box.ReadFile(state)), waitFor)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
  });
  return ReadStateLines(box.ReadFile(state));
}

// Loads the campaign at the last Nordmark mission and plays it from about
// frame 290 until the run ends by itself at frame 900.
GameRun PlayEscortUntilFrame900(GameSandbox& box) {
  PutSavegame(box, CampaignFile("ACE", 3, 2000,
                                {{"demo_start.xml", "Demoland", true, true},
                                 {"demo_follow.xml", "Demoland", true, true},
                                 {"fjord_rescue.xml", "Nordmark", true, true},
                                 {"fjord_escort.xml", "Nordmark", true, false}}));
  Replay replay;
  replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN");
  replay.Click(180, kNordmarkX, kNordmarkY).Key(260, "DIK_RETURN");
  // The mission runs from about frame 290; the run ends by itself at 900.
  return box.Run({"-nointro"},
                 {{"USER", "pilot"},
                  {"VELMORA_FRAMES", "900"},
                  {"VELMORA_FRAME_RATE", "60"},
                  {"VELMORA_INPUT", replay.Write(box).string()}},
                 200);
}

}  // namespace

// The terrain is not a terrain: the mission is refused with its error and
// the player is back on the mission map, where the campaign is the one he
// had: he tries again (a second refusal) and saves it unchanged.
TEST(IngameRun, AMissionWhoseTerrainDoesNotLoadSendsThePlayerBackToTheMap) {
  GameSandbox box;
  // Beside it, a start mission whose file has one bad item: the new
  // campaign leaves it out and the log names it.
  std::string broken = Staged("campaign/demo_follow.xml");
  const size_t swat = broken.find("<swat>");
  ASSERT_NE(swat, std::string::npos);
  broken.replace(swat, 6, "<swap>");
  broken.replace(broken.find("</swat>"), 7, "</swap>");
  box.UseInstallWith({{"gfx/terrain/demo.PCTerrain", "not a terrain at all"}, {"campaign/broken_start.xml", broken}});
  Replay replay;
  // Start, the name page's Next, the country and the briefing's Accept.
  replay.Keys(60, 60, {"DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
  // Back on the map: the country and Accept once more, then Save and the
  // save page's Next.
  replay.Click(400, kDemolandX, kDemolandY).Key(470, "DIK_RETURN");
  replay.Click(560, kMissionSaveX, kMissionButtonsY).Click(620, kSaveNameNextX, kSaveNameNextY);
  GameRun run = box.Run(
      {"-nointro"}, {{"USER", "pilot"}, {"VELMORA_FRAMES", "760"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_EQ(Count(run.stdErr, "The mission \"demo_start.xml\" cannot start: its terrain \"demo\""), 2) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_EQ(log.find("Mission \"demo_start.xml\" started"), std::string::npos) << log;
  EXPECT_NE(log.find("broken_start.xml\" is not used: \"submissions/mission[1]/equipment/swat\" is missing"),
            std::string::npos)
      << log;

  const std::vector<std::string> slots = SlotFiles(box);
  ASSERT_EQ(slots.size(), 1u);
  const std::string bytes = box.ReadFile(box.DataFolder() / "slots" / slots[0]);
  ASSERT_EQ(bytes.size(), kCampaignSize);
  EXPECT_EQ(U32(bytes, 32), 3u);  // lives
  EXPECT_EQ(U32(bytes, 36), 3u);  // credits
  EXPECT_EQ(U32(bytes, 44), 0u);  // score
  const Campaign saved = ReadCampaign(bytes);
  ASSERT_EQ(saved.entries.size(), 1u);
  EXPECT_EQ(saved.entries[0].name, "demo_start.xml");
  EXPECT_TRUE(saved.entries[0].open);
  EXPECT_FALSE(saved.entries[0].accomplished);
}

// A savegame whose lives are the lowest 32-bit number: one lost mission
// used to wrap them round into endless lives. Loaded, they are no lives
// left: losing the mission is the game over.
TEST(IngameRun, ASavegameWithExtremeLivesEndsInAGameOverWhenTheMissionIsLost) {
  GameSandbox box;
  std::string mission = Staged("campaign/demo_start.xml");
  const size_t at = mission.find("<mission>00:08:00</mission>");
  ASSERT_NE(at, std::string::npos);
  mission.replace(at, std::strlen("<mission>00:08:00</mission>"), "<mission>00:00:03</mission>");
  box.UseInstallWith({{"campaign/demo_start.xml", mission}});
  PutSavegame(box, CampaignFile("ACE", INT_MIN, 1500, {{"demo_start.xml", "Demoland", true, false}}));
  Replay replay;
  // Load, the load page's Load, the country and the briefing's Accept; the
  // time limit then runs out.
  replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN");
  replay.Click(180, kDemolandX, kDemolandY).Key(260, "DIK_RETURN");
  GameRun run;
  const std::vector<StateLine> lines = RunUntil(box, replay, "end", run);
  const StateLine* start = FindLine(lines, "start");
  ASSERT_NE(start, nullptr) << run.stdErr;
  EXPECT_EQ(start->Number("lives"), 0);
  const StateLine* end = FindLine(lines, "end");
  ASSERT_NE(end, nullptr) << run.stdErr;
  EXPECT_EQ(end->Number("result"), 5) << "the game over, not a lost life";
  EXPECT_EQ(end->Number("lives"), -1);
}

// The convoy's script never returns from its update: the call is stopped,
// the log names the script, and the mission runs on to the end of the run.
TEST(IngameRun, AMissionScriptThatNeverReturnsDoesNotFreezeTheGame) {
  GameSandbox box;
  std::string script = Staged("scripts/enemyConvoy.script");
  ASSERT_FALSE(script.empty());
  script += "\nvoid spin() { int n = 0; while (true) { n++; } }\n";
  // Every update of the enemy convoy now spins for good.
  const size_t update = script.find("void update(");
  ASSERT_NE(update, std::string::npos);
  const size_t body = script.find('{', update);
  script.insert(body + 1, " spin();");
  box.UseInstallWith({{"scripts/enemyConvoy.script", script}});
  GameRun run = PlayEscortUntilFrame900(box);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  const size_t started = log.find("Mission \"fjord_escort.xml\" started");
  const size_t stopped = log.find("enemyConvoy.script\": \"update\" ran more than");
  const size_t left = log.find("Mission \"fjord_escort.xml\" left");
  ASSERT_NE(started, std::string::npos) << log;
  ASSERT_NE(stopped, std::string::npos) << log;
  ASSERT_NE(left, std::string::npos) << log;
  EXPECT_LT(started, stopped);
  EXPECT_LT(stopped, left);
  // Stopped once: the script is not called again.
  EXPECT_EQ(Count(log, "ran more than"), Count(log, "enemyConvoy.script\": \"update\"")) << log;
}

// Three hostile scripts in one mission: the rebels' init doubles a string
// without end, the convoy's update divides by zero, the guard's script has
// no update. The mission plays on to the end of the run, and the log names
// each script with what was wrong, once per script rather than per frame.
TEST(IngameRun, HostileEntityScriptsAreNamedInTheLogAndTheMissionPlaysOn) {
  GameSandbox box;
  const auto patched = [](std::string script, const std::string& hook, const std::string& body) {
    const size_t at = script.find(hook);
    EXPECT_NE(at, std::string::npos) << hook;
    if (at != std::string::npos) script.insert(script.find('{', at) + 1, body);
    return script;
  };
  std::string convoy = Staged("scripts/enemyConvoy.script");
  std::string rebel = Staged("scripts/enemyRebel.script");
  std::string guard = Staged("scripts/enemyGuard.script");
  ASSERT_FALSE(convoy.empty() || rebel.empty() || guard.empty());
  rebel = patched(rebel, "void init(", " string s = \"x\"; for (int i = 0; i < 40; i++) s += s;");
  convoy = "int g_Zero = 0;\n" + patched(convoy, "void update(", " int q = 1 / g_Zero;");
  const size_t update = guard.find("void update(");
  ASSERT_NE(update, std::string::npos);
  guard.replace(update, std::strlen("void update("), "void idle(");
  box.UseInstallWith({{"scripts/enemyConvoy.script", convoy},
                      {"scripts/enemyRebel.script", rebel},
                      {"scripts/enemyGuard.script", guard}});
  GameRun run = PlayEscortUntilFrame900(box);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  const size_t started = log.find("Mission \"fjord_escort.xml\" started");
  const size_t left = log.find("Mission \"fjord_escort.xml\" left");
  ASSERT_NE(started, std::string::npos) << log;
  ASSERT_NE(left, std::string::npos) << log;
  // Scripts are loaded with the terrain, before the mission's start is
  // logged; update runs once it has started.
  const std::string named[] = {"enemyRebel.script\": \"init\" in \"init\" at line 21 ran out of memory",
                               "enemyGuard.script\" has no \"void update(Object &in,float)\"",
                               "enemyConvoy.script\": \"update\" in \"update\" at line 18 failed: Divide by zero"};
  for (const std::string& what : named) {
    const size_t at = log.find(what);
    ASSERT_NE(at, std::string::npos) << what << "\n" << log;
    EXPECT_LT(at, left) << what;
  }
  EXPECT_LT(started, log.find("enemyConvoy.script\": \"update\""));
  // Once per script, not once per frame; each rebel has a script of its own.
  EXPECT_EQ(Count(log, "enemyConvoy.script\": \"update\""), 1) << log;
  EXPECT_EQ(Count(log, "enemyRebel.script\": \"init\""), 2) << log;
}
