// Whole-program replays of the night mission, "Night watch": entered from a
// loaded campaign, flown against its enemies and won by stopping the convoy
// truck before it nears the bridge.
//
// The helicopter starts at the southern end, far from the enemies, and
// flies north along the strip with its gun held, past the rebels on the
// road, to the river where the convoy comes down the far bank. The gun
// fires along the nose, so it strikes the ground ahead only while the
// helicopter pitches forward: there the replay strafes the road with taps
// of Left followed by as long a tap of Right that brings the helicopter
// back, so it hovers over the river and works on what comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "replay.h"

namespace fs = std::filesystem;
using namespace menu_run;

namespace {

// The key taps of the fight: the gun held from the first frame of the
// mission to the last, the flight north, a pause page over the river (a
// checkpoint), then strafing runs.
std::string NightWatchFlight(int from, int to) {
  std::string keys = Hold("DIK_SPACE", from - 10, to) + Hold("DIK_LEFT", from, from + 740);
  keys += KeyPresses({{from + 820, "DIK_ESCAPE"}, {from + 880, "DIK_RETURN"}});
  for (int frame = from + 970; frame < to;) {
    keys += Hold("DIK_LEFT", frame, frame + 30) + KeyPresses({{frame + 10, "DIK_RETURN"}, {frame + 20, "DIK_RETURN"}});
    frame += 60;
    keys += Hold("DIK_RIGHT", frame, frame + 30);
    frame += 60;
  }
  return keys;
}

int CountLines(const std::vector<StateLine>& lines, const std::string& event) {
  int n = 0;
  for (const StateLine& line : lines) n += line.event == event;
  return n;
}

}  // namespace

TEST(NightWatch, ALoadedCampaignWinsTheNightMissionByStoppingTheConvoy) {
  GameSandbox box;
  const std::string saved = PutSavegame(box, CampaignFile("ACE", 2, 1500,
                                                          {{"demo_start.xml", "Demoland", true, true},
                                                           {"demo_follow.xml", "Demoland", true, false}}));
  const std::string highscores = HighscoreFile({{"BEN", "02.02.2007", 700, 1}});
  std::ofstream(box.DataFolder() / "highscore.dat", std::ios::binary) << highscores;

  // Load, the load page's Load (ace is the only campaign), the country on
  // the map and the briefing's Accept; the mission runs from about frame
  // 460.
  Replay replay;
  replay.Click(180, kMainMenuX, kLoadY).Key(240, "DIK_RETURN");
  replay.Click(300, 512, 384).Key(360, "DIK_RETURN");
  const std::string keys = box.ReadFile(replay.Write(box)) + NightWatchFlight(480, 3400);
  // The autosave is written on the way out of the mission: the run ends
  // once the mission is left, not at its end line.
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "leave", 0, run, {{"VELMORA_FRAMES", "4500"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* killed = FindLine(lines, "kill:cEnemyConvoyEntity");
  const StateLine* river = FindLine(lines, "open:menu");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && killed && river && end) << state;
  EXPECT_EQ(start->values.at("mission"), "demo_follow.xml");
  EXPECT_EQ(start->Number("score"), 1500.0);

  // The camera followed the helicopter the length of the strip to the
  // river: it is with the helicopter there, far from where both started.
  EXPECT_EQ(start->Number("cameraY"), start->Number("y"));
  EXPECT_GT(river->Number("y"), start->Number("y") + 15000.0) << state;
  EXPECT_NEAR(river->Number("cameraY"), river->Number("y"), 100.0) << state;
  // The convoy was still on its way when the helicopter reached the river.
  EXPECT_EQ(river->Number("targets"), 1.0);

  // The convoy died once, in time: the mission is won (result 0) with the
  // objective's 250 on top of the kills, no life lost, the helicopter whole.
  EXPECT_EQ(CountLines(lines, "kill:cEnemyConvoyEntity"), 1) << state;
  EXPECT_EQ(end->Number("result"), 0.0) << state;
  EXPECT_GE(end->Number("score"), killed->Number("score") + 250.0);
  EXPECT_EQ(end->Number("lives"), 2.0);
  EXPECT_GT(end->Number("armor"), 0.0);
  // The enemies fought back on the way: armour was lost to their fire.
  EXPECT_LT(end->Number("armor"), start->Number("armor"));
  EXPECT_NE(end->values.at("fight"), "-");

  // The autosave holds the campaign with the night mission accomplished and
  // its follow mission open, and the mission's score.
  const Campaign autosave = ReadCampaign(box.ReadFile(box.DataFolder() / "slots/autosave.savegame"));
  ASSERT_EQ(autosave.entries.size(), 3u);
  EXPECT_EQ(autosave.player, "ACE");
  EXPECT_TRUE(autosave.entries[0].accomplished);
  EXPECT_EQ(autosave.entries[1].name, "demo_follow.xml");
  EXPECT_TRUE(autosave.entries[1].open);
  EXPECT_TRUE(autosave.entries[1].accomplished);
  EXPECT_EQ(autosave.entries[2].name, "fjord_rescue.xml");
  EXPECT_TRUE(autosave.entries[2].open);
  EXPECT_FALSE(autosave.entries[2].accomplished);
  const std::string autosaveBytes = box.ReadFile(box.DataFolder() / "slots/autosave.savegame");
  EXPECT_EQ(static_cast<double>(U32(autosaveBytes, 44)), end->Number("score"));
  EXPECT_EQ(U32(autosaveBytes, 32), 2u);
  // The loaded slot is as it was; a won mission leaves the highscore table
  // alone (the table takes a campaign's score when the campaign ends).
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), saved);
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "highscore.dat"), highscores);
}
