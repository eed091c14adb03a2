// The game's entry into the platform: window events reach the input devices
// only while the host is started, and each step moves the replay on a frame.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/dinput/dinput_testing.h"
#include "platform/dinput/dinput_host.h"
#include "platform/engine/sdl_events.h"
#include "platform/engine/stop_signal.h"
#include "platform/engine/video.h"
#include "platform/host/host.h"
#include "platform/win32/keys.h"

namespace {

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { dinput_fake::Reset(); }
  // Stop is called here because the replay test leaves the host started, and a failed assertion
  // can end a test before its own Stop.
  void TearDown() override {
    platform_host::Stop();
    SetAsyncKeyStateSource({});
    dinput_fake::Reset();
  }
  // Hands the event straight to the dispatcher, so no window or SDL event queue is needed.
  static void Key(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    sdl_events::Dispatch(event);
  }
  // The top bit of the 16-bit result means the key is down now; the mask drops the other bits.
  static bool Down(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }
};

TEST_F(HostTest, WindowEventsReachTheKeyboardOnlyWhileStarted) {
  dinput_host::SelectBackend(dinput_host::Backend::Sdl);
  Key(SDL_SCANCODE_F10, true);
  EXPECT_FALSE(Down(VK_F10)) << "nothing is wired before Start";

  platform_host::Start();
  platform_host::Start();  // a second Start adds no second listener
  Key(SDL_SCANCODE_F10, true);
  EXPECT_TRUE(Down(VK_F10));

  // One Stop has to undo both Starts: a listener left behind would take the release below and F10
  // would read as up.
  platform_host::Stop();
  Key(SDL_SCANCODE_F10, false);
  EXPECT_TRUE(Down(VK_F10)) << "the release was not delivered after Stop";

  platform_host::Start();
  Key(SDL_SCANCODE_F10, false);
  EXPECT_FALSE(Down(VK_F10));
  platform_host::Stop();
  platform_host::Stop();  // harmless twice
}

TEST_F(HostTest, EachStepAppliesOneReplayFrame) {
  dinput_host::SelectBackend(dinput_host::Backend::Fake);
  std::string error;
  ASSERT_TRUE(dinput_fake::LoadReplayText("1 key DIK_F10 1\n2 key DIK_F10 0\n", &error)) << error;
  platform_host::Start();
  // Indexed by replay frame: frame 0 has no line and leaves F10 up, frame 1 presses it, frame 2
  // releases it.
  const bool down[] = {false, true, false};
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(dinput_fake::ReplayFrame(), frame);
    platform_host::Step();
    EXPECT_EQ(Down(VK_F10), down[frame]) << frame;
  }
}

}  // namespace

TEST(StopSignals, InterruptAndTerminateCloseTheWindow) {
  platform_host::CatchStopSignals();
  for (int signal : {SIGINT, SIGTERM}) {
    VisVideo_cl video;
    video.SetBackend(CreateNullVideoBackend(-1));
    ASSERT_TRUE(video.Init("", "", nullptr));
    EXPECT_FALSE(video.IsWindowClosed());
    // raise returns only after the handler has run, so the window can be checked at once.
    ASSERT_EQ(raise(signal), 0);  // caught: the test process goes on
    EXPECT_TRUE(video.IsWindowClosed()) << signal;
    // Clearing also readies the next round, whose new video must read as open before its own
    // signal is raised.
    stop_signal::Clear();
    EXPECT_FALSE(video.IsWindowClosed());
    video.DeInit();
  }
}
