#pragma once
// Test controls of the device layer: which devices exist and what they
// report. The system mouse and keyboard always exist; game devices are added
// here or by a replay file. Everything runs on the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dinput/dinput.h"

namespace dinput_fake {

struct GameDeviceSpec {
  std::string name = "Fake Joystick";
  DWORD typeByte = DI8DEVTYPE_JOYSTICK;  // 0x14 joystick, 0x15 gamepad, others allowed
  int axes = 2;                          // at most 8: X, Y, Z, Rx, Ry, Rz, two sliders
  int buttons = 8;                       // at most 128
  int povs = 0;                          // at most 4
  bool forceFeedback = false;            // the first min(axes, 2) axes are actuators
};

// The constant-force effect of a device as last created or set.
struct EffectLog {
  bool created = false;
  int setCount = 0;       // SetParameters calls that succeeded
  int starts = 0;         // starts (SetParameters with DIEP_START, or Start)
  DWORD changeFlags = 0;  // flags of the last SetParameters
  DWORD flags = 0;
  DWORD duration = 0;
  DWORD gain = 0;
  DWORD triggerButton = 0;
  DWORD axisCount = 0;
  DWORD axes[3]{};
  int32_t direction[3]{};
  int32_t magnitude = 0;
};

// Back to the start: the system mouse and keyboard, focus, nothing pressed,
// no game devices, no failures, no replay.
DINPUT_API void Reset();
// Adds a game device; answers its index among game devices (0, 1, ...).
DINPUT_API int AddGameDevice(const GameDeviceSpec& device);
DINPUT_API GUID GameDeviceGuid(int device);
DINPUT_API void SetAttached(int device, bool attached);  // status DI_NOTATTACHED while false

DINPUT_API void SetKey(int dik, bool down);
DINPUT_API void MoveMouse(int axis, int32_t delta);  // 0 X, 1 Y, 2 wheel (120 a notch)
DINPUT_API void SetMouseButton(int button, bool down);
DINPUT_API void SetJoyAxis(int device, int axis, int32_t value);  // axis 0..7, value 0..65535
DINPUT_API void SetJoyButton(int device, int button, bool down);
DINPUT_API void SetJoyPov(int device, int pov, DWORD value);  // hundredths of degrees, 0xFFFFFFFF centred
// Losing the focus lets go of every key and mouse button, makes every
// acquired device report input lost and keeps Acquire failing until the focus
// comes back.
DINPUT_API void SetFocus(bool focus);

// Failures on demand: DirectInput8Create fails; DIPROP_BUFFERSIZE is refused.
DINPUT_API void SetCreateFails(bool fail);
DINPUT_API void SetBufferSizeFails(bool fail);

DINPUT_API EffectLog Effect(const GUID& device);
// Buffer sizes (DIPROP_BUFFERSIZE) of the open device objects of a device,
// oldest first.
DINPUT_API std::vector<DWORD> OpenBufferSizes(const GUID& device);

// Replay: load a script (see README.md). Answers false and names the first
// bad line in *error when the text does not parse; nothing is loaded then.
DINPUT_API bool LoadReplayText(const std::string& text, std::string* error);
DINPUT_API bool LoadReplayFile(const char* path, std::string* error);
DINPUT_API int ReplayFrame();  // the frame the next NextFrame applies

}  // namespace dinput_fake
