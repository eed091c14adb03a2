// The program itself in a window on the virtual display: the renderer starts
// in it, and shot mode's picture is read from the real frame.
#include <gtest/gtest.h>
#include <stb_image.h>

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
