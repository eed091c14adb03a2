/*
 * Keeps one process-wide list of entries behind a flag, which the environment sets on first use
 * and Clear or StopRecording override.
 */
#include "platform/engine/render_journal.h"

#include <cstdlib>
#include <cstring>

#include "platform/engine/render_journal_testing.h"

namespace render_journal {
namespace {
std::vector<std::string>& Store() {
  static std::vector<std::string> entries;
  return entries;
}
bool& RecordingFlag() {
  static bool recording = [] {
    const char* on = std::getenv("VELMORA_RENDER_JOURNAL");
    return on && std::strcmp(on, "1") == 0;
  }();
  return recording;
}
}  // namespace

bool Recording() { return RecordingFlag(); }

void Record(std::string entry) {
  if (!RecordingFlag()) return;
  auto& s = Store();
  // Dropping half at once makes the costly shift rare: at 100000 entries the oldest 50000 go, and
  // the next 50000 records need no erase.
  if (s.size() >= kMaxEntries) s.erase(s.begin(), s.begin() + kMaxEntries / 2);
  s.push_back(std::move(entry));
}
const std::vector<std::string>& Entries() { return Store(); }
void Clear() {
  Store().clear();
  RecordingFlag() = true;
}
void StopRecording() {
  Store().clear();
  RecordingFlag() = false;
}
}  // namespace render_journal
