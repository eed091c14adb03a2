#include "tests/support/gl_window_fixture.h"

#include <SDL.h>

#include "platform/engine/video.h"
#include "platform/engine/video_renderer.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_renderer.h"

namespace {

// Closing the display between tests unloads the GL driver, and the leak
// check at exit could then not tell the driver's own unreleased allocations
// from ours; so the video subsystem is started once and left up.
class KeepDisplayOpen : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
};
const auto* const g_display = ::testing::AddGlobalTestEnvironment(new KeepDisplayOpen);

}  // namespace

void GlWindowTest::OpenWindow() {
  gl_renderer::Install();
  Vision::Video.SetBackend(CreateSdlVideoBackend(-1));
  ASSERT_TRUE(Vision::Video.Init("", title_, nullptr)) << VVideo::GetLastError();
  ASSERT_TRUE(SetMode(width_, height_));
}

void GlWindowTest::CloseWindow() {
  Vision::Video.DeInit();
  Vision::Video.SetBackend(nullptr);
  video_renderer::SetFactory(nullptr);
}

bool GlWindowTest::SetMode(int width, int height) {
  VVideoConfig config(width, height);
  config.m_bFullScreen = false;
  config.m_bWaitVRetrace = false;
  return Vision::Video.SetMode(config);
}
