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
  DIDEVICEOBJECTDATA records[8];
  DWORD count = 8;
  EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_BUFFEROVERFLOW);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(records[0].dwOfs, static_cast<DWORD>(dik::ESCAPE));
  EXPECT_EQ(records[0].dwData, 0x80u);
  EXPECT_EQ(records[1].dwData, 0u);
  EXPECT_LT(records[0].dwSequence, records[1].dwSequence);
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

}  // namespace
