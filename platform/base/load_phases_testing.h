#pragma once
// Test control of the load record: a clock the test moves by hand, so the
// time charged to each phase is known exactly.
#include <chrono>

namespace load_phases {
// Null: the steady clock again.
void SetClockForTesting(std::chrono::steady_clock::time_point (*now)());
}  // namespace load_phases
