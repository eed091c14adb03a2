// Whole-program replays of the night mission, "Night watch": entered from a
// loaded campaign, won by stopping the convoy truck before it nears the
// bridge, by a newcomer doing what the briefing says at 60 frames a second
// and at the frame rate of a software renderer, and after a flight over
// the river and back; and lost when the truck is left alone, by the convoy
// at the bridge within the time the briefing gives and before the fuel
// runs low.
//
// The helicopter starts in the south with its nose to the left (north),
// where the truck drives up the road towards the bridge over the river:
// from the start it is the nearest enemy on the radar, 4500 to the left,
// just out of view, and a moment's flight to the left brings it in. The
// gun fires along the nose, so it strikes the ground ahead only while the
// helicopter leans into its flight: the replays fly at the truck and over
// it with the gun held, turning round between passes the way the game
// turns: a tap of the other arrow, then a second press within a second,
// held until the helicopter has turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "replay.h"

namespace fs = std::filesystem;
using namespace menu_run;

namespace {

// Passes over the road, the first one from `from` towards `side`, each
// `frames` long with the gun held: each begins with the turn round, a tap
// of the arrow and a second press 20 frames later, held for the pass.
std::string Passes(std::string side, int from, int count, int frames) {
  std::string keys;
  for (int i = 0; i < count; ++i) {
    keys += Hold(side, from, from + 6) + Hold(side, from + 20, from + 20 + frames) +
            Hold("DIK_SPACE", from + 20, from + 20 + frames);
    from += 20 + frames + 20;
    side = side == "DIK_LEFT" ? "DIK_RIGHT" : "DIK_LEFT";
  }
  return keys;
}

// The way into the night mission: a saved campaign that has it open, the
// menu's Load, the load page's Load (the only campaign), the country on the
// map and the briefing's Accept; the mission runs from about frame 460.
std::string IntoTheNightMission(GameSandbox& box, std::string* saved = nullptr) {
  const std::string campaign = CampaignFile(
      "ACE", 2, 1500, {{"demo_start.xml", "Demoland", true, true}, {"demo_follow.xml", "Demoland", true, false}});
  const std::string file = PutSavegame(box, campaign);
  if (saved) *saved = file;
  Replay replay;
  replay.Click(180, kMainMenuX, kLoadY).Key(240, "DIK_RETURN");
  replay.Click(300, 512, 384).Key(360, "DIK_RETURN");
  return box.ReadFile(replay.Write(box));
}

// The key taps of the long fight: the flight north without the gun, over
// the truck and the rebels on the road, across the river, a pause page
// there (a checkpoint), then back south with the gun held and passes over
// the truck.
std::string NightWatchFlight(int from) {
  std::string keys = Hold("DIK_LEFT", from, from + 600);
  keys += KeyPresses({{from + 680, "DIK_ESCAPE"}, {from + 740, "DIK_RETURN"}});
  // About 9000 back to the truck, then passes of some 5000 over it.
  return keys + Passes("DIK_RIGHT", from + 830, 1, 480) + Passes("DIK_LEFT", from + 1350, 6, 300);
}

int CountLines(const std::vector<StateLine>& lines, const std::string& event) {
  int n = 0;
  for (const StateLine& line : lines) n += line.event == event;
  return n;
}

}  // namespace

