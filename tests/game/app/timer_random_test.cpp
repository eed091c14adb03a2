/*
 * Drives the game timer from a hand-moved performance counter, or from a fake millisecond tick, so
 * the expected times are exact and no test sleeps. The fixture installs the counter before each
 * timer test and resets the clock sources afterwards. Timers are constructed inside the test
 * bodies because their zero point is the reading at construction. The random generator tests need
 * no clock and compare draws with a recomputed sequence, fixed seeds and range bounds.
 */
#include <gtest/gtest.h>

#include "game/app/game_timer.h"
#include "platform/win32/time.h"
#include "platform/win32/time_testing.h"

namespace {
// A performance counter the test moves by hand, in microseconds.
struct ManualClock {
  static inline int64_t now = 0;
  static void Install() {
    // Starting at one second rather than zero means a timer that forgot to subtract its own first
    // reading would show 1.0 after construction.
    now = 1'000'000;
    win32_time::SetCounterSource([] { return now; }, 1'000'000);
  }
  static void Advance(double seconds) { now += static_cast<int64_t>(seconds * 1e6); }
};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { ManualClock::Install(); }
  void TearDown() override { win32_time::ResetSources(); }
};
}  // namespace

TEST_F(TimerTest, ResetStartsAtZeroWithTheSmallestFrame) {
  cGameTimer t;
  EXPECT_DOUBLE_EQ(t.GetTime(), 0.0);
  EXPECT_DOUBLE_EQ(t.GetFrameTime(), cGameTimer::kMinFrameTime);
}

TEST_F(TimerTest, FrameTimeIsClampedBothWays) {
  // The frame time is held between 0.00001 and 0.1: a 2.0 s stall counts as 0.1 and no movement as
  // 0.00001, while values inside the range pass unchanged.
  struct Case {
    double stall, expected;
  } cases[] = {{2.0, 0.1}, {0.0, 0.00001}, {0.016, 0.016}, {0.1, 0.1}};
  cGameTimer t;
  for (const auto& c : cases) {
    ManualClock::Advance(c.stall);
    t.Tick();
    EXPECT_NEAR(t.GetFrameTime(), c.expected, 1e-9) << c.stall;
  }
}

TEST_F(TimerTest, PauseHoldsTheClockAndResumeRemovesThePausedSpan) {
  cGameTimer t;
  ManualClock::Advance(3.0);
  t.Tick();
  t.Pause();
  EXPECT_TRUE(t.IsPaused());
  double paused = t.GetTime();
  // The clock shows the full 3.0 s although a frame that long is clamped to 0.1; the clamp does
  // not shorten the running time.
  EXPECT_DOUBLE_EQ(paused, 3.0);
  ManualClock::Advance(1.0);
  EXPECT_DOUBLE_EQ(t.GetTime(), paused);
  EXPECT_DOUBLE_EQ(t.GetFrameTime(), 0.0);
  t.SetFixedFrameTime(1.0 / 12.0);
  EXPECT_DOUBLE_EQ(t.GetFrameTime(), 0.0);  // paused beats fixed
  t.Pause();                                // a second pause changes nothing
  t.Resume();
  EXPECT_FALSE(t.IsPaused());
  EXPECT_NEAR(t.GetTime(), paused, 1e-9);
  ManualClock::Advance(0.02);
  // The fixed value must go before the tick, or the frame time would read 1/12 instead of the
  // measured 0.02.
  t.SetFixedFrameTime(0.0);
  t.Tick();
  EXPECT_NEAR(t.GetFrameTime(), 0.02, 1e-9);  // not the length of the pause
  t.Resume();                                 // not paused: no effect
  EXPECT_NEAR(t.GetTime(), paused + 0.02, 1e-9);
}

TEST_F(TimerTest, FixedFrameTimeReplacesTheMeasuredDelta) {
  cGameTimer t;
  t.SetFixedFrameTime(static_cast<double>(1.0f / 12.0f));
  ManualClock::Advance(0.5);
  t.Tick();
  EXPECT_DOUBLE_EQ(t.GetFrameTime(), static_cast<double>(1.0f / 12.0f));
  // Without another tick the measured 0.5 s shows through again, clamped to 0.1.
  t.SetFixedFrameTime(0.0);
  EXPECT_DOUBLE_EQ(t.GetFrameTime(), 0.1);
}

