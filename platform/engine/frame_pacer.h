#pragma once
// Keeps presented frames at most at a display's rate: a frame that comes
// early waits for its slot, a frame that comes late starts the count anew
// instead of letting later frames catch up in a burst.
#include <chrono>
#include <thread>

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Hz of 0 or less: 60.
  explicit FramePacer(int hz = 60) { SetRate(hz); }
  void SetRate(int hz) { m_Frame = std::chrono::microseconds(1000000 / (hz > 0 ? hz : 60)); }

  // When the frame presented at now may be followed by the next one.
  Clock::time_point NextSlot(Clock::time_point now) {
    if (m_Next < now - m_Frame) m_Next = now;
    m_Next += m_Frame;
    return m_Next;
  }
  void Wait() { std::this_thread::sleep_until(NextSlot(Clock::now())); }

 private:
  Clock::duration m_Frame{};
  Clock::time_point m_Next{};
};
