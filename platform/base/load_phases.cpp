/*
 * Measures how long a load spends in each phase and lists the files it opens. Each thread keeps a
 * stack of running phases; Timer pushes and pops it, and at each change ChargeInnermost books the
 * time since t_since to the phase on top. The totals are shared by all threads under g_mutex.
 * LoadRecord wraps one recording around its own lifetime and writes out the text from Describe.
 */
#include "platform/base/load_phases.h"
#include "platform/base/load_phases_testing.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace load_phases {
namespace {

std::atomic<bool> g_recording{false};
std::mutex g_mutex;
Totals g_totals;

// Each thread's running phases, innermost last, and when the innermost
// last started or was resumed.
thread_local std::vector<int> t_running;
thread_local std::chrono::steady_clock::time_point t_since;

// Only the timers read this clock; LoadRecord's overall time comes from SecondsNow and does not
// follow a replacement.
std::chrono::steady_clock::time_point (*g_now)() = &std::chrono::steady_clock::now;

constexpr const char* kNames[kPhaseCount] = {"terrain", "models", "textures", "sounds", "scripts", "entities"};

double SecondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The innermost running phase's time up to now goes to it.
void ChargeInnermost(std::chrono::steady_clock::time_point now) {
  if (t_running.empty()) return;
  const double spent = std::chrono::duration<double>(now - t_since).count();
  const std::lock_guard<std::mutex> lock(g_mutex);
  // Checked again under the lock, because Stop may have run since the timer started and late time
  // must not land in the emptied totals.
  if (g_recording.load(std::memory_order_relaxed)) g_totals.seconds[t_running.back()] += spent;
}

}  // namespace

const char* PhaseName(Phase phase) {
  const int i = static_cast<int>(phase);
  return i >= 0 && i < kPhaseCount ? kNames[i] : "other";
}

bool Recording() { return g_recording.load(std::memory_order_relaxed); }

void Start() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_totals = Totals{};
  g_recording.store(true, std::memory_order_relaxed);
}

Totals Stop() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  g_recording.store(false, std::memory_order_relaxed);
  Totals out = std::move(g_totals);
  // The move copies the array of seconds rather than clearing it, so the totals are reset
  // explicitly.
  g_totals = Totals{};
  return out;
}

// active_ keeps this first answer, so the destructor pops exactly when the constructor pushed,
// even if recording starts or stops in between.
Timer::Timer(Phase phase) : active_(Recording()) {
  if (!active_) return;
  const auto now = g_now();
  // The outer phase is charged before the push. Models from 0 to 50 ms with textures from 10 to 30
  // inside gives models 30 and textures 20.
  ChargeInnermost(now);
  t_running.push_back(static_cast<int>(phase));
  t_since = now;
}

Timer::~Timer() {
  if (!active_) return;
  const auto now = g_now();
  ChargeInnermost(now);
  t_running.pop_back();
  // The phase it interrupted goes on from here.
  t_since = now;
}

void FileOpened(const std::string& path, std::int64_t bytes) {
  if (!Recording()) return;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  OpenedFile file{error ? path : absolute.lexically_normal().string(), bytes,
                  t_running.empty() ? -1 : t_running.back()};
  const std::lock_guard<std::mutex> lock(g_mutex);
  if (g_recording.load(std::memory_order_relaxed)) g_totals.files.push_back(std::move(file));
}

std::string Describe(const Totals& totals, double loadMs) {
  std::string text;
  char word[96];
  std::snprintf(word, sizeof word, "load load_ms=%.3f", loadMs);
  text += word;
  for (int i = 0; i < kPhaseCount; ++i) {
    std::snprintf(word, sizeof word, " %s_ms=%.3f", kNames[i], totals.seconds[i] * 1000.0);
    text += word;
  }
  text += " files=" + std::to_string(totals.files.size()) + "\n";
  for (const OpenedFile& f : totals.files) {
    std::snprintf(word, sizeof word, "file phase=%s bytes=%" PRId64 " path=", f.phase >= 0 ? kNames[f.phase] : "other",
                  f.bytes);
    text += word + f.path + "\n";
  }
  return text;
}

LoadRecord::LoadRecord() {
  const char* path = std::getenv("VELMORA_LOAD_PHASES");
  if (!path || !*path) return;
  path_ = path;
  startSeconds_ = SecondsNow();
  Start();
}

LoadRecord::~LoadRecord() {
  // An empty path_ means the constructor started no recording, so there is none to stop.
  if (path_.empty()) return;
  // Taken before the text is built and written, which keeps that work out of the load time.
  const double loadMs = (SecondsNow() - startSeconds_) * 1000.0;
  const std::string text = Describe(Stop(), loadMs);
  if (std::FILE* file = std::fopen(path_.c_str(), "a")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

void SetClockForTesting(std::chrono::steady_clock::time_point (*now)()) {
  g_now = now ? now : &std::chrono::steady_clock::now;
}

}  // namespace load_phases
