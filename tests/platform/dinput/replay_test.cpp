// Replay scripts of the fake devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/dinput/dinput_testing.h"
#include "platform/dinput/dinput_host.h"
#include "platform/dinput/key_codes.h"

namespace {

// Each test gets its own interface; the keyboard is opened only once KeyDown is first called. A
// fatal assertion in SetUp skips the test body but not TearDown, which is why TearDown checks both
// pointers before it releases them.
class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    void* object = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &IID_IDirectInput8A, &object, nullptr), DI_OK);
    di = static_cast<IDirectInput8A*>(object);
  }
  void TearDown() override {
    if (keyboard) keyboard->Release();
    if (di) di->Release();
    unsetenv("VELMORA_INPUT");
    dinput_fake::Reset();
  }
  // Opens and acquires the keyboard on the first call and keeps it for the later ones. A failed
  // read and a key that is up both give false, so a test that expects true also proves the device
  // readable. The code indexes a 256-byte table and must lie in 0..255.
  bool KeyDown(int code) {
    if (!keyboard) {
      di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr);
      keyboard->SetDataFormat(&c_dfDIKeyboard);
      keyboard->Acquire();
    }
    uint8_t keys[256];
    return keyboard->GetDeviceState(256, keys) == DI_OK && (keys[code] & 0x80);
  }

  IDirectInput8A* di = nullptr;
  // Null until KeyDown opens it, then owned here and released in TearDown. A test that releases it
  // early must set it back to null, or it would be released twice.
  IDirectInputDevice8A* keyboard = nullptr;
};

// The script mixes what the parser must accept: lines out of frame order, a trailing comment, a
// CRLF ending, an empty line and a key given as a number.
TEST_F(ReplayTest, LinesApplyOnTheirFrame) {
  std::string error;
  ASSERT_TRUE(dinput_fake::LoadReplayText(
      "# a comment line\n"
      "gamepad 2 10 1 Replay Pad   # declared before use\n"
      "3 key DIK_F10 0\n"
      "1 key DIK_F10 1\n"
      "2 joy0 axis x 65535\r\n"
      "2 joy0 pov 0 9000\n"
      "2 joy0 button 9 1\n"
      "\n"
      "4 key 0x39 1\n",
      &error))
      << error;
  // The declared game device exists.
  EXPECT_EQ(di->GetDeviceStatus(dinput_fake::GameDeviceGuid(0)), DI_OK);
  IDirectInputDevice8A* pad = nullptr;
  ASSERT_EQ(di->CreateDevice(dinput_fake::GameDeviceGuid(0), &pad, nullptr), DI_OK);
  DIDEVICEINSTANCEA instance{};
  instance.dwSize = sizeof(instance);
  pad->GetDeviceInfo(&instance);
  EXPECT_STREQ(instance.tszProductName, "Replay Pad");
  EXPECT_EQ(instance.dwDevType & 0xFF, DI8DEVTYPE_GAMEPAD);
  pad->SetDataFormat(&c_dfDIJoystick2);
  pad->Acquire();

  // Pressed by the line for frame 1 and released by the one for frame 3, so the key is down on
  // frames 1 and 2 only.
  const bool f10[] = {false, true, true, false, false};
  for (int frame = 0; frame < 5; ++frame) {
    // Asked before NextFrame, ReplayFrame gives the number of the frame about to be applied: 0
    // before the first call, so lines for frame 0 take effect in the first NextFrame.
    EXPECT_EQ(dinput_fake::ReplayFrame(), frame);
    dinput_host::NextFrame();
    EXPECT_EQ(KeyDown(dik::F10), f10[frame]) << frame;
    DIJOYSTATE2 state;
    ASSERT_EQ(pad->GetDeviceState(sizeof(state), &state), DI_OK);
    // Nothing is scripted for the pad after frame 2, so frames 3 and 4 check that axis, POV and
    // button keep their last value. Before that the axis rests at 32767, the middle of 0..65535.
    EXPECT_EQ(state.lX, frame >= 2 ? 65535 : 32767);
    EXPECT_EQ(state.rgdwPOV[0], frame >= 2 ? 9000u : 0xFFFFFFFFu);
    EXPECT_EQ(state.rgbButtons[9], frame >= 2 ? 0x80 : 0);
  }
  // The loop has applied frame 4 by now, whose line names the key by its code 0x39 instead of a
  // DIK name.
  EXPECT_TRUE(KeyDown(dik::SPACE));
  pad->Release();
}

