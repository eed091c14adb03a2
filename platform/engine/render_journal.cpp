#include "platform/engine/render_journal.h"
#include "platform/engine/render_journal_testing.h"

namespace render_journal {
namespace {
std::vector<std::string>& Store() {
  static std::vector<std::string> entries;
  return entries;
}
}  // namespace

void Record(std::string entry) {
  auto& s = Store();
  if (s.size() >= kMaxEntries) s.erase(s.begin(), s.begin() + kMaxEntries / 2);
  s.push_back(std::move(entry));
}
const std::vector<std::string>& Entries() { return Store(); }
void Clear() { Store().clear(); }
}  // namespace render_journal
