// The DirectInput-shaped calls over the fake devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/dinput/dinput_testing.h"
#include "platform/dinput/dinput_host.h"
#include "platform/dinput/key_codes.h"
#include "platform/win32/keys.h"

namespace {

class DeviceLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    void* object = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &IID_IDirectInput8A, &object, nullptr), DI_OK);
    di = static_cast<IDirectInput8A*>(object);
  }
  void TearDown() override {
    for (auto* device : devices) device->Release();
    if (di) di->Release();
    SetAsyncKeyStateSource(nullptr);
    dinput_fake::Reset();
  }
  IDirectInputDevice8A* Open(const GUID& guid, const DIDATAFORMAT& format, DWORD buffer = 0) {
    IDirectInputDevice8A* device = nullptr;
    EXPECT_EQ(di->CreateDevice(guid, &device, nullptr), DI_OK);
    if (!device) return nullptr;
    devices.push_back(device);
    EXPECT_EQ(device->SetDataFormat(&format), DI_OK);
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    if (buffer) {
      DIPROPDWORD property{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, buffer};
      EXPECT_EQ(device->SetProperty(DIPROP_BUFFERSIZE, &property.diph), DI_OK);
    }
    return device;
  }

  IDirectInput8A* di = nullptr;
  std::vector<IDirectInputDevice8A*> devices;
};

TEST_F(DeviceLayerTest, CreateChecksItsArguments) {
  void* object = nullptr;
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, &IID_IDirectInput8A, &object, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &GUID_SysMouse, &object, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(object, nullptr);
  dinput_fake::SetCreateFails(true);
  EXPECT_TRUE(FAILED(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &IID_IDirectInput8A, &object, nullptr)));
}

TEST_F(DeviceLayerTest, EnumerationAndStatus) {
  dinput_fake::GameDeviceSpec pad;
  pad.name = "Pad";
  pad.typeByte = DI8DEVTYPE_GAMEPAD;
  dinput_fake::AddGameDevice(pad);
  std::vector<std::string> names;
  di->EnumDevices(
      DI8DEVCLASS_ALL,
      [](const DIDEVICEINSTANCEA* instance, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(instance->tszProductName);
        return DIENUM_CONTINUE;
      },
      &names, DIEDFL_ALLDEVICES);
  EXPECT_EQ(names, (std::vector<std::string>{"Mouse", "Keyboard", "Pad"}));

  EXPECT_EQ(di->GetDeviceStatus(GUID_SysMouse), DI_OK);
  EXPECT_EQ(di->GetDeviceStatus(GUID_Joystick), DI_OK);  // the first game device
  EXPECT_TRUE(FAILED(di->GetDeviceStatus(GUID{})));
  dinput_fake::SetAttached(0, false);
  EXPECT_EQ(di->GetDeviceStatus(dinput_fake::GameDeviceGuid(0)), DI_NOTATTACHED);
  IDirectInputDevice8A* device = nullptr;
  EXPECT_EQ(di->CreateDevice(GUID_ConstantForce, &device, nullptr), DIERR_DEVICENOTREG);
}

