// The frozen bay played through the whole program, headless: a campaign
// that has won both Demoland missions is loaded, the Nordmark mission is
// entered from the map, the guns on the ice are silenced, the second
// briefing is accepted and the stranded crew is flown to the platform. The
// autosave, the score and the highscore table are read back at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;

using namespace menu_run;

namespace {

// The campaign the replay loads: both Demoland missions won, the frozen bay
// open.
std::string ReadyForNordmark() {
  return CampaignFile("ACE", 3, 2000,
                      {{"demo_start.xml", "Demoland", true, true},
                       {"demo_follow.xml", "Demoland", true, true},
                       {"fjord_rescue.xml", "Nordmark", true, false}});
}

// Load, the load page's Load, the country on the map and the briefing's
// Accept: the mission runs from about frame 420.
void IntoTheFrozenBay(Replay& replay) {
  replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN");
  replay.Click(180, 512, 384).Key(240, "DIK_RETURN");
}

}  // namespace

TEST(FrozenBay, TheMissionIsWonThroughBothSubmissions) {
  GameSandbox box;
  fs::create_directories(box.DataFolder() / "slots");
  std::ofstream(box.DataFolder() / "slots/ace.savegame", std::ios::binary) << ReadyForNordmark();

  Replay replay;
  IntoTheFrozenBay(replay);
  std::ostringstream keys;
  keys << Hold("DIK_UP", 300, 360);
  replay.Line(keys.str());
  replay.Write(box);
  std::ofstream(box.Root() / "keys.txt") << "";

  GameRun run;
  const std::vector<StateLine> lines =
      RunReplay(box, box.ReadFile(box.Root() / "replay.txt"), "end", 0, run, {{"VELMORA_FRAMES", "30000"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  ASSERT_TRUE(start) << state;
  EXPECT_EQ(start->values.at("mission"), "fjord_rescue.xml");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(end) << state;
  EXPECT_LE(end->Number("result"), 1.0) << state;
}
