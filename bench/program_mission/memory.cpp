// Resident memory through a long headless mission of the staged game.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/program_mission/mission.h"

namespace mission_bench {
namespace {

// The memory lines of /proc/<pid>/status in kB: resident in all, its
// anonymous part (the heap, stacks, mappings of the program's own) and its
// file part (pages of the program and its libraries, brought in as code
// first runs); valid is false once the process is gone or a zombie.
struct Resident {
  long rssKb = -1, anonKb = -1, fileKb = -1, peakKb = -1;
  bool valid = false;
};

Resident ReadResident(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  Resident r;
  std::string line;
  while (std::getline(in, line)) {
    auto value = [&](const char* key, long& slot) {
      if (line.rfind(key, 0) == 0) slot = std::atol(line.c_str() + std::strlen(key));
    };
    if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return Resident{};
    value("VmRSS:", r.rssKb);
    value("RssAnon:", r.anonKb);
    value("RssFile:", r.fileKb);
    value("VmHWM:", r.peakKb);
  }
  r.valid = r.rssKb >= 0;
  return r;
}

// Resident memory through a long headless mission: Night watch run for N
// more frames than the way into it (3,000, and 3,500, which is as long as
// the mission lasts under this replay: the convoy reaches the bridge about
// 3,700 frames after the start), the process's status read every 2 ms.
// The mission's span runs from its start line to its leave line; its frames
// are the leave line's play time at 60 frames a second, and frames go at an
// even pace headless, so the span is cut into blocks of 300 frames by time.
// The report has the resident size at the end of each whole block, the
// growth from the first block's end to the last's, in all and split into
// anonymous and file pages, and the peak (VmHWM).
void BM_NightWatchMemory_Headless(benchmark::State& state) {
  constexpr int kBlockFrames = 300;
  const int extraFrames = static_cast<int>(state.range(0));
  for (auto _ : state) {
    struct Sample {
      double t;
      Resident r;
    };
    std::vector<Sample> samples;
    double start = -1, leave = -1;
    long peakKb = 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto since = [t0] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    const MissionRun r = RunNightWatch(kInTheMission + extraFrames, false, [&](int pid, const fs::path& stateFile) {
      samples.reserve(1 << 16);
      for (;;) {
        const Resident now = ReadResident(pid);
        if (!now.valid) break;
        peakKb = std::max(peakKb, now.peakKb);
        const double t = since();
        if (start < 0 && HasLine(stateFile, "start")) start = t;
        if (start >= 0 && leave < 0 && HasLine(stateFile, "leave")) leave = t;
        samples.push_back({t, now});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const StateLine* leaveLine = FindLine(r.lines, "leave");
    if (r.run.exitCode != 0 || start < 0 || !(leave > start) || !leaveLine || samples.empty()) {
      state.SkipWithError(("no whole mission: " + r.run.stdErr).c_str());
      return;
    }
    const double end = leave;
    const double missionFrames = leaveLine->Number("playTime") * 60.0;
    const int blocks = static_cast<int>(missionFrames / kBlockFrames);
    if (blocks < 2) {
      state.SkipWithError("the mission lasted less than two blocks");
      return;
    }
    std::vector<Resident> atBlock;
    for (int b = 1; b <= blocks; ++b) {
      const double at = start + (end - start) * (b * kBlockFrames) / missionFrames;
      Resident last = samples.front().r;
      for (const Sample& s : samples)
        if (s.t <= at) last = s.r;
      atBlock.push_back(last);
    }
    auto mb = [](long kb) { return static_cast<double>(kb) / 1024.0; };
    std::string label = "rss_mb_per_300_frames:";
    for (const Resident& block : atBlock) {
      char text[32];
      std::snprintf(text, sizeof text, " %.2f", mb(block.rssKb));
      label += text;
    }
    if (FindLine(r.lines, "end")) label += " (the mission ended inside the run)";
    state.SetLabel(label);
    const Resident &first = atBlock.front(), &last = atBlock.back();
    state.counters["rss_300_mb"] = mb(first.rssKb);
    state.counters["rss_end_mb"] = mb(last.rssKb);
    state.counters["growth_after_300_mb"] = mb(last.rssKb - first.rssKb);
    state.counters["anon_growth_after_300_mb"] = mb(last.anonKb - first.anonKb);
    state.counters["file_growth_after_300_mb"] = mb(last.fileKb - first.fileKb);
    state.counters["peak_mb"] = mb(peakKb);
    state.counters["mission_frames"] = missionFrames;
    state.counters["samples"] = static_cast<double>(samples.size());
    state.SetIterationTime(end - start);
  }
}
BENCHMARK(BM_NightWatchMemory_Headless)
    ->Arg(3000)
    ->Arg(3500)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mission_bench
