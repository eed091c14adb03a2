// Start-up to the first frame, and a mission's load in the staged game
// (headless), split by kind of work, against a plain read of every file
// the load opened.
//
// Each run enters one of the demo missions through the menu with the load
// recorded (VELMORA_LOAD_PHASES): the game writes the time its loaders
// spent per kind of work (terrain, models, textures, sounds, scripts,
// entities; a loader's time excludes that of the loaders running inside
// it) and every file they opened with its size and the kind of work that
// opened it. Right after the run this process reads each of those files
// whole (open, one read into a buffer of its size, close), as many times
// as the load opened it, per kind of work. The files were just read by
// the load, so both read from the page cache.
//
// Run on the Release build (see bench/README.md):
//   build/release/bench/bench_program_load
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/load_phases.h"
#include "tests/scenario/menu_replay.h"
#include "tests/scenario/replay.h"
#include "tests/scenario/run_game.h"

namespace {

namespace fs = std::filesystem;
using namespace menu_run;
using load_phases::kPhaseCount;

// The files of no phase (the screens, fonts, shaders, the loading
// screen's pictures) and the time of the load outside every phase.
constexpr int kOther = kPhaseCount;
constexpr int kGroups = kPhaseCount + 1;

std::string GroupName(int group) {
  return group == kOther ? "other" : load_phases::PhaseName(static_cast<load_phases::Phase>(group));
}

struct Mission {
  const char* file;
  // A campaign to load from the slots (empty: a new campaign), and the way
  // from the main menu to the briefing's Accept.
  std::string campaign;
  std::string replay;
};

// Nordmark's country on the mission map, and Demoland's.
constexpr double kNordmarkX = 736, kNordmarkY = 220, kDemolandX = 512, kDemolandY = 384;

// Load, the load page's Load, the country on the map, the briefing's Accept.
std::string ThroughTheLoadPage(double x, double y, int accept) {
  Replay replay;
  replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN").Click(180, x, y).Key(accept, "DIK_RETURN");
  return replay.Text();
}

const Mission& MissionAt(int index) {
  static const std::array<Mission, 4> kMissions = {{
      {"demo_start.xml", "", kIntoTheMission},
      {"demo_follow.xml",
       CampaignFile("BENCH", 3, 0,
                    {{"demo_start.xml", "Demoland", true, true}, {"demo_follow.xml", "Demoland", true, false}}),
       ThroughTheLoadPage(kDemolandX, kDemolandY, 240)},
      {"fjord_rescue.xml",
       CampaignFile("BENCH", 3, 0,
                    {{"demo_start.xml", "Demoland", true, true},
                     {"demo_follow.xml", "Demoland", true, true},
                     {"fjord_rescue.xml", "Nordmark", true, false}}),
       ThroughTheLoadPage(kNordmarkX, kNordmarkY, 240)},
      {"fjord_escort.xml",
       CampaignFile("BENCH", 3, 0,
                    {{"demo_start.xml", "Demoland", true, true},
                     {"demo_follow.xml", "Demoland", true, true},
                     {"fjord_rescue.xml", "Nordmark", true, true},
                     {"fjord_escort.xml", "Nordmark", true, false}}),
       ThroughTheLoadPage(kNordmarkX, kNordmarkY, 260)},
  }};
  return kMissions[static_cast<size_t>(index)];
}

// Every way in reaches the mission by this frame.
constexpr int kFrames = 450;

struct OpenedFile {
  int group = kOther;
  std::string path;
};

// One run's figures, in milliseconds by group.
struct LoadFigures {
  double loadMs = 0;
  double phaseMs[kGroups] = {};
  double readMs[kGroups] = {};
  double bytes = 0;
  std::vector<OpenedFile> files;
};

// The last load the record holds: its phases and its files.
bool ParseRecord(const std::string& text, LoadFigures& out) {
  std::istringstream in(text);
  std::string line;
  bool found = false;
  while (std::getline(in, line)) {
    if (line.rfind("load ", 0) == 0) {
      found = true;
      out.files.clear();
      out.bytes = 0;
      std::istringstream words(line.substr(5));
      std::string word;
      while (words >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos) continue;
        for (int g = 0; g < kPhaseCount; ++g)
          if (word.substr(0, eq) == GroupName(g) + "_ms") out.phaseMs[g] = std::strtod(word.c_str() + eq + 1, nullptr);
      }
    } else if (found && line.rfind("file phase=", 0) == 0) {
      const auto space = line.find(' ', 11), bytesAt = line.find(" bytes="), pathAt = line.find(" path=");
      if (space == std::string::npos || bytesAt == std::string::npos || pathAt == std::string::npos) return false;
      OpenedFile file;
      const std::string phase = line.substr(11, space - 11);
      for (int g = 0; g < kGroups; ++g)
        if (phase == GroupName(g)) file.group = g;
      file.path = line.substr(pathAt + 6);
      out.bytes += std::strtod(line.c_str() + bytesAt + 7, nullptr);
      out.files.push_back(std::move(file));
    }
  }
  return found;
}

