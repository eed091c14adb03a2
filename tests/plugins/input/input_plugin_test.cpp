// The input plug-in, loaded from the staged bin/ folder, over the fake devices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/dinput/dinput_testing.h"
#include "platform/dinput/key_codes.h"
#include "tests/plugins/input/plugin_library.h"

namespace {

InputDeviceId Id(const char* text) {
  InputDeviceId id{};
  std::strncpy(id.bytes, text, sizeof(id.bytes) - 1);
  return id;
}
InputDeviceId IdOf(const GUID& guid) {
  InputDeviceId id{};
  std::memcpy(id.bytes, &guid, sizeof(guid));
  return id;
}

class InputPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dinput_fake::GameDeviceSpec stick;
    stick.name = "Test Stick";
    stick.axes = 3;
    stick.buttons = 12;
    stick.povs = 1;
    stick.forceFeedback = true;
    dinput_fake::AddGameDevice(stick);
    dinput_fake::GameDeviceSpec pad;
    pad.name = "Test Pad";
    pad.typeByte = DI8DEVTYPE_GAMEPAD;
    dinput_fake::AddGameDevice(pad);
  }
  void TearDown() override { dinput_fake::Reset(); }

  cInputInterface* Start() {
    library = std::make_unique<InputPluginLibrary>();
    cInputInterface* plugin = library->Interface();
    if (plugin) {
      EXPECT_TRUE(plugin->Init(nullptr, nullptr));
    }
    return plugin;
  }

  std::unique_ptr<InputPluginLibrary> library;
};

TEST_F(InputPluginTest, ExportsItsInterface) {
  cInputInterface* plugin = Start();
  ASSERT_NE(plugin, nullptr);
  EXPECT_STREQ(plugin->GetName(), "DirectInput8");
  EXPECT_TRUE(plugin->IsAvailable(nullptr));
  EXPECT_TRUE(plugin->Shutdown());
  EXPECT_TRUE(plugin->Shutdown());  // twice is harmless
  EXPECT_TRUE(plugin->Init(nullptr, nullptr));
}

TEST_F(InputPluginTest, FailingCreateReportsUnavailable) {
  dinput_fake::SetCreateFails(true);
  library = std::make_unique<InputPluginLibrary>();
  cInputInterface* plugin = library->Interface();
  ASSERT_NE(plugin, nullptr);
  EXPECT_FALSE(plugin->IsAvailable(nullptr));
  EXPECT_FALSE(plugin->Init(nullptr, nullptr));
  InputDeviceId id{};
  char name[INPUT_DEVICE_NAME_SIZE];
  EXPECT_FALSE(plugin->GetDevice(0, INPUT_DEVICE_OTHER, &id, name));
  EXPECT_TRUE(plugin->Shutdown());
}

