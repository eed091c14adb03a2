#pragma once
// The application clock: seconds since the last reset, with pause and
// resume, a clamped per-frame delta, an optional fixed frame time and an
// optional stepped clock.
#include <cstdint>

class cGameTimer {
 public:
  static constexpr double kMinFrameTime = 0.00001;
  static constexpr double kMaxFrameTime = 0.1;

  cGameTimer();
  void Reset();
  double GetTime() const;
  void Tick();
  double GetFrameTime() const;
  void SetFixedFrameTime(double seconds) { m_dFixedFrameTime = seconds; }
  // A stepped clock: from now on the time moves only in Tick, by the step
  // (unless paused), so a run plays the same whatever the machine's speed.
  // 0 returns to the real clock from where the stepped one stood.
  void SetStep(double seconds);
  void Pause();
  void Resume();
  bool IsPaused() const { return m_bPaused; }

 private:
  bool m_bUseCounter = false;
  int64_t m_iFrequency = 1000;
  int64_t m_iBaseCounter = 0;
  uint32_t m_iBaseTick = 0;
  bool m_bPaused = false;
  double m_dOffset = 0.0;
  double m_dPauseMoment = 0.0;
  double m_dDelta = 0.0;
  double m_dLastTime = 0.0;
  double m_dFixedFrameTime = 0.0;
  double m_dStep = 0.0;
  double m_dSteppedNow = 0.0;
};

// The game's own generator: one 32-bit seed, a multiplicative step modulo
// 2^32 - 1.
class cRandomGenerator {
 public:
  cRandomGenerator();  // seeded from the millisecond tick
  explicit cRandomGenerator(uint32_t seed) : m_iSeed(seed) {}
  void SetSeed(uint32_t seed) { m_iSeed = seed; }
  uint32_t GetSeed() const { return m_iSeed; }
  uint32_t Next();
  double NextFloat();
  // [lo, hi) for lo < hi; lo when they are equal (without drawing).
  uint32_t RandomInt(uint32_t lo, uint32_t hi);
  float RandomFloat(float a, float b);

 private:
  uint32_t m_iSeed;
};
