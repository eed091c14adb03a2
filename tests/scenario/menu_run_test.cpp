// Whole-program runs through the main menu, headless, each in a fresh home
// folder: a new campaign saved under its proposed name, a saved campaign
// loaded and played on, and the volume and a key binding changed on the
// options pages. Each run is steered by a replay file and checked by the
// files it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/input/input_bindings.h"
#include "menu_replay.h"
#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;

using namespace menu_run;

namespace {

std::string LocalDate(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return text;
}

// The bindings of one action in a controls.map: device id, kind and index.
struct Binding {
  std::string device;
  int kind, index;
};
std::vector<Binding> ActionBindings(const std::string& map, int action) {
  std::vector<Binding> out;
  if (map.size() != static_cast<size_t>(CONTROLS_MAP_SIZE)) return out;
  for (int slot = 0; slot < INPUT_MAX_DEVICES; ++slot) {
    const size_t at = static_cast<size_t>(ControlsMapSlotOffset(action, slot));
    const std::string device = map.substr(at, INPUT_DEVICE_ID_SIZE);
    for (int b = 0; b < INPUT_MAX_BINDINGS; ++b) {
      const size_t rec = at + INPUT_DEVICE_ID_SIZE + static_cast<size_t>(b) * INPUT_BINDING_RECORD_SIZE;
      const int kind = static_cast<int>(U32(map, rec));
      if (kind != INPUT_BINDING_NONE) out.push_back({device, kind, static_cast<int>(U32(map, rec + 4))});
    }
  }
  return out;
}
// The id of the device in the given record: the mouse comes first, then the
// keyboard, then the game devices.
std::string DeviceId(const std::string& map, int record) {
  return map.substr(static_cast<size_t>(CONTROLS_MAP_DEVICES_OFFSET + record * CONTROLS_MAP_DEVICE_ENTRY_SIZE),
                    INPUT_DEVICE_ID_SIZE);
}
std::vector<std::pair<int, int>> BindingsOf(const std::vector<Binding>& bindings, const std::string& device) {
  std::vector<std::pair<int, int>> out;
  for (const Binding& b : bindings)
    if (b.device == device) out.emplace_back(b.kind, b.index);
  return out;
}

}  // namespace

TEST(MenuRun, ANewCampaignIsSavedUnderItsProposedNameAndTheGameQuitsFromTheMap) {
  GameSandbox box;
  Replay replay;
  // Start. The name page proposes the login name; it is rubbed out (at most
  // 32 characters) and ACE7 typed instead; Next opens the mission map.
  replay.Key(60, "DIK_RETURN");
  for (int i = 0; i < 32; ++i) replay.Key(100 + 3 * i, "DIK_BACK");
  replay.Keys(200, 3, {"DIK_A", "DIK_C", "DIK_E", "DIK_7"}).Key(230, "DIK_RETURN");
  // Save on the map: the name page proposes <player>-<date>; its Next saves.
  replay.Click(290, kMissionSaveX, kMissionButtonsY).Click(350, kSaveNameNextX, kSaveNameNextY);
  // Back on the map, its Back asks before the campaign is left: Yes is left
  // of No. The main menu's Quit sits above Start and asks again.
  replay.Click(420, kMissionBackX, kMissionButtonsY).Keys(480, 30, {"DIK_LEFT", "DIK_RETURN"});
  replay.Keys(570, 30, {"DIK_UP", "DIK_RETURN", "DIK_LEFT", "DIK_RETURN"});
  const std::string before = LocalDate(std::time(nullptr));
  // No frame budget: only the menu's quit ends this run.
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_INPUT", replay.Write(box).string()}}, 180);
  const std::string after = LocalDate(std::time(nullptr));
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::vector<std::string> slots = SlotFiles(box);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_TRUE(slots[0] == "ACE7-" + before + ".savegame" || slots[0] == "ACE7-" + after + ".savegame") << slots[0];
  const std::string bytes = box.ReadFile(box.DataFolder() / "slots" / slots[0]);
  ASSERT_EQ(bytes.size(), kCampaignSize);
  const Campaign saved = ReadCampaign(bytes);
  EXPECT_EQ(saved.player, "ACE7");
  ASSERT_EQ(saved.entries.size(), 1u);
  EXPECT_EQ(saved.entries[0].name, "demo_start.xml");
  EXPECT_EQ(saved.entries[0].country, "Demoland");
  EXPECT_TRUE(saved.entries[0].open);
  EXPECT_FALSE(saved.entries[0].accomplished);
  // No mission was played: no highscore.
  EXPECT_FALSE(fs::exists(box.DataFolder() / "highscore.dat"));
  EXPECT_TRUE(fs::exists(box.DataFolder() / "options.dat"));
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "vision.log").find("Mission"), std::string::npos);
}