TEST_F(DeviceLayerTest, AcquireRulesAndInputLost) {
  IDirectInputDevice8A* keyboard = nullptr;
  ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
  devices.push_back(keyboard);
  EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  uint8_t keys[256];
  EXPECT_EQ(keyboard->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
  EXPECT_EQ(keyboard->GetDeviceState(255, keys), DIERR_INVALIDPARAM);
  dinput_fake::SetKey(dik::F10, true);
  ASSERT_EQ(keyboard->GetDeviceState(256, keys), DI_OK);
  EXPECT_EQ(keys[dik::F10], 0x80);
  dinput_fake::SetFocus(false);
  EXPECT_EQ(keyboard->Poll(), DIERR_INPUTLOST);
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  dinput_fake::SetFocus(true);
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  EXPECT_TRUE(SUCCEEDED(keyboard->Poll()));
}

TEST_F(DeviceLayerTest, BufferedRecordsAndOverflow) {
  IDirectInputDevice8A* keyboard = Open(GUID_SysKeyboard, c_dfDIKeyboard, 2);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  dinput_fake::SetKey(dik::ESCAPE, true);
  dinput_fake::SetKey(dik::ESCAPE, false);
  dinput_fake::SetKey(dik::SPACE, true);
  // The press, then its release at the next read; the space bar's press
  // found no room, which the read that hands out the last record from
  // before it tells.
  DIDEVICEOBJECTDATA records[8];
  DWORD count = 8;
  EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(records[0].dwOfs, static_cast<DWORD>(dik::ESCAPE));
  EXPECT_EQ(records[0].dwData, 0x80u);
  const DWORD pressSequence = records[0].dwSequence;
  count = 8;
  EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_BUFFEROVERFLOW);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(records[0].dwOfs, static_cast<DWORD>(dik::ESCAPE));
  EXPECT_EQ(records[0].dwData, 0u);
  EXPECT_LT(pressSequence, records[0].dwSequence);
  count = 8;
  EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(keyboard->GetDeviceData(20, records, &count, 0), DIERR_INVALIDPARAM);

  // An immediate mouse reads the movement gathered since the last read.
  IDirectInputDevice8A* mouse = Open(GUID_SysMouse, c_dfDIMouse2);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  dinput_fake::MoveMouse(0, 5);
  dinput_fake::MoveMouse(0, 3);
  dinput_fake::MoveMouse(2, -120);
  DIMOUSESTATE2 state;
  ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
  EXPECT_EQ(state.lX, 8);
  EXPECT_EQ(state.lZ, -120);
  ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
  EXPECT_EQ(state.lX, 0);
}

TEST_F(DeviceLayerTest, ObjectNamesByOffset) {
  dinput_fake::GameDeviceSpec stick;
  stick.axes = 8;
  stick.povs = 2;
  dinput_fake::AddGameDevice(stick);
  struct Case {
    GUID device;
    DWORD offset;
    const char* name;
  };
  const Case cases[] = {
      {GUID_SysMouse, 8, "Wheel"},       {GUID_SysMouse, 13, "Button 1"},
      {GUID_SysKeyboard, 0x1C, "Return"}, {GUID_SysKeyboard, 0xDC, "Right Windows"},
      {GUID_Joystick, 12, "X Rotation"},  {GUID_Joystick, 28, "Slider 2"},
      {GUID_Joystick, 36, "POV 1"},       {GUID_Joystick, 48 + 7, "Button 7"},
      {GUID_Joystick, 176, nullptr},      {GUID_SysMouse, 20, nullptr},
  };
  for (const Case& c : cases) {
    IDirectInputDevice8A* device = nullptr;
    ASSERT_EQ(di->CreateDevice(c.device, &device, nullptr), DI_OK);
    devices.push_back(device);
    DIDEVICEOBJECTINSTANCEA object{};
    object.dwSize = sizeof(object);
    const HRESULT hr = device->GetObjectInfo(&object, c.offset, DIPH_BYOFFSET);
    if (c.name) {
      ASSERT_EQ(hr, DI_OK) << c.offset;
      EXPECT_STREQ(object.tszName, c.name);
    } else {
      EXPECT_EQ(hr, DIERR_OBJECTNOTFOUND) << c.offset;
    }
  }
}

TEST_F(DeviceLayerTest, AsyncKeyStateFollowsTheKeyboard) {
  dinput_host::InstallAsyncKeyState();
  struct Case {
    int dik, vk;
  };
  const Case cases[] = {
      {0x1E, 'A'},  {0x2C, 'Z'},  {0x0B, '0'},   {0x0A, '9'},   {dik::F1, 0x70}, {dik::F12, 0x7B},
      {dik::F10, VK_F10}, {dik::F11, VK_F11}, {dik::UP, 0x26}, {dik::LEFT, 0x25}, {dik::ESCAPE, VK_ESCAPE},
      {dik::RETURN, 0x0D}, {dik::SPACE, 0x20}, {0x2A, 0xA0}, {0x36, 0x10}, {0x9D, 0x11}, {0x1D, 0xA2},
      {dik::GRAVE, VK_OEM_5}, {dik::BACKSLASH, VK_OEM_5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dik);
    EXPECT_EQ(GetAsyncKeyState(c.vk) & 0x8000, 0);
    dinput_fake::SetKey(c.dik, true);
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(c.vk)), 0x8001);  // down, pressed since
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(c.vk)), 0x8000);  // still down
    dinput_fake::SetKey(c.dik, false);
    EXPECT_EQ(GetAsyncKeyState(c.vk), 0);
  }
  // A press and release between two queries is still reported once.
  dinput_fake::SetKey(dik::F11, true);
  dinput_fake::SetKey(dik::F11, false);
  EXPECT_EQ(GetAsyncKeyState(VK_F11), 1);
  EXPECT_EQ(GetAsyncKeyState(VK_F11), 0);
}

