#include "platform/win32/debug_output.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/diagnostics.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
// Only the most recent lines are kept so a long run cannot grow without end.
constexpr size_t kMaxCaptured = 4096;
}  // namespace

void OutputDebugStringA(const char* text) {
  if (!text) return;
  diagnostics::Debugger(text);
  std::lock_guard<std::mutex> guard(g_lock);
  auto& lines = Lines();
  if (lines.size() >= kMaxCaptured) lines.erase(lines.begin(), lines.begin() + kMaxCaptured / 2);
  lines.emplace_back(text);
}

namespace debug_output {
const std::vector<std::string>& Captured() { return Lines(); }
void Clear() {
  std::lock_guard<std::mutex> guard(g_lock);
  Lines().clear();
}
}  // namespace debug_output
