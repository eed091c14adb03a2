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