TEST(MenuRun, ALoadedCampaignOffersItsNextMissionOnTheMap) {
  GameSandbox box;
  // A campaign whose first mission is done and whose follow mission is open.
  const std::string saved = PutSavegame(
      box, CampaignFile("ACE", 2, 1500,
                        {{"demo_start.xml", "Demoland", true, true}, {"demo_follow.xml", "Demoland", true, false}}));
  // A file that is no campaign is not listed: the list holds ace alone, and
  // the selection starts on it.
  std::ofstream(box.DataFolder() / "slots/broken.savegame") << "not a campaign";

  // A highscore table of two players, which the menu only shows.
  const std::string highscores = HighscoreFile({{"ACE", "01.02.2007", 9000, 3}, {"BEN", "02.02.2007", 700, 1}});
  std::ofstream(box.DataFolder() / "highscore.dat", std::ios::binary) << highscores;

  Replay replay;
  // The highscore page and back; Load, the load page's Load; the country on
  // the map and the briefing's Accept.
  replay.Click(60, kMainMenuX, kHighscoreY).Click(120, kMainMenuX, kPageBackY);
  replay.Click(180, kMainMenuX, kLoadY).Key(240, "DIK_RETURN");
  replay.Click(300, 512, 384).Key(360, "DIK_RETURN");
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "520"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("Mission \"demo_follow.xml\" started"), std::string::npos) << log;
  EXPECT_EQ(log.find("demo_start.xml"), std::string::npos) << log;
  // Loading reads: the file is as it was, the broken one too.
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), saved);
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/broken.savegame"), "not a campaign");
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "highscore.dat"), highscores);
}

TEST(MenuRun, TheMusicVolumeAndAKeyBindingAreAppliedAndKept) {
  GameSandbox box;
  Replay replay;
  // A stick that never answers.
  replay.Line("joystick 2 10 1 Replay Stick");
  // Options (two below Start) open the control page on the device list,
  // which starts at the mouse; the keyboard and the stick follow.
  replay.Keys(60, 30, {"DIK_DOWN", "DIK_DOWN", "DIK_RETURN"});
  // The stick's first row (Up): a capture that no press of the stick ends.
  // Escape leaves it. Up to the list, back to the keyboard.
  replay.Keys(180, 30, {"DIK_RIGHT", "DIK_RIGHT", "DIK_DOWN", "DIK_RETURN", "DIK_ESCAPE", "DIK_UP", "DIK_LEFT"});
  // The keyboard's Up row takes U instead of the arrow key; up to the list,
  // its tab and round to Apply, which binds it; the message's OK. From then
  // on U steers up, the arrow key no longer.
  replay.Keys(420, 30, {"DIK_DOWN", "DIK_RETURN", "DIK_U", "DIK_UP", "DIK_UP", "DIK_UP", "DIK_RETURN", "DIK_RETURN"});
  // The audio tab; the music slider's thumb dragged to a quarter; Apply,
  // the message's OK, Back.
  replay.Click(660, kToAudioTabX, kToAudioTabY).Drag(720, kMusicThumbX, kMusicThumbY, kMusicQuarterX);
  replay.Click(780, kAudioApplyX, kOptionsButtonsY).Click(840, kApplyOkX, kApplyOkY);
  replay.Click(900, kAudioBackX, kOptionsButtonsY);
  // The main menu: Quit above Start (with U now), Yes left of No.
  replay.Keys(960, 30, {"DIK_UP", "DIK_U", "DIK_RETURN", "DIK_LEFT", "DIK_RETURN"});
  // No frame budget: only the menu's quit ends this run; a capture that
  // could not be left would hold it.
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::string options = box.ReadFile(box.DataFolder() / "options.dat");
  EXPECT_EQ(OptionValue(options, "MediaMusicVolume"), "0.250000") << options;
  EXPECT_EQ(OptionValue(options, "MediaEffectVolume"), "1.000000") << options;
  const std::string map = box.ReadFile(box.DataFolder() / "controls.map");
  ASSERT_EQ(map.size(), static_cast<size_t>(CONTROLS_MAP_SIZE));
  using Pairs = std::vector<std::pair<int, int>>;
  const std::vector<Binding> up = ActionBindings(map, 0);
  // The keyboard steers up with U alone now; the stick kept its axis.
  EXPECT_EQ(BindingsOf(up, DeviceId(map, 1)), (Pairs{{INPUT_BINDING_BUTTON, kDikU}}));
  EXPECT_EQ(BindingsOf(up, DeviceId(map, 2)), (Pairs{{INPUT_BINDING_AXIS, 1}}));
}

