// The SDL backend, fed with synthesised SDL events.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/dinput/dinput_testing.h"
#include "platform/dinput/dinput_host.h"
#include "platform/dinput/dinput_sdl.h"
#include "platform/dinput/key_codes.h"

namespace {

// Most tests build SDL events by hand and pass them straight to dinput_sdl::HandleEvent, so they
// need no window. Devices made through Open belong to the fixture, which releases them before the
// interface.
class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dinput_host::SelectBackend(dinput_host::Backend::Sdl);
    void* object = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &IID_IDirectInput8A, &object, nullptr), DI_OK);
    di = static_cast<IDirectInput8A*>(object);
  }
  void TearDown() override {
    for (auto* device : devices) device->Release();
    if (di) di->Release();
    dinput_fake::Reset();  // back to the fake devices
  }
  // Format, cooperative level and buffer size are set before Acquire, because DirectInput refuses
  // to change them on an acquired device. The fixture keeps the returned pointer for release, so
  // callers must not release it themselves.
  IDirectInputDevice8A* Open(const GUID& guid, const DIDATAFORMAT& format, DWORD buffer) {
    IDirectInputDevice8A* device = nullptr;
    EXPECT_EQ(di->CreateDevice(guid, &device, nullptr), DI_OK);
    devices.push_back(device);
    device->SetDataFormat(&format);
    device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    DIPROPDWORD property{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, buffer};
    // With a buffer of 0 the property is left alone and the device is read by GetDeviceState only;
    // tests that call GetDeviceData need a size here.
    if (buffer) device->SetProperty(DIPROP_BUFFERSIZE, &property.diph);
    EXPECT_EQ(device->Acquire(), DI_OK);
    return device;
  }
  // Goes round SDL's own queue: the event has been handled when this returns, and no pump is
  // needed.
  static void Key(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    event.key.repeat = repeat ? 1 : 0;
    dinput_sdl::HandleEvent(event);
  }

  IDirectInput8A* di = nullptr;
  std::vector<IDirectInputDevice8A*> devices;
};

TEST_F(SdlInputTest, ScancodesBecomeKeyCodes) {
  EXPECT_EQ(dinput_host::ActiveBackend(), dinput_host::Backend::Sdl);
  IDirectInputDevice8A* keyboard = Open(GUID_SysKeyboard, c_dfDIKeyboard, 0);
  const struct {
    SDL_Scancode scancode;
    int code;
  } cases[] = {{SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_ESCAPE, 0x01},
               {SDL_SCANCODE_F10, dik::F10}, {SDL_SCANCODE_F12, dik::F12}, {SDL_SCANCODE_UP, dik::UP},
               {SDL_SCANCODE_RETURN, dik::RETURN}, {SDL_SCANCODE_GRAVE, dik::GRAVE}, {SDL_SCANCODE_RSHIFT, 0x36},
               {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_PAGEDOWN, dik::NEXT}};
  // Each key is released before the next case, so a wrong mapping cannot hide behind a key still
  // held from an earlier one.
  for (const auto& c : cases) {
    Key(c.scancode, true);
    uint8_t keys[256];
    ASSERT_EQ(keyboard->GetDeviceState(256, keys), DI_OK);
    EXPECT_EQ(keys[c.code], 0x80) << c.scancode;
    Key(c.scancode, false);
    ASSERT_EQ(keyboard->GetDeviceState(256, keys), DI_OK);
    EXPECT_EQ(keys[c.code], 0) << c.scancode;
  }
  // AsyncKeyState takes virtual key codes, not the codes of the table above. The low bit tells of
  // a press since the last query and the high bit of a key held now; F10 went down and up in the
  // loop, so only the low bit is set.
  EXPECT_EQ(static_cast<uint16_t>(dinput_host::AsyncKeyState(0x79)), 0x0001);  // F10 was pressed
}

