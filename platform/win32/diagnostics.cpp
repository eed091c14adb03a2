/*
 * Each output function first journals the text as given, then writes a UTF-8 copy to stderr or the
 * log file. The journal is one process-wide list guarded by g_lock. The lock is released before
 * writing, so text from several threads may come out in another order than the journal shows.
 */
#include "platform/win32/diagnostics.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/win32/diagnostics_testing.h"

namespace diagnostics {
namespace {

std::mutex g_lock;
// Built on first use, so code running during static initialisation can already journal.
std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

void Keep(Channel channel, std::string_view text) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto& entries = Entries();
  // Dropping the older half at once, 2048 of 4096, spares moving the whole list on each later
  // call.
  if (entries.size() >= kMaxJournalEntries)
    entries.erase(entries.begin(), entries.begin() + kMaxJournalEntries / 2);
  entries.push_back({channel, std::string(text)});
}

void Put(std::FILE* file, std::string_view text) {
  std::string out = ToUtf8(text);
  std::fwrite(out.data(), 1, out.size(), file);
}

// Code points of 0x80..0x9F; the unassigned bytes keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
      continue;
    }
    // 0x80 maps to 0x20AC and takes three bytes, E2 82 AC; 0xE9 stays 0xE9 and takes two, C3 A9.
    char32_t cp = b < 0xA0 ? kHigh[b - 0x80] : b;
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

void Console(std::string_view text) {
  Keep(Channel::Console, text);
  Put(stderr, text);
}

void Debugger(std::string_view text) {
  Keep(Channel::Debugger, text);
  // Read at the first call; later changes to the variable have no effect.
  static const bool echo = std::getenv("VELMORA_DEBUG_OUTPUT") != nullptr;
  if (echo) Put(stderr, text);
}

bool LogLine(std::FILE* file, std::string_view line) {
  Keep(Channel::Log, line);
  if (!file) return true;
  Put(file, line);
  std::fputc('\n', file);
  // The stream's error flag also catches failed writes above, and stays set for later lines until
  // someone clears it.
  return std::fflush(file) == 0 && !std::ferror(file);
}

void MessageBox(std::string_view caption, std::string_view text) {
  std::string line = "[" + std::string(caption) + "] " + std::string(text);
  Keep(Channel::MessageBox, line);
  line.push_back('\n');
  Put(stderr, line);
}

std::vector<Entry> Journal() {
  std::lock_guard<std::mutex> guard(g_lock);
  return Entries();
}

void ClearJournal() {
  std::lock_guard<std::mutex> guard(g_lock);
  Entries().clear();
}

}  // namespace diagnostics
