// The program itself in a window on the virtual display: the renderer starts
// in it, and shot mode's picture is read from the real frame.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/scenario/run_game.h"

namespace fs = std::filesystem;

TEST(GlProgram, RunsInAGlWindowAndTakesShotModePictures) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  GameSandbox box;
  std::ofstream(box.Root() / "keys.txt") << "40 key DIK_F10 1\n41 key DIK_F10 0\n";
  GameRun run = box.Run({"-shotmode", "-nointro", "-windowed"},
                        {{"VELMORA_VIDEO", "sdl"},
                         {"DISPLAY", display},
                         {"VELMORA_FRAMES", "80"},  // the menu's loading overlay presents frames too
                         {"VELMORA_INPUT", (box.Root() / "keys.txt").string()},
                         // Mesa's driver keeps allocations past the display's
                         // end; the headless runs check the program's own.
                         {"ASAN_OPTIONS", "detect_leaks=0"}},
                        120);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  // Either fallback (no window, or a window without the renderer) says so.
  EXPECT_EQ(run.stdErr.find("running headless"), std::string::npos) << run.stdErr;
  EXPECT_EQ(run.stdErr.find("no renderer in the window"), std::string::npos) << run.stdErr;
  // The renderer names itself in the log once it draws in the window.
  EXPECT_NE(box.ReadFile(box.DataFolder() / "vision.log").find("Renderer: OpenGL"), std::string::npos);
  fs::path shot;
  for (const auto& e : fs::directory_iterator(box.ImagesFolder() / "Shots"))
    if (e.path().extension() == ".bmp") shot = e.path();
  ASSERT_FALSE(shot.empty());
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(pixels, nullptr);
  stbi_image_free(pixels);
  // The picture has the video mode's size, whatever the window's.
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
}

TEST(GlProgram, TheDemoMissionShowsLitTexturedGround) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  GameSandbox box;
  // Start, the name page's Next, the demo country, the briefing's Accept;
  // then pictures of the mission.
  std::string keys;
  for (int frame : {60, 120, 180, 240})
    keys += std::to_string(frame) + " key DIK_RETURN 1\n" + std::to_string(frame + 1) + " key DIK_RETURN 0\n";
  for (int frame : {320, 360, 400})
    keys += std::to_string(frame) + " key DIK_F10 1\n" + std::to_string(frame + 1) + " key DIK_F10 0\n";
  std::ofstream(box.Root() / "keys.txt") << keys;
  GameRun run = box.Run({"-shotmode", "-nointro", "-windowed"},
                        {{"VELMORA_VIDEO", "sdl"},
                         {"DISPLAY", display},
                         {"USER", "pilot"},
                         {"VELMORA_FRAMES", "420"},
                         {"VELMORA_INPUT", (box.Root() / "keys.txt").string()},
                         {"ASAN_OPTIONS", "detect_leaks=0"}},
                        400);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  ASSERT_NE(box.ReadFile(box.DataFolder() / "vision.log").find("Mission \"demo_start.xml\" started"),
            std::string::npos);
  fs::path shot;  // the last one
  for (const auto& e : fs::directory_iterator(box.ImagesFolder() / "Shots"))
    if (e.path().extension() == ".bmp" && (shot.empty() || e.path().filename() > shot.filename())) shot = e.path();
  ASSERT_FALSE(shot.empty());
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(pixels, nullptr);
  // The ground band across the middle of the view: grass lit by the sun
  // (not the dark cast of an unblended colour map), with the grain of its
  // textures and the shading of the hills.
  long grass = 0;
  double sum = 0, sumSq = 0;
  for (int y = h * 4 / 10; y < h * 7 / 10; ++y)
    for (int x = 0; x < w; ++x) {
      const stbi_uc* p = pixels + (static_cast<long>(y) * w + x) * 3;
      if (p[1] > p[0] + 10 && p[1] > p[2] + 10 && p[1] > 50) {
        ++grass;
        sum += p[1];
        sumSq += static_cast<double>(p[1]) * p[1];
      }
    }
  stbi_image_free(pixels);
  const double share = static_cast<double>(grass) / (static_cast<double>(w) * h);
  EXPECT_GT(share, 0.03) << "lit grass covers " << share * 100 << "% of the picture";
  if (grass > 0) {
    const double mean = sum / static_cast<double>(grass);
    EXPECT_GT(std::sqrt(std::max(0.0, sumSq / static_cast<double>(grass) - mean * mean)), 3.0);
  }
}
