// The game in a real window on the virtual display, held to ten frames a
// second as on a slow machine, with its own keyboard: keys come from the X
// server's test extension, as a player's would, and reach the window
// through SDL. Eight taps of Down, a tenth of a second apart, move the main
// menu's focus eight steps down its ring of six buttons. Shot mode's F10
// takes pictures of the menu before the taps and after each four of them;
// the focused button is the one that stands out of the column in a
// picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "picture.h"
#include "run_game.h"

#include "x_input.h"

namespace fs = std::filesystem;

namespace {

using x_input::ShotsIn;
using x_input::WaitFor;

// The main menu's column: six buttons of 240 x 44, 56 apart, from Start at
// the top to Quit at the bottom (data/screendesc/menu.txt), in a ring.
constexpr int kButtons = 6, kButtonX = 392, kButtonY = 280, kButtonW = 240, kButtonH = 44, kButtonStep = 56;

// How warm each button of the column is (its mean red less its mean blue):
// the focused one is framed in yellow on a brown ground, the others in blue
// on a dark blue one.
std::vector<double> ButtonWarmth(const picture::Picture& shot) {
  std::vector<double> warmth;
  for (int i = 0; i < kButtons; ++i) {
    const int y = kButtonY + kButtonStep * i;
    const picture::Stats s = shot.Region(kButtonX, y, kButtonX + kButtonW, y + kButtonH);
    warmth.push_back(s.r - s.b);
  }
  return warmth;
}

// The one warm button; -1 unless exactly one is.
int FocusedButton(const std::vector<double>& warmth) {
  int focused = -1;
  for (int i = 0; i < kButtons; ++i) {
    if (warmth[static_cast<size_t>(i)] <= 0) continue;
    if (focused >= 0) return -1;
    focused = i;
  }
  return focused;
}

std::string Describe(const std::vector<double>& warmth) {
  std::string text = "red less blue by button:";
  for (double w : warmth) text += " " + std::to_string(static_cast<int>(w));
  return text;
}

}  // namespace

// The taps come in two series of four, pictures after each: a ring of six
// tells four steps from any other number below six, but not eight from two.
// Pictures are taken a second apart until two in a row agree, so that a
// slow machine has read every press before the focus is counted.
TEST(EveryPressInWindow, EightTapsATenthOfASecondApartAtTenFramesASecondMoveTheMenuEightSteps) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  x_input::Display keyboard;
  ASSERT_TRUE(keyboard.Ready()) << "the display and its test extension";
  GameSandbox box;
  const fs::path shotFolder = box.ImagesFolder() / "Shots";
  // F10 until a new picture is there (the first also waits for the menu to
  // come up and take keys).
  auto shoot = [&](size_t have) {
    return WaitFor(std::chrono::seconds(180), [&] {
      if (ShotsIn(shotFolder).size() > have) return true;
      keyboard.Tap(XK_F10);
      return WaitFor(std::chrono::seconds(2), [&] { return ShotsIn(shotFolder).size() > have; });
    });
  };
  // The focused button once it no longer moves; what the pictures showed.
  std::vector<int> focus;
  std::string seen;
  auto settledFocus = [&]() -> bool {
    int last = -2;
    for (int picture = 0; picture < 20; ++picture) {
      // A second apart: ten reads, five presses at the rate they are read.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (!shoot(ShotsIn(shotFolder).size())) return false;
      const fs::path file = ShotsIn(shotFolder).back();
      const picture::Picture shot(file);
      if (!shot.pixels) return false;
      const std::vector<double> warmth = ButtonWarmth(shot);
      const int now = FocusedButton(warmth);
      seen += Describe(warmth) + " in " + file.filename().string() + "\n";
      if (now == last) {
        focus.push_back(now);
        return true;
      }
      last = now;
    }
    return false;
  };
  std::string failure;
  const GameRun run =
      box.Run({"-shotmode", "-nointro", "-windowed"},
              {{"VELMORA_VIDEO", "sdl"},
               {"DISPLAY", display},
               {"USER", "pilot"},
               {"VELMORA_HOLD_FRAME_RATE", "10"},
               // Mesa's driver keeps allocations past the display's end.
               {"ASAN_OPTIONS", "detect_leaks=0"}},
              600, [&](int pid) {
                Window window = 0;
                if (!WaitFor(std::chrono::seconds(180), [&] { return (window = keyboard.WindowOf(pid)) != 0; })) {
                  failure = "the game's window never showed";
                } else {
                  keyboard.Focus(window);
                  if (!settledFocus()) failure = "no steady picture of the menu";
                }
                for (int series = 1; series <= 2 && failure.empty(); ++series) {
                  for (int i = 0; i < 4; ++i) {
                    keyboard.Tap(XK_Down);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                  }
                  if (!settledFocus()) failure = "no steady picture after the taps";
                }
                kill(pid, SIGTERM);
              });
  ASSERT_TRUE(failure.empty()) << failure << "\n" << seen << run.stdErr;
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  ASSERT_EQ(focus.size(), 3u);
  // Start has the focus as the menu opens; each series moves it four steps
  // on down the ring (to Highscore, then round to Options).
  EXPECT_EQ(focus[0], 0) << seen;
  for (size_t series = 1; series < focus.size(); ++series)
    EXPECT_EQ((focus[series] - focus[series - 1] + kButtons) % kButtons, 4)
        << "steps of series " << series << "; focus " << focus[series - 1] << " to " << focus[series] << "\n"
        << seen;
}
