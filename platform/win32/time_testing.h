#pragma once
// Test controls of the clocks: fixed tick and counter sources.
#include <cstdint>
#include <functional>

#include "platform/win32/time.h"

namespace win32_time {
// Replace the tick source (wraps at 2^32 like the original). Empty restores
// the clock.
void SetTickSource(std::function<uint32_t()> source);
// Replace the performance counter; frequency 0 makes the counter unavailable.
void SetCounterSource(std::function<int64_t()> source, int64_t frequency);
void ResetSources();
}  // namespace win32_time