TEST(MenuRun, AMissionLeftFromThePauseMenuIsSavedLoadedBackAndPlayedAgain) {
  GameSandbox box;
  Replay replay;
  // Start, Next with the proposed player name, the country under the
  // pointer (which starts at the screen's centre), the briefing's Accept.
  replay.Keys(60, 60, {"DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
  // In flight: Escape opens the pause menu; its third entry leaves the
  // mission for the menu's map.
  replay.Keys(400, 35, {"DIK_ESCAPE", "DIK_DOWN", "DIK_DOWN", "DIK_RETURN"});
  // Save under the proposed name; Back on the map, Yes; the main menu.
  replay.Click(600, kMissionSaveX, kMissionButtonsY).Click(660, kSaveNameNextX, kSaveNameNextY);
  replay.Click(720, kMissionBackX, kMissionButtonsY).Keys(780, 30, {"DIK_LEFT", "DIK_RETURN"});
  // Load (below Start), the load page's Load: the map of the saved
  // campaign; its country and the briefing's Accept start the mission anew.
  replay.Keys(870, 40, {"DIK_DOWN", "DIK_RETURN", "DIK_RETURN"});
  replay.Click(1020, 512, 384).Key(1080, "DIK_RETURN");
  const std::string before = LocalDate(std::time(nullptr));
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "1250"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 280);
  const std::string after = LocalDate(std::time(nullptr));
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::vector<std::string> slots = SlotFiles(box);
  ASSERT_EQ(slots.size(), 1u);
  const Campaign saved = ReadCampaign(box.ReadFile(box.DataFolder() / "slots" / slots[0]));
  // The proposal kept the player's name although the mission cleared it.
  ASSERT_FALSE(saved.player.empty());
  EXPECT_TRUE(slots[0] == saved.player + "-" + before + ".savegame" ||
              slots[0] == saved.player + "-" + after + ".savegame")
      << slots[0];
  ASSERT_EQ(saved.entries.size(), 1u);
  EXPECT_EQ(saved.entries[0].name, "demo_start.xml");
  EXPECT_TRUE(saved.entries[0].open);
  EXPECT_FALSE(saved.entries[0].accomplished);

  // Started, left through the pause menu, started again from the loaded
  // campaign, left when the run ended.
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  const std::regex runs(
      "Mission \"demo_start.xml\" started\nMission \"demo_start.xml\" left\n"
      "Mission \"demo_start.xml\" started\nMission \"demo_start.xml\" left\n");
  EXPECT_TRUE(std::regex_search(log, runs)) << log;
  // A mission left from the pause menu has no result: no highscore, no
  // automatic save.
  EXPECT_FALSE(fs::exists(box.DataFolder() / "highscore.dat"));
}

// A loaded campaign on its last life runs out of time: the game over enters
// the score the campaign had reached, and a highscore table that does not
// read is kept aside for a new one.
TEST(MenuRun, AGameOverEntersTheCampaignsScoreIntoANewTableBesideAnUnreadableOne) {
  GameSandbox box;
  std::string mission = box.ReadFile(fs::path(VELMORA_STAGE_DIR) / "campaign/demo_start.xml");
  const std::regex limit("<mission>[0-9]+:[0-9]+:[0-9]+</mission>");
  ASSERT_TRUE(std::regex_search(mission, limit));
  box.UseInstallWith({{"campaign/demo_start.xml", std::regex_replace(mission, limit, "<mission>00:00:03</mission>")}});
  PutSavegame(box, CampaignFile("ACE", 1, 1500, {{"demo_start.xml", "Demoland", true, false}}));
  std::ofstream(box.DataFolder() / "highscore.dat", std::ios::binary) << "\x01\x02";

  Replay replay;
  // Load, the load page's Load (by key); the country, the briefing's Accept.
  replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN");
  replay.Click(180, 512, 384).Key(240, "DIK_RETURN");
  const fs::path state = box.Root() / "state.txt";
  GameRun run = box.Run({"-nointro"},
                        {{"VELMORA_FRAMES", "700"},
                         {"VELMORA_FRAME_RATE", "60"},
                         {"VELMORA_MISSION_STATE", state.string()},
                         {"VELMORA_INPUT", replay.Write(box).string()}},
                        240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::vector<StateLine> lines = ReadStateLines(box.ReadFile(state));
  const StateLine* end = FindLine(lines, "end");
  ASSERT_NE(end, nullptr) << box.ReadFile(state);
  EXPECT_EQ(end->Number("result"), 5.0) << "the last life lost";

  EXPECT_EQ(box.ReadFile(box.DataFolder() / "highscore.dat.bad"), std::string("\x01\x02"));
  const std::string table = box.ReadFile(box.DataFolder() / "highscore.dat");
  ASSERT_EQ(table.size(), 4u + 332u) << "one record";
  EXPECT_EQ(U32(table, 0), 1u);
  EXPECT_EQ(std::string(table.c_str() + 4), "ACE");
  EXPECT_EQ(U32(table, 4 + 324), 1500u);
}

// Keys pressed and let go within one frame still type: the name page takes
// a name typed by such taps, and the campaign is saved under it.
TEST(MenuRun, KeysTappedWithinOneFrameAreTyped) {
  GameSandbox box;
  Replay replay;
  replay.Key(60, "DIK_RETURN");
  for (int i = 0; i < 32; ++i) replay.Tap(100 + 2 * i, "DIK_BACK");
  int frame = 200;
  for (const char* key : {"DIK_Z", "DIK_X", "DIK_9"}) replay.Tap(frame, key), frame += 2;
  replay.Key(230, "DIK_RETURN");
  replay.Click(290, kMissionSaveX, kMissionButtonsY).Click(350, kSaveNameNextX, kSaveNameNextY);
  const std::string before = LocalDate(std::time(nullptr));
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "420"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 180);
  const std::string after = LocalDate(std::time(nullptr));
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::vector<std::string> slots = SlotFiles(box);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_TRUE(slots[0] == "ZX9-" + before + ".savegame" || slots[0] == "ZX9-" + after + ".savegame") << slots[0];
}

// A letter struck twice within the frame the name page opens goes in
// twice: the page takes the strokes of its first frame as its own, though
// the key reads down there. The page opened by Return (it first reads its
// keys in the next frame) and by a click on Start (whose frame types into
// it at once). Then Left twice (the focus goes round to Next again) puts
// the cursor before the two letters and Backspace rubs out the proposed
// name (at most 32 letters) before them, so the name saved with the
// campaign is what the strokes typed alone.
TEST(MenuRun, ALetterStruckTwiceInTheFrameTheNamePageOpensIsTypedTwice) {
  struct Case {
    const char* what;
    bool click;
    int strokes;  // the frame of the two strokes
  };
  // The click presses its button 8 frames after it starts.
  for (const Case& c : {Case{"Return", false, 61}, Case{"a click", true, 68}}) {
    SCOPED_TRACE(c.what);
    GameSandbox box;
    Replay replay;
    if (c.click)
      replay.Click(60, kMainMenuX, 302);
    else
      replay.Tap(60, "DIK_RETURN");
    replay.Tap(c.strokes, "DIK_A").Tap(c.strokes, "DIK_A");
    replay.Keys(90, 4, {"DIK_LEFT", "DIK_LEFT"});
    for (int i = 0; i < 32; ++i) replay.Key(110 + 2 * i, "DIK_BACK");
    replay.Key(190, "DIK_RETURN");
    replay.Click(250, kMissionSaveX, kMissionButtonsY).Click(310, kSaveNameNextX, kSaveNameNextY);
    GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "380"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 180);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::vector<std::string> slots = SlotFiles(box);
    ASSERT_EQ(slots.size(), 1u) << box.ReadFile(box.DataFolder() / "vision.log");
    const std::string bytes = box.ReadFile(box.DataFolder() / "slots" / slots[0]);
    ASSERT_EQ(bytes.size(), kCampaignSize);
    EXPECT_EQ(ReadCampaign(bytes).player, "AA") << slots[0];
  }
}

