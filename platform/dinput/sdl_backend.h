#pragma once
// The SDL2 backend of the device world: keyboard, mouse, joysticks and
// haptics. Internal to the dinput8 library.
#include "platform/dinput/device_world.h"

namespace dinput_internal::sdl_backend {
// SDL's video is running: the SDL window backend is in use.
bool VideoRunning();
void Start(World& world);  // opens the joysticks present now
void Stop(World& world);
// The SDL key code table: DirectInput key code of an SDL scancode, 0 if none.
int KeyCodeOfScancode(int scancode);
// SDL's relative mouse mode: on while the window has the focus.
void CapturePointer(bool capture);
}  // namespace dinput_internal::sdl_backend
