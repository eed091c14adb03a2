#pragma once
// Millisecond tick and performance counter. Both read the monotonic clock
// unless a test installs its own source.
#include <cstdint>
#include <functional>

#include "platform/win32/types.h"

DWORD GetTickCount();
BOOL QueryPerformanceCounter(int64_t* count);
BOOL QueryPerformanceFrequency(int64_t* frequency);
void Sleep(DWORD milliseconds);

namespace win32_time {
// Replace the tick source (wraps at 2^32 like the original). Empty restores
// the clock.
void SetTickSource(std::function<uint32_t()> source);
// Replace the performance counter; frequency 0 makes the counter unavailable.
void SetCounterSource(std::function<int64_t()> source, int64_t frequency);
void ResetSources();
}  // namespace win32_time
