// The frozen bay played through the whole program, headless: a campaign
// that has won both Demoland missions is loaded, the Nordmark mission is
// entered from the map, the guns on the ice are silenced, the second
// briefing is accepted and the stranded crew is flown to the platform. The
// autosave, the score and the highscore table are read back at the end.
#include <gtest/gtest.h>

#include <cmath>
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
  } kFlights[] = {{"DIK_LEFT", 18500.0}, {"DIK_RIGHT", -300.0}};
  for (const auto& flight : kFlights) {
    SCOPED_TRACE(flight.key);
    GameSandbox box;
    const std::string saved = PutSavegame(box, ReadyForNordmark());

    // Sixteen seconds of flight reach further than the border lies.
    Replay replay;
    IntoTheFrozenBay(replay);
    replay.Line(Hold(flight.key, 300, 1260)).Key(1500, "DIK_ESCAPE");
    replay.Write(box);
    GameRun run;
    const std::vector<StateLine> lines =
        RunReplay(box, box.ReadFile(box.Root() / "replay.txt"), "open:menu", 0, run, {{"VELMORA_FRAMES", "1800"}});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string state = box.ReadFile(box.Root() / "state.txt");
    const StateLine* start = FindLine(lines, "start");
    const StateLine* paused = FindLine(lines, "open:menu");
    ASSERT_TRUE(start && paused) << state;
    EXPECT_EQ(start->values.at("mission"), "fjord_rescue.xml");
    EXPECT_EQ(start->Number("submission"), 0.0);
    EXPECT_EQ(start->Number("y"), 0.0) << state;
    EXPECT_EQ(start->Number("targets"), 8.0) << state;
    EXPECT_EQ(start->Number("hostages"), 0.0) << state;
    EXPECT_EQ(paused->Number("y"), flight.border) << state;
    // The camera followed the helicopter to the border (at the northern one
    // it stops 5000 short of the world's end, with the helicopter still on
    // the screen).
    EXPECT_LT(std::fabs(paused->Number("cameraY") - flight.border), 2000.0) << state;
    EXPECT_EQ(paused->Number("result"), -1.0);
    // Loading only reads the campaign.
    EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), saved);
  }
}