// The baseline: a file taken in whole with one read into a buffer of its
// size, which is all a load has to take from the disk.
void ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    std::vector<char> data(static_cast<size_t>(info.st_size));
    const ssize_t got = ::read(fd, data.data(), data.size());
    benchmark::DoNotOptimize(got);
    benchmark::DoNotOptimize(data.data());
  }
  ::close(fd);
}

void TimeReads(LoadFigures& figures) {
  for (const OpenedFile& file : figures.files) {
    const auto t0 = std::chrono::steady_clock::now();
    ReadWhole(file.path);
    figures.readMs[file.group] +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
}

// The mission entered and loaded once; its figures, or a reason it failed.
std::string RunLoad(const Mission& mission, LoadFigures& out) {
  GameSandbox box;
  if (!mission.campaign.empty()) PutSavegame(box, mission.campaign);
  std::ofstream(box.Root() / "replay.txt") << mission.replay;
  const fs::path state = box.Root() / "state.txt", record = box.Root() / "load_phases.txt";
  const std::map<std::string, std::string> env = {{"USER", "bench"},
                                                  {"VELMORA_FRAME_RATE", "60"},
                                                  {"VELMORA_FRAMES", std::to_string(kFrames)},
                                                  {"VELMORA_INPUT", (box.Root() / "replay.txt").string()},
                                                  {"VELMORA_MISSION_STATE", state.string()},
                                                  {"VELMORA_LOAD_PHASES", record.string()}};
  const GameRun run = box.Run({"-nointro", "-windowed"}, env, 300);
  if (run.exitCode != 0) return "the program ended with " + std::to_string(run.exitCode) + ": " + run.stdErr;
  const std::vector<StateLine> lines = ReadStateLines(box.ReadFile(state));
  const StateLine* start = FindLine(lines, "start");
  if (!start || start->values.at("mission") != mission.file) return std::string(mission.file) + " did not start";
  if (!ParseRecord(box.ReadFile(record), out)) return "no load in " + record.string();
  out.loadMs = 1000.0 * start->Number("loadTime");
  double phases = 0;
  for (int g = 0; g < kPhaseCount; ++g) phases += out.phaseMs[g];
  out.phaseMs[kOther] = std::max(0.0, out.loadMs - phases);
  TimeReads(out);
  return "";
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Per group: <group>_ms, the time the load spent in that kind of work;
// <group>_read_ms, the plain reads of its files; <group>_over_read, the
// first over the second (only where the group opened files). "other" is
// the rest of the load and the files opened outside every phase. Each the
// median of the runs.
void MissionLoad(benchmark::State& state, int index) {
  const Mission& mission = MissionAt(index);
  std::vector<double> load, read, files, distinct, megabytes;
  std::vector<double> phase[kGroups], reads[kGroups];
  for (auto _ : state) {
    LoadFigures figures;
    const std::string fault = RunLoad(mission, figures);
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      return;
    }
    state.SetIterationTime(figures.loadMs / 1000.0);
    load.push_back(figures.loadMs);
    double allReads = 0;
    for (int g = 0; g < kGroups; ++g) {
      phase[g].push_back(figures.phaseMs[g]);
      reads[g].push_back(figures.readMs[g]);
      allReads += figures.readMs[g];
    }
    read.push_back(allReads);
    files.push_back(static_cast<double>(figures.files.size()));
    std::set<std::string> names;
    for (const OpenedFile& f : figures.files) names.insert(f.path);
    distinct.push_back(static_cast<double>(names.size()));
    megabytes.push_back(figures.bytes / 1e6);
  }
  state.counters["load_ms"] = Median(load);
  state.counters["read_ms"] = Median(read);
  state.counters["files"] = Median(files);
  state.counters["distinct_files"] = Median(distinct);
  state.counters["read_mb"] = Median(megabytes);
  int largest = 0;
  for (int g = 0; g < kGroups; ++g) {
    const std::string name = GroupName(g);
    const double ms = Median(phase[g]), readMs = Median(reads[g]);
    state.counters[name + "_ms"] = ms;
    state.counters[name + "_read_ms"] = readMs;
    if (readMs > 0) state.counters[name + "_over_read"] = ms / readMs;
    if (g < kPhaseCount && ms > Median(phase[largest])) largest = g;
  }
  state.SetLabel(std::string(mission.file) + ", largest phase " + GroupName(largest));
}

// Start-up to the end of the first frame: the staged game without the
// intro, so the first frame enters the main menu, recorded as one load.
struct StartUpFigures {
  double ms = 0;
  double files = 0, defFiles = 0, menuReads = 0;
  double readMs = 0;
};

// The first load of the record, which is start-up's.
std::string RunStartUp(StartUpFigures& out) {
  GameSandbox box;
  const fs::path record = box.Root() / "load_phases.txt";
  const std::map<std::string, std::string> env = {
      {"USER", "bench"}, {"VELMORA_FRAMES", "1"}, {"VELMORA_LOAD_PHASES", record.string()}};
  const GameRun run = box.Run({"-nointro", "-windowed"}, env, 120);
  if (run.exitCode != 0) return "the program ended with " + std::to_string(run.exitCode) + ": " + run.stdErr;
  std::string text = box.ReadFile(record);
  // Only the first load: start-up's.
  const auto second = text.find("\nload ");
  if (second != std::string::npos) text.resize(second + 1);
  LoadFigures figures;
  if (!ParseRecord(text, figures)) return "no start-up in " + record.string();
  const auto at = text.find("load_ms=");
  out.ms = std::strtod(text.c_str() + at + 8, nullptr);
  out.files = static_cast<double>(figures.files.size());
  for (const OpenedFile& f : figures.files) {
    if (f.path.ends_with(".def")) ++out.defFiles;
    if (f.path.ends_with("/gfx/screens/menu/screen.xml")) ++out.menuReads;
  }
  TimeReads(figures);
  for (double ms : figures.readMs) out.readMs += ms;
  return "";
}

// startup_ms: from the entry function's start to the end of the first
// frame (the menu entered and drawn once); files, def_files, menu_reads:
// the files start-up opened, the .def files among them and the reads of
// the main menu's screen file; read_ms: those files read whole by this
// process right after the run. Each the median of the runs.
void StartUp(benchmark::State& state) {
  std::vector<double> ms, files, defs, menus, reads;
  for (auto _ : state) {
    StartUpFigures figures;
    const std::string fault = RunStartUp(figures);
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      return;
    }
    state.SetIterationTime(figures.ms / 1000.0);
    ms.push_back(figures.ms);
    files.push_back(figures.files);
    defs.push_back(figures.defFiles);
    menus.push_back(figures.menuReads);
    reads.push_back(figures.readMs);
  }
  state.counters["startup_ms"] = Median(ms);
  state.counters["files"] = Median(files);
  state.counters["def_files"] = Median(defs);
  state.counters["menu_reads"] = Median(menus);
  state.counters["read_ms"] = Median(reads);
}

void Runs(benchmark::internal::Benchmark* b) { b->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond); }
BENCHMARK(StartUp)->Name("StartUp/FirstFrame_Headless")->Apply(Runs);
BENCHMARK_CAPTURE(MissionLoad, FirstFlight_Headless, 0)->Apply(Runs);
BENCHMARK_CAPTURE(MissionLoad, NightWatch_Headless, 1)->Apply(Runs);
BENCHMARK_CAPTURE(MissionLoad, FrozenBay_Headless, 2)->Apply(Runs);
BENCHMARK_CAPTURE(MissionLoad, Escort_Headless, 3)->Apply(Runs);

}  // namespace
