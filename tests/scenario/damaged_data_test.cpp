// Whole-program runs over damaged or hostile world and campaign data: a
// terrain file that is empty or cut short, a savegame cut short, a
// highscore table shorter than its count and a start mission that is not
// XML. Nothing crashes, no file is changed by being read, and vision.log
// names each refused file with what was wrong.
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

std::string Staged(const std::string& relative) {
  std::ifstream in(fs::path(VELMORA_STAGE_DIR) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

}  // namespace

// The first demo mission on a terrain file that is empty, and on one cut
// in half: each is refused like a missing one, the player is back on the
// mission map, and the log names the file with what was wrong.
TEST(DamagedData, AnEmptyOrCutTerrainIsRefusedAndNamed) {
  const std::string whole = Staged("gfx/terrain/demo.PCTerrain");
  ASSERT_GT(whole.size(), 1000u);
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {{"empty", "", "The file holds no terrain configuration."},
               {"cut", whole.substr(0, whole.size() / 2), "chunk length runs past its container"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameSandbox box;
    box.UseInstallWith({{"gfx/terrain/demo.PCTerrain", c.bytes}});
    std::ofstream(box.Root() / "keys.txt") << kIntoTheMission;
    GameRun run = box.Run(
        {"-nointro"},
        {{"USER", "pilot"}, {"VELMORA_FRAMES", "400"}, {"VELMORA_INPUT", (box.Root() / "keys.txt").string()}}, 240);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_EQ(Count(run.stdErr, "The mission \"demo_start.xml\" cannot start: its terrain \"demo\""), 1) << run.stdErr;
    const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
    EXPECT_EQ(log.find("Mission \"demo_start.xml\" started"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "demo.PCTerrain' refused: " + std::string(c.why)), 1) << log;
  }
}

// A savegame cut short, a highscore table that counts more entries than it
// holds and a start mission that is not XML: the menu's pages read them,
// the log names each with what was wrong, and reading changes none.
TEST(DamagedData, ACutSavegameAShortHighscoreTableAndABrokenMissionAreNamedAndKept) {
  GameSandbox box;
  box.UseInstallWith({{"campaign/broken_start.xml", "<mission><country>Demoland</country><id>9"}});
  std::string cut = CampaignFile("ACE", 2, 1500, {{"demo_start.xml", "Demoland", true, true}});
  cut.resize(kCampaignSize / 2);
  const std::string savegame = PutSavegame(box, cut);
  std::string highscores = HighscoreFile({{"ACE", "01.02.2007", 9000, 3}, {"BEN", "02.02.2007", 700, 1}});
  highscores[0] = 5;  // five entries counted, two there
  std::ofstream(box.DataFolder() / "highscore.dat", std::ios::binary) << highscores;

  Replay replay;
  // The highscore page and back, the load page and back, then Start and the
  // name page's Next: the new campaign reads the start missions.
  replay.Click(60, kMainMenuX, kHighscoreY).Click(120, kMainMenuX, kPageBackY);
  replay.Click(180, kMainMenuX, kLoadY).Click(240, 262, 712);
  replay.Click(300, kMainMenuX, 302).Key(360, "DIK_RETURN");
  GameRun run = box.Run(
      {"-nointro"}, {{"USER", "pilot"}, {"VELMORA_FRAMES", "480"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("slots/ace.savegame\" is refused: it does not read whole (66352 bytes)"), std::string::npos)
      << log;
  EXPECT_NE(log.find("highscore.dat\" is short: it counts 5 entries and holds 2 whole ones"), std::string::npos) << log;
  EXPECT_NE(log.find("broken_start.xml\" is not used: it is not well-formed XML"), std::string::npos) << log;
  // The new campaign holds the good start mission.
  EXPECT_EQ(log.find("demo_start.xml\" is not used"), std::string::npos) << log;
  // Read, not rewritten.
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), savegame);
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "highscore.dat"), highscores);
}