TEST_F(ReplayTest, MouseAndFocusLines) {
  std::string error;
  ASSERT_TRUE(dinput_fake::LoadReplayText("0 mouse x 15\n0 mouse z -120\n0 mouse button 1 1\n1 focus 0\n2 focus 1\n", &error))
      << error;
  IDirectInputDevice8A* mouse = nullptr;
  ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
  mouse->SetDataFormat(&c_dfDIMouse2);
  // The foreground level ties the device to the focus, which the script's focus lines take away
  // and give back.
  mouse->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  // Acquired before the first NextFrame, so the motion of frame 0 falls on a device that is
  // already held.
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  dinput_host::NextFrame();
  DIMOUSESTATE2 state;
  ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
  EXPECT_EQ(state.lX, 15);
  EXPECT_EQ(state.lZ, -120);
  EXPECT_EQ(state.rgbButtons[1], 0x80);
  dinput_host::NextFrame();
  // Frame 1 took the focus: the device reports the loss, and acquiring it again fails until frame
  // 2 has brought the focus back.
  EXPECT_EQ(mouse->Poll(), DIERR_INPUTLOST);
  EXPECT_TRUE(FAILED(mouse->Acquire()));
  dinput_host::NextFrame();
  EXPECT_EQ(mouse->Acquire(), DI_OK);
  mouse->Release();
}

// A replayed focus loss lets go of the keys and buttons held: with the
// focus back they stay up until pressed again.
TEST_F(ReplayTest, AFocusLossLetsGoOfWhatIsHeld) {
  std::string error;
  // Frame 4 releases the key before pressing it, so the press there is a new one whatever state
  // the script left the key in.
  ASSERT_TRUE(dinput_fake::LoadReplayText("0 key DIK_SPACE 1\n0 mouse button 0 1\n1 focus 0\n2 focus 1\n"
                                          "4 key DIK_SPACE 0\n4 key DIK_SPACE 1\n",
                                          &error))
      << error;
  std::string seen;
  for (int frame = 0; frame < 5; ++frame) {
    dinput_host::NextFrame();
    // KeyDown acquires the keyboard only when it opens it, which happened on frame 0. After the
    // focus loss it has to be acquired here, or a failed read would pass for a key that is up.
    if (frame == 2) keyboard->Acquire();
    seen += KeyDown(dik::SPACE) ? '1' : '0';
    seen += dinput_host::MouseButtons() & 1 ? '1' : '0';
  }
  // The literals join into one string, a pair per frame: the key first, then mouse button 0. Only
  // the key is pressed again on frame 4, so the button's digit stays 0.
  EXPECT_EQ(seen, "11" "00" "00" "00" "10");
}

// Replayed typing: the presses of each frame are taken in the order of
// their lines, a key tapped twice within a frame twice; a focus loss drops
// the presses not taken, and keys pressed while the window is away are not
// kept.
TEST_F(ReplayTest, KeyPressesOfAFrameAreTakenInTheirOrder) {
  std::string error;
  ASSERT_TRUE(
      dinput_fake::LoadReplayText("0 key DIK_C 1\n0 key DIK_C 0\n0 key DIK_A 1\n0 key DIK_A 0\n"
                                  "0 key DIK_C 1\n0 key DIK_C 0\n"
                                  "1 key DIK_B 1\n1 focus 0\n"
                                  "2 key DIK_B 0\n2 key DIK_D 1\n3 focus 1\n3 key DIK_E 1\n",
                                  &error))
      << error;
  std::vector<std::vector<int>> frames;
  for (int frame = 0; frame < 4; ++frame) {
    dinput_host::NextFrame();
    int codes[8];
    const int n = dinput_host::TakeKeyPresses(codes, 8);
    frames.emplace_back(codes, codes + n);
  }
  // Frame 0 gives C, A, C. B is pressed on frame 1 with the focus still there, but the focus line
  // after it drops the press before it is taken. D comes while the window is away, and E follows
  // the line that returns the focus, so only E is left.
  const std::vector<std::vector<int>> expected = {{0x2E, 0x1E, 0x2E}, {}, {}, {0x12}};
  EXPECT_EQ(frames, expected);
}