TEST_F(SdlInputTest, MouseMotionIsHandedOverWholePerPoll) {
  // The buffer of 16 is needed because the test reads the motion as records and counts them.
  IDirectInputDevice8A* mouse = Open(GUID_SysMouse, c_dfDIMouse2, 16);
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.xrel = 4;
  event.motion.yrel = -2;
  dinput_sdl::HandleEvent(event);
  event.motion.xrel = 6;
  event.motion.yrel = 0;
  dinput_sdl::HandleEvent(event);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  dinput_sdl::HandleEvent(wheel);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_RIGHT;
  dinput_sdl::HandleEvent(button);

  // Poll may answer with a success code other than DI_OK, hence SUCCEEDED instead of a comparison.
  ASSERT_TRUE(SUCCEEDED(mouse->Poll()));
  DIDEVICEOBJECTDATA records[16];
  // Holds the room in the array on the way in and the number of records read on the way out.
  DWORD count = 16;
  ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
  int32_t x = 0, y = 0, z = 0, xRecords = 0;
  bool right = false;
  for (DWORD i = 0; i < count; ++i) {
    const int32_t value = static_cast<int32_t>(records[i].dwData);
    // The offsets are those of DIMOUSESTATE2: the axes at 0, 4 and 8 and the buttons from 12 on,
    // which puts the right button, number 1, at 13.
    if (records[i].dwOfs == 0) x = value, ++xRecords;
    if (records[i].dwOfs == 4) y = value;
    if (records[i].dwOfs == 8) z = value;
    if (records[i].dwOfs == 13) right = value == 0x80;
  }
  EXPECT_EQ(x, 10);
  // Two motion events came in, 4 and then 6, but the poll hands over their sum of 10 as a single
  // record.
  EXPECT_EQ(xRecords, 1);
  EXPECT_EQ(y, -2);
  // Two wheel steps at 120 each.
  EXPECT_EQ(z, 240);
  EXPECT_TRUE(right);
}

TEST_F(SdlInputTest, FocusLossReleasesKeysAndLosesTheDevices) {
  IDirectInputDevice8A* keyboard = Open(GUID_SysKeyboard, c_dfDIKeyboard, 0);
  Key(SDL_SCANCODE_SPACE, true);
  Key(SDL_SCANCODE_SPACE, true, true);  // key repeat is ignored
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  dinput_sdl::HandleEvent(focus);
  EXPECT_EQ(keyboard->Poll(), DIERR_INPUTLOST);
  EXPECT_TRUE(FAILED(keyboard->Acquire()));
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  dinput_sdl::HandleEvent(focus);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  uint8_t keys[256];
  ASSERT_EQ(keyboard->GetDeviceState(256, keys), DI_OK);
  // No SDL_KEYUP was ever sent for the space bar, so its release can only come from the focus
  // loss.
  EXPECT_EQ(keys[dik::SPACE], 0);
}

// SDL's queue handed to the device layer, as the window's event pump does.
void PumpSdlEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) dinput_sdl::HandleEvent(event);
}

// The context must point to a vector of DIDEVICEINSTANCEA. The main device type sits in the low
// byte of dwDevType, with the subtype above it, so the rest is masked off before comparing. The
// instance is copied because its pointer is good only during the callback.
BOOL CollectGameDevices(const DIDEVICEINSTANCEA* instance, void* context) {
  const DWORD type = instance->dwDevType & 0xFF;
  if (type == DI8DEVTYPE_JOYSTICK || type == DI8DEVTYPE_GAMEPAD)
    static_cast<std::vector<DIDEVICEINSTANCEA>*>(context)->push_back(*instance);
  return DIENUM_CONTINUE;
}

TEST_F(SdlInputTest, AGameDeviceUnpluggedAndPluggedInAgainWorksAgain) {
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  // The device layer learns of the new stick through the events SDL has queued, so they must be
  // pumped before anything is listed.
  PumpSdlEvents();
  std::vector<DIDEVICEINSTANCEA> listed;
  di->EnumDevices(DI8DEVCLASS_ALL, CollectGameDevices, &listed, DIEDFL_ALLDEVICES);
  ASSERT_EQ(listed.size(), 1u);
  const GUID guid = listed[0].guidInstance;
  IDirectInputDevice8A* stick = Open(guid, c_dfDIJoystick2, 0);
  // Captures index by reference, so after the stick is attached again it acts on the new one. SDL
  // finds a joystick by instance ID only once it has been opened, so the null check also shows
  // that the device layer opened it. The assertions leave just this lambda, not the test.
  auto press = [&](int button, bool down) {
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(joystick, nullptr);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, button, down ? SDL_PRESSED : SDL_RELEASED), 0);
    PumpSdlEvents();
  };
  // Reads as a game would: poll, acquire once if the device was lost, then fetch the state. A
  // failed acquire is returned, and the output is then left as it was.
  auto state = [&](IDirectInputDevice8A* device, DIJOYSTATE2* out) {
    HRESULT hr = device->Poll();
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) hr = device->Acquire();
    if (FAILED(hr)) return hr;
    return device->GetDeviceState(sizeof(DIJOYSTATE2), out);
  };
  DIJOYSTATE2 joy{};
  press(1, true);
  ASSERT_EQ(state(stick, &joy), DI_OK);
  EXPECT_EQ(joy.rgbButtons[1], 0x80);

  // Unplugged while the button is held.
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  PumpSdlEvents();
  // DI_NOTATTACHED is a success code in DirectInput, so the exact value is compared; FAILED would
  // not notice it.
  EXPECT_EQ(di->GetDeviceStatus(guid), DI_NOTATTACHED);
  EXPECT_EQ(stick->Poll(), DIERR_INPUTLOST);

  // Plugged in again: the same identity, attached, and the device opened
  // before it was unplugged reads the new state.
  index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  PumpSdlEvents();
  EXPECT_EQ(di->GetDeviceStatus(guid), DI_OK);
  // The callback appends, so without this the entry from the first listing would be counted again.
  listed.clear();
  di->EnumDevices(DI8DEVCLASS_ALL, CollectGameDevices, &listed, DIEDFL_ALLDEVICES);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].guidInstance == guid);
  press(2, true);
  joy = {};
  ASSERT_EQ(state(stick, &joy), DI_OK);
  // Button 1 was held when the stick went away and no release was sent for it; it must not come
  // back pressed.
  EXPECT_EQ(joy.rgbButtons[1], 0);
  EXPECT_EQ(joy.rgbButtons[2], 0x80);
  // A device opened now reads it too.
  IDirectInputDevice8A* fresh = Open(guid, c_dfDIJoystick2, 0);
  joy = {};
  ASSERT_EQ(state(fresh, &joy), DI_OK);
  EXPECT_EQ(joy.rgbButtons[2], 0x80);
  // The virtual stick belongs to SDL and would otherwise stay attached for the tests that follow.
  SDL_JoystickDetachVirtual(index);
  PumpSdlEvents();
}

