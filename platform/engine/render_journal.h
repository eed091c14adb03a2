#pragma once
// An ordered record of what the renderer was asked to do, kept by every
// video backend so that tests can read back frames without a screen
// (render_journal_testing.h reads it).
#include <cstddef>
#include <string>

namespace render_journal {
void Record(std::string entry);
// Off by default outside tests would waste memory over a long run, so the
// journal keeps only the latest entries.
constexpr size_t kMaxEntries = 100000;
}  // namespace render_journal