TEST_F(InputPluginTest, GetDeviceFilters) {
  dinput_fake::SetAttached(1, false);  // the pad reports "not attached"
  cInputInterface* plugin = Start();
  ASSERT_NE(plugin, nullptr);
  const InputDeviceId stickId = IdOf(dinput_fake::GameDeviceGuid(0));
  const InputDeviceId padId = IdOf(dinput_fake::GameDeviceGuid(1));
  struct Case {
    int n, filter;
    bool found;
    InputDeviceId id;
    const char* name;
  };
  const Case cases[] = {
      {0, INPUT_DEVICE_MOUSE, true, Id("SYSMOUSE"), "Mouse"},
      {1, INPUT_DEVICE_MOUSE, false, {}, ""},
      {0, INPUT_DEVICE_KEYBOARD, true, Id("SYSKEYBOARD"), "Keyboard"},
      {0, INPUT_DEVICE_JOYSTICK, true, stickId, "Test Stick"},
      {1, INPUT_DEVICE_JOYSTICK, true, padId, "Test Pad"},
      {0, INPUT_DEVICE_OTHER, true, Id("SYSMOUSE"), "Mouse"},
      {3, INPUT_DEVICE_OTHER, true, padId, "Test Pad"},
      {0, INPUT_DEVICE_JOYSTICK | INPUT_DEVICE_FORCEFEEDBACK, true, stickId, "Test Stick"},
      {1, INPUT_DEVICE_JOYSTICK | INPUT_DEVICE_FORCEFEEDBACK, false, {}, ""},
      // Not attached passes the attached filter; only failures are dropped.
      {1, INPUT_DEVICE_JOYSTICK | INPUT_DEVICE_ATTACHED, true, padId, "Test Pad"},
      {-1, INPUT_DEVICE_OTHER, false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " filter " + std::to_string(c.filter));
    InputDeviceId id;
    std::memset(id.bytes, 0x77, sizeof(id.bytes));
    char name[INPUT_DEVICE_NAME_SIZE] = "untouched";
    ASSERT_EQ(plugin->GetDevice(c.n, c.filter, &id, name), c.found);
    if (!c.found) {
      EXPECT_STREQ(name, "untouched");
      EXPECT_EQ(static_cast<uint8_t>(id.bytes[0]), 0x77);
      continue;
    }
    EXPECT_STREQ(name, c.name);
    if (c.id.bytes[0] == 'S') {
      EXPECT_EQ(0, std::memcmp(id.bytes, c.id.bytes, 128));
    } else {  // a game device: 16 identifier bytes, the rest untouched
      EXPECT_EQ(0, std::memcmp(id.bytes, c.id.bytes, 16));
      EXPECT_EQ(static_cast<uint8_t>(id.bytes[16]), 0x77);
    }
  }
  EXPECT_TRUE(plugin->IsDeviceAttached(&stickId));
  EXPECT_FALSE(plugin->IsDeviceAttached(&padId));
  const InputDeviceId keyboard = Id("SYSKEYBOARD"), nothing{};
  EXPECT_TRUE(plugin->IsDeviceAttached(&keyboard));
  EXPECT_FALSE(plugin->IsDeviceAttached(&nothing));
}

TEST_F(InputPluginTest, GameDeviceIdsHaveNoZeroBytes) {
  for (int i = 0; i < 40; ++i) dinput_fake::AddGameDevice({});
  for (int i = 0; i < 42; ++i) {
    const InputDeviceId id = IdOf(dinput_fake::GameDeviceGuid(i));
    EXPECT_EQ(strnlen(id.bytes, 128), 16u) << i;
  }
}

TEST_F(InputPluginTest, EnumerationKeepsTheFirst256Devices) {
  for (int i = 0; i < 300; ++i) dinput_fake::AddGameDevice({});
  cInputInterface* plugin = Start();
  InputDeviceId id{};
  char name[INPUT_DEVICE_NAME_SIZE];
  EXPECT_TRUE(plugin->GetDevice(255, INPUT_DEVICE_OTHER, &id, name));
  EXPECT_FALSE(plugin->GetDevice(256, INPUT_DEVICE_OTHER, &id, name));
}

TEST_F(InputPluginTest, BufferSizeIsClampedAndGameDevicesReadImmediately) {
  cInputInterface* plugin = Start();
  const InputDeviceId keyboard = Id("SYSKEYBOARD"), mouse = Id("SYSMOUSE");
  const InputDeviceId stick = IdOf(dinput_fake::GameDeviceGuid(0));
  plugin->CreateDevice(&keyboard, 100);
  plugin->CreateDevice(&keyboard, -5);
  plugin->CreateDevice(&mouse, 16);
  plugin->CreateDevice(&stick, 16);
  EXPECT_EQ(dinput_fake::OpenBufferSizes(GUID_SysKeyboard), (std::vector<DWORD>{64, 0}));
  EXPECT_EQ(dinput_fake::OpenBufferSizes(GUID_SysMouse), (std::vector<DWORD>{16}));
  EXPECT_EQ(dinput_fake::OpenBufferSizes(dinput_fake::GameDeviceGuid(0)), (std::vector<DWORD>{0}));
  // A refused buffer falls back to immediate mode.
  dinput_fake::SetBufferSizeFails(true);
  plugin->CreateDevice(&mouse, 16);
  EXPECT_EQ(dinput_fake::OpenBufferSizes(GUID_SysMouse), (std::vector<DWORD>{16, 0}));
}