TEST_F(TimerTest, ASteppedClockMovesOnlyByItsStepAndHandsBackWithoutAJump) {
  cGameTimer t;
  ManualClock::Advance(2.0);
  t.Tick();
  t.SetStep(0.25);
  // However long the machine takes, each frame is one step.
  for (double stall : {0.0, 5.0, 0.001}) {
    ManualClock::Advance(stall);
    t.Tick();
    EXPECT_DOUBLE_EQ(t.GetFrameTime(), 0.25);
  }
  EXPECT_DOUBLE_EQ(t.GetTime(), 2.75);
  // A pause stops the steps and the resume adds nothing.
  t.Pause();
  t.Tick();
  EXPECT_DOUBLE_EQ(t.GetFrameTime(), 0.0);
  ManualClock::Advance(10.0);
  t.Resume();
  EXPECT_DOUBLE_EQ(t.GetTime(), 2.75);
  t.Tick();
  EXPECT_DOUBLE_EQ(t.GetTime(), 3.0);
  // Back on the real clock, time goes on from the stepped reading.
  t.SetStep(0.0);
  // The counter has moved 2.0 + 5.001 + 10.0 = 17.001 s by now, yet the reading must stay at the
  // stepped 3.0.
  EXPECT_NEAR(t.GetTime(), 3.0, 1e-9);
  ManualClock::Advance(0.05);
  t.Tick();
  EXPECT_NEAR(t.GetTime(), 3.05, 1e-9);
  EXPECT_NEAR(t.GetFrameTime(), 0.05, 1e-9);
}

TEST_F(TimerTest, TheMillisecondTickServesWhenThereIsNoCounterAndSurvivesItsWrap) {
  static uint32_t tick = 0xFFFFFF00u;  // 256 ms before the wrap
  win32_time::SetCounterSource(nullptr, 0);
  win32_time::SetTickSource([] { return tick; });
  cGameTimer t;
  // 0xFFFFFF00 + 1000 leaves 744 in 32 bits, but the unsigned difference from the start is still
  // 1000 ms.
  tick += 1000;  // wraps
  EXPECT_NEAR(t.GetTime(), 1.0, 1e-9);
}

TEST(RandomGenerator, KnownSequenceFromSeedOne) {
  cRandomGenerator r(1);
  EXPECT_EQ(r.Next(), 275604540u);
  // Each step is seed x 275604541 mod (2^32 - 1), returned minus one.
  uint64_t seed = 275604541u;
  for (int i = 0; i < 1000; ++i) {
    // The 64-bit product cannot overflow, since the multiplier is below 2^29 and the seed below
    // 2^32.
    seed = seed * 275604541ull % 4294967295ull;
    ASSERT_EQ(r.Next(), static_cast<uint32_t>(seed - 1));
  }
}

// Both seeds are 0 modulo 2^32 - 1, so multiplying never leaves 0 and the minus one wraps to
// 0xFFFFFFFF. Dividing by 2^32 keeps even that draw below 1.0.
TEST(RandomGenerator, DegenerateSeedsStayAtTheTop) {
  for (uint32_t seed : {0u, 0xFFFFFFFFu}) {
    cRandomGenerator r(seed);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Next(), 0xFFFFFFFFu);
    r.SetSeed(seed);
    EXPECT_DOUBLE_EQ(r.NextFloat(), 4294967295.0 / 4294967296.0);
  }
}

TEST(RandomGenerator, RangesAndTheEmptyRange) {
  cRandomGenerator r(12345);
  EXPECT_EQ(r.RandomInt(5, 5), 5u);
  EXPECT_EQ(r.GetSeed(), 12345u);  // no draw
  for (int i = 0; i < 1000; ++i) {
    uint32_t v = r.RandomInt(10, 20);
    ASSERT_GE(v, 10u);
    ASSERT_LT(v, 20u);
    float f = r.RandomFloat(-2.0f, 3.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LT(f, 3.0f);
    double d = r.NextFloat();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
}
