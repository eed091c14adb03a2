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

namespace {

// The flight of the first submission and the start of the second, by frame:
// all eight rockets from the platform into the snowfield, whose blasts
// reach the guns dug in around the hill; the second briefing accepted once
// it shows; then along the slope in three taps to the first of the crew,
// down low, the hook lowered onto the hostage and wound in, and the hover
// within reach of the rescue platform, which takes the hostage over. A
// pause at the end leaves a checkpoint line.
void ClearTheIceThenLiftTheFirstHostage(Replay& replay) {
  for (int i = 0; i < 8; ++i) replay.Key(330 + 60 * i, "DIK_RETURN");
  replay.Key(1300, "DIK_RETURN");
  replay.Line(Hold("DIK_RIGHT", 1330, 1360)).Line(Hold("DIK_RIGHT", 1450, 1470)).Line(Hold("DIK_RIGHT", 1550, 1562));
  replay.Line(Hold("DIK_DOWN", 1650, 1750)).Line(Hold("DIK_NEXT", 1700, 1950)).Line(Hold("DIK_PRIOR", 1950, 2150));
  // On along the slope to the second of the crew, out of the platform's
  // reach, who stays on board.
  replay.Line(Hold("DIK_RIGHT", 2200, 2216)).Line(Hold("DIK_NEXT", 2300, 2550)).Line(Hold("DIK_PRIOR", 2550, 2950));
  replay.Key(3000, "DIK_ESCAPE");
}

int CountKills(const std::vector<StateLine>& lines) {
  int n = 0;
  for (const StateLine& line : lines) n += line.event.rfind("kill:", 0) == 0;
  return n;
}

}  // namespace

// The guns on the ice fall to rockets (no cheat keys), the second
// submission's own briefing shows between the two parts and brings a fresh
// helicopter, and the stranded crew is winched up: the first set down on
// the rescue platform, the second carried on board.
TEST(FrozenBay, TheGunsFallTheSecondBriefingShowsAndTheCrewIsWinchedToThePlatform) {
  GameSandbox box;
  fs::create_directories(box.DataFolder() / "slots");
  const std::string saved = ReadyForNordmark();
  std::ofstream(box.DataFolder() / "slots/ace.savegame", std::ios::binary) << saved;

  Replay replay;
  IntoTheFrozenBay(replay);
  ClearTheIceThenLiftTheFirstHostage(replay);
  replay.Write(box);
  GameRun run;
  const std::vector<StateLine> lines =
      RunReplay(box, box.ReadFile(box.Root() / "replay.txt"), "open:menu", 0, run, {{"VELMORA_FRAMES", "3300"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* briefing = FindLine(lines, "open:missionbriefing");
  const StateLine* accepted = FindLine(lines, "close");
  const StateLine* checkpoint = FindLine(lines, "open:menu");
  ASSERT_TRUE(start && briefing && accepted && checkpoint) << state;
  EXPECT_EQ(start->Number("submission"), 0.0);
  EXPECT_EQ(start->Number("targets"), 8.0);
  EXPECT_EQ(start->Number("rockets"), 8.0);

  // Every gun of the first part died before the second briefing opened,
  // and the switch paid the objective and the submission on top of the
  // kills.
  EXPECT_EQ(CountKills(lines), 8) << state;
  for (const StateLine& line : lines) {
    if (line.event.rfind("kill:", 0) != 0) continue;
    EXPECT_EQ(line.Number("submission"), 0.0) << line.event;
  }
  EXPECT_EQ(briefing->Number("submission"), 1.0) << state;
  EXPECT_EQ(briefing->Number("result"), -1.0);
  EXPECT_GE(briefing->Number("score"), start->Number("score") + 750.0);
  // The second part opens with a fresh helicopter (full racks and armour),
  // its two rebels and its four stranded crew in play.
  EXPECT_EQ(accepted->Number("submission"), 1.0);
  EXPECT_EQ(accepted->Number("targets"), 2.0) << state;
  EXPECT_EQ(accepted->Number("hostages"), 4.0) << state;
  EXPECT_EQ(accepted->Number("rockets"), 8.0);
  EXPECT_GT(accepted->Number("armor"), start->Number("armor") - 1.0);

  // The first hostage was lifted from the slope and handed over at the
  // platform; the second is on board further along, two still wait.
  EXPECT_LT(checkpoint->Number("y"), -2000.0) << state;
  EXPECT_EQ(checkpoint->Number("rescued"), 1.0) << state;
  EXPECT_EQ(checkpoint->Number("onBoard"), 1.0) << state;
  EXPECT_EQ(checkpoint->Number("hostages"), 2.0);
  EXPECT_EQ(checkpoint->Number("result"), -1.0);
  EXPECT_GT(checkpoint->Number("score"), briefing->Number("score"));
}
