// The game in a real window on the virtual display, with its own mouse: the
// pointer moves come from the X server's test extension, as a mouse's
// would, and reach the game through SDL. The menu's pointer is found in
// shot mode's pictures by its picture.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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
// the top to Quit at the bottom (data/screendesc/menu.txt); Credits is the
// fourth.
constexpr int kButtons = 6, kButtonX = 392, kButtonY = 280, kButtonW = 240, kButtonH = 44, kButtonStep = 56;
constexpr int kCredits = 3;
// The credits page's one button, Back, below its text.
constexpr int kBackY = 690;

// The one button lit (framed in yellow on brown, the others in blue), -1
// for none or several.
int LitButton(const picture::Picture& shot) {
  int lit = -1;
  for (int i = 0; i < kButtons; ++i) {
    const int y = kButtonY + kButtonStep * i;
    const picture::Stats s = shot.Region(kButtonX, y, kButtonX + kButtonW, y + kButtonH);
    if (s.r - s.b <= 0) continue;
    if (lit >= 0) return -1;
    lit = i;
  }
  return lit;
}

// The pointer's picture, and where in a screenshot it is drawn whole: the
// top-left corner of the one place where its opaque pixels match.
struct PointerPicture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
  explicit PointerPicture(const fs::path& file) {
    int n = 0;
    if (stbi_uc* pixels = stbi_load(file.c_str(), &w, &h, &n, 4)) {
      rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
      stbi_image_free(pixels);
    }
  }
  bool Find(const picture::Picture& shot, int& atX, int& atY) const {
    int found = 0;
    for (int y = 0; y + h <= shot.h; ++y)
      for (int x = 0; x + w <= shot.w; ++x)
        if (MatchesAt(shot, x, y)) {
          atX = x, atY = y;
          ++found;
        }
    return found == 1;
  }

 private:
  bool MatchesAt(const picture::Picture& shot, int x, int y) const {
    int opaque = 0, misses = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const unsigned char* p = &rgba[(static_cast<size_t>(j) * w + i) * 4];
        if (p[3] < 250) continue;
        ++opaque;
        const stbi_uc* q = shot.At(x + i, y + j);
        if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 && ++misses > 2) return false;
      }
    return opaque > 0;
  }
};

}  // namespace

// The menu opens with its pointer in the middle of the screen, between Load
// and Options. The mouse's first move is 60 counts straight down: at the
// mouse's sensitivity of 1.5 the pointer goes 90 pixels down, onto Credits,
// which lights. The next is 60 counts straight right: 90 pixels right,
// still on Credits. A click there opens the credits: the column is gone.
TEST(PointerInWindow, AFirstMoveStraightDownMovesThePointerDownAndAClickOpensWhatItLit) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  x_input::Display x;
  ASSERT_TRUE(x.Ready()) << "the display and its test extension";
  const PointerPicture pointer(fs::path(VELMORA_STAGE_DIR) / "gfx/screens/c_normal.png");
  ASSERT_GT(pointer.w, 0);
  GameSandbox box;
  const fs::path shotFolder = box.ImagesFolder() / "Shots";
  auto shoot = [&](size_t have) {
    return WaitFor(std::chrono::seconds(180), [&] {
      if (ShotsIn(shotFolder).size() > have) return true;
      x.Tap(XK_F10);
      return WaitFor(std::chrono::seconds(2), [&] { return ShotsIn(shotFolder).size() > have; });
    });
  };
  // Where the pointer is once two pictures a second apart agree, and what
  // is lit there; what the pictures showed.
  struct Seen {
    int x = -1, y = -1, lit = -2;
    bool backLit = false;
  };
  std::vector<Seen> seen;
  std::string log;
  auto settle = [&]() -> bool {
    Seen last;
    for (int picture = 0; picture < 20; ++picture) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (!shoot(ShotsIn(shotFolder).size())) return false;
      const fs::path file = ShotsIn(shotFolder).back();
      const picture::Picture shot(file);
      if (!shot.pixels) return false;
      Seen now;
      if (!pointer.Find(shot, now.x, now.y)) now.x = now.y = -1;
      now.lit = LitButton(shot);
      const picture::Stats back = shot.Region(kButtonX, kBackY, kButtonX + kButtonW, kBackY + kButtonH);
      now.backLit = back.r - back.b > 0;
      log += file.filename().string() + ": pointer " + std::to_string(now.x) + ", " + std::to_string(now.y) + ", lit " +
             std::to_string(now.lit) + "\n";
      if (now.x == last.x && now.y == last.y && now.lit == last.lit) {
        seen.push_back(now);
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
               // Mesa's driver keeps allocations past the display's end.
               {"ASAN_OPTIONS", "detect_leaks=0"}},
              600, [&](int pid) {
                Window window = 0;
                if (!WaitFor(std::chrono::seconds(180), [&] { return (window = x.WindowOf(pid)) != 0; })) {
                  failure = "the game's window never showed";
                } else {
                  x.Focus(window);
                  if (!settle()) failure = "no steady picture of the menu";
                }
                if (failure.empty()) {
                  x.Move(0, 60);
                  if (!settle()) failure = "no steady picture after the move down";
                }
                if (failure.empty()) {
                  x.Move(60, 0);
                  if (!settle()) failure = "no steady picture after the move right";
                }
                if (failure.empty()) {
                  x.Click();
                  if (!settle()) failure = "no steady picture after the click";
                }
                kill(pid, SIGTERM);
              });
  ASSERT_TRUE(failure.empty()) << failure << "\n" << log << run.stdErr;
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  ASSERT_EQ(seen.size(), 4u) << log;
  ASSERT_GE(seen[0].x, 0) << "the pointer is not found in the menu's picture\n" << log;
  EXPECT_EQ(seen[0].lit, 0) << log;  // Start, lit for the keys
  // Straight down, onto Credits.
  EXPECT_NEAR(seen[1].x, seen[0].x, 1) << log;
  EXPECT_NEAR(seen[1].y, seen[0].y + 90, 2) << log;
  EXPECT_EQ(seen[1].lit, kCredits) << log;
  // Straight right, still on it.
  EXPECT_NEAR(seen[2].x, seen[1].x + 90, 2) << log;
  EXPECT_NEAR(seen[2].y, seen[1].y, 1) << log;
  EXPECT_EQ(seen[2].lit, kCredits) << log;
  // The click opened the credits: the column is gone, and the page's Back
  // is lit for the keys.
  EXPECT_EQ(seen[3].lit, -1) << log;
  EXPECT_TRUE(seen[3].backLit) << log;
  EXPECT_FALSE(seen[2].backLit) << log;
}
