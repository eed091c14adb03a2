#pragma once
// Millisecond tick and performance counter. Both read the monotonic clock
// unless a test installs its own source, or a replay steps the tick.
#include <cstdint>
#include <functional>

#include "platform/win32/types.h"

DWORD GetTickCount();
BOOL QueryPerformanceCounter(int64_t* count);
BOOL QueryPerformanceFrequency(int64_t* frequency);
void Sleep(DWORD milliseconds);

namespace win32_time {
// A replay at a fixed frame rate: the millisecond tick no longer follows
// the wall clock but starts at zero and moves only by AdvanceSteppedTick,
// so what reads it plays out the same on any machine and in every run.
void StepTick();
void AdvanceSteppedTick(double milliseconds);
}  // namespace win32_time
