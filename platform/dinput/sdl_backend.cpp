/*
 * Feeds SDL keyboard, mouse and joystick input into the World of device models and plays force
 * feedback back through SDL. Start opens the joysticks and hooks FlushMouse and PlayHaptic into
 * the World; Stop undoes this. In between, HandleEvent translates each SDL event: keys, buttons,
 * axes and hats go straight to the World, while mouse motion gathers in the shared State until
 * FlushMouse hands it over. A joystick is tied to its model by the SDL instance ID kept in
 * backendId. An unplugged device keeps its model, so OpenJoystick can revive it later.
 */
#include "platform/dinput/sdl_backend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dinput/dinput_host.h"
#include "platform/dinput/dinput_sdl.h"

namespace dinput_internal::sdl_backend {
namespace {

// Two scancodes may lead to one key, as BACKSLASH and NONUSHASH both do to 0x2B. No entry uses
// code 0, which leaves it free to mean "no key" in KeyCodeOfScancode.
struct ScancodeKey {
  SDL_Scancode scancode;
  int dik;
};
// Keys by position, as DirectInput numbers them on a US layout.
constexpr ScancodeKey kScancodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

// The ready flags remember which SDL subsystems Start managed to open, so that Stop closes only
// those. pendingMouse holds the x, y and wheel movement not yet handed to the World.
struct State {
  bool running = false;
  bool joystickReady = false;
  bool hapticReady = false;
  int32_t pendingMouse[3]{};
};
// The state is created on first use and not deleted, so it can still be reached while static
// objects are being destroyed at exit.
State& S() {
  static State* state = new State;
  return *state;
}

// Detached models keep their old backendId, hence the test of attached. The pointer is borrowed
// from the World, and null means that no attached model has this ID.
DeviceModel* ModelOfJoystick(World& world, SDL_JoystickID id) {
  for (const auto& model : world.Models())
    if (model->backendId == id && model->attached) return model.get();
  return nullptr;
}

// deviceIndex is a place in SDL's current list and can shift as devices come and go; the instance
// ID read below stays with the joystick while it is connected.
void OpenJoystick(World& world, int deviceIndex) {
  // SDL also announces the joysticks present at start as added: open each once.
  if (ModelOfJoystick(world, SDL_JoystickGetDeviceInstanceID(deviceIndex))) return;
  SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
  if (!joystick) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
  dinput_fake::GameDeviceSpec device;
  const char* name = SDL_JoystickName(joystick);
  device.name = name ? name : "Game device";
  device.typeByte = SDL_IsGameController(deviceIndex) ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK;
  // The limits are what a DIJOYSTATE2 can hold: eight axes counting the two sliders, 128 buttons
  // and four POVs.
  device.axes = std::min(SDL_JoystickNumAxes(joystick), 8);
  device.buttons = std::min(SDL_JoystickNumButtons(joystick), 128);
  device.povs = std::min(SDL_JoystickNumHats(joystick), 4);
  SDL_Haptic* haptic = nullptr;
  if (S().hapticReady && SDL_JoystickIsHaptic(joystick) == 1) {
    haptic = SDL_HapticOpenFromJoystick(joystick);
    // PlayHaptic builds constant forces only, so a device that cannot play them is treated as
    // having no force feedback.
    if (haptic && !(SDL_HapticQuery(haptic) & SDL_HAPTIC_CONSTANT)) {
      SDL_HapticClose(haptic);
      haptic = nullptr;
    }
  }
  device.forceFeedback = haptic != nullptr;
  // The same model plugged in twice gets two identities that stay the same
  // from run to run, so saved bindings find their device again: the first
  // identity of the model that no attached device holds.
  const SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
  // Sixteen bytes of SDL's GUID, which identical devices can share, then four bytes for the copy
  // number.
  uint8_t seed[20];
  std::memcpy(seed, guid.data, 16);
  auto attachedWith = [&](const GUID& instance) {
    for (const auto& model : world.Models())
      if (model->attached && model->instance.guidInstance == instance) return true;
    return false;
  };
  // With two equal pads the first gets copy 0 and the second copy 1. If the first is unplugged and
  // comes back, copy 0 is free and it gets that again. The seed keeps the chosen number for the
  // lookup and the new model below.
  for (int32_t copy = 0;; ++copy) {
    std::memcpy(seed + 16, &copy, 4);
    if (!attachedWith(World::GuidOfSeed(seed, sizeof(seed)))) break;
  }
  // A device plugged in again takes its old record back, so the device
  // objects the game opened on it work again once they are re-acquired.
  DeviceModel* model = nullptr;
  if (auto old = world.Find(World::GuidOfSeed(seed, sizeof(seed))); old && !old->attached && old->backendId >= 0) {
    model = old.get();
    model->attached = true;
    model->joy = DIJOYSTATE2{};
    // A zeroed POV would read as pushed up, since 0 is the angle of up; 0xFFFFFFFF is centred.
    for (DWORD& pov : model->joy.rgdwPOV) pov = 0xFFFFFFFF;
  } else {
    model = world.AddGameDevice(device, seed, sizeof(seed));
  }
  model->backendId = id;
  model->haptic = haptic;
  // -1 means no effect has been uploaded to this device yet; PlayHaptic then creates one.
  model->hapticEffect = -1;
  const int axes = static_cast<int>(model->caps.dwAxes);
  // Takes over the positions SDL reports now instead of waiting for the first motion event. Adding
  // 32768 moves SDL's range of -32768..32767 to 0..65535, so a centred stick at 0 becomes 32768.
  for (int axis = 0; axis < axes; ++axis)
    world.SetJoyAxis(*model, axis, SDL_JoystickGetAxis(joystick, axis) + 32768);
}

// Angles are hundredths of a degree clockwise from up: right and down together are 135 degrees, or
// 13500. A centred hat takes the default.
DWORD HatToPov(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFF;
  }
}

// SDL counts the middle button before the right one and DirectInput the other way round, so the
// number cannot just be shifted. -1 makes HandleEvent drop the button.
int MouseButtonIndex(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

// Motion events arrive many per frame; each axis is handed over as one
// movement per poll so a buffered read sees the whole of it.
void FlushMouse() {
  World& world = World::Get();
  auto& pending = S().pendingMouse;
  for (int axis = 0; axis < 3; ++axis) {
    // An axis that did not move is skipped, so no empty movement is reported. Clearing the sum
    // afterwards keeps it from being delivered again at the next poll.
    if (pending[axis]) world.MoveMouse(axis, pending[axis]);
    pending[axis] = 0;
  }
}

// Runs as the World's effectHook and does nothing for a device without an open haptic handle. The
// device keeps one uploaded effect, which is changed and restarted on later calls.
void PlayHaptic(DeviceModel& model) {
  auto* haptic = static_cast<SDL_Haptic*>(model.haptic);
  if (!haptic) return;
  const auto& log = model.effect;
  SDL_HapticEffect effect{};
  effect.type = SDL_HAPTIC_CONSTANT;
  effect.constant.direction.type = SDL_HAPTIC_CARTESIAN;
  for (int i = 0; i < 3; ++i) effect.constant.direction.dir[i] = log.direction[i];
  // DirectInput counts microseconds and SDL milliseconds, so 250000 becomes 250. INFINITE must be
  // caught before the division, which would turn it into a finite time.
  effect.constant.length = log.duration == INFINITE ? SDL_HAPTIC_INFINITY
                                                    : static_cast<Uint32>(std::min<DWORD>(log.duration / 1000, 0x7FFFFFFF));
  // Magnitude and gain both have 10000 as full scale, and SDL's full level is 32767. Magnitude
  // 10000 at gain 5000 gives 16383.5, cut to 16383. The arithmetic is done in double so the
  // products cannot overflow an integer.
  const double level = static_cast<double>(log.magnitude) * log.gain / 10000.0 * 32767.0 / 10000.0;
  effect.constant.level = static_cast<Sint16>(std::clamp(level, -32767.0, 32767.0));
  // If the device refuses the update, the old effect is destroyed and a new one is made below.
  // Should that fail too, the ID stays negative, nothing is run, and the next call tries again.
  if (model.hapticEffect >= 0 && SDL_HapticUpdateEffect(haptic, model.hapticEffect, &effect) != 0) {
    SDL_HapticDestroyEffect(haptic, model.hapticEffect);
    model.hapticEffect = -1;
  }
  if (model.hapticEffect < 0) model.hapticEffect = SDL_HapticNewEffect(haptic, &effect);
  if (model.hapticEffect >= 0) SDL_HapticRunEffect(haptic, model.hapticEffect, 1);
}

}  // namespace

void CapturePointer(bool capture) {
  // While the window has the focus the mouse moves the game's own cursor
  // only: the system pointer is hidden and held, so there is one pointer
  // and it never leaves the window half way. It is given back with the focus.
  SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
}

// Returns 0 for a scancode that is not in the table.
int KeyCodeOfScancode(int scancode) {
  for (const auto& entry : kScancodes)
    if (entry.scancode == scancode) return entry.dik;
  return 0;
}

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// A second call while running does nothing. If the joystick or haptic subsystem fails to open,
// keyboard and mouse still work.
void Start(World& world) {
  State& state = S();
  if (state.running) return;
  state.running = true;
  state.joystickReady = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  // Has to come before the joysticks are opened, because OpenJoystick looks at hapticReady to
  // decide on force feedback.
  state.hapticReady = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  world.beforePoll = FlushMouse;
  world.effectHook = PlayHaptic;
  if (state.joystickReady)
    for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenJoystick(world, i);
  // The window may have the focus already: its focus event came before the
  // devices were opened.
  if (SDL_GetKeyboardFocus()) CapturePointer(true);
}

void Stop(World& world) {
  State& state = S();
  if (!state.running) return;
  for (const auto& model : world.Models()) {
    // The haptic handle was opened from the joystick, so it is closed before the joystick itself.
    if (model->haptic) SDL_HapticClose(static_cast<SDL_Haptic*>(model->haptic));
    model->haptic = nullptr;
    // SDL finds no joystick for the ID of a device that was unplugged and closed earlier, so
    // nothing is closed twice.
    if (model->backendId >= 0)
      if (SDL_Joystick* joystick = SDL_JoystickFromInstanceID(model->backendId)) SDL_JoystickClose(joystick);
  }
  world.beforePoll = nullptr;
  world.effectHook = nullptr;
  CapturePointer(false);
  // SDL counts the users of a subsystem, so each quit must match a successful init in Start.
  if (state.hapticReady) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  if (state.joystickReady) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  // Clears running, so that Start can work again, and drops mouse movement not yet delivered.
  state = State{};
}

}  // namespace dinput_internal::sdl_backend

