#pragma once
// Counts what the calling thread takes with operator new while a meter is
// active, and refuses (std::bad_alloc, or null from the nothrow forms) the
// allocation that would take it past its limit. The script host runs each
// call into a script under one, so a script that grows a string without end
// fails in the script instead of taking the machine's memory.
#include <cstddef>

class cAllocationMeter {
 public:
  explicit cAllocationMeter(std::size_t limit) : m_Limit(limit) {}

  // Starts counting again from zero; the limit and the refused mark stay
  // until cleared here too.
  void Reset() {
    m_Taken = 0;
    m_bRefused = false;
  }
  std::size_t Taken() const { return m_Taken; }
  std::size_t Limit() const { return m_Limit; }
  // An allocation was refused since the last Reset.
  bool Refused() const { return m_bRefused; }

  // Counts size; false (and marked refused) when it does not fit.
  bool Take(std::size_t size) {
    if (size > m_Limit - m_Taken) {
      m_bRefused = true;
      return false;
    }
    m_Taken += size;
    return true;
  }

 private:
  std::size_t m_Limit;
  std::size_t m_Taken = 0;
  bool m_bRefused = false;
};

// While it lives, the calling thread's allocations count against meter
// (nested scopes: the innermost counts; a null meter counts nothing).
class cAllocationMeterScope {
 public:
  explicit cAllocationMeterScope(cAllocationMeter* meter);
  ~cAllocationMeterScope();
  cAllocationMeterScope(const cAllocationMeterScope&) = delete;
  cAllocationMeterScope& operator=(const cAllocationMeterScope&) = delete;

 private:
  cAllocationMeter* m_pPrevious;
};
