#pragma once
// What tests read back of the diagnostics sink: every entry in order, with
// its channel and the text as the program gave it.
#include <string>
#include <vector>

#include "platform/win32/diagnostics.h"

namespace diagnostics {

struct Entry {
  Channel channel;
  std::string text;
  bool operator==(const Entry&) const = default;
};
// A copy, so it can be read while other threads write.
std::vector<Entry> Journal();
void ClearJournal();
// Only the latest entries are kept, so a long run cannot grow without end.
constexpr size_t kMaxJournalEntries = 4096;

}  // namespace diagnostics
