#pragma once
// Everything the platform layer takes from the environment at start: which
// backend runs (VELMORA_VIDEO, VELMORA_AUDIO and whether a display is there),
// the headless frame budget, a fixed frame rate, the replay file and the failure switches
// VELMORA_FAIL_<name>. Read here and nowhere else; header-only so the
// device layer's shared library shares it without linking the rest.
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform_env {

enum class Backend { Automatic, Null, Sdl, Manual };

namespace detail {
inline const char* Get(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}
inline Backend Parse(const char* v, bool manualAllowed) {
  if (!v) return Backend::Automatic;
  if (std::strcmp(v, "null") == 0) return Backend::Null;
  if (std::strcmp(v, "sdl") == 0) return Backend::Sdl;
  if (manualAllowed && std::strcmp(v, "manual") == 0) return Backend::Manual;
  return Backend::Automatic;
}
}  // namespace detail

// VELMORA_VIDEO=null|sdl; anything else is Automatic.
inline Backend VideoRequest() { return detail::Parse(detail::Get("VELMORA_VIDEO"), false); }
// VELMORA_AUDIO=null|sdl|manual; anything else is Automatic.
inline Backend AudioRequest() { return detail::Parse(detail::Get("VELMORA_AUDIO"), true); }

// A desktop to open a window on.
inline bool DisplayPresent() {
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// The window opens through SDL when asked, or when nothing is asked and a
// display is there; else the null video backend runs.
inline bool WantSdlVideo() {
  switch (VideoRequest()) {
    case Backend::Null: return false;
    case Backend::Sdl: return true;
    default: return DisplayPresent();
  }
}

// VELMORA_FRAMES=N: the null video backend's window closes after N frames;
// -1 when unset or not a whole number >= 0.
inline long FrameBudget() {
  const char* v = detail::Get("VELMORA_FRAMES");
  if (!v) return -1;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (end && *end == '\0' && n >= 0) ? n : -1;
}

// VELMORA_FRAME_RATE=N: every frame is 1/N s of game time on both clocks
// and on the millisecond tick, and headless frames go as fast as they can,
// so a replay plays the same game whatever the machine's speed; 0 when
// unset or not a whole number in 1..1000.
inline int FixedFrameRate() {
  const char* v = detail::Get("VELMORA_FRAME_RATE");
  if (!v) return 0;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (end && *end == '\0' && n >= 1 && n <= 1000) ? static_cast<int>(n) : 0;
}

// VELMORA_INPUT: the replay file of the fake input devices, or null.
inline const char* ReplayFile() { return detail::Get("VELMORA_INPUT"); }

// VELMORA_KILL_IN_PLACE_SAVE=N: the program kills itself just before step N
// of a linked settings file's write in place (the steps are numbered in
// game/app/settings_record_testing.h), for whole-program runs of what the
// next start makes of it; -1 when unset.
inline int KillBeforeInPlaceStep() {
  const char* v = detail::Get("VELMORA_KILL_IN_PLACE_SAVE");
  return v ? std::atoi(v) : -1;
}

// VELMORA_GL_COUNTERS=<file>: the OpenGL renderer counts what each frame
// costs the GPU (samples written, primitives) and writes the totals there
// when it closes; null when unset.
inline const char* GlCountersFile() { return detail::Get("VELMORA_GL_COUNTERS"); }

// VELMORA_DISPLAY_MODES=<w>x<h>[,<w>x<h>...]: the sizes the display offers
// in place of the host's (tests); null when unset.
inline const char* DisplayModes() { return detail::Get("VELMORA_DISPLAY_MODES"); }

// VELMORA_GL_CAPTURE=<file>: the OpenGL renderer writes the triangles of one
// frame's 3-D views, as drawn, to the file (for the benchmarks); null when
// unset. VELMORA_GL_CAPTURE_FRAME=<n>: that frame is the n-th shown (1 when
// unset or not a whole number from 1 on).
inline const char* GlCaptureFile() { return detail::Get("VELMORA_GL_CAPTURE"); }
inline long GlCaptureFrame() {
  const char* v = detail::Get("VELMORA_GL_CAPTURE_FRAME");
  if (!v) return 1;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return (end && *end == '\0' && n >= 1) ? n : 1;
}

// VELMORA_FAIL_<name> set to anything but "0": that service fails on start.
inline bool FailureSwitch(const char* name) {
  const char* v = detail::Get(("VELMORA_FAIL_" + std::string(name)).c_str());
  return v && std::strcmp(v, "0") != 0;
}

// VELMORA_FAIL_<name>=N: how many calls fail (-1 every call); 0 when unset.
inline int FailureCount(const char* name) {
  const char* v = std::getenv(("VELMORA_FAIL_" + std::string(name)).c_str());
  return v ? std::atoi(v) : 0;
}

}  // namespace platform_env