namespace dinput_sdl {

// Events are ignored unless the SDL backend is the active one. Input from keys or joysticks that
// have no match in the tables or models is dropped.
void HandleEvent(const SDL_Event& event) {
  using namespace dinput_internal;
  if (dinput_host::ActiveBackend() != dinput_host::Backend::Sdl) return;
  World& world = World::Get();
  auto& pending = sdl_backend::S().pendingMouse;
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // A held key counts as one press; SDL's automatic repeats would otherwise press it again and
      // again.
      if (event.key.repeat) break;
      if (int code = sdl_backend::KeyCodeOfScancode(event.key.keysym.scancode))
        world.SetKey(code, event.type == SDL_KEYDOWN);
      break;
    case SDL_MOUSEMOTION:
      pending[0] += event.motion.xrel;
      pending[1] += event.motion.yrel;
      break;
    case SDL_MOUSEWHEEL: {
      int32_t notches = event.wheel.y;
      // SDL marks a wheel with reversed scrolling as flipped; the sign is turned back so that the
      // direction is the same for every setting.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // Windows counts 120 units per wheel notch, so two notches add 240.
      pending[2] += notches * 120;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (int button = sdl_backend::MouseButtonIndex(event.button.button); button >= 0)
        world.SetMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Movement gathered before the focus was lost must not reach the game at a later poll.
        pending[0] = pending[1] = pending[2] = 0;
        world.SetFocus(false);
        sdl_backend::CapturePointer(false);
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        world.SetFocus(true);
        sdl_backend::CapturePointer(true);
      }
      break;
    case SDL_JOYAXISMOTION:
      if (DeviceModel* model = sdl_backend::ModelOfJoystick(world, event.jaxis.which))
        world.SetJoyAxis(*model, event.jaxis.axis, event.jaxis.value + 32768);
      break;
    case SDL_JOYHATMOTION:
      if (DeviceModel* model = sdl_backend::ModelOfJoystick(world, event.jhat.which))
        world.SetJoyPov(*model, event.jhat.hat, sdl_backend::HatToPov(event.jhat.value));
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (DeviceModel* model = sdl_backend::ModelOfJoystick(world, event.jbutton.which))
        world.SetJoyButton(*model, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
      break;
    case SDL_JOYDEVICEADDED:
      // For an added device which is a device index; in the removed event below it is an instance
      // ID.
      if (sdl_backend::S().joystickReady) sdl_backend::OpenJoystick(world, event.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      if (DeviceModel* model = sdl_backend::ModelOfJoystick(world, event.jdevice.which)) {
        // From here on ModelOfJoystick no longer finds the model. The record itself stays in the
        // World, where OpenJoystick can take it up again.
        model->attached = false;
        if (model->haptic) SDL_HapticClose(static_cast<SDL_Haptic*>(model->haptic));
        model->haptic = nullptr;
        // Closing the haptic device destroys its effects, so the old effect ID must not be used
        // after a reconnect.
        model->hapticEffect = -1;
        if (SDL_Joystick* joystick = SDL_JoystickFromInstanceID(event.jdevice.which)) SDL_JoystickClose(joystick);
      }
      break;
    default:
      break;
  }
}

}  // namespace dinput_sdl
