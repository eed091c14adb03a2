#pragma once
// One scrolling list of the menu: its entries, the entry in the top row, and
// the held scroll button's direction with its time accumulator. Eleven rows
// are shown at a time.
#include <algorithm>
#include <cstdint>
#include <vector>

constexpr int MENU_LIST_ROWS = 11;

template <class Entry>
struct cMenuList {
  std::vector<Entry> m_Entries;
  int32_t m_iFirstRow = 0;
  float m_fScrollAccumulator = 0;
  int32_t m_iScrollDirection = 0;  // -1 up, 0 none, +1 down
  int32_t m_iSelected = 0;         // used by the load list only; an entry index

  // The largest first row that still fills the rows.
  int LastFirstRow() const { return std::max(0, static_cast<int>(m_Entries.size()) - MENU_LIST_ROWS); }

  void Reset() { *this = cMenuList{}; }
};