TEST_F(SdlInputTest, EventsAreIgnoredWithTheFakeBackend) {
  // SetUp has selected the SDL backend; this switches to the fake devices before the key event
  // arrives.
  dinput_fake::Reset();
  Key(SDL_SCANCODE_A, true);
  EXPECT_EQ(dinput_host::AsyncKeyState('A'), 0);
}

// Stands outside the fixture, because SetUp would select the SDL backend explicitly. The automatic
// choice is made when SelectBackend is called, so the call is repeated after each change of the
// surroundings.
TEST(SdlInputChoice, AutomaticFollowsTheSdlWindow) {
  const char* video = std::getenv("VELMORA_VIDEO");
  // The text is copied because setenv and unsetenv may invalidate the pointer getenv returned;
  // afterwards the pointer only tells whether the variable was set.
  const std::string saved = video ? video : "";
  unsetenv("VELMORA_VIDEO");
  dinput_host::SelectBackend(dinput_host::Backend::Automatic);
  EXPECT_EQ(dinput_host::ActiveBackend(), dinput_host::Backend::Fake);  // no window
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  dinput_host::SelectBackend(dinput_host::Backend::Automatic);
  EXPECT_EQ(dinput_host::ActiveBackend(), dinput_host::Backend::Sdl);
  setenv("VELMORA_VIDEO", "null", 1);  // headless forced: the fake devices
  dinput_host::SelectBackend(dinput_host::Backend::Automatic);
  EXPECT_EQ(dinput_host::ActiveBackend(), dinput_host::Backend::Fake);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (video) setenv("VELMORA_VIDEO", saved.c_str(), 1);
  else unsetenv("VELMORA_VIDEO");
  dinput_fake::Reset();
}

}  // namespace

// Typed text: every key press of the SDL keyboard is kept once, in the
// order typed, however many come between two takes; key repeat adds none,
// a release none, and the presses wait for the reader that takes them.
TEST_F(SdlInputTest, KeyPressesAreTakenInTheOrderTypedOncePerPress) {
  int codes[8] = {};
  EXPECT_EQ(dinput_host::TakeKeyPresses(codes, 8), 0);
  // B, A, B within one frame, A held with repeats.
  Key(SDL_SCANCODE_B, true);
  Key(SDL_SCANCODE_B, false);
  Key(SDL_SCANCODE_A, true);
  Key(SDL_SCANCODE_A, true, true);
  Key(SDL_SCANCODE_B, true);
  Key(SDL_SCANCODE_A, true, true);
  Key(SDL_SCANCODE_B, false);
  Key(SDL_SCANCODE_A, false);
  // The eight events above hold three presses: B, A, B. Room for two takes the first pair and
  // leaves the last B queued.
  ASSERT_EQ(dinput_host::TakeKeyPresses(codes, 2), 2);
  EXPECT_EQ(codes[0], 0x30);  // B
  EXPECT_EQ(codes[1], 0x1E);  // A
  // What did not fit waits for the next take; then nothing is left.
  ASSERT_EQ(dinput_host::TakeKeyPresses(codes, 8), 1);
  EXPECT_EQ(codes[0], 0x30);
  EXPECT_EQ(dinput_host::TakeKeyPresses(codes, 8), 0);
}
