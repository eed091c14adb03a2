#pragma once
// An ordered record of what the renderer was asked to do, so that tests can
// read back frames without a screen (render_journal_testing.h reads it).
// The running game keeps no journal unless VELMORA_RENDER_JOURNAL=1 asks
// for one: over a long run it would only cost memory.
#include <cstddef>
#include <string>

namespace render_journal {
void Record(std::string entry);
// Whether entries are kept at all.
bool Recording();
// A journal that is kept holds only the latest entries.
constexpr size_t kMaxEntries = 100000;
}  // namespace render_journal
