#pragma once
// The replay script of the fake devices (format in README.md): game devices
// declared up front, then timed events applied one frame at a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dinput/dinput_testing.h"

namespace dinput_internal {

struct ReplayEvent {
  enum class Kind { Key, MouseAxis, MouseButton, JoyAxis, JoyButton, JoyPov, Focus };
  int64_t frame = 0;
  Kind kind = Kind::Key;
  int device = 0;  // game device for the joy kinds
  int index = 0;   // key code, axis, button or POV
  int64_t value = 0;
};

struct ReplayScript {
  std::vector<dinput_fake::GameDeviceSpec> devices;
  std::vector<ReplayEvent> events;  // in frame order, file order within a frame
};

// False with "line N: what" in *error on the first line that does not parse.
bool ParseReplay(std::string_view text, ReplayScript* script, std::string* error);

}  // namespace dinput_internal
