#pragma once
// What the game itself calls of the device layer: the backend choice, the
// once-per-frame replay step and the asynchronous key state. The SDL event
// hook is in dinput_sdl.h.
#include <cstdint>

#include "platform/dinput/dinput.h"
#include "platform/win32/keys.h"

union SDL_Event;

namespace dinput_host {

enum class Backend { Fake, Sdl, Automatic };

// The backend starts with the first use of the layer (normally the input
// plug-in's Init, after the window is open). Automatic, the default, takes
// SDL input when the SDL window is open (SDL's video is running) and
// VELMORA_VIDEO is not "null", else the fake devices. The fake devices load
// the replay file named by VELMORA_INPUT, if any. Selecting a backend starts
// the device world afresh; do it before the input plug-in's Init.
DINPUT_API void SelectBackend(Backend backend);
// Fake or Sdl: the backend in use.
DINPUT_API Backend ActiveBackend();

// Applies the replay lines of the current frame and moves to the next one.
// Call once per frame, before the input manager's update.
DINPUT_API void NextFrame();

// Key state of the keyboard in virtual-key terms: 0x8000 while down, bit 0
// when pressed since the previous query of that key.
DINPUT_API int16_t AsyncKeyState(int vk);

// Buttons of the system mouse: bit 1 left, 2 right, 4 middle (what the
// engine's mouse object reports). A button counts while it is down and, once,
// when it went down since the previous query, so a click shorter than a frame
// still reaches the menu.
DINPUT_API int MouseButtons();

// The keyboard's key presses (DirectInput key codes) since they were last
// taken, oldest first, at most `most` of them into `codes`; the answer is
// how many. The rest wait for the next call. Every press is there once, in
// the order it came, however many came within one frame; key repeat adds
// none. Losing the window's focus drops those not taken.
DINPUT_API int TakeKeyPresses(int* codes, int most);

// Makes GetAsyncKeyState answer from the device layer's keyboard.
inline void InstallAsyncKeyState() {
  SetAsyncKeyStateSource([](int vk) { return AsyncKeyState(vk); });
}

// The calls above that the game makes every frame, and the SDL event hook,
// as one table: the game takes the library at run time, as its input
// plug-in does, and finds the table under kHostCallsExport (C linkage).
struct HostCalls {
  void (*nextFrame)();
  int16_t (*asyncKeyState)(int vk);
  int (*mouseButtons)();
  int (*takeKeyPresses)(int* codes, int most);
  void (*handleEvent)(const SDL_Event& event);
};
using HostCallsFn = const HostCalls* (*)();
inline constexpr const char* kHostCallsExport = "DeviceHostCalls";

}  // namespace dinput_host