TEST_F(DeviceLayerTest, MouseButtonsAsTheEngineReportsThem) {
  EXPECT_EQ(dinput_host::MouseButtons(), 0);
  dinput_fake::SetMouseButton(0, true);
  dinput_fake::SetMouseButton(2, true);
  EXPECT_EQ(dinput_host::MouseButtons(), 5);
  dinput_fake::SetMouseButton(0, false);
  dinput_fake::SetMouseButton(1, true);
  EXPECT_EQ(dinput_host::MouseButtons(), 6);
}

// A click that goes down and up between two queries counts once, and so
// does each of two; a button let go with the focus is not held.
TEST_F(DeviceLayerTest, AClickBetweenTwoQueriesOfTheMouseButtonsCountsOnce) {
  std::string seen;
  auto query = [&] { seen += std::to_string(dinput_host::MouseButtons()) + " "; };
  dinput_fake::SetMouseButton(1, true), dinput_fake::SetMouseButton(1, false), query(), query();
  dinput_fake::SetMouseButton(0, true), query(), query();
  dinput_fake::SetFocus(false), query();
  dinput_fake::SetMouseButton(2, true), dinput_fake::SetMouseButton(2, false), query();  // away: nothing
  dinput_fake::SetFocus(true), query();
  // Two clicks between two queries: two queries down, with one up between.
  for (bool down : {true, false, true, false}) dinput_fake::SetMouseButton(2, down);
  query(), query(), query(), query();
  EXPECT_EQ(seen, "2 0 1 1 0 0 0 4 0 4 0 ");
}