// Twenty letters typed two within each frame at 24 frames a second, each
// pair against the order of their actions and some of them one letter
// twice: the name page keeps all twenty in the order typed, and the
// campaign is saved under that name.
TEST(MenuRun, TwentyLettersTypedTwoAFrameAreAllTypedInOrder) {
  const std::string name = "ZYXWVUTSRRQQPONMLKBA";
  GameSandbox box;
  Replay replay;
  replay.Key(60, "DIK_RETURN");
  for (int i = 0; i < 32; ++i) replay.Tap(100 + i / 2, "DIK_BACK");
  int frame = 200;
  for (size_t i = 0; i < name.size(); ++i) {
    replay.Tap(frame, std::string("DIK_") + name[i]);
    if (i % 2) ++frame;
  }
  replay.Key(230, "DIK_RETURN");
  replay.Click(290, kMissionSaveX, kMissionButtonsY).Click(350, kSaveNameNextX, kSaveNameNextY);
  const std::string before = LocalDate(std::time(nullptr));
  GameRun run = box.Run(
      {"-nointro"},
      {{"VELMORA_FRAME_RATE", "24"}, {"VELMORA_FRAMES", "420"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 180);
  const std::string after = LocalDate(std::time(nullptr));
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::vector<std::string> slots = SlotFiles(box);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_TRUE(slots[0] == name + "-" + before + ".savegame" || slots[0] == name + "-" + after + ".savegame")
      << slots[0];
  const std::string bytes = box.ReadFile(box.DataFolder() / "slots" / slots[0]);
  ASSERT_EQ(bytes.size(), kCampaignSize);
  EXPECT_EQ(ReadCampaign(bytes).player, name);
}

// The load page's Load sits where the mission map has Save: the click that
// loads the campaign and opens the map acts once, and the map is ready for
// the next click (the country) instead of asking for a savegame name.
TEST(MenuRun, AClickThatOpensTheMapActsOnce) {
  GameSandbox box;
  const std::string saved =
      PutSavegame(box, CampaignFile("ACE", 2, 1500, {{"demo_start.xml", "Demoland", true, false}}));
  Replay replay;
  // Load on the main menu; the load page's Load clicked as a hand clicks,
  // the button held for some frames.
  replay.Click(60, kMainMenuX, kLoadY).Click(120, kLoadGameLoadX, kLoadGameLoadY, 8);
  replay.Click(200, 512, 384).Key(260, "DIK_RETURN");
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "400"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("Mission \"demo_start.xml\" started"), std::string::npos) << log;
  EXPECT_EQ(SlotFiles(box), (std::vector<std::string>{"ace.savegame"}));
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), saved);
}