// Presses nobody takes are bounded; the oldest ones, in order, are kept.
TEST_F(ReplayTest, KeyPressesNobodyTakesAreBounded) {
  for (int i = 0; i < 100; ++i) {
    dinput_fake::SetKey(i % 2 ? 0x1E : 0x30, true);
    // Released at once, so that the next press of the same key counts as a new one.
    dinput_fake::SetKey(i % 2 ? 0x1E : 0x30, false);
  }
  std::vector<int> codes(200);
  const int n = dinput_host::TakeKeyPresses(codes.data(), 200);
  ASSERT_EQ(n, 64);
  for (int i = 0; i < n; ++i) EXPECT_EQ(codes[i], i % 2 ? 0x1E : 0x30) << i;
  // The first take emptied the queue; the 36 presses beyond the bound of 64 do not turn up later.
  EXPECT_EQ(dinput_host::TakeKeyPresses(codes.data(), 200), 0);
}

TEST_F(ReplayTest, BadLinesAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"x key DIK_A 1", "line 1: bad frame number 'x'"},
      {"1 key DIK_NOPE 1", "line 1: unknown key 'DIK_NOPE'"},
      {"\n\n1 key DIK_A 2", "line 3: key value must be 0 or 1"},
      {"1 key DIK_A", "line 1: expected: <frame> key <DIK_NAME|code> <0|1>"},
      {"1 mouse w 3", "line 1: expected: <frame> mouse x|y|z <delta> or <frame> mouse button <0-7> <0|1>"},
      {"1 joy0 axis x 5", "line 1: unknown game device 'joy0' (declare it first)"},
      {"joystick 2 4 0\n1 joy0 axis q 5", "line 2: bad axis 'q'"},
      {"joystick 2 4 0\n1 joy0 axis x 70000", "line 2: axis value must be 0..65535"},
      {"joystick 9 4 0", "line 1: expected: joystick <axes 0-8> <buttons 0-128> <povs 0-4> [ff] [name]"},
      {"-1 key DIK_A 1", "line 1: bad frame number '-1'"},
      {"99999999999999999999999 key DIK_A 1", "line 1: bad frame number '99999999999999999999999'"},
      {"1 fly 3", "line 1: unknown input 'fly'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(dinput_fake::LoadReplayText(c.text, &error)) << c.text;
    // The whole message is compared, so a change to the parser's wording has to be made here too.
    EXPECT_EQ(error, c.error);
  }
  // Nothing of a bad script is loaded.
  dinput_host::NextFrame();
  // The scripts above aim at frame 1, so frames 0 and 1 both have to run before the key is looked
  // at.
  dinput_host::NextFrame();
  EXPECT_FALSE(KeyDown(0x1E));
}

TEST_F(ReplayTest, TheEnvironmentNamesTheReplayFile) {
  const std::string path = ::testing::TempDir() + "velmora_replay_test.txt";
  {
    // The inner scope closes the stream, which puts the text on disk before the backend is
    // selected.
    std::ofstream out(path);
    out << "0 key DIK_RETURN 1\n";
  }
  setenv("VELMORA_INPUT", path.c_str(), 1);
  dinput_host::SelectBackend(dinput_host::Backend::Fake);
  EXPECT_EQ(dinput_host::ActiveBackend(), dinput_host::Backend::Fake);
  dinput_host::NextFrame();
  EXPECT_TRUE(KeyDown(dik::RETURN));

  // A bad file is reported and replays nothing.
  {
    std::ofstream out(path);
    out << "0 key DIK_RETURN 1\nnonsense\n";
  }
  if (keyboard) keyboard->Release();
  // With the pointer null, KeyDown opens a new keyboard under the backend selected next, and
  // TearDown does not release the old one again.
  keyboard = nullptr;
  ::testing::internal::CaptureStderr();
  // Selecting the backend again reads the rewritten file. Its first line is valid by itself, yet
  // the bad second line keeps the whole file from being replayed.
  dinput_host::SelectBackend(dinput_host::Backend::Fake);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("line 2"), std::string::npos) << printed;
  dinput_host::NextFrame();
  EXPECT_FALSE(KeyDown(dik::RETURN));
  std::remove(path.c_str());
}

}  // namespace