TEST_F(InputPluginTest, KeyboardHas255ButtonsAndBufferedKeys) {
  cInputInterface* plugin = Start();
  const InputDeviceId id = Id("SYSKEYBOARD");
  cInputDevice* keyboard = plugin->CreateDevice(&id, 16);
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->GetType(), INPUT_DEVICE_KEYBOARD);
  EXPECT_EQ(keyboard->GetButtonCount(), 255);
  EXPECT_STREQ(keyboard->GetName(), "Keyboard");
  dinput_fake::SetKey(dik::ESCAPE, true);
  dinput_fake::SetKey(0xFF, true);
  ASSERT_TRUE(keyboard->Update());
  EXPECT_TRUE(keyboard->IsButtonDown(dik::ESCAPE));
  EXPECT_FALSE(keyboard->IsButtonDown(0xFF));
  EXPECT_FALSE(keyboard->IsButtonDown(-1));
  EXPECT_EQ(keyboard->GetValue(INPUT_OBJECT_BUTTON, dik::ESCAPE), 1.0f);
  // Key bytes keep their state from read to read.
  ASSERT_TRUE(keyboard->Update());
  EXPECT_TRUE(keyboard->IsButtonDown(dik::ESCAPE));
  dinput_fake::SetKey(dik::ESCAPE, false);
  ASSERT_TRUE(keyboard->Update());
  EXPECT_FALSE(keyboard->IsButtonDown(dik::ESCAPE));
  EXPECT_STREQ(keyboard->GetButtonName(dik::ESCAPE), "Escape");
  EXPECT_STREQ(keyboard->GetButtonName(255), "<unknown>");
  EXPECT_STREQ(keyboard->GetAxisName(0), "<unknown>");
}

TEST_F(InputPluginTest, BufferedMouseKeepsTheLastMovementOfARead) {
  cInputInterface* plugin = Start();
  const InputDeviceId id = Id("SYSMOUSE");
  cInputDevice* mouse = plugin->CreateDevice(&id, 16);
  ASSERT_EQ(mouse->GetType(), INPUT_DEVICE_MOUSE);
  ASSERT_TRUE(mouse->Update());
  dinput_fake::MoveMouse(0, 5);
  dinput_fake::MoveMouse(0, 3);
  dinput_fake::MoveMouse(0, 2);
  dinput_fake::SetMouseButton(1, true);
  ASSERT_TRUE(mouse->Update());
  EXPECT_EQ(mouse->GetAxis(0), 2.0f);
  EXPECT_TRUE(mouse->IsButtonDown(1));
  ASSERT_TRUE(mouse->Update());  // no records: axes back to 0, buttons kept
  EXPECT_EQ(mouse->GetAxis(0), 0.0f);
  EXPECT_TRUE(mouse->IsButtonDown(1));
  EXPECT_STREQ(mouse->GetAxisName(0), "X-axis");
}

