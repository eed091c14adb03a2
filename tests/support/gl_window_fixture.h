#pragma once
// The OpenGL renderer in an SDL window on the display, opened the way the
// game opens it, for tests that read back the pixels it draws. The video
// subsystem stays up for the whole test program (see the .cpp); without a
// display it cannot start, and every test of the program is skipped with
// that failure.
#include <gtest/gtest.h>

class GlWindowTest : public ::testing::Test {
 protected:
  GlWindowTest(const char* title, int width, int height) : title_(title), width_(width), height_(height) {}

  void SetUp() override { OpenWindow(); }
  void TearDown() override { CloseWindow(); }

  // The window at the fixture's size in a windowed mode that does not wait
  // for the retrace, with the renderer registered for it. Tests that read a
  // switch at start-up close and open it again around that switch.
  void OpenWindow();
  // Closes the window and takes the renderer out again, so the next test
  // starts from the headless state.
  void CloseWindow();
  static bool SetMode(int width, int height);

 private:
  const char* title_;
  int width_, height_;
};
