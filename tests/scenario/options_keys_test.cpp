// Whole-program runs, headless, steered by keys alone: the options of the
// main menu and of the pause menu are reached, changed, applied and left
// without the mouse, and options.dat holds the change afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "run_game.h"

namespace fs = std::filesystem;
using namespace menu_run;

namespace {

// Bloom is off by default; a short first run writes options.dat, which is
// then changed to have it on, so that switching it off shows.
void StartWithBloomOn(GameSandbox& box) {
  GameRun first = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "20"}});
  ASSERT_EQ(first.exitCode, 0) << first.stdErr;
  const fs::path file = box.DataFolder() / "options.dat";
  std::string options = box.ReadFile(file);
  ASSERT_EQ(OptionValue(options, "GraphicUseBloom"), "false") << options;
  options = std::regex_replace(options, std::regex("<GraphicUseBloom>false<"), "<GraphicUseBloom>true<");
  std::ofstream(file, std::ios::binary) << options;
}

}  // namespace

TEST(OptionsByKeys, TheMenusVideoPageSwitchesVSyncAndBloomOffAndIsLeft) {
  GameSandbox box;
  StartWithBloomOn(box);
  Replay replay;
  // Options (two below Start) open the control page on its device list.
  // Up to its tabs, right twice to Video.
  replay.Keys(60, 30, {"DIK_DOWN", "DIK_DOWN", "DIK_RETURN"});
  replay.Keys(180, 30, {"DIK_UP", "DIK_RIGHT", "DIK_RIGHT", "DIK_RETURN"});
  // Nine lists below the adapter, then VSync: its Off box; below it the
  // bloom's Off box; down past both sliders to Apply; the message's OK.
  std::vector<std::string> keys(10, "DIK_DOWN");
  for (const char* k : {"DIK_RIGHT", "DIK_RETURN", "DIK_DOWN", "DIK_RETURN", "DIK_DOWN", "DIK_DOWN", "DIK_DOWN",
                        "DIK_RETURN", "DIK_RETURN"})
    keys.push_back(k);
  replay.Keys(360, 30, keys);
  // Back on the video page: up to its tab, up again to Apply, left twice to
  // Back; the main menu's Quit above Start, Yes left of No.
  replay.Keys(960, 30, {"DIK_UP", "DIK_UP", "DIK_LEFT", "DIK_LEFT", "DIK_RETURN"});
  replay.Keys(1140, 30, {"DIK_UP", "DIK_RETURN", "DIK_LEFT", "DIK_RETURN"});
  // No frame budget: only the menu's quit ends this run, so a page that
  // keys cannot leave holds it.
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::string options = box.ReadFile(box.DataFolder() / "options.dat");
  EXPECT_EQ(OptionValue(options, "GraphicUseBloom"), "false") << options;
  EXPECT_EQ(OptionValue(options, "DisplayVSync"), "false") << options;
  EXPECT_EQ(OptionValue(options, "DisplayWidth"), "800") << options;
}

TEST(OptionsByKeys, ThePauseMenusPanelSwitchesBloomOffAndIsLeft) {
  GameSandbox box;
  StartWithBloomOn(box);
  Replay replay;
  // Start, Next with the proposed player name, the country under the
  // pointer (which starts at the screen's centre), the briefing's Accept.
  replay.Keys(60, 60, {"DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
  // In flight: Escape opens the pause menu; Options below Continue opens the
  // panel on Apply. Up past both sliders at the foot to the bloom's Off box;
  // back down to Apply. Left twice to Back, and the pause menu's Continue.
  replay.Keys(400, 35, {"DIK_ESCAPE", "DIK_DOWN", "DIK_RETURN"});
  replay.Keys(520, 30, {"DIK_UP", "DIK_UP", "DIK_UP", "DIK_RETURN", "DIK_DOWN", "DIK_DOWN", "DIK_DOWN", "DIK_RETURN"});
  replay.Keys(780, 30, {"DIK_LEFT", "DIK_LEFT", "DIK_RETURN", "DIK_RETURN"});
  // The panel's values reach options.dat when the program ends.
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "950"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::string options = box.ReadFile(box.DataFolder() / "options.dat");
  EXPECT_EQ(OptionValue(options, "GraphicUseBloom"), "false") << options;
  // Continue closed the pause menu: the mission ran on until the end.
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("Mission \"demo_start.xml\" started"), std::string::npos) << log;
}