// A mouse's X and Y are axes 0 and 1 from the start, whichever moves first
// and whether or not the other has ever moved; its wheel, axis 2, counts
// once it has turned. Buffered and immediate reads alike.
TEST_F(InputPluginTest, AMouseNumbersXAndYFromTheStartAndItsWheelOnceTurned) {
  cInputInterface* plugin = Start();
  const InputDeviceId id = Id("SYSMOUSE");
  for (const int buffer : {0, 16}) {
    SCOPED_TRACE(buffer);
    cInputDevice* mouse = plugin->CreateDevice(&id, buffer);
    ASSERT_EQ(mouse->GetAxisCount(), 3);
    struct Move {
      int32_t x, y, z;
      float axis0, axis1, axis2;
    };
    const Move moves[] = {
        {0, 60, 0, 0.0f, 60.0f, 0.0f},    // the first move straight down
        {0, -4, 0, 0.0f, -4.0f, 0.0f},    // and up
        {0, 0, 120, 0.0f, 0.0f, 120.0f},  // the wheel before any sideways move
        {25, 0, 0, 25.0f, 0.0f, 0.0f},    // then straight right
        {-3, 7, -120, -3.0f, 7.0f, -120.0f}, {0, 0, 0, 0.0f, 0.0f, 0.0f},
    };
    for (const Move& m : moves) {
      if (m.x) dinput_fake::MoveMouse(0, m.x);
      if (m.y) dinput_fake::MoveMouse(1, m.y);
      if (m.z) dinput_fake::MoveMouse(2, m.z);
      ASSERT_TRUE(mouse->Update());
      EXPECT_EQ(mouse->GetAxis(0), m.axis0) << m.x << " " << m.y << " " << m.z;
      EXPECT_EQ(mouse->GetAxis(1), m.axis1) << m.x << " " << m.y << " " << m.z;
      EXPECT_EQ(mouse->GetAxis(2), m.axis2) << m.x << " " << m.y << " " << m.z;
    }
    EXPECT_EQ(mouse->GetAxis(3), 0.0f);  // beyond the axis count
    plugin->DestroyDevice(mouse);
  }
  // Named as numbered, before anything moved.
  cInputDevice* fresh = plugin->CreateDevice(&id, 0);
  EXPECT_STREQ(fresh->GetAxisName(1), "Y-axis");
  EXPECT_STREQ(fresh->GetAxisName(0), "X-axis");
  EXPECT_STREQ(fresh->GetAxisName(2), "<unknown>");  // the wheel has not turned
}

// A game device's axes are numbered by presence, as its stored bindings
// expect: an axis that has only ever read 0 is passed over, and the axes
// behind it move up until it leaves 0 once; from then on it keeps its
// number.
TEST_F(InputPluginTest, AGameDevicesAxesAreNumberedByPresence) {
  cInputInterface* plugin = Start();
  const InputDeviceId id = IdOf(dinput_fake::GameDeviceGuid(0));
  dinput_fake::SetJoyAxis(0, 0, 0);  // X held hard over since it was plugged in
  dinput_fake::SetJoyAxis(0, 1, 65535);
  cInputDevice* stick = plugin->CreateDevice(&id, 0);
  ASSERT_TRUE(stick->Update());
  EXPECT_FLOAT_EQ(stick->GetAxis(0), 65535.0f / 32767.0f - 1.0f);  // Y
  EXPECT_STREQ(stick->GetAxisName(0), "Y Axis");
  dinput_fake::SetJoyAxis(0, 0, 32767);
  ASSERT_TRUE(stick->Update());
  EXPECT_EQ(stick->GetAxis(0), 0.0f);  // X, centred
  EXPECT_FLOAT_EQ(stick->GetAxis(1), 65535.0f / 32767.0f - 1.0f);
  dinput_fake::SetJoyAxis(0, 0, 0);
  ASSERT_TRUE(stick->Update());
  EXPECT_FLOAT_EQ(stick->GetAxis(0), -1.0f);  // seen once, X stays axis 0
  EXPECT_STREQ(stick->GetAxisName(0), "X Axis");
}

