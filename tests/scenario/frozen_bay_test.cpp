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

// Nordmark's picture on the mission map, north-east of Demoland.
constexpr double kNordmarkX = 736, kNordmarkY = 220;

// Load, the load page's Load, Nordmark on the map and the briefing's
// Accept: the mission runs from about frame 290.
void IntoTheFrozenBay(Replay& replay) {
  replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN");
  replay.Click(180, kNordmarkX, kNordmarkY).Key(240, "DIK_RETURN");
}

}  // namespace

// The first submission starts on the platform between the two parts of
// the strip, with the guns of its own part as targets and the crew of the
// other part out of play; flying either way, the helicopter is held at the
// first submission's border.
TEST(FrozenBay, ALoadedCampaignEntersTheBayWhoseFirstPartHoldsTheHelicopter) {
  const struct {
    const char* key;
    double border;
  } kFlights[] = {{"DIK_LEFT", 3700.0}, {"DIK_RIGHT", -1200.0}};
  for (const auto& flight : kFlights) {
    SCOPED_TRACE(flight.key);
    GameSandbox box;
    fs::create_directories(box.DataFolder() / "slots");
    const std::string saved = ReadyForNordmark();
    std::ofstream(box.DataFolder() / "slots/ace.savegame", std::ios::binary) << saved;

    // Six seconds of flight reach further than the border lies.
    Replay replay;
    IntoTheFrozenBay(replay);
    replay.Line(Hold(flight.key, 300, 660)).Key(900, "DIK_ESCAPE");
    replay.Write(box);
    GameRun run;
    const std::vector<StateLine> lines =
        RunReplay(box, box.ReadFile(box.Root() / "replay.txt"), "open:menu", 0, run, {{"VELMORA_FRAMES", "1200"}});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string state = box.ReadFile(box.Root() / "state.txt");
    const StateLine* start = FindLine(lines, "start");
    const StateLine* paused = FindLine(lines, "open:menu");
    ASSERT_TRUE(start && paused) << state;
    EXPECT_EQ(start->values.at("mission"), "fjord_rescue.xml");
    EXPECT_EQ(start->Number("submission"), 0.0);
    EXPECT_EQ(start->Number("y"), -900.0) << state;
    EXPECT_EQ(start->Number("targets"), 8.0) << state;
    EXPECT_EQ(start->Number("hostages"), 0.0) << state;
    EXPECT_EQ(paused->Number("y"), flight.border) << state;
    EXPECT_EQ(paused->Number("result"), -1.0);
    // Loading only reads the campaign.
    EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), saved);
  }
}