// Every press reads down once and every release up once, however quickly
// they follow each other between the reads: each read takes at most one
// transition of a button, for keys, mouse buttons and pad buttons, in
// immediate state reads and in the records of a buffered read alike (a
// reader that applies a read's records to its key bytes sees the same).
// Script: D press, U release, r read, F the focus lost and back.
TEST_F(DeviceLayerTest, EachReadShowsAtMostOneTransitionOfAButton) {
  dinput_fake::GameDeviceSpec pad;
  pad.typeByte = DI8DEVTYPE_GAMEPAD;
  dinput_fake::AddGameDevice(pad);
  struct Script {
    const char* what;
    const char* steps;
    const char* seen;
    const char* seenBuffered = nullptr;  // when it differs
    // A pad has no focus to lose: its buttons read as they are when the
    // focus is back, only what was pending is gone.
    const char* seenPad = nullptr;
  };
  const Script scripts[] = {
      {"a tap within one read", "DUrr", "10"},
      {"press, release, press within one read", "DUDrrr", "101"},
      {"press, release, press within two reads", "DrUDrr", "101"},
      {"two taps within one read", "DUDUrrrrr", "10100"},
      {"a tap in each of four reads", "DUrDUrDUrDUrrrrr", "10101010"},
      {"a held key", "DrrrUrr", "11100"},
      // An immediate reader keeps the last few presses and the state the
      // button ends in; a buffered one has its records.
      {"a reader far behind", "DUDUDUDUDUDUDUDUDUDUDrrrrrrrrrUr", "1010101110", "1010101010"},
      {"the focus lost lets go of what is held and pending", "DUDrFrr", "100", nullptr, "111"},
      {"pressed and held across a lost focus", "DrFr", "10", nullptr, "11"},
  };
  struct Device {
    std::string name;
    GUID guid;
    const DIDATAFORMAT* format;
    DWORD size, offset, buffer;
    void (*press)(int control, bool down);
    int control;
    bool pad = false;
  };
  const auto key = [](int code, bool down) { dinput_fake::SetKey(code, down); };
  const auto mouse = [](int button, bool down) { dinput_fake::SetMouseButton(button, down); };
  std::vector<Device> kinds = {
      {"key", GUID_SysKeyboard, &c_dfDIKeyboard, 256, static_cast<DWORD>(dik::DOWN), 0, key, dik::DOWN},
      {"pad button", dinput_fake::GameDeviceGuid(0), &c_dfDIJoystick2, sizeof(DIJOYSTATE2), 48 + 3, 0,
       [](int button, bool down) { dinput_fake::SetJoyButton(0, button, down); }, 3, true},
      {"buffered key", GUID_SysKeyboard, &c_dfDIKeyboard, 256, static_cast<DWORD>(dik::DOWN), 32, key, dik::DOWN},
  };
  // The mouse's buttons, the side buttons (3 to 7) among them.
  for (int button : {1, 3, 4, 5, 6, 7})
    for (DWORD buffer : {0u, 32u})
      kinds.push_back({std::string(buffer ? "buffered " : "") + "mouse button " + std::to_string(button), GUID_SysMouse,
                       &c_dfDIMouse2, sizeof(DIMOUSESTATE2), static_cast<DWORD>(12 + button), buffer, mouse, button});
  for (const Device& kind : kinds)
    for (const Script& script : scripts) {
      SCOPED_TRACE(kind.name + ": " + script.what);
      IDirectInputDevice8A* device = Open(kind.guid, *kind.format, kind.buffer);
      ASSERT_EQ(device->Acquire(), DI_OK);
      uint8_t held = 0;  // what a buffered reader's records built up
      std::string seen;
      for (const char* step = script.steps; *step; ++step) {
        if (*step == 'D' || *step == 'U') {
          kind.press(kind.control, *step == 'D');
        } else if (*step == 'F') {
          dinput_fake::SetFocus(false);
          dinput_fake::SetFocus(true);
          ASSERT_EQ(device->Acquire(), DI_OK);
          held = 0;  // a reader that lost its device starts afresh
        } else if (kind.buffer == 0) {
          uint8_t state[sizeof(DIJOYSTATE2)] = {};
          ASSERT_EQ(device->GetDeviceState(kind.size, state), DI_OK);
          seen += (state[kind.offset] & 0x80) ? '1' : '0';
        } else {
          DIDEVICEOBJECTDATA records[32];
          DWORD count = 32;
          ASSERT_EQ(device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
          for (DWORD i = 0; i < count; ++i)
            if (records[i].dwOfs == kind.offset) held = static_cast<uint8_t>(records[i].dwData);
          seen += (held & 0x80) ? '1' : '0';
        }
      }
      const char* expected = kind.buffer && script.seenBuffered ? script.seenBuffered
                             : kind.pad && script.seenPad       ? script.seenPad
                                                                : script.seen;
      EXPECT_EQ(seen, expected);
      kind.press(kind.control, false);
    }
}

// A buffered read hands out the records in order up to the second press or
// release of one button, which waits for the next read with everything
// after it; movement records never hold a read back.
TEST_F(DeviceLayerTest, ABufferedReadStopsAtASecondTransitionOfAButton) {
  IDirectInputDevice8A* mouse = Open(GUID_SysMouse, c_dfDIMouse2, 32);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  dinput_fake::SetMouseButton(0, true);
  dinput_fake::MoveMouse(0, 4);
  dinput_fake::SetMouseButton(1, true);
  dinput_fake::MoveMouse(0, 5);
  dinput_fake::SetMouseButton(0, false);  // the second of button 0
  dinput_fake::MoveMouse(1, 6);
  dinput_fake::SetMouseButton(1, false);
  std::string reads;
  for (int read = 0; read < 3; ++read) {
    DIDEVICEOBJECTDATA records[32];
    DWORD count = 32;
    ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
    for (DWORD i = 0; i < count; ++i)
      reads += std::to_string(records[i].dwOfs) + ":" + std::to_string(static_cast<int32_t>(records[i].dwData)) + " ";
    reads += "| ";
  }
  EXPECT_EQ(reads, "12:128 0:4 13:128 0:5 | 12:0 4:6 13:0 | | ");
}

// A reader that reads its keys afresh when told of a loss ends where the
// key is, however often the buffer ran full: the notice comes with the last
// record from before the latest loss, never with older records still to
// come after it.
TEST_F(DeviceLayerTest, AReaderThatResyncsOnALossEndsWhereTheKeyIs) {
  IDirectInputDevice8A* keyboard = Open(GUID_SysKeyboard, c_dfDIKeyboard, 2);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  uint8_t held = 0;
  std::string seen;
  auto read = [&] {
    DIDEVICEOBJECTDATA records[2];
    DWORD count = 2;
    const HRESULT hr = keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0);
    ASSERT_TRUE(SUCCEEDED(hr));
    for (DWORD i = 0; i < count; ++i) held = static_cast<uint8_t>(records[i].dwData);
    if (hr == DI_BUFFEROVERFLOW) {
      uint8_t keys[256];
      ASSERT_EQ(keyboard->GetDeviceState(256, keys), DI_OK);
      held = keys[dik::SPACE];
      seen += '!';
    }
    seen += (held & 0x80) ? '1' : '0';
  };
  // Press, release, press: the last finds the buffer full.
  for (bool down : {true, false, true}) dinput_fake::SetKey(dik::SPACE, down);
  read();
  // Release, press: the press finds it full again.
  for (bool down : {false, true}) dinput_fake::SetKey(dik::SPACE, down);
  read(), read(), read();
  EXPECT_EQ(seen, "10!11");
}

