#pragma once
// The SDL side of the device layer. The window's event pump forwards every
// event here on the main thread, before the input manager's update.
#include "platform/dinput/dinput.h"

union SDL_Event;

namespace dinput_sdl {
// Keyboard, mouse, joystick and focus events update the devices; others are
// ignored. Does nothing unless the SDL backend is active.
DINPUT_API void HandleEvent(const SDL_Event& event);
}  // namespace dinput_sdl
