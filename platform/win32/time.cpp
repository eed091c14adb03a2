/*
 * Serves the millisecond tick and the performance counter from the steady clock or from
 * replacements held in one shared Sources object. The tick and the counter are replaced
 * independently, so stepping the tick leaves the counter on its clock. Stepping has to be started
 * by StepTick before AdvanceSteppedTick has an effect.
 */
#include "platform/win32/time.h"
#include "platform/win32/time_testing.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {
struct Sources {
  std::function<uint32_t()> tick;
  std::function<int64_t()> counter;
  int64_t frequency = 1'000'000'000;
  bool counterOverridden = false;
  bool stepped = false;
  double steppedMs = 0;  // the stepped tick, kept whole in a double
};
Sources& S() {
  static Sources s;
  return s;
}
int64_t MonotonicNanoseconds() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

DWORD GetTickCount() {
  auto& s = S();
  // An installed source wins over stepping.
  if (s.tick) return s.tick();
  // Going through 64 bits makes the tick wrap at 2^32; a double too large for a DWORD has no
  // defined direct conversion.
  if (s.stepped) return static_cast<DWORD>(static_cast<uint64_t>(s.steppedMs));
  return static_cast<DWORD>(static_cast<uint64_t>(MonotonicNanoseconds() / 1'000'000));
}

BOOL QueryPerformanceCounter(int64_t* count) {
  auto& s = S();
  if (!count) return FALSE;
  if (s.counterOverridden) {
    if (s.frequency == 0 || !s.counter) return FALSE;
    *count = s.counter();
    return TRUE;
  }
  *count = MonotonicNanoseconds();
  return TRUE;
}

BOOL QueryPerformanceFrequency(int64_t* frequency) {
  auto& s = S();
  if (!frequency) return FALSE;
  if (s.counterOverridden && s.frequency == 0) return FALSE;
  *frequency = s.counterOverridden ? s.frequency : 1'000'000'000;
  return TRUE;
}

// Waits in real time even while the tick is stepped, and does not move that tick.
void Sleep(DWORD milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace win32_time {
void SetTickSource(std::function<uint32_t()> source) { S().tick = std::move(source); }
void SetCounterSource(std::function<int64_t()> source, int64_t frequency) {
  auto& s = S();
  s.counter = std::move(source);
  s.frequency = frequency;
  s.counterOverridden = true;
}
// Also ends stepping, so the tick follows the clock again.
void ResetSources() { S() = Sources{}; }
void StepTick() {
  auto& s = S();
  // A repeated call must not set a running replay back to zero.
  if (s.stepped) return;
  s.steppedMs = 0;
  s.stepped = true;
}
void AdvanceSteppedTick(double milliseconds) {
  auto& s = S();
  // Fractions add up across calls: three steps of 16.6 give 49.8, read as 49, where whole steps of
  // 16 would give 48.
  if (s.stepped && milliseconds > 0) s.steppedMs += milliseconds;
}
}  // namespace win32_time
