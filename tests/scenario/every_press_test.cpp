// Whole-program runs, headless, of presses that follow each other faster
// than the game reads its devices: a key tapped in each of several frames in
// a row counts as that many presses; and the intro ends on a moved mouse
// alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "replay.h"
#include "run_game.h"

using menu_run::OptionValue;
using menu_run::Replay;

namespace {

// The settings the pause menu's option panel shows in its first four
// rows, as options.dat holds them.
struct PanelSettings {
  double effects = NAN, music = NAN, controller = NAN, mouse = NAN;
};

PanelSettings ReadPanelSettings(const GameSandbox& box) {
  const std::string options = box.ReadFile(box.DataFolder() / "options.dat");
  auto value = [&](const char* key) {
    const std::string text = OptionValue(options, key);
    return text.empty() ? NAN : std::atof(text.c_str());
  };
  return {value("MediaEffectVolume"), value("MediaMusicVolume"), value("ControlJoystickSensitivity"),
          value("ControlMouseSensitivity")};
}

}  // namespace

// In the pause menu's option panel, which opens on Apply, Down tapped in
// each of four frames in a row takes the focus four rows down its ring
// (Apply, the effects and music volumes, the game-device and mouse
// sensitivities): to the mouse sensitivity, which Left lowers twice. Four
// Ups lead back to Apply from there, and from nowhere else, so only then
// does its Return keep the change, which options.dat holds at the end.
TEST(EveryPress, FourTapsInFourFramesInARowMoveThePauseMenusFocusFourSteps) {
  GameSandbox box;
  const GameRun first = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "20"}});
  ASSERT_EQ(first.exitCode, 0) << first.stdErr;
  const PanelSettings before = ReadPanelSettings(box);
  ASSERT_FALSE(std::isnan(before.mouse)) << box.ReadFile(box.DataFolder() / "options.dat");

  Replay replay;
  // Start, Next, the country under the pointer, the briefing's Accept; in
  // flight, Escape, and Options below Continue.
  replay.Keys(60, 60, {"DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
  replay.Keys(400, 35, {"DIK_ESCAPE", "DIK_DOWN", "DIK_RETURN"});
  for (int frame = 540; frame < 544; ++frame) replay.Tap(frame, "DIK_DOWN");
  replay.Keys(580, 30, {"DIK_LEFT", "DIK_LEFT", "DIK_UP", "DIK_UP", "DIK_UP", "DIK_UP", "DIK_RETURN"});
  GameRun run = box.Run(
      {"-nointro"},
      {{"VELMORA_FRAME_RATE", "60"}, {"VELMORA_FRAMES", "860"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const PanelSettings after = ReadPanelSettings(box);
  EXPECT_NEAR(after.mouse, before.mouse - 0.15, 0.001) << box.ReadFile(box.DataFolder() / "options.dat");
  EXPECT_EQ(after.effects, before.effects);
  EXPECT_EQ(after.music, before.music);
  EXPECT_EQ(after.controller, before.controller);
}

// The intro played (no -nointro): the mouse moved on frame 2 ends the first
// movie, moved again on frame 4 the second, so the main menu is up long
// before the movies would end by themselves (four seconds each), and the
// keys that follow lead into the first mission. Had the moves not ended
// the intro, the first two Returns would end the movies and the mission
// would never start.
TEST(EveryPress, AMovedMouseAloneEndsTheIntro) {
  GameSandbox box;
  Replay replay;
  replay.Line("2 mouse x 12").Line("4 mouse y -7");
  replay.Keys(70, 60, {"DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
  const std::filesystem::path state = box.Root() / "state.txt";
  GameRun run = box.Run({},
                        {{"VELMORA_FRAME_RATE", "60"},
                         {"VELMORA_FRAMES", "420"},
                         {"VELMORA_INPUT", replay.Write(box).string()},
                         {"VELMORA_MISSION_STATE", state.string()}},
                        240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::vector<StateLine> lines = ReadStateLines(box.ReadFile(state));
  EXPECT_NE(FindLine(lines, "start"), nullptr) << box.ReadFile(box.DataFolder() / "vision.log");
}

// The mouse used in flight (moved, and clicked where a click does nothing)
// and the pause menu opened by Escape a second later: the menu opens with
// its first focus, Continue, lit, not on the options panel the forgotten
// click would have opened under the pointer (Options lies in the page's
// middle), and Return, the first key pressed on it, closes it. Opened again
// and closed by a click on Continue, it opens a third time with Continue
// lit, and Return closes it once more.
TEST(EveryPress, AfterTheMouseWasUsedThePauseMenuOpensWithContinueLit) {
  GameSandbox box;
  std::string keys = kIntoTheMission;
  keys += "320 mouse x 40\n322 mouse y -25\n330 mouse button 0 1\n330 mouse button 0 0\n";
  keys += KeyPresses({{400, "DIK_ESCAPE"}, {470, "DIK_RETURN"}, {560, "DIK_ESCAPE"}});
  // From the page's middle up onto Continue (54 pixels at the mouse's
  // sensitivity of 1.5), and a click there.
  keys += "620 mouse y -36\n640 mouse button 0 1\n642 mouse button 0 0\n";
  keys += KeyPresses({{760, "DIK_ESCAPE"}, {830, "DIK_RETURN"}});
  GameRun run;
  const std::vector<StateLine> lines = RunReplay(box, keys, "close", 2, run, {{"VELMORA_FRAMES", "900"}});
  std::string events;
  for (const StateLine& line : lines) events += line.event + " ";
  ASSERT_NE(FindLine(lines, "open:menu", 0), nullptr) << box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(events.find("open:menu close open:menu close open:menu close"), std::string::npos) << events;
}

// The pause menu takes no key of the frame it opens in. Escape and Return
// typed together in flight; later Escape, and Return in the next frame, the
// one the menu opens in. Each time the menu stays open on Continue: had a
// Return pressed Continue, the menu would close at once and the Escape that
// follows would open it again. As it is, that Escape finds the menu open and
// does nothing, and the Return after it closes the menu.
TEST(EveryPress, ThePauseMenuTakesNoKeyOfTheFrameItOpensIn) {
  GameSandbox box;
  const std::string keys = kIntoTheMission + KeyPresses({{400, "DIK_ESCAPE"},
                                                         {400, "DIK_RETURN"},
                                                         {440, "DIK_ESCAPE"},
                                                         {480, "DIK_RETURN"},
                                                         {600, "DIK_ESCAPE"},
                                                         {601, "DIK_RETURN"},
                                                         {640, "DIK_ESCAPE"},
                                                         {680, "DIK_RETURN"}});
  GameRun run;
  // Until the run's last frame, unless the menu opens a third time.
  const std::vector<StateLine> lines = RunReplay(box, keys, "open:menu", 2, run, {{"VELMORA_FRAMES", "760"}});
  std::string events;
  for (const StateLine& line : lines)
    if (line.event == "start" || line.event.rfind("open:", 0) == 0 || line.event == "close") events += line.event + " ";
  EXPECT_EQ(events, "start open:menu close open:menu close ") << box.ReadFile(box.DataFolder() / "vision.log");
}