// Read in immediate mode, a key or button that went down since the object's
// last read reads down once even when it is up again; held ones read down
// every time; axes are never held over. Each object has its own reads, and
// a buffered object's state read shows the state as it is.
TEST_F(DeviceLayerTest, ImmediateReadsShowAPressSinceTheLastReadOnce) {
  dinput_fake::GameDeviceSpec pad;
  pad.typeByte = DI8DEVTYPE_GAMEPAD;
  dinput_fake::AddGameDevice(pad);
  struct Case {
    std::string name;
    GUID guid;
    const DIDATAFORMAT* format;
    DWORD size, offset;
    void (*press)(int control, bool down);
    int control;
  };
  std::vector<Case> cases = {
      {"key", GUID_SysKeyboard, &c_dfDIKeyboard, 256, static_cast<DWORD>(dik::RETURN),
       [](int code, bool down) { dinput_fake::SetKey(code, down); }, dik::RETURN},
      {"pad button", dinput_fake::GameDeviceGuid(0), &c_dfDIJoystick2, sizeof(DIJOYSTATE2), 48 + 5,
       [](int button, bool down) { dinput_fake::SetJoyButton(0, button, down); }, 5},
  };
  // The mouse's buttons, the side buttons (3 to 7) among them.
  for (int button = 2; button < 8; ++button)
    cases.push_back({"mouse button " + std::to_string(button), GUID_SysMouse, &c_dfDIMouse2, sizeof(DIMOUSESTATE2),
                     static_cast<DWORD>(12 + button), [](int b, bool down) { dinput_fake::SetMouseButton(b, down); },
                     button});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto press = [&c](bool down) { c.press(c.control, down); };
    IDirectInputDevice8A* first = Open(c.guid, *c.format);
    IDirectInputDevice8A* second = Open(c.guid, *c.format);
    IDirectInputDevice8A* buffered = Open(c.guid, *c.format, 16);
    for (auto* device : {first, second, buffered}) ASSERT_EQ(device->Acquire(), DI_OK);
    std::string seen;
    auto read = [&](IDirectInputDevice8A* device) {
      uint8_t state[sizeof(DIJOYSTATE2)] = {};
      ASSERT_EQ(device->GetDeviceState(c.size, state), DI_OK);
      seen += (state[c.offset] & 0x80) ? '1' : '0';
    };
    press(true), press(false), read(first), read(first), read(second), read(buffered);
    seen += ' ';
    press(true), read(first), read(first), press(false), read(first);
    seen += ' ';
    // Tapped and pressed again between two reads: two presses, down, up,
    // down; let go before the third read, which still shows the second.
    press(true), press(false), press(true), read(first), read(first), press(false), read(first);
    seen += ' ';
    // Pressed while the window is away: nothing is held over to its return.
    dinput_fake::SetFocus(false);
    press(true), press(false);
    dinput_fake::SetFocus(true);
    for (auto* device : {first, second}) ASSERT_EQ(device->Acquire(), DI_OK);
    read(first), read(second);
    EXPECT_EQ(seen, "1010 110 101 00");
  }
  // An axis pushed and back between two reads reads where it is.
  IDirectInputDevice8A* stick = Open(dinput_fake::GameDeviceGuid(0), c_dfDIJoystick2);
  ASSERT_EQ(stick->Acquire(), DI_OK);
  dinput_fake::SetJoyAxis(0, 0, 0);
  dinput_fake::SetJoyAxis(0, 0, 32767);
  DIJOYSTATE2 joy{};
  ASSERT_EQ(stick->GetDeviceState(sizeof(joy), &joy), DI_OK);
  EXPECT_EQ(joy.lX, 32767);
}

}  // namespace