TEST(NightWatch, ALoadedCampaignWinsTheNightMissionByStoppingTheConvoy) {
  GameSandbox box;
  std::string saved;
  const std::string keys = IntoTheNightMission(box, &saved) + NightWatchFlight(480);
  const std::string highscores = HighscoreFile({{"BEN", "02.02.2007", 700, 1}});
  std::ofstream(box.DataFolder() / "highscore.dat", std::ios::binary) << highscores;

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

  // The camera followed the helicopter along the strip across the river
  // (the bridge stands at y 12000): it is with the helicopter there, far
  // from where both started.
  EXPECT_EQ(start->Number("cameraY"), start->Number("y"));
  EXPECT_GT(river->Number("y"), 12000.0) << state;
  EXPECT_GT(river->Number("y"), start->Number("y") + 10000.0) << state;
  EXPECT_NEAR(river->Number("cameraY"), river->Number("y"), 100.0) << state;
  // The convoy was still on its way, far from the bridge (it starts some
  // 7200 from it), when the helicopter had flown over it to the river.
  EXPECT_EQ(river->Number("targets"), 1.0);
  EXPECT_GT(river->Number("convoyDistance"), 6500.0) << state;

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

// A newcomer doing what the briefing says: fly left with Space held, at
// the truck that the red frame closes on as it comes into view, over it,
// and back over it after a turn (a tap of Right, then Right pressed again
// and held), and so on. Nothing else: no pause, no climb, no look round.
// The truck dies within seconds, on its first few hundred units of road,
// and with the mission's one goal met the helicopter flies home by itself
// and the mission is won.
TEST(NightWatch, ANewcomerDoingWhatTheBriefingSaysFindsAndStopsTheConvoy) {
  GameSandbox box;
  const std::string keys = IntoTheNightMission(box) + Hold("DIK_LEFT", 480, 780) + Hold("DIK_SPACE", 480, 780) +
                           Passes("DIK_RIGHT", 790, 4, 240);
  // The run ends once the mission is left: the result page writes the
  // autosave as it opens.
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "leave", 0, run, {{"VELMORA_FRAMES", "3500"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* killed = FindLine(lines, "kill:cEnemyConvoyEntity");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && killed && end) << state;
  EXPECT_EQ(start->Number("y"), 300.0);
  EXPECT_EQ(start->Number("targets"), 1.0);

  // The truck died within a quarter of a minute of flight, on its first few
  // hundred units of road, a short way left of the start: far from the
  // bridge, with most of the time left.
  EXPECT_LT(killed->Number("playTime"), 15.0) << state;
  EXPECT_GT(killed->Number("y"), start->Number("y") + 2000.0) << state;
  EXPECT_LT(killed->Number("y"), start->Number("y") + 6000.0) << state;
  EXPECT_GT(killed->Number("convoyDistance"), 6500.0) << state;
  EXPECT_GT(killed->Number("timeLeft"), 270.0) << state;
  EXPECT_EQ(killed->Number("targets"), 0.0) << state;
  EXPECT_EQ(FindLine(lines, "turn"), nullptr) << state;

  // Won (result 0), no life lost, the helicopter scratched but whole.
  EXPECT_EQ(end->Number("result"), 0.0) << state;
  EXPECT_EQ(end->Number("lives"), 2.0);
  EXPECT_GT(end->Number("armor"), start->Number("armor") / 2.0) << state;
  const Campaign autosave = ReadCampaign(box.ReadFile(box.DataFolder() / "slots/autosave.savegame"));
  ASSERT_EQ(autosave.entries.size(), 3u);
  EXPECT_TRUE(autosave.entries[1].accomplished);
  EXPECT_EQ(autosave.entries[2].name, "fjord_rescue.xml");
  EXPECT_TRUE(autosave.entries[2].open);
}

namespace {

// The frame rate a newcomer's software renderer gives, 12 to 17 frames a
// second: frame times the game takes as they come (below a tenth of a
// second), so the truck's road and the clocks run as at 60, while the gun,
// which fires every second frame, lands a quarter of the bullets.
constexpr int kSlowRate = 14;
// The mission's first frame at that rate, from the menu's way in.
constexpr int kSlowStart = 390;

// A key held from one moment of the mission to another, in seconds at the
// slow frame rate.
std::string HoldSeconds(const std::string& key, double from, double to) {
  const auto frame = [](double t) { return kSlowStart + static_cast<int>(std::lround(t * kSlowRate)); };
  return Hold(key, frame(from), std::max(frame(to), frame(from) + 1));
}

// Passes over the road at the slow frame rate, as Passes: each one a tap of
// the arrow, the second press a third of a second later held for `seconds`
// with the gun, then a third of a second before the next turn.
std::string SlowPasses(std::string side, double from, int count, double seconds) {
  std::string keys;
  for (int i = 0; i < count; ++i) {
    keys += HoldSeconds(side, from, from + 0.1) + HoldSeconds(side, from + 0.33, from + 0.33 + seconds) +
            HoldSeconds("DIK_SPACE", from + 0.33, from + 0.33 + seconds);
    from += 0.33 + seconds + 0.33;
    side = side == "DIK_LEFT" ? "DIK_RIGHT" : "DIK_LEFT";
  }
  return keys;
}

}  // namespace

// The briefing's advice at 14 frames a second: to the left with the gun
// held, at the truck and over it, then turning round over it again and
// again, four seconds a pass. The truck takes a few passes more than at 60
// frames a second, and dies within a minute, long before it nears the
// bridge, with fuel and ammunition to spare; the helicopter flies home and
// the mission is won.
TEST(NightWatch, ANewcomerAtASoftwareRenderersFrameRateStopsTheConvoyWithPasses) {
  GameSandbox box;
  const std::string keys = IntoTheNightMission(box) + HoldSeconds("DIK_LEFT", 0, 5) + HoldSeconds("DIK_SPACE", 0, 5) +
                           SlowPasses("DIK_RIGHT", 5.2, 20, 4);
  GameRun run;
  const std::vector<StateLine> lines =
      RunReplay(box, keys, "leave", 0, run, {{"VELMORA_FRAMES", "4000"}, {"VELMORA_FRAME_RATE", "14"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* killed = FindLine(lines, "kill:cEnemyConvoyEntity");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && killed && end) << state;
  // The mission as briefed: five minutes, a full tank and a full gun.
  EXPECT_EQ(start->Number("timeLeft"), 300.0);
  EXPECT_EQ(start->Number("fuel"), 100.0);
  EXPECT_EQ(start->Number("ammo"), 64800.0);

  EXPECT_LT(killed->Number("playTime"), 60.0) << state;
  EXPECT_GT(killed->Number("convoyDistance"), 6000.0) << state;
  EXPECT_GT(killed->Number("fuel"), 100.0 / 15.0) << state;
  EXPECT_GT(killed->Number("ammo"), 0.0) << state;
  EXPECT_EQ(end->Number("result"), 0.0) << state;
  EXPECT_EQ(end->Number("lives"), 2.0);
  EXPECT_GT(end->Number("armor"), 0.0);
}

// The truck left alone, at 14 frames a second: a pilot who never takes off
// (the platform keeps the tank full) and one who flies off and hovers away
// from the platform, burning fuel all the while. Both lose to the convoy: it
// comes within 1500 of the bridge (result 4) a little before the five
// minutes run out, and the tank, which lasts 330 s, still holds more than
// the fifteenth that would send the helicopter home, so the result page
// speaks of the objective, not of fuel.
TEST(NightWatch, TheTruckLeftAloneReachesTheBridgeBeforeTheClockAndTheFuelRunOut) {
  const struct {
    const char* name;
    std::string flight;
    double fuelAbove;
  } cases[] = {
      {"on the platform", "", 99.0},
      {"hovering away from it", HoldSeconds("DIK_UP", 0, 1) + HoldSeconds("DIK_RIGHT", 1, 2.5), 100.0 / 15.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameSandbox box;
    GameRun run;
    const std::vector<StateLine> lines =
        RunReplay(box, IntoTheNightMission(box) + c.flight, "end", 0, run,
                  {{"VELMORA_FRAMES", "5500"}, {"VELMORA_FRAME_RATE", std::to_string(kSlowRate)}});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string state = box.ReadFile(box.Root() / "state.txt");
    const StateLine* end = FindLine(lines, "end");
    ASSERT_NE(end, nullptr) << state;
    EXPECT_EQ(end->Number("result"), 4.0) << state;
    EXPECT_LT(end->Number("convoyDistance"), 1500.0) << state;
    EXPECT_GT(end->Number("playTime"), 270.0) << state;
    EXPECT_LT(end->Number("playTime"), 300.0) << state;
    EXPECT_GT(end->Number("timeLeft"), 0.0) << state;
    EXPECT_GT(end->Number("fuel"), c.fuelAbove) << state;
    EXPECT_EQ(end->Number("targets"), 1.0);
    EXPECT_EQ(end->Number("lives"), 1.0);
  }
}
