// Whole-program runs with input that comes and goes within one frame: keys
// and mouse buttons pressed and let go between two reads of the devices
// still act, at a slow frame rate as at the usual one, in the menu as in
// flight; and the window's focus lost while keys are held lets go of them.
// Each run is checked by the state lines of the in-game screen.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/input/input_bindings.h"
#include "menu_replay.h"
#include "replay.h"
#include "run_game.h"

namespace {

using menu_run::Replay;

std::string StateText(GameSandbox& box) { return box.ReadFile(box.Root() / "state.txt"); }

// The same replay with every stroke of one frame (a key pressed on one
// frame and let go on the next) turned into a press and a release within
// its frame; keys held longer stay held, since a key struck on each of many
// frames in a row counts as that many presses, not as a held key.
std::string EveryStrokeWithinOneFrame(const std::string& replay) {
  std::istringstream in(replay);
  std::ostringstream out;
  std::map<std::string, int> down;  // key -> frame of its press
  const std::regex keyLine(R"((\d+) key (\S+) ([01]))");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, keyLine)) {
      out << line << "\n";
      continue;
    }
    const int frame = std::stoi(m[1]);
    const std::string key = m[2];
    if (m[3] == "1") {
      down.emplace(key, frame);
      continue;
    }
    const auto pressed = down.find(key);
    if (pressed == down.end()) continue;
    const int from = pressed->second;
    out << from << " key " << key << " 1\n" << (frame == from + 1 ? from : frame) << " key " << key << " 0\n";
    down.erase(pressed);
  }
  return out.str();
}

}  // namespace