// A display that offers 1024 x 768 alone, a fresh home folder: the Video
// page shows 1024 x 768 (its Apply stores what it shows). Without an Apply
// the options stay the user's (here the default 800 x 600, which the
// display can hold in a window of its own): the mission runs in that size
// and the game writes it back at its end.
TEST(MenuRun, OnADisplayWithoutTheDefaultSizeOnlyTheVideoPagesApplyStoresTheSizeItShows) {
  const std::map<std::string, std::string> display = {{"VELMORA_DISPLAY_MODES", "1024x768"}};
  auto run = [&](GameSandbox& box, const Replay& replay, int frames) {
    std::map<std::string, std::string> env = display;
    env["VELMORA_FRAMES"] = std::to_string(frames);
    env["VELMORA_INPUT"] = replay.Write(box).string();
    GameRun r = box.Run({"-nointro"}, env, 240);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    const std::string options = box.ReadFile(box.DataFolder() / "options.dat");
    return OptionValue(options, "DisplayWidth") + " x " + OptionValue(options, "DisplayHeight");
  };

  // Options (the control page), the Video tab, its Apply and the message's OK.
  GameSandbox pageBox;
  Replay page;
  page.Keys(60, 30, {"DIK_DOWN", "DIK_DOWN", "DIK_RETURN"});
  page.Click(150, kControlToVideoTabX, kToAudioTabY).Click(210, kVideoApplyX, kOptionsButtonsY);
  page.Click(270, kApplyOkX, kApplyOkY);
  const std::string shown = run(pageBox, page, 340);
  EXPECT_EQ(shown, "1024 x 768");

  // Start, Next, the country under the pointer, the briefing's Accept: the
  // mission runs until the frames are spent.
  GameSandbox missionBox;
  Replay mission;
  mission.Keys(60, 60, {"DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
  const std::string flown = run(missionBox, mission, 420);
  const std::string log = missionBox.ReadFile(missionBox.DataFolder() / "vision.log");
  ASSERT_NE(log.find("Mission \"demo_start.xml\" started"), std::string::npos) << log;
  EXPECT_EQ(flown, "800 x 600");
  // Nothing was replaced, so nothing is said.
  EXPECT_EQ(log.find("the display size"), std::string::npos) << log;
}

// Keys alone delete a savegame: Load on the main menu, up to the second of
// three savegames, chosen; Left from Load (where the focus went with the
// choice) to Delete, and the dialog's Yes, left of No. That file is gone,
// the others are as they were.
TEST(MenuRun, KeysAloneDeleteTheSecondSavegame) {
  GameSandbox box;
  fs::create_directories(box.DataFolder() / "slots");
  std::map<std::string, std::string> saved;
  for (const char* name : {"alpha", "bravo", "charlie"}) {
    saved[name] = CampaignFile(name, 2, 100, {{"demo_start.xml", "Demoland", true, false}});
    std::ofstream(box.DataFolder() / "slots" / (std::string(name) + ".savegame"), std::ios::binary) << saved[name];
  }
  Replay replay;
  replay.Keys(
      60, 30,
      {"DIK_DOWN", "DIK_RETURN", "DIK_UP", "DIK_UP", "DIK_RETURN", "DIK_LEFT", "DIK_RETURN", "DIK_LEFT", "DIK_RETURN"});
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "400"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_EQ(SlotFiles(box), (std::vector<std::string>{"alpha.savegame", "charlie.savegame"}));
  for (const char* name : {"alpha", "charlie"})
    EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots" / (std::string(name) + ".savegame")), saved[name]) << name;
}

// A newcomer with no savegame tries "Laden" first: the Load page lights
// Back (its Load and Delete are disabled), Return there leads back to the
// main menu, and the keys that follow start the first mission: the page was
// left by keys alone.
TEST(MenuRun, ANewcomerOpensTheLoadPageAndLeavesItByKeys) {
  GameSandbox box;
  Replay replay;
  replay.Keys(60, 30, {"DIK_DOWN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
  GameRun run = box.Run(
      {"-nointro"}, {{"USER", "pilot"}, {"VELMORA_FRAMES", "420"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("Mission \"demo_start.xml\" started"), std::string::npos) << log;
}

// A savegame whose Demoland is won and whose Nordmark waits, loaded by
// keys: the cross-hair would rest on Demoland, in the map's middle, where
// nothing can be played; the map lights Nordmark instead, and Return there
// opens its briefing, whose Accept starts Nordmark's mission.
TEST(MenuRun, AfterALoadReturnOnTheMapActsOnWhatIsLit) {
  GameSandbox box;
  PutSavegame(box, CampaignFile("ACE", 3, 500,
                                {{"demo_start.xml", "Demoland", true, true},
                                 {"demo_follow.xml", "Demoland", true, true},
                                 {"fjord_rescue.xml", "Nordmark", true, false}}));
  Replay replay;
  // Load on the main menu, the load page's Load (the first savegame is
  // chosen), then Return on the map and on the briefing.
  replay.Keys(60, 30, {"DIK_DOWN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "400"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("Mission \"fjord_rescue.xml\" started"), std::string::npos) << log;
}
