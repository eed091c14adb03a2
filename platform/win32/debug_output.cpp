#include "platform/win32/debug_output.h"

#include <cstdio>
#include <cstdlib>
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
  static const bool echo = std::getenv("VELMORA_DEBUG_OUTPUT") != nullptr;
  if (echo) std::fputs(text, stderr);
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