// Seven frames a second: every key is struck within one frame, every click
// pressed and let go within one frame. Return fires one rocket, Escape opens
// the pause menu, whose third entry leaves the mission; on the map, with the
// devices read as in flight since, a click on Save opens the name page,
// which takes a name typed by such strokes, and a click on Next saves the
// campaign under it.
TEST(TapInput, AtSevenFramesASecondEveryStrokeWithinOneFrameActs) {
  GameSandbox box;
  Replay replay;
  // Start, the name page's Next, the country, the briefing's Accept: a
  // second apart.
  for (int frame : {7, 14, 21, 28}) replay.Tap(frame, "DIK_RETURN");
  // In flight: a rocket, then the pause menu and its way out.
  replay.Tap(42, "DIK_RETURN").Tap(56, "DIK_ESCAPE").Tap(60, "DIK_DOWN").Tap(63, "DIK_DOWN").Tap(66, "DIK_RETURN");
  // The map, once it is up: Save; the proposed name rubbed out, Q typed;
  // Next.
  replay.Click(144, menu_run::kMissionSaveX, menu_run::kMissionButtonsY, 0);
  for (int i = 0; i < 40; ++i) replay.Tap(172 + 2 * i, "DIK_BACK");
  replay.Tap(260, "DIK_Q").Click(266, menu_run::kSaveNameNextX, menu_run::kSaveNameNextY, 0);
  GameRun run;
  const std::vector<StateLine> lines =
      RunReplay(box, replay.Text(), "none", 0, run, {{"VELMORA_FRAME_RATE", "7"}, {"VELMORA_FRAMES", "340"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  std::vector<std::string> events;
  // What the rocket destroys on its way is the fight's business, not the input's.
  for (const StateLine& line : lines)
    if (line.event.rfind("kill:", 0) != 0) events.push_back(line.event);
  const std::vector<std::string> expected = {"start", "open:menu", "leave", "close"};
  EXPECT_EQ(events, expected) << StateText(box);
  const StateLine* start = FindLine(lines, "start");
  const StateLine* paused = FindLine(lines, "open:menu");
  ASSERT_TRUE(start && paused) << StateText(box);
  EXPECT_EQ(start->Number("rockets"), 8.0);
  EXPECT_EQ(paused->Number("rockets"), 7.0) << StateText(box);
  EXPECT_EQ(menu_run::SlotFiles(box), (std::vector<std::string>{"Q.savegame"}));
}

// The won "First flight" once more, with every stroke of one frame (the
// menus' Returns, the rocket, the pause menu's Escapes and Continues)
// pressed and let go within its frame; the flight's held keys stay held. The
// mission goes as it goes with strokes of a whole frame and is won.
TEST(TapInput, FirstFlightIsWonWithEveryStrokeWithinOneFrame) {
  GameSandbox box;
  GameRun run;
  const std::string keys = EveryStrokeWithinOneFrame(FirstFlightWin());
  ASSERT_NE(keys.find("312 key DIK_RETURN 1\n312 key DIK_RETURN 0\n"), std::string::npos) << keys.substr(0, 400);
  ASSERT_NE(keys.find("540 key DIK_LEFT 1\n683 key DIK_LEFT 0\n"), std::string::npos) << keys;
  const std::vector<StateLine> lines =
      RunReplay(box, keys, "leave", 0, run, {{"VELMORA_DEBUG_OUTPUT", "1"}, {"VELMORA_FRAMES", "4200"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const StateLine* shot = FindLine(lines, "open:menu", 0);
  const StateLine* winched = FindLine(lines, "open:menu", 1);
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(shot && winched && end) << StateText(box);
  EXPECT_EQ(shot->Number("rockets"), 7.0);
  EXPECT_EQ(shot->Number("targets"), 0.0);
  EXPECT_EQ(winched->Number("onBoard"), 1.0) << StateText(box);
  EXPECT_EQ(end->Number("result"), 0.0) << StateText(box);
  EXPECT_EQ(end->Number("rescued"), 1.0);
  EXPECT_NE(run.stdErr.find(">>> Result : Primary and secondary objective succeeded"), std::string::npos);
}

// Right and fire held in flight when the window loses the focus: the
// helicopter stops flying and the gun stops firing right then, as if both
// keys had been let go, and with the focus back they stay let go. The state
// at the next pause equals that of a flight whose keys were let go in the
// frame the focus left.
TEST(TapInput, LosingTheFocusLetsGoOfTheKeysHeldInFlight) {
  const std::string pause = KeyPresses({{700, "DIK_ESCAPE"}});
  const std::string heldOn =
      kIntoTheMission + "300 key DIK_RIGHT 1\n300 key DIK_SPACE 1\n" + "340 focus 0\n600 focus 1\n" + pause;
  const std::string letGo = kIntoTheMission + Hold("DIK_RIGHT", 300, 340) + Hold("DIK_SPACE", 300, 340) + pause;
  std::vector<StateLine> paused;
  for (const std::string& keys : {heldOn, letGo}) {
    GameSandbox box;
    GameRun run;
    const std::vector<StateLine> lines = RunReplay(box, keys, "open:menu", 0, run);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const StateLine* start = FindLine(lines, "start");
    const StateLine* menu = FindLine(lines, "open:menu");
    ASSERT_TRUE(start && menu) << StateText(box);
    // The keys did act before the focus left.
    EXPECT_LT(menu->Number("ammo"), start->Number("ammo"));
    EXPECT_LT(menu->Number("y"), start->Number("y") - 10.0);
    paused.push_back(*menu);
  }
  for (const char* key : {"x", "y", "z", "ammo", "fuel", "armor", "cameraY"})
    EXPECT_EQ(paused[0].Number(key), paused[1].Number(key)) << key;
}

// On the control page, with the mouse chosen, a capture ends on a middle
// click and on a right click that each go down and up within one frame (a
// nudge of the mouse before the click is passed over): the middle button
// becomes the rocket, the right button the gun. Applied, with the mouse
// turned on, a middle click in flight fires a rocket.
TEST(TapInput, RightAndMiddleClicksWithinOneFrameEndAControlCapture) {
  GameSandbox box;
  Replay replay;
  // Options (two below Start): the control page, the device list on the
  // mouse. Down through the rows (the mouse's first four take nothing) and
  // once more, which scrolls: the last row is the rocket's. A capture.
  replay.Keys(60, 30, {"DIK_DOWN", "DIK_DOWN", "DIK_RETURN"});
  replay.Keys(180, 20, {"DIK_DOWN", "DIK_DOWN", "DIK_DOWN", "DIK_DOWN", "DIK_DOWN", "DIK_DOWN", "DIK_RETURN"});
  // The mouse nudged while the capture waits is no control to bind.
  replay.Line("310 mouse x 6").Line("312 mouse y 4");
  replay.Line("320 mouse button 2 1").Line("320 mouse button 2 0");
  // The row above, the gun's: a capture ended by the right button.
  replay.Keys(360, 20, {"DIK_UP", "DIK_RETURN"});
  replay.Line("420 mouse button 1 1").Line("420 mouse button 1 0");
  // The mouse turned on; Apply, the message's OK, Back to the main menu.
  replay.Click(460, 785, 200, 0).Click(500, menu_run::kAudioApplyX, menu_run::kOptionsButtonsY, 0);
  replay.Click(540, menu_run::kApplyOkX, menu_run::kApplyOkY, 0);
  replay.Click(580, menu_run::kAudioBackX, menu_run::kOptionsButtonsY, 0);
  // Start, Next, the country under the pointer, the briefing's Accept.
  replay.Keys(640, 60, {"DIK_RETURN", "DIK_RETURN"}).Click(760, 512, 384).Key(840, "DIK_RETURN");
  // In flight: a middle click, then the pause menu.
  replay.Line("1000 mouse button 2 1").Line("1000 mouse button 2 0").Key(1100, "DIK_ESCAPE");
  GameRun run;
  // A capture that never ended would hold the menu until the run's end.
  const std::vector<StateLine> lines = RunReplay(box, replay.Text(), "open:menu", 0, run, {{"VELMORA_FRAMES", "1300"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::string map = box.ReadFile(box.DataFolder() / "controls.map");
  ASSERT_EQ(map.size(), static_cast<size_t>(CONTROLS_MAP_SIZE));
  // The mouse is the first device record.
  const std::string mouse = map.substr(CONTROLS_MAP_DEVICES_OFFSET, INPUT_DEVICE_ID_SIZE);
  EXPECT_EQ(std::string(mouse.c_str()), "SYSMOUSE");
  auto binding = [&](int action) {
    const size_t at = static_cast<size_t>(ControlsMapSlotOffset(action, 0));
    const size_t rec = at + INPUT_DEVICE_ID_SIZE;
    return std::string(map.c_str() + at) + ":" + std::to_string(menu_run::U32(map, rec)) + ":" +
           std::to_string(menu_run::U32(map, rec + 4)) + ":" +
           std::to_string(menu_run::U32(map, rec + INPUT_BINDING_RECORD_SIZE));
  };
  EXPECT_EQ(binding(5), "SYSMOUSE:2:2:0");  // a button, the middle one, alone
  EXPECT_EQ(binding(4), "SYSMOUSE:2:1:0");

  const StateLine* start = FindLine(lines, "start");
  const StateLine* paused = FindLine(lines, "open:menu");
  ASSERT_TRUE(start && paused) << StateText(box);
  EXPECT_EQ(paused->Number("rockets"), start->Number("rockets") - 1) << StateText(box);
}
