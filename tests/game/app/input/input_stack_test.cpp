// The input manager over the real plug-in and the fake devices, driven by a
// replay file named by VELMORA_INPUT, with the calls the start-up, the frame
// loop and the shutdown make.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/app/input/input_bindings.h"
#include "game/app/input/input_manager.h"
#include "platform/dinput/dinput_testing.h"
#include "platform/dinput/dinput_host.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/keys.h"
#include "tests/game/app/input/input_doubles.h"
#include "tests/plugins/input/plugin_library.h"

namespace {

class InputStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    replayPath = ::testing::TempDir() + "input_stack_" + name + ".txt";
    mapPath = ::testing::TempDir() + "input_stack_" + name + ".map";
    std::remove(mapPath.c_str());
  }
  void TearDown() override {
    if (input) input->Shutdown();
    if (library && library->Interface()) library->Interface()->Shutdown();
    library.reset();
    SetAsyncKeyStateSource(nullptr);
    unsetenv("VELMORA_INPUT");
    dinput_fake::Reset();
    std::remove(replayPath.c_str());
    std::remove(mapPath.c_str());
  }

  // Start-up: device layer and plug-in, then the input step.
  void Start(const std::string& replay) {
    std::ofstream(replayPath) << replay;
    setenv("VELMORA_INPUT", replayPath.c_str(), 1);
    dinput_host::SelectBackend(dinput_host::Backend::Fake);
    dinput_host::InstallAsyncKeyState();
    library = std::make_unique<InputPluginLibrary>();
    ASSERT_NE(library->Interface(), nullptr);
    ASSERT_TRUE(library->Interface()->Init(nullptr, nullptr));
    input = std::make_unique<cInputManager>();
    input->SetInterfaces(library->Interface(), &files);
    input->Init();
    if (!input->LoadBindings(mapPath.c_str())) input->ResetBindings();
    BindDefaultControls(*input, false);
    input->SelectMouseDevice("SYSMOUSE");
    input->SetSensitivity(INPUT_DEVICE_MOUSE, 1.0f);
    input->SetSensitivity(INPUT_DEVICE_JOYSTICK, 1.0f);
  }
  // One frame of the loop: the replay step, then the input update.
  void Frame() {
    dinput_host::NextFrame();
    input->Update(1.0f / 60.0f);
  }

  cHostFiles files;
  std::unique_ptr<InputPluginLibrary> library;
  std::unique_ptr<cInputManager> input;
  std::string replayPath, mapPath;
};

TEST_F(InputStackTest, ReplayedKeyFiresItsDefaultAction) {
  Start(
      "2 key DIK_ESCAPE 1\n"
      "4 key DIK_ESCAPE 0\n"
      "3 mouse x 15\n"
      "5 key DIK_GRAVE 1\n");
  EXPECT_EQ(debug_output::Captured().size(), 2u);  // mouse and keyboard initialised
  std::string pause, edges;
  float mouseX[7] = {};
  bool consoleKey[7] = {};
  for (int frame = 0; frame < 7; ++frame) {
    Frame();
    pause += input->GetAction(9, true, true, 0) == 1.0f ? '1' : '0';
    edges += input->HasActionChanged(9) ? '1' : '0';
    mouseX[frame] = input->GetMouseDeltaX();
    consoleKey[frame] = (GetAsyncKeyState(VK_OEM_5) & 0x8000) != 0;
  }
  EXPECT_EQ(pause, "0010000");
  EXPECT_EQ(edges, "0010000");
  EXPECT_EQ(mouseX[3], 15.0f);
  EXPECT_EQ(mouseX[4], 0.0f);
  EXPECT_FALSE(consoleKey[4]);
  EXPECT_TRUE(consoleKey[5]);
  // The keyboard fired: bit of its record (1, after the mouse) in the mask.
  EXPECT_EQ(input->GetDeviceMask(), 2u);
}

