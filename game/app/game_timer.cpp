#include "game/app/game_timer.h"

#include <algorithm>

#include "platform/win32/time.h"

cGameTimer::cGameTimer() { Reset(); }

void cGameTimer::Reset() {
  int64_t frequency = 0, counter = 0;
  m_bUseCounter = QueryPerformanceFrequency(&frequency) && frequency > 0 && QueryPerformanceCounter(&counter);
  if (m_bUseCounter) {
    m_iFrequency = frequency;
    m_iBaseCounter = counter;
  } else {
    m_iFrequency = 1000;
    m_iBaseTick = GetTickCount();
  }
  m_bPaused = false;
  m_dOffset = 0.0;
  m_dLastTime = 0.0;
  m_dSteppedNow = 0.0;
  Tick();
}

void cGameTimer::SetStep(double seconds) {
  if (seconds > 0.0 && m_dStep <= 0.0) {
    m_dSteppedNow = GetTime();
  } else if (seconds <= 0.0 && m_dStep > 0.0) {
    // Back to the real clock at the stepped reading: the offset absorbs the
    // difference so time never jumps.
    const double stepped = m_bPaused ? m_dPauseMoment : m_dSteppedNow;
    m_dStep = 0.0;
    const bool paused = m_bPaused;
    m_bPaused = false;
    m_dOffset += GetTime() - stepped;
    m_bPaused = paused;
  }
  m_dStep = seconds > 0.0 ? seconds : 0.0;
}

double cGameTimer::GetTime() const {
  if (m_bPaused) return m_dPauseMoment;
  if (m_dStep > 0.0) return m_dSteppedNow;
  double elapsed;
  if (m_bUseCounter) {
    int64_t now = 0;
    QueryPerformanceCounter(&now);
    elapsed = static_cast<double>(now - m_iBaseCounter) / static_cast<double>(m_iFrequency);
  } else {
    // Unsigned difference: survives the tick's wrap at 2^32.
    uint32_t ticks = GetTickCount() - m_iBaseTick;
    elapsed = static_cast<double>(ticks) / 1000.0;
  }
  return elapsed - m_dOffset;
}

void cGameTimer::Tick() {
  if (m_dStep > 0.0) {
    if (!m_bPaused) m_dSteppedNow += m_dStep;
    m_dDelta = m_dStep;
    m_dLastTime = GetTime();
    return;
  }
  m_dDelta = std::clamp(GetTime() - m_dLastTime, kMinFrameTime, kMaxFrameTime);
  m_dLastTime = GetTime();
}

double cGameTimer::GetFrameTime() const {
  if (m_bPaused) return 0.0;
  if (m_dFixedFrameTime != 0.0) return m_dFixedFrameTime;
  return m_dDelta;
}

void cGameTimer::Pause() {
  if (m_bPaused) return;
  m_dPauseMoment = GetTime();
  m_bPaused = true;
}

void cGameTimer::Resume() {
  if (!m_bPaused) return;
  m_bPaused = false;
  // The clock goes on from the pause moment. The last frame's reading is a
  // time on that same clock, so it stays and the first frame after the
  // pause is an ordinary frame's time: moved on by the paused span too, it
  // would lie ahead of the clock and that frame would come out at the
  // minimum instead.
  double span = GetTime() - m_dPauseMoment;
  m_dOffset += span;
}

cRandomGenerator::cRandomGenerator() : m_iSeed(GetTickCount()) {}

uint32_t cRandomGenerator::Next() {
  m_iSeed = static_cast<uint32_t>((static_cast<uint64_t>(m_iSeed) * 275604541ull) % 4294967295ull);
  return m_iSeed - 1u;
}

double cRandomGenerator::NextFloat() { return static_cast<double>(Next()) / 4294967296.0; }

uint32_t cRandomGenerator::RandomInt(uint32_t lo, uint32_t hi) {
  if (lo == hi) return lo;
  return Next() % (hi - lo) + lo;
}

float cRandomGenerator::RandomFloat(float a, float b) {
  return static_cast<float>(NextFloat() * static_cast<double>(b - a) + static_cast<double>(a));
}
