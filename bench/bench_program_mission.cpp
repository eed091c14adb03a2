// Whole-program figures of the staged game, run as a child process in a
// sandbox of its own: the cost of a frame of the busiest demo mission
// ("Night watch": every actor, particle and terrain tile ticking, the frame
// recorded by the headless backend or drawn by the OpenGL renderer), and the
// time a mission takes to load. Its memory through a long mission is in
// program_mission/memory.cpp, the game in a window (the menus, real play)
// in program_mission/window.cpp, what they share in program_mission/.
//
// A frame's cost is the difference of two runs of the same replay that stop
// after different numbers of frames, divided by the frame difference: the
// start-up, the menu, the loading and the shutdown cancel out. Each run
// has a fixed frame rate (VELMORA_FRAME_RATE=60), so the game time of a
// frame is the same whatever the machine, and headless frames are unpaced.
//
// The OpenGL case times its frames in runs without the renderer's frame
// counters (their queries cost time) and takes the counters from a pair
// of its own: per frame, the samples the frame wrote and the primitives
// it drew (VELMORA_GL_COUNTERS), and one frame's triangles as drawn
// (VELMORA_GL_CAPTURE). This process draws the honest minimal frame of
// those triangles (minimal_frame.h) in a window of the same size, and the
// same with a depth-only pre-pass, whose difference is what overdraw
// costs. Each ratio is given on wall time and on processor time (the
// game's and its driver's threads; this process's for the minimal frame),
// which a busy machine does not swell with waiting. With the glow on, the
// same runs are made with it off, to set the glow's cost beside that of
// the minimal glow. Each figure is reported as the median (and mean) of
// five repetitions.
//
// Run on the Release build (see bench/README.md):
//   build/release/bench/bench_program_mission --benchmark_filter=Headless
//   xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/bench_program_mission
// Without a display the OpenGL case reports an error and the others run.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/program_mission/minimal_frame.h"
#include "bench/program_mission/mission.h"

namespace mission_bench {
namespace {

// The frame's wall and processor time from a pair of runs without the
// frame counters; false (and the benchmark's error set) when a run does
// not count.
bool TimePair(benchmark::State& state, int extra, bool window, Settings settings, double& ms, double& cpuMs,
              double* entities = nullptr) {
  const MissionRun shorter = RunNightWatch(kInTheMission, window, {}, 0, settings);
  const MissionRun longer = RunNightWatch(kInTheMission + extra, window, {}, 0, settings);
  std::string fault = Fault(shorter);
  if (fault.empty()) fault = Fault(longer);
  if (!fault.empty()) {
    state.SkipWithError(fault.c_str());
    return false;
  }
  ms = (longer.seconds - shorter.seconds) / extra * 1000.0;
  cpuMs = (longer.cpuSeconds - shorter.cpuSeconds) / extra * 1000.0;
  if (entities) *entities = FindLine(longer.lines, "leave")->Number("entities");
  return true;
}

// The renderer's work per frame from a pair of runs with the frame
// counters; the longer writes down a frame in the middle of the measured
// ones.
struct CountedFrames {
  GlCounters perFrame;
  bool statistics = false;
  Captured captured;
};

bool CountPair(benchmark::State& state, int extra, Settings settings, CountedFrames& out) {
  const MissionRun a = RunNightWatch(kInTheMission, true, {}, 0, settings, true);
  const MissionRun b = RunNightWatch(kInTheMission + extra, true, {}, kInTheMission + extra / 2, settings, true);
  std::string fault = Fault(a);
  if (fault.empty()) fault = Fault(b);
  const GlCounters &x = a.counters, &y = b.counters;
  if (fault.empty() && (!x.valid || !y.valid || !(y.frames > x.frames))) fault = "the renderer wrote no frame counters";
  if (fault.empty() && !b.captured.valid) fault = "the renderer wrote no captured frame";
  if (!fault.empty()) {
    state.SkipWithError(fault.c_str());
    return false;
  }
  const double frames = y.frames - x.frames;
  GlCounters& c = out.perFrame;
  c.samples = (y.samples - x.samples) / frames;
  c.primitives = (y.primitives - x.primitives) / frames;
  out.statistics = x.rasterized >= 0 && y.rasterized >= 0;
  c.rasterized = (y.rasterized - x.rasterized) / frames;
  c.fragments = (y.fragments - x.fragments) / frames;
  for (int p = 0; p < gl_counters::kPassCount; ++p) {
    c.passSamples[p] = (y.passSamples[p] - x.passSamples[p]) / frames;
    c.passFragments[p] = (y.passFragments[p] - x.passFragments[p]) / frames;
  }
  c.width = y.width;
  c.height = y.height;
  c.valid = true;
  out.captured = b.captured;
  return true;
}

// The minimal frames of the captured one: the honest frame (with the
// minimal glow when the game's frame has a glow), the same with a
// depth-only pre-pass, and the older grid frame.
struct MinimalFrames {
  Minimal honest, prePass, grid;
};

MinimalFrames DrawMinimalFrames(const CountedFrames& counted) {
  MinimalFrames out;
  const GlCounters& c = counted.perFrame;
  // The grid frame draws what reaches the rasteriser when the driver can
  // tell (triangles wholly outside the view cost the game little),
  // covering as many samples as the game's frame wrote.
  const double load = counted.statistics ? c.rasterized : c.primitives;
  // The same software renderer as the game's window; video is brought up
  // once for all the minimal frames (bringing it up again can fail).
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "minimal frame: no video: %s\n", SDL_GetError());
    return out;
  }
  // The first window this process draws in runs about three times
  // slower for as long as it lives (24 ms a minimal frame against 8):
  // until a large block has been freed once, the C library's allocator
  // hands each frame's memory back to the system and the next frame
  // faults it in again (with its trim and map thresholds raised, the
  // first window is as fast as the others). The game is past that by
  // its first mission. One window is drawn in first and let go, so
  // every repetition measures alike.
  static bool warmedUp = false;
  if (!warmedUp) {
    HonestFrame(counted.captured);
    warmedUp = true;
  }
  out.honest = HonestFrame(counted.captured, {false, true});
  out.prePass = HonestFrame(counted.captured, {true, true});
  out.grid = GridFrame(static_cast<int>(c.width), static_cast<int>(c.height), load, c.samples);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return out;
}

