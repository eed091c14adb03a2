// Parses arbitrary bytes as an input replay script.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dinput/input_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dinput_internal::ReplayScript script;
  std::string error;
  const bool parsed =
      dinput_internal::ParseReplay(std::string_view(reinterpret_cast<const char*>(data), size), &script, &error);
  if (!parsed && error.empty()) __builtin_trap();  // a refusal always names its line
  if (parsed) {
    if (script.devices.size() > 64) __builtin_trap();
    for (size_t i = 1; i < script.events.size(); ++i)
      if (script.events[i - 1].frame > script.events[i].frame) __builtin_trap();
  }
  return 0;
}