TEST_F(InputStackTest, GameDeviceDefaultsForceAndBindingsFile) {
  Start(
      "joystick 2 10 0 ff Replay Stick\n"
      "1 joy0 axis x 9000\n"
      "2 joy0 axis x 32767\n"
      "2 joy0 button 9 1\n");
  EXPECT_EQ(debug_output::Captured().back(), "Initializing GAMEDEVICE:Replay Stick\n");
  EXPECT_EQ(input->GetDeviceRecord(2).m_bEnabled, 0);  // game devices start disabled
  input->GetDeviceRecord(2).m_bEnabled = 1;
  EXPECT_TRUE(input->HasForceFeedbackDevice());

  Frame();
  EXPECT_FALSE(input->PlayForce(1, 0, 0, 0.5f, 1));  // nothing fired yet
  Frame();
  EXPECT_EQ(input->GetAction(2, false, true, 0), 1.0f);  // stick left
  EXPECT_NEAR(input->GetActionRecord(2).m_fValue, (9000.0f - 32767.0f) / 32767.0f, 1e-6f);
  EXPECT_TRUE(input->PlayForce(0, 1, 0, 0.5f, 1));
  const dinput_fake::EffectLog effect = dinput_fake::Effect(dinput_fake::GameDeviceGuid(0));
  EXPECT_EQ(effect.direction[1], 1000);
  EXPECT_EQ(effect.magnitude, 5000);
  Frame();
  EXPECT_EQ(input->GetAction(2, false, true, 0), 0.0f);
  EXPECT_EQ(input->GetAction(9, false, true, 0), 1.0f);  // stick button 9

  // The devices' records and bindings survive a save and a new start.
  ASSERT_TRUE(input->SaveBindings(mapPath.c_str()));
  EXPECT_EQ(files.GetFileSize(mapPath.c_str()), 1360000);
  input->Shutdown();
  library->Interface()->Shutdown();
  input.reset();
  library.reset();
  debug_output::Clear();
  Start("joystick 2 10 0 ff Replay Stick\n0 joy0 button 9 1\n");
  EXPECT_TRUE(debug_output::Captured().empty());  // every device known from the file
  EXPECT_EQ(input->GetDeviceRecord(2).m_bEnabled, 1);
  Frame();
  EXPECT_EQ(input->GetAction(9, false, true, 0), 1.0f);
}

TEST_F(InputStackTest, RecreatedDevicesKeepWorking) {
  Start("1 key DIK_SPACE 1\n1 mouse y 7\n");
  input->RecreateDevices();  // as the in-game screen does on Enter
  Frame();
  Frame();
  EXPECT_EQ(input->GetAction(4, false, true, 0), 1.0f);
  // Only Y moved, and the pointer goes down: the mouse's X and Y are its
  // axes 0 and 1 from the start.
  EXPECT_EQ(input->GetMouseDeltaY(), 7.0f);
  EXPECT_EQ(input->GetMouseDeltaX(), 0.0f);
  InputDeviceId id{};
  char device[INPUT_CONTROL_NAME_SIZE], control[INPUT_CONTROL_NAME_SIZE];
  int type, kind, index;
  float value;
  // The mouse's movement comes first (the mouse is the first device);
  // left out, the key behind it.
  ASSERT_TRUE(input->DetectControl(&id, device, &type, control, &kind, &index, &value));
  EXPECT_STREQ(id.bytes, "SYSMOUSE");
  EXPECT_STREQ(control, "Y-axis");
  EXPECT_EQ(kind, INPUT_BINDING_AXIS);
  EXPECT_EQ(index, 1);
  ASSERT_TRUE(input->DetectControl(&id, device, &type, control, &kind, &index, &value, false));
  EXPECT_STREQ(id.bytes, "SYSKEYBOARD");
  EXPECT_STREQ(control, "Space");
  EXPECT_EQ(index, 0x39);
}

// A click of any mouse button, the side buttons (3 to 7) too, that goes
// down and up within one frame ends up in what the frame's update read, and
// the detection that follows in the same frame sees it, whether the devices
// read buffered (the menu before the first mission) or immediately (after
// it).
TEST_F(InputStackTest, ButtonsTappedWithinAFrameAreDetectedThatFrame) {
  for (const bool immediate : {false, true}) {
    SCOPED_TRACE(immediate ? "immediate" : "buffered");
    std::string replay, expected = "- ";
    for (int button = 0; button < 8; ++button) {
      const std::string frame = std::to_string(1 + 2 * button) + " mouse button " + std::to_string(button);
      replay += frame + " 1\n" + frame + " 0\n";
      expected += "SYSMOUSE:Button " + std::to_string(button) + " - ";
    }
    Start(replay + "17 key DIK_U 1\n17 key DIK_U 0\n");
    expected += "SYSKEYBOARD:U - ";
    if (immediate) input->RecreateDevices();
    std::string seen;
    for (int frame = 0; frame < 19; ++frame) {
      Frame();
      InputDeviceId id{};
      char device[INPUT_CONTROL_NAME_SIZE], control[INPUT_CONTROL_NAME_SIZE];
      int type, kind, index;
      float value;
      if (!input->DetectControl(&id, device, &type, control, &kind, &index, &value)) {
        seen += "- ";
        continue;
      }
      seen += std::string(id.bytes) + ":" + control + " ";
    }
    EXPECT_EQ(seen, expected);
    TearDown();
  }
}