// A ratio of two times, 0 when the one below is not positive.
double Over(double a, double b) { return b > 0 ? a / b : 0; }

void MissionFrame(benchmark::State& state, bool window, Settings settings = Settings::Default) {
  if (window && !std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  constexpr int kPasses = gl_counters::kPassCount;
  const int extra = static_cast<int>(state.range(0));
  const bool glowOn = WithoutGlow(settings) != settings;
  double totalMs = 0, totalCpuMs = 0, offMs = 0, offCpuMs = 0, entities = 0;
  int pairs = 0;
  // The counters and the captured frame come from one counted pair, the
  // same replay giving the same frames in every repetition; the minimal
  // frames are drawn anew in each repetition, beside its timed pair.
  static std::map<int, CountedFrames> counted;
  const int key = static_cast<int>(settings);
  for (auto _ : state) {
    double ms = 0, cpuMs = 0;
    if (!TimePair(state, extra, window, settings, ms, cpuMs, &entities)) return;
    state.SetIterationTime(ms / 1000.0);
    totalMs += ms;
    totalCpuMs += cpuMs;
    if (window && glowOn) {
      // The same frames with the glow off (every other setting kept).
      if (!TimePair(state, extra, window, WithoutGlow(settings), ms, cpuMs)) return;
      offMs += ms;
      offCpuMs += cpuMs;
    }
    if (window && !counted.count(key)) {
      CountedFrames c;
      if (!CountPair(state, extra, settings, c)) return;
      counted[key] = c;
    }
    ++pairs;
  }
  if (pairs == 0) return;
  const double frameMs = totalMs / pairs, frameCpuMs = totalCpuMs / pairs;
  state.counters["frame_ms"] = frameMs;
  state.counters["frame_cpu_ms"] = frameCpuMs;
  // What is left of a 60 Hz frame (negative: the frame does not fit).
  state.counters["headroom_ms"] = kFrameBudgetMs - frameMs;
  state.counters["headroom_pct"] = 100.0 * (kFrameBudgetMs - frameMs) / kFrameBudgetMs;
  state.counters["entities"] = entities;
  if (!window) return;

  const CountedFrames& frames = counted[key];
  const GlCounters& c = frames.perFrame;
  const double pixels = c.width * c.height;
  const MinimalFrames minimal = DrawMinimalFrames(frames);
  state.counters["samples"] = c.samples;
  // Overdraw: samples written per pixel.
  state.counters["screens"] = c.samples / pixels;
  state.counters["triangles"] = c.primitives;
  if (frames.statistics) {
    state.counters["rasterized"] = c.rasterized;
    state.counters["fragments"] = c.fragments;
    state.counters["fragment_screens"] = c.fragments / pixels;
  }
  // The game's frame pass by pass, in screens: samples written and
  // fragment-shader runs.
  for (int p = 0; p < kPasses; ++p) {
    const std::string name = gl_counters::kPassNames[p];
    state.counters[name + "_screens"] = c.passSamples[p] / pixels;
    if (frames.statistics) state.counters[name + "_fragment_screens"] = c.passFragments[p] / pixels;
  }
  state.counters["width"] = c.width;
  state.counters["height"] = c.height;
  const Minimal& honest = minimal.honest;
  state.counters["minimal_ms"] = honest.ms;
  state.counters["minimal_cpu_ms"] = honest.cpuMs;
  state.counters["minimal_triangles"] = honest.triangles;
  state.counters["minimal_screens"] = honest.samples / pixels;
  state.counters["ratio"] = Over(frameMs, honest.ms);
  state.counters["cpu_ratio"] = Over(frameCpuMs, honest.cpuMs);
  state.counters["minimal_sprite_triangles"] = static_cast<double>(frames.captured.spriteVertices / 3);
  state.counters["minimal_layer_triangles"] =
      static_cast<double>(frames.captured.passVertices[static_cast<int>(gl_counters::Pass::ParticleLayer)] / 3);
  state.counters["minimal_layer_box_share"] = honest.layerBoxShare;
  // Overdraw as time: what the minimal frame loses against the same frame
  // with its depth laid first.
  state.counters["prepass_ms"] = minimal.prePass.ms;
  state.counters["prepass_cpu_ms"] = minimal.prePass.cpuMs;
  state.counters["prepass_screens"] = minimal.prePass.samples / pixels;
  state.counters["overdraw_loss_ms"] = honest.ms - minimal.prePass.ms;
  state.counters["overdraw_loss_cpu_ms"] = honest.cpuMs - minimal.prePass.cpuMs;
  state.counters["grid_ms"] = minimal.grid.ms;
  state.counters["grid_triangles"] = minimal.grid.triangles;
  // The minimal frame pass by pass: a pass whose samples differ much from
  // the game's was not drawn as the game drew it.
  for (int p = 0; p < kPasses; ++p)
    if (honest.passSamples[p] > 0)
      state.counters[std::string("minimal_") + gl_counters::kPassNames[p] + "_screens"] =
          honest.passSamples[p] / pixels;
  if (glowOn) {
    // The glow's cost against the same frames without it, and against
    // those plus the minimal glow.
    const double off = offMs / pairs, offCpu = offCpuMs / pairs;
    state.counters["glow_off_ms"] = off;
    state.counters["glow_off_cpu_ms"] = offCpu;
    state.counters["minimal_glow_ms"] = honest.glowMs;
    state.counters["minimal_glow_cpu_ms"] = honest.glowCpuMs;
    state.counters["minimal_glow_box_share"] = honest.glowBoxShare;
    state.counters["on_over_off"] = Over(frameMs, off);
    state.counters["on_over_off_cpu"] = Over(frameCpuMs, offCpu);
    state.counters["on_over_off_plus_glow"] = honest.glowMs > 0 ? Over(frameMs, off + honest.glowMs) : 0;
    state.counters["on_over_off_plus_glow_cpu"] = honest.glowCpuMs > 0 ? Over(frameCpuMs, offCpu + honest.glowCpuMs) : 0;
  }
}

void BM_NightWatchFrame_Headless(benchmark::State& state) { MissionFrame(state, false); }
BENCHMARK(BM_NightWatchFrame_Headless)->Arg(1200)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The window's frame with the game's default graphics settings, with the
// glow on, and with every setting at its highest (the glow among them).
// Five repetitions of one pair each (VELMORA_BENCH_REPETITIONS: another
// number), reported as their mean and median.
int WindowRepetitions() {
  const char* text = std::getenv("VELMORA_BENCH_REPETITIONS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 5;
}
void BM_NightWatchFrame_OpenGL(benchmark::State& state) { MissionFrame(state, true); }
void BM_NightWatchFrame_OpenGL_Bloom(benchmark::State& state) { MissionFrame(state, true, Settings::Bloom); }
void BM_NightWatchFrame_OpenGL_Highest(benchmark::State& state) { MissionFrame(state, true, Settings::Highest); }
void WindowFrame(benchmark::internal::Benchmark* b) {
  b->Arg(300)
      ->Iterations(1)
      ->Repetitions(WindowRepetitions())
      ->ReportAggregatesOnly(true)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_NightWatchFrame_OpenGL)->Apply(WindowFrame);
BENCHMARK(BM_NightWatchFrame_OpenGL_Bloom)->Apply(WindowFrame);
BENCHMARK(BM_NightWatchFrame_OpenGL_Highest)->Apply(WindowFrame);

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
}  // namespace mission_bench
