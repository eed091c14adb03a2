// Whole-program figures of the staged game, run as a child process in a
// sandbox of its own: the cost of a frame of the busiest demo mission
// ("Night watch": every actor, particle and terrain tile ticking, the frame
// recorded by the headless backend or drawn by the OpenGL renderer), and the
// time a mission takes to load.
//
// A frame's cost is the difference of two runs of the same replay that stop
// after different numbers of frames, divided by the frame difference: the
// start-up, the menu, the loading and the shutdown cancel out. Each run
// has a fixed frame rate (VELMORA_FRAME_RATE=60), so the game time of a
// frame is the same whatever the machine, and headless frames are unpaced.
//
// Run on the Release build (see bench/README.md):
//   build/release/bench/bench_program_mission --benchmark_filter=Headless
//   xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/bench_program_mission
// Without a display the OpenGL case reports an error and the others run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/scenario/menu_replay.h"
#include "tests/scenario/replay.h"
#include "tests/scenario/run_game.h"

namespace {

namespace fs = std::filesystem;
using namespace menu_run;

constexpr double kFrameBudgetMs = 1000.0 / 60.0;
// The replay is inside the mission from about frame 250 on; both runs of a
// pair go at least this far.
constexpr int kInTheMission = 400;

struct MissionRun {
  double seconds = 0;
  std::vector<StateLine> lines;
  GameRun run;
};

// Night watch, entered from a saved campaign that has it open: Load, the
// load page's Load, the country on the map, the briefing's Accept. In the
// mission the helicopter climbs and hovers, firing its gun, so that shots
// and their particles are part of the frame.
MissionRun RunNightWatch(int frames, bool window) {
  GameSandbox box;
  fs::create_directories(box.DataFolder() / "slots");
  std::ofstream(box.DataFolder() / "slots/bench.savegame", std::ios::binary)
      << CampaignFile("BENCH", 3, 0,
                      {{"demo_start.xml", "Demoland", true, true}, {"demo_follow.xml", "Demoland", true, false}});
  Replay replay;
  replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN").Click(180, 512, 384).Key(240, "DIK_RETURN");
  replay.Line(Hold("DIK_UP", 300, 360)).Line(Hold("DIK_SPACE", 380, frames + 10));
  std::map<std::string, std::string> env = {{"USER", "bench"},
                                            {"VELMORA_FRAME_RATE", "60"},
                                            {"VELMORA_FRAMES", std::to_string(frames)},
                                            {"VELMORA_INPUT", replay.Write(box).string()},
                                            {"VELMORA_MISSION_STATE", (box.Root() / "state.txt").string()}};
  if (window) {
    const char* display = std::getenv("DISPLAY");
    env["DISPLAY"] = display ? display : "";
    env["VELMORA_VIDEO"] = "sdl";
    env["SDL_VIDEODRIVER"] = "x11";
    env["LIBGL_ALWAYS_SOFTWARE"] = "1";
  }
  MissionRun out;
  const auto start = std::chrono::steady_clock::now();
  out.run = box.Run({"-nointro", "-windowed"}, env, 900);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.lines = ReadStateLines(box.ReadFile(box.Root() / "state.txt"));
  return out;
}

// Why a run does not count, or empty.
std::string Fault(const MissionRun& r) {
  if (r.run.exitCode != 0) return "the program ended with " + std::to_string(r.run.exitCode) + ": " + r.run.stdErr;
  const StateLine* start = FindLine(r.lines, "start");
  if (!start || start->values.at("mission") != "demo_follow.xml") return "Night watch did not start";
  if (FindLine(r.lines, "end")) return "the mission ended inside the measured frames";
  return "";
}

void MissionFrame(benchmark::State& state, bool window) {
  if (window && !std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const int extra = static_cast<int>(state.range(0));
  double totalMs = 0, entities = 0;
  int pairs = 0;
  for (auto _ : state) {
    const MissionRun shorter = RunNightWatch(kInTheMission, window);
    const MissionRun longer = RunNightWatch(kInTheMission + extra, window);
    std::string fault = Fault(shorter);
    if (fault.empty()) fault = Fault(longer);
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      return;
    }
    const double perFrame = (longer.seconds - shorter.seconds) / extra;
    state.SetIterationTime(perFrame);
    totalMs += perFrame * 1000.0;
    entities = FindLine(longer.lines, "leave")->Number("entities");
    ++pairs;
  }
  if (pairs == 0) return;
  const double frameMs = totalMs / pairs;
  state.counters["frame_ms"] = frameMs;
  // What is left of a 60 Hz frame (negative: the frame does not fit).
  state.counters["headroom_ms"] = kFrameBudgetMs - frameMs;
  state.counters["headroom_pct"] = 100.0 * (kFrameBudgetMs - frameMs) / kFrameBudgetMs;
  state.counters["entities"] = entities;
}

void BM_NightWatchFrame_Headless(benchmark::State& state) { MissionFrame(state, false); }
BENCHMARK(BM_NightWatchFrame_Headless)->Arg(1200)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NightWatchFrame_OpenGL(benchmark::State& state) { MissionFrame(state, true); }
BENCHMARK(BM_NightWatchFrame_OpenGL)->Arg(300)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the in-game screen's start (right after the briefing's Accept) to
// the mission's first frame: the terrain, the objects, the actors' scripts,
// the models, the sounds; the loading screen's own frames included. The
// game measures it and writes it on its start line (loadTime=).
void BM_NightWatchLoad_Headless(benchmark::State& state) {
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    const MissionRun r = RunNightWatch(kInTheMission, false);
    const StateLine* start = FindLine(r.lines, "start");
    if (r.run.exitCode != 0 || !start || std::isnan(start->Number("loadTime"))) {
      state.SkipWithError(("no mission start: " + r.run.stdErr).c_str());
      return;
    }
    state.SetIterationTime(start->Number("loadTime"));
    total += start->Number("loadTime");
    ++runs;
  }
  if (runs > 0) state.counters["load_ms"] = 1000.0 * total / runs;
}
BENCHMARK(BM_NightWatchLoad_Headless)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
