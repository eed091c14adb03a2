#pragma once
// Test controls of the video layer: failures of Init and SetMode on demand
// and how often they were called.
#include <functional>
#include <vector>

#include "platform/engine/video.h"

namespace video_faults {
// The next n calls fail; -1 makes every call fail; 0 ends the failures.
// The environment (VELMORA_FAIL_VIDEO_INIT, VELMORA_FAIL_VIDEO_MODE) sets
// the same counts at start.
void SetInitFailures(int n);
void SetModeFailures(int n);
// Every SetMode whose configuration does not pass the test fails (tests
// that need a mode to succeed only after certain settings were lowered).
void SetModeAccepts(std::function<bool(const VVideoConfig&)> accept);
// How many Init and SetMode calls were made since the last reset.
int InitCalls();
int ModeCalls();
void Reset();
}  // namespace video_faults

namespace video_adapters {
// The adapters the queries report from now on; an empty list returns to
// the host's.
void SetAdapters(std::vector<VAdapterInfo> adapters);
void Reset();
}  // namespace video_adapters