TEST_F(InputPluginTest, JoystickAxesPovsAndButtons) {
  cInputInterface* plugin = Start();
  const InputDeviceId id = IdOf(dinput_fake::GameDeviceGuid(0));
  cInputDevice* stick = plugin->CreateDevice(&id, 16);
  ASSERT_NE(stick, nullptr);
  EXPECT_EQ(stick->GetType(), INPUT_DEVICE_JOYSTICK | INPUT_DEVICE_FORCEFEEDBACK);
  EXPECT_EQ(stick->GetAxisCount(), 3);
  EXPECT_EQ(stick->GetPOVCount(), 1);
  EXPECT_EQ(stick->GetButtonCount(), 12);
  struct Case {
    int32_t raw;
    float expected;
  };
  const Case axes[] = {{32767, 0.0f},
                       {36000, 0.0f},
                       {65535, 65535.0f / 32767.0f - 1.0f},
                       {0, -1.0f},
                       {20000, (20000.0f - 32767.0f) / 32767.0f}};
  for (const Case& c : axes) {
    dinput_fake::SetJoyAxis(0, 0, c.raw);
    ASSERT_TRUE(stick->Update());
    EXPECT_FLOAT_EQ(stick->GetAxis(0), c.expected) << c.raw;
  }
  EXPECT_NEAR(stick->GetAxis(0), -0.3896f, 1e-4f);
  EXPECT_STREQ(stick->GetAxisName(2), "Z Axis");
  const Case povs[] = {
      {static_cast<int32_t>(0xFFFFFFFF), -1.0f}, {9000, 90.0f}, {0, 0.0f}, {36000, 360.0f}, {36001, -1.0f}};
  for (const Case& c : povs) {
    dinput_fake::SetJoyPov(0, 0, static_cast<DWORD>(c.raw));
    ASSERT_TRUE(stick->Update());
    EXPECT_EQ(stick->GetPOV(0), c.expected) << c.raw;
    EXPECT_EQ(stick->GetValue(INPUT_OBJECT_POV, 0), c.expected);
  }
  EXPECT_EQ(stick->GetPOV(1), -1.0f);
  dinput_fake::SetJoyButton(0, 11, true);
  ASSERT_TRUE(stick->Update());
  EXPECT_TRUE(stick->IsButtonDown(11));
  EXPECT_FALSE(stick->IsButtonDown(12));
  EXPECT_STREQ(stick->GetObjectName(INPUT_OBJECT_BUTTON, 11), "Button 11");
  EXPECT_STREQ(stick->GetObjectName(INPUT_OBJECT_POV, 0), "POV 0");
  EXPECT_STREQ(stick->GetObjectName(7, 0), "POV 0");  // another kind: the previous answer
  EXPECT_EQ(stick->GetValue(7, 0), 0.0f);
  EXPECT_FALSE(stick->ReservedA(1, 2, 3));
  EXPECT_FALSE(stick->ReservedB(1, 2, 3));
}

TEST_F(InputPluginTest, ConstantForce) {
  cInputInterface* plugin = Start();
  const GUID guid = dinput_fake::GameDeviceGuid(0);
  const InputDeviceId id = IdOf(guid);
  cInputDevice* stick = plugin->CreateDevice(&id, 0);
  ASSERT_TRUE(stick->HasForceFeedback());
  dinput_fake::EffectLog effect = dinput_fake::Effect(guid);
  EXPECT_TRUE(effect.created);
  EXPECT_EQ(effect.duration, INFINITE);
  EXPECT_EQ(effect.axisCount, 2u);  // the stick's actuators: X and Y
  EXPECT_EQ(effect.axes[1], 4u);

  ASSERT_TRUE(stick->SetForce(1, 0, 0, 0.5f, 0.25f));
  effect = dinput_fake::Effect(guid);
  EXPECT_EQ(effect.changeFlags, 0x20000145u);
  EXPECT_EQ(effect.flags, DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS);
  EXPECT_EQ(effect.direction[0], 1000);
  EXPECT_EQ(effect.direction[1], 0);
  EXPECT_EQ(effect.magnitude, 5000);
  EXPECT_EQ(effect.duration, 250000u);
  EXPECT_EQ(effect.gain, 10000u);
  EXPECT_EQ(effect.starts, 1);

  ASSERT_TRUE(stick->SetForce(3, -4, 0, 2.0f, 1));  // magnitude is not clamped
  effect = dinput_fake::Effect(guid);
  EXPECT_EQ(effect.direction[0], 600);
  EXPECT_EQ(effect.direction[1], -800);
  EXPECT_EQ(effect.magnitude, 20000);

  // A zero vector has no direction; the force still applies, without a
  // division by zero.
  ASSERT_TRUE(stick->SetForce(0, 0, 0, 0.3f, 0.1f));
  effect = dinput_fake::Effect(guid);
  EXPECT_EQ(effect.direction[0], 0);
  EXPECT_EQ(effect.direction[1], 0);
  EXPECT_EQ(effect.magnitude, 3000);
  EXPECT_EQ(effect.starts, 3);

  const InputDeviceId pad = IdOf(dinput_fake::GameDeviceGuid(1));
  cInputDevice* noForce = plugin->CreateDevice(&pad, 0);
  EXPECT_FALSE(noForce->HasForceFeedback());
  EXPECT_FALSE(noForce->SetForce(1, 0, 0, 1, 1));
}