// A key tapped within each of four frames in a row, and a mouse button and
// a side button clicked twice within one frame: every press rises once in
// the action it fires, whether the devices read buffered (the menu before
// the first mission) or immediately (after it).
TEST_F(InputStackTest, EveryPressOfQuickTapsRisesOnce) {
  for (const bool immediate : {false, true}) {
    SCOPED_TRACE(immediate ? "immediate" : "buffered");
    std::string replay;
    for (int frame = 1; frame <= 4; ++frame)
      replay += std::to_string(frame) + " key DIK_DOWN 1\n" + std::to_string(frame) + " key DIK_DOWN 0\n";
    for (const char* down : {"1", "0", "1", "0"}) {
      replay += std::string("12 mouse button 0 ") + down + "\n";
      replay += std::string("12 mouse button 6 ") + down + "\n";
    }
    Start(replay);
    ASSERT_TRUE(input->BindControl("SYSMOUSE", 6, INPUT_BINDING_BUTTON, 6, 0.0f, 1.0f));  // winch up
    if (immediate) input->RecreateDevices();
    input->GetDeviceRecord(0).m_bEnabled = 1;  // the mouse, off by default
    ASSERT_STREQ(input->GetDeviceRecord(0).m_Id.bytes, "SYSMOUSE");
    std::string down, fire, winch;
    const auto read = [this](int action) {
      return input->HasActionChanged(action) ? '^' : input->GetAction(action, false, true, 0) > 0 ? '1' : '.';
    };
    for (int frame = 0; frame < 18; ++frame) {
      Frame();
      down += read(1), fire += read(4), winch += read(6);
    }
    EXPECT_EQ(down, ".^.^.^.^..........");
    EXPECT_EQ(fire, "............^.^...");
    EXPECT_EQ(winch, "............^.^...");
    TearDown();
  }
}

// The presses of a frame in the order typed, one per press: two letters
// tapped within one frame both, B before A as typed, a letter tapped twice
// twice; a key bound to two actions (Space: fire and the name's blank)
// stands for both in action order; a game device's press follows the
// keyboard's; a disabled keyboard types nothing; and the device reads that
// show the second C two frames later add no press of their own.
TEST_F(InputStackTest, PressesOfAFrameComeInTheOrderTyped) {
  Start(
      "joystick 2 8 0 Pad\n"
      "1 key DIK_B 1\n1 key DIK_B 0\n1 key DIK_A 1\n1 key DIK_A 0\n"
      "2 key DIK_C 1\n2 key DIK_C 0\n2 key DIK_C 1\n2 key DIK_C 0\n2 joy0 button 1 1\n2 key DIK_SPACE 1\n"
      "3 key DIK_SPACE 0\n"
      "7 key DIK_D 1\n7 key DIK_D 0\n");
  auto presses = [&] {
    std::vector<int> out;
    for (int i = 0; i < input->GetPressCount(); ++i) out.push_back(input->GetPress(i));
    return out;
  };
  // The game device, off by default.
  for (int d = 2; d < INPUT_MAX_DEVICES; ++d)
    if (input->GetDeviceRecord(d).m_pDevice) input->GetDeviceRecord(d).m_bEnabled = 1;
  std::vector<std::vector<int>> frames;
  for (int frame = 0; frame < 8; ++frame) {
    if (frame == 7) input->GetDeviceRecord(1).m_bEnabled = 0;
    Frame();
    frames.push_back(presses());
  }
  ASSERT_STREQ(input->GetDeviceRecord(1).m_Id.bytes, "SYSKEYBOARD");
  const std::vector<std::vector<int>> expected = {{}, {20, 19}, {21, 21, 4, 14, 5}, {}, {}, {}, {}, {}};
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(input->GetPress(-1), -1);
  EXPECT_EQ(input->GetPress(input->GetPressCount()), -1);
}

// A key held while the window loses the focus stops acting at once, in
// flight (immediate reads) as in the menu; with the focus back it stays let
// go until pressed again.
TEST_F(InputStackTest, LosingTheFocusLetsGoOfAHeldKey) {
  for (const bool immediate : {false, true}) {
    SCOPED_TRACE(immediate ? "immediate" : "buffered");
    Start("1 key DIK_SPACE 1\n3 focus 0\n5 focus 1\n7 key DIK_SPACE 0\n8 key DIK_SPACE 1\n");
    if (immediate) input->RecreateDevices();
    std::string fire;
    for (int frame = 0; frame < 9; ++frame) {
      Frame();
      fire += input->GetAction(4, false, true, 0) == 1.0f ? '1' : '0';
    }
    EXPECT_EQ(fire, "011000001");
    TearDown();
  }
}

}  // namespace