// Left idle on the start platform for ten seconds, the helicopter loses no
// enemy to the enemies' own fire, and the tanks, the rocket launcher and
// the stinger behind the hill, out of sight, do not fire at it.
TEST(FrozenBay, LeftIdleOnThePlatformForTenSecondsNoEnemyFallsAndTheHillIsQuiet) {
  GameSandbox box;
  PutSavegame(box, ReadyForNordmark());
  Replay replay;
  IntoTheFrozenBay(replay);
  replay.Key(900, "DIK_ESCAPE");
  replay.Write(box);
  GameRun run;
  const std::vector<StateLine> lines =
      RunReplay(box, box.ReadFile(box.Root() / "replay.txt"), "open:menu", 0, run, {{"VELMORA_FRAMES", "1200"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* paused = FindLine(lines, "open:menu");
  ASSERT_TRUE(start && paused) << state;
  EXPECT_GE(paused->Number("playTime"), 9.5) << state;
  EXPECT_EQ(paused->Number("targets"), 8.0) << state;
  for (const StateLine& line : lines) EXPECT_NE(line.event.rfind("kill:", 0), 0u) << state;
  const std::string fight = paused->values.at("fight");
  for (const char* hill : {"cEnemyTankEntity", "cEnemyRocketLauncherEntity", "cEnemyRebelStingerEntity"})
    EXPECT_EQ(fight.find(hill), std::string::npos) << fight;
  EXPECT_GT(paused->Number("armor"), 0.9 * start->Number("armor")) << state;
}

namespace {

// The whole mission, by frame. The first part: five rockets from the
// platform into the snowfield, whose blasts reach the guns dug in around the
// hill, then the last three fired on the flight north, nose down: two burst
// in the bay among the boats, the last on the snow below the hill, within
// reach of the machine gun on it. The second briefing is accepted once it
// shows; the controls answer a second after it closes. The second part:
// along the strip past the swat team (the hook stays up, so the team stays
// at its platform and the winch stays free for the crew) to the first of
// the stranded crew, then for each of the four the helicopter is let down
// over them (flying leans it and lifts it clear of the ground), the hook
// lowered onto the hostage and wound in, and a short tap carries it on to
// the next. Back over the rescue platform, hovering at rest, the four are set
// down one a second. Only then a short dash south along the strip, firing
// as the nose dips, sends the rockets far beyond the slope among the two
// rebels, where no hostage is left to be caught in a blast. With the work
// done the helicopter flies itself home to the start platform.
void WinTheFrozenBay(Replay& replay) {
  for (int i = 0; i < 5; ++i) replay.Key(330 + 60 * i, "DIK_RETURN");
  replay.Line(Hold("DIK_LEFT", 620, 1000));
  for (const int fire : {850, 880, 970}) replay.Key(fire, "DIK_RETURN");

  replay.Key(1600, "DIK_RETURN");
  // From the second part's start (y 300) to the first hostage (y -1000).
  replay.Line(Hold("DIK_RIGHT", 1660, 1700)).Line(Hold("DIK_RIGHT", 1760, 1775)).Line(Hold("DIK_RIGHT", 1840, 1861));
  replay.Line(Hold("DIK_DOWN", 1920, 2000));
  int frame = 2020;
  // The taps along the slope from one hostage to the next, 200 apart.
  for (const int tap : {0, 17, 16, 17}) {
    if (tap > 0) {
      replay.Line(Hold("DIK_RIGHT", frame, frame + tap));
      frame += 60;
      replay.Line(Hold("DIK_DOWN", frame, frame + 60));
      frame += 80;
    }
    replay.Line(Hold("DIK_NEXT", frame, frame + 120)).Line(Hold("DIK_PRIOR", frame + 120, frame + 270));
    frame += 290;
  }
  // Back over the rescue platform, down, and five seconds at rest there.
  replay.Line(Hold("DIK_LEFT", frame, frame + 40));
  frame += 100;
  replay.Line(Hold("DIK_LEFT", frame, frame + 15));
  frame += 60;
  replay.Line(Hold("DIK_DOWN", frame, frame + 60));
  frame += 360;
  // The dash south, firing as the nose goes down.
  replay.Line(Hold("DIK_RIGHT", frame, frame + 30));
  for (const int fire : {4, 8, 12, 16, 22}) replay.Key(frame + fire, "DIK_RETURN");
}

std::vector<const StateLine*> Kills(const std::vector<StateLine>& lines, int submission) {
  std::vector<const StateLine*> kills;
  for (const StateLine& line : lines)
    if (line.event.rfind("kill:", 0) == 0 && line.Number("submission") == submission) kills.push_back(&line);
  return kills;
}

}  // namespace

// Both parts won without a cheat key: the guns on the ice fall to rockets,
// the second part's own briefing shows between the two and brings a fresh
// helicopter, the four stranded crew are winched up and set down on the
// rescue platform, and the rebels above the slope are silenced last. The
// autosave then holds the bay accomplished and the escort open with the
// mission's score; the highscore table stays untouched, as the campaign
// goes on.
TEST(FrozenBay, BothPartsAreWonTheCrewReachesThePlatformAndTheEscortOpens) {
  GameSandbox box;
  const std::string saved = PutSavegame(box, ReadyForNordmark());

  Replay replay;
  IntoTheFrozenBay(replay);
  WinTheFrozenBay(replay);
  replay.Write(box);
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, box.ReadFile(box.Root() / "replay.txt"), "leave", 0, run,
                                                 {{"VELMORA_FRAMES", "6000"}, {"VELMORA_DEBUG_OUTPUT", "1"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* briefing = FindLine(lines, "open:missionbriefing");
  const StateLine* accepted = FindLine(lines, "close");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && briefing && accepted && end) << state;
  EXPECT_EQ(start->values.at("mission"), "fjord_rescue.xml");
  EXPECT_EQ(start->Number("submission"), 0.0);
  EXPECT_EQ(start->Number("targets"), 8.0);
  EXPECT_EQ(start->Number("rockets"), 8.0);
  EXPECT_EQ(start->Number("score"), 2000.0);

  // Every gun of the first part died there, before the second briefing
  // opened; the switch paid the objective and the submission on top.
  EXPECT_EQ(Kills(lines, 0).size(), 8u) << state;
  EXPECT_LT(Kills(lines, 0).back()->Number("time"), briefing->Number("time"));
  EXPECT_EQ(briefing->Number("submission"), 1.0) << state;
  EXPECT_EQ(briefing->Number("result"), -1.0);
  EXPECT_GE(briefing->Number("score"), Kills(lines, 0).back()->Number("score") + 750.0);
  // Accepting it opens the second part with a fresh helicopter (full racks
  // and armour), its two rebels and its four stranded crew.
  EXPECT_EQ(accepted->Number("submission"), 1.0);
  EXPECT_EQ(accepted->Number("targets"), 2.0) << state;
  EXPECT_EQ(accepted->Number("hostages"), 4.0) << state;
  EXPECT_EQ(accepted->Number("rockets"), 8.0);
  EXPECT_GT(accepted->Number("armor"), briefing->Number("armor") - 1.0);

  // The rebels fell only after the whole crew was on the platform, to
  // rockets fired on a short dash from the rescue platform, far short of
  // their hill.
  const std::vector<const StateLine*> rebels = Kills(lines, 1);
  ASSERT_EQ(rebels.size(), 2u) << state;
  for (const StateLine* kill : rebels) {
    EXPECT_EQ(kill->Number("rescued"), 4.0) << state;
    EXPECT_EQ(kill->Number("hostages"), 0.0);
    EXPECT_GT(kill->Number("y"), -1400.0) << state;
    EXPECT_LT(kill->Number("y"), -400.0) << state;
  }

  // Won with both objectives (the crew is the second part's primary
  // objective; it has no secondary targets left), no life lost, the crew
  // rescued and none left on board. With the work done the helicopter flew
  // itself home and the mission ended over the start platform, the camera
  // left behind where the rebels fell.
  EXPECT_EQ(end->Number("result"), 0.0) << state;
  EXPECT_EQ(end->Number("submission"), 1.0);
  EXPECT_EQ(end->Number("targets"), 0.0);
  EXPECT_EQ(end->Number("hostages"), 0.0);
  EXPECT_EQ(end->Number("onBoard"), 0.0);
  EXPECT_EQ(end->Number("rescued"), 4.0);
  EXPECT_EQ(end->Number("lives"), 3.0);
  EXPECT_LT(std::fabs(end->Number("y")), 500.0) << state;
  EXPECT_GT(end->Number("cameraY"), -1400.0) << state;
  EXPECT_LT(end->Number("cameraY"), -400.0) << state;
  // The crew was flown out below the radar station's ceiling: no rocket of
  // it, nor anything else, hit the helicopter in the second part.
  EXPECT_EQ(end->Number("armor"), accepted->Number("armor")) << state;
  EXPECT_GT(end->Number("timeLeft"), 0.0);
  EXPECT_NE(run.stdErr.find(">>> Result : Primary and secondary objective succeeded"), std::string::npos);
  // The score grew by the kills, the submission, both objectives and 50 a
  // rescued hostage.
  EXPECT_GE(end->Number("score"), start->Number("score") + 500.0 + 2 * 250.0 + 4 * 50.0);

  // The autosave: the bay accomplished, the escort open, the score and
  // lives of the end.
  const std::string autosaveBytes = box.ReadFile(box.DataFolder() / "slots/autosave.savegame");
  const Campaign autosave = ReadCampaign(autosaveBytes);
  ASSERT_EQ(autosave.entries.size(), 4u) << autosaveBytes.size();
  EXPECT_EQ(autosave.player, "ACE");
  EXPECT_TRUE(autosave.entries[0].accomplished && autosave.entries[1].accomplished);
  EXPECT_EQ(autosave.entries[2].name, "fjord_rescue.xml");
  EXPECT_TRUE(autosave.entries[2].open);
  EXPECT_TRUE(autosave.entries[2].accomplished);
  EXPECT_EQ(autosave.entries[3].name, "fjord_escort.xml");
  EXPECT_EQ(autosave.entries[3].country, "Nordmark");
  EXPECT_TRUE(autosave.entries[3].open);
  EXPECT_FALSE(autosave.entries[3].accomplished);
  EXPECT_EQ(static_cast<double>(U32(autosaveBytes, 44)), end->Number("score"));
  EXPECT_EQ(U32(autosaveBytes, 32), 3u);
  // The loaded slot is as it was, and the campaign is neither complete nor
  // over: no highscore table is written.
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), saved);
  EXPECT_FALSE(fs::exists(box.DataFolder() / "highscore.dat"));
}