TEST_F(InputPluginTest, FocusLossIsRecoveredInsideUpdate) {
  cInputInterface* plugin = Start();
  const InputDeviceId id = Id("SYSKEYBOARD");
  cInputDevice* keyboard = plugin->CreateDevice(&id, 0);
  dinput_fake::SetKey(dik::SPACE, true);
  ASSERT_TRUE(keyboard->Update());
  EXPECT_TRUE(keyboard->IsButtonDown(dik::SPACE));
  dinput_fake::SetFocus(false);
  EXPECT_FALSE(keyboard->Update());
  EXPECT_FALSE(keyboard->IsButtonDown(dik::SPACE));  // let go with the focus
  dinput_fake::SetFocus(true);
  dinput_fake::SetKey(dik::SPACE, false);
  EXPECT_TRUE(keyboard->Update());
  EXPECT_FALSE(keyboard->IsButtonDown(dik::SPACE));
}

// Whatever a device holds when the window loses the focus is let go at its
// next update, buffered or not; the focus back, the device reads on.
TEST_F(InputPluginTest, LosingTheFocusLetsGoOfEveryHeldButton) {
  cInputInterface* plugin = Start();
  struct Case {
    const char* name;
    InputDeviceId id;
    int buffer;
    void (*press)(bool);
    int button;
  };
  const Case cases[] = {
      {"keyboard", Id("SYSKEYBOARD"), 0, [](bool down) { dinput_fake::SetKey(dik::RETURN, down); }, dik::RETURN},
      {"buffered keyboard", Id("SYSKEYBOARD"), 16, [](bool down) { dinput_fake::SetKey(dik::RETURN, down); },
       dik::RETURN},
      {"mouse", Id("SYSMOUSE"), 0, [](bool down) { dinput_fake::SetMouseButton(1, down); }, 1},
      {"buffered mouse", Id("SYSMOUSE"), 16, [](bool down) { dinput_fake::SetMouseButton(1, down); }, 1},
      {"stick", IdOf(dinput_fake::GameDeviceGuid(0)), 0, [](bool down) { dinput_fake::SetJoyButton(0, 4, down); }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cInputDevice* device = plugin->CreateDevice(&c.id, c.buffer);
    ASSERT_TRUE(device->Update());
    c.press(true);
    dinput_fake::SetJoyPov(0, 0, 9000);
    dinput_fake::MoveMouse(0, 40);
    ASSERT_TRUE(device->Update());
    ASSERT_TRUE(device->IsButtonDown(c.button));
    dinput_fake::SetFocus(false);
    EXPECT_FALSE(device->Update());
    EXPECT_FALSE(device->IsButtonDown(c.button));
    EXPECT_EQ(device->GetPOV(0), -1.0f);
    if (device->GetType() & INPUT_DEVICE_MOUSE) {
      EXPECT_EQ(device->GetAxis(0), 0.0f);
    }
    // Still away: pressed again meanwhile, nothing arrives.
    c.press(false);
    c.press(true);
    EXPECT_FALSE(device->Update());
    EXPECT_FALSE(device->IsButtonDown(c.button));
    dinput_fake::SetFocus(true);
    c.press(false);
    ASSERT_TRUE(device->Update());
    EXPECT_FALSE(device->IsButtonDown(c.button));
    c.press(true);
    ASSERT_TRUE(device->Update());
    EXPECT_TRUE(device->IsButtonDown(c.button));
    c.press(false);
    dinput_fake::SetJoyPov(0, 0, 0xFFFFFFFF);
    plugin->DestroyDevice(device);
  }
}

// Read in immediate mode, as in flight: a key, a mouse button or a pad
// button that went down and up between two updates is down for one update.
TEST_F(InputPluginTest, ATapBetweenTwoImmediateReadsIsSeenDownForOneRead) {
  cInputInterface* plugin = Start();
  struct Case {
    const char* name;
    InputDeviceId id;
    void (*press)(bool);
    int button;
  };
  const Case cases[] = {
      {"keyboard", Id("SYSKEYBOARD"), [](bool down) { dinput_fake::SetKey(dik::ESCAPE, down); }, dik::ESCAPE},
      {"mouse", Id("SYSMOUSE"), [](bool down) { dinput_fake::SetMouseButton(2, down); }, 2},
      {"stick", IdOf(dinput_fake::GameDeviceGuid(0)), [](bool down) { dinput_fake::SetJoyButton(0, 9, down); }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cInputDevice* device = plugin->CreateDevice(&c.id, 0);
    ASSERT_TRUE(device->Update());
    std::string seen;
    auto read = [&] {
      ASSERT_TRUE(device->Update());
      seen += device->IsButtonDown(c.button) ? '1' : '0';
    };
    c.press(true), c.press(false), read(), read();                 // a tap: one read
    c.press(true), read(), read(), c.press(false), read();         // held: every read
    c.press(true), c.press(false), c.press(true), read(), read();  // tapped, pressed again: two presses
    c.press(false), read(), read();
    EXPECT_EQ(seen,
              "10"
              "110"
              "10"
              "10");
    plugin->DestroyDevice(device);
  }
}

// Buffered keys and buttons: what happened while nothing was queued (the
// window without focus, a full buffer) is read afresh, never left held.
TEST_F(InputPluginTest, BufferedButtonsFollowReleasesTheBufferNeverSaw) {
  cInputInterface* plugin = Start();
  struct Case {
    const char* id;
    void (*set)(int, bool);
    int a, b;
  };
  const Case cases[] = {
      {"SYSKEYBOARD", dinput_fake::SetKey, dik::SPACE, dik::RETURN},
      {"SYSMOUSE", dinput_fake::SetMouseButton, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const InputDeviceId id = Id(c.id);
    cInputDevice* device = plugin->CreateDevice(&id, 2);
    ASSERT_TRUE(device->Update());
    c.set(c.a, true);
    ASSERT_TRUE(device->Update());
    ASSERT_TRUE(device->IsButtonDown(c.a));

    // a released and b pressed while the window has no focus.
    dinput_fake::SetFocus(false);
    EXPECT_FALSE(device->Update());
    c.set(c.a, false);
    c.set(c.b, true);
    dinput_fake::SetFocus(true);
    ASSERT_TRUE(device->Update());
    EXPECT_FALSE(device->IsButtonDown(c.a));
    EXPECT_TRUE(device->IsButtonDown(c.b));
    c.set(c.b, false);
    ASSERT_TRUE(device->Update());
    EXPECT_FALSE(device->IsButtonDown(c.b));

    // Two records fit the buffer: both presses arrive, both releases are
    // dropped. The presses show for that read, the keys are up at the next.
    c.set(c.a, true);
    c.set(c.b, true);
    c.set(c.a, false);
    c.set(c.b, false);
    ASSERT_TRUE(device->Update());
    EXPECT_TRUE(device->IsButtonDown(c.a));
    EXPECT_TRUE(device->IsButtonDown(c.b));
    ASSERT_TRUE(device->Update());
    EXPECT_FALSE(device->IsButtonDown(c.a));
    EXPECT_FALSE(device->IsButtonDown(c.b));
    // A press that fits arrives as before.
    c.set(c.a, true);
    ASSERT_TRUE(device->Update());
    EXPECT_TRUE(device->IsButtonDown(c.a));
    c.set(c.a, false);
    plugin->DestroyDevice(device);
  }
}

// A tap shorter than a frame: its press and release come in one read, and
// the game still sees the key down for one frame.
TEST_F(InputPluginTest, ATapWithinOneReadIsSeenDownForOneRead) {
  cInputInterface* plugin = Start();
  struct Case {
    const char* id;
    void (*set)(int, bool);
    int key;
  };
  const Case cases[] = {
      {"SYSKEYBOARD", dinput_fake::SetKey, dik::SPACE},
      {"SYSMOUSE", dinput_fake::SetMouseButton, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const InputDeviceId id = Id(c.id);
    cInputDevice* device = plugin->CreateDevice(&id, 16);
    ASSERT_TRUE(device->Update());
    c.set(c.key, true);
    c.set(c.key, false);
    ASSERT_TRUE(device->Update());
    EXPECT_TRUE(device->IsButtonDown(c.key));
    ASSERT_TRUE(device->Update());
    EXPECT_FALSE(device->IsButtonDown(c.key));
    // Tapped and pressed again within one read: two presses, down, up and
    // down over three reads.
    c.set(c.key, true);
    c.set(c.key, false);
    c.set(c.key, true);
    ASSERT_TRUE(device->Update());
    EXPECT_TRUE(device->IsButtonDown(c.key));
    ASSERT_TRUE(device->Update());
    EXPECT_FALSE(device->IsButtonDown(c.key));
    ASSERT_TRUE(device->Update());
    EXPECT_TRUE(device->IsButtonDown(c.key));
    c.set(c.key, false);
    ASSERT_TRUE(device->Update());
    EXPECT_FALSE(device->IsButtonDown(c.key));
    // A release read apart from its press applies at once.
    c.set(c.key, true);
    ASSERT_TRUE(device->Update());
    c.set(c.key, false);
    ASSERT_TRUE(device->Update());
    EXPECT_FALSE(device->IsButtonDown(c.key));
    plugin->DestroyDevice(device);
  }
}

TEST_F(InputPluginTest, MissingDeviceAnswersNeutralValues) {
  cInputInterface* plugin = Start();
  const InputDeviceId id = Id("NO-SUCH-DEVICE");
  cInputDevice* device = plugin->CreateDevice(&id, 16);
  ASSERT_NE(device, nullptr);  // still handed out and listed
  EXPECT_FALSE(device->Update());
  EXPECT_EQ(device->GetType(), 0);
  EXPECT_EQ(device->GetButtonCount(), 0);
  EXPECT_FALSE(device->IsButtonDown(0));
  EXPECT_EQ(device->GetPOV(0), -1.0f);
  EXPECT_EQ(device->GetAxis(0), 0.0f);
  EXPECT_STREQ(device->GetButtonName(0), "<unknown>");
  EXPECT_FALSE(device->SetForce(1, 0, 0, 1, 1));
  EXPECT_FALSE(plugin->DestroyDevice(device));
  EXPECT_FALSE(plugin->DestroyDevice(nullptr));
  // An unterminated 128-byte id is read within its bytes.
  InputDeviceId full;
  std::memset(full.bytes, 'S', sizeof(full.bytes));
  EXPECT_FALSE(plugin->IsDeviceAttached(&full));
  cInputDevice* other = plugin->CreateDevice(&full, 0);
  EXPECT_FALSE(other->Update());
}

TEST_F(InputPluginTest, DestroyAndShutdownReleaseEveryDevice) {
  cInputInterface* plugin = Start();
  const InputDeviceId keyboard = Id("SYSKEYBOARD"), mouse = Id("SYSMOUSE");
  cInputDevice* a = plugin->CreateDevice(&keyboard, 0);
  plugin->CreateDevice(&mouse, 0);
  plugin->CreateDevice(&keyboard, 0);
  EXPECT_FALSE(plugin->DestroyDevice(a));
  EXPECT_EQ(dinput_fake::OpenBufferSizes(GUID_SysKeyboard).size(), 1u);
  EXPECT_FALSE(plugin->DestroyDevice(a));  // not found again
  EXPECT_TRUE(plugin->Shutdown());
  EXPECT_TRUE(dinput_fake::OpenBufferSizes(GUID_SysKeyboard).empty());
  EXPECT_TRUE(dinput_fake::OpenBufferSizes(GUID_SysMouse).empty());
}

}  // namespace
