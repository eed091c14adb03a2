// The staged game in a window (SDL video, Mesa's software renderer): the
// main menu and the pause menu left alone, and real play.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "bench/program_mission/mission.h"

namespace mission_bench {
namespace {

// The window's environment: SDL video on the X display, Mesa's software
// renderer, the video mode left at its default (800 x 600).
std::map<std::string, std::string> WindowEnv(const char* display) {
  return {{"USER", "bench"},
          {"DISPLAY", display},
          {"VELMORA_VIDEO", "sdl"},
          {"SDL_VIDEODRIVER", "x11"},
          {"LIBGL_ALWAYS_SOFTWARE", "1"}};
}

// The processor time the child takes over `measure` seconds of wall time
// after `settle` seconds, in cores (1: one core busy all the time); -1 when
// it is gone by then or `stillUp` says it left what was measured. The
// child is ended then: the bench's own, by its id.
double CoresOver(int pid, double settle, double measure, const std::function<bool()>& stillUp) {
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  const double cpu0 = CpuSeconds(pid);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(measure));
  const double cpu1 = CpuSeconds(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const bool up = cpu0 >= 0 && cpu1 >= 0 && StatusKb(pid, "VmRSS:") >= 0 && stillUp();
  ::kill(pid, SIGKILL);
  return up ? (cpu1 - cpu0) / wall : -1;
}

// The renderer's work per frame of a resting screen: counters `<prefix>_*`
// from the frame counters of a run `frames` frames longer than another.
bool RestingCounters(benchmark::State& state, const std::string& prefix, const GlCounters& a, const GlCounters& b,
                     double frames) {
  if (!a.valid || !b.valid || frames <= 0) return false;
  state.counters[prefix + "_samples"] = (b.samples - a.samples) / frames;
  state.counters[prefix + "_primitives"] = (b.primitives - a.primitives) / frames;
  if (a.fragments >= 0 && b.fragments >= 0)
    state.counters[prefix + "_fragments"] = (b.fragments - a.fragments) / frames;
  return true;
}

// The renderer's frame counters of the main menu left alone for the given
// number of frames in a window (a frame budget: not paced).
GlCounters MenuCounters(const char* display, int frames) {
  GameSandbox box;
  const fs::path file = box.Root() / "gl_counters.txt";
  const GameRun run = box.Run({"-nointro", "-windowed"},
                              {{"USER", "bench"},
                               {"DISPLAY", display},
                               {"VELMORA_VIDEO", "sdl"},
                               {"SDL_VIDEODRIVER", "x11"},
                               {"LIBGL_ALWAYS_SOFTWARE", "1"},
                               {"VELMORA_FRAMES", std::to_string(frames)},
                               {"VELMORA_GL_COUNTERS", file.string()}},
                              120);
  return run.exitCode == 0 ? ParseCounters(box.ReadFile(file)) : GlCounters{};
}

// The main menu left alone in a window (SDL video on the X display, Mesa's
// software renderer): the processor time the program takes over 5 s of
// wall time, after 4 s for start-up, in cores (1 = one core busy all the
// time). Needs a display; run under xvfb-run. The counters idle_* are the
// renderer's work per idle menu frame: that of a run of 600 frames less
// that of one of 300 (start-up and the menu's first frames cancel out),
// over 300.
void BM_MenuIdle_Window(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  constexpr double kSettle = 4.0, kMeasure = 5.0;
  double cores = -1;
  for (auto _ : state) {
    GameSandbox box;
    box.Run({"-nointro", "-windowed"}, WindowEnv(display), 60,
            [&](int pid) { cores = CoresOver(pid, kSettle, kMeasure, [] { return true; }); });
    if (cores < 0) {
      state.SkipWithError("the game did not stay up in its menu");
      return;
    }
    state.SetIterationTime(kMeasure);
  }
  state.counters["cores"] = cores;
  constexpr int kShort = 300, kLong = 600;
  if (!RestingCounters(state, "idle", MenuCounters(display, kShort), MenuCounters(display, kLong), kLong - kShort))
    state.SkipWithError("no frame counters from the menu");
}
BENCHMARK(BM_MenuIdle_Window)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Real play and the pause menu in a window, at the default 800 x 600

// The two demo missions played in a window, each entered through the menu:
// "First flight" from a new campaign, "Night watch" from a saved one.
enum class Mission { FirstFlight, NightWatch };

void WayInto(Mission mission, const GameSandbox& box, Replay& replay) {
  if (mission == Mission::NightWatch)
    WayIntoNightWatch(box, replay);
  else
    replay.Line(kIntoTheMission);
}

const char* MissionFile(Mission mission) {
  return mission == Mission::NightWatch ? "demo_follow.xml" : "demo_start.xml";
}

struct PlayRun {
  double seconds = 0, cpuSeconds = 0;
  GlCounters counters;
  std::vector<StateLine> lines;
  GameRun run;
};

// The mission played for a budget of frames (unpaced: each frame as soon
// as the one before is shown), each a sixtieth of a second of game time:
// the helicopter climbs, then hovers firing its gun.
PlayRun Play(Mission mission, const char* display, int frames) {
  GameSandbox box;
  Replay replay;
  WayInto(mission, box, replay);
  replay.Line(Hold("DIK_UP", 300, 360)).Line(Hold("DIK_SPACE", 380, frames + 10));
  std::map<std::string, std::string> env = WindowEnv(display);
  env["VELMORA_FRAME_RATE"] = "60";
  env["VELMORA_FRAMES"] = std::to_string(frames);
  // Mesa's driver waits for the virtual display's retrace at each swap,
  // which holds every frame to that display's rate: off, so the figure is
  // what the machine can draw.
  env["vblank_mode"] = "0";
  env["VELMORA_INPUT"] = replay.Write(box).string();
  env["VELMORA_MISSION_STATE"] = (box.Root() / "state.txt").string();
  env["VELMORA_GL_COUNTERS"] = (box.Root() / "gl_counters.txt").string();
  PlayRun out;
  const double cpuBefore = ChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  out.run = box.Run({"-nointro", "-windowed"}, env, 900);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.cpuSeconds = ChildrenCpuSeconds() - cpuBefore;
  out.lines = ReadStateLines(box.ReadFile(box.Root() / "state.txt"));
  out.counters = ParseCounters(box.ReadFile(box.Root() / "gl_counters.txt"));
  return out;
}

// Real play in a window at the default 800 x 600: presented frames over
// wall time, from a pair of runs of the same replay that stop 300 frames
// apart (start-up, menu, loading and shutdown cancel out; the frames are
// those the renderer counted as shown). The frames are unpaced, so `fps`
// is what the machine can draw, not capped at the display's rate;
// `frame_cpu_ms` is the program's processor time a frame (user and
// system: a busy machine does not swell it with waiting). The targets are
// 60 frames a second in First flight and 30 in Night watch on an idle
// 8-core machine; say the machine's load with the figures.
void PlayFrames(benchmark::State& state, Mission mission) {
  const char* display = std::getenv("DISPLAY");
  if (!display) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  constexpr int kShort = kInTheMission, kLong = kInTheMission + 300;
  double frames = 0, seconds = 0, cpu = 0, width = 0, height = 0;
  for (auto _ : state) {
    const PlayRun a = Play(mission, display, kShort), b = Play(mission, display, kLong);
    for (const PlayRun* r : {&a, &b}) {
      const StateLine* start = FindLine(r->lines, "start");
      std::string fault;
      if (r->run.exitCode != 0)
        fault = "the program ended with " + std::to_string(r->run.exitCode) + ": " + r->run.stdErr;
      else if (!start || start->values.at("mission") != MissionFile(mission))
        fault = "the mission did not start";
      else if (FindLine(r->lines, "end"))
        fault = "the mission ended inside the measured frames";
      else if (!r->counters.valid)
        fault = "no frame counters";
      if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
      }
    }
    frames += b.counters.frames - a.counters.frames;
    seconds += b.seconds - a.seconds;
    cpu += b.cpuSeconds - a.cpuSeconds;
    width = b.counters.width;
    height = b.counters.height;
    state.SetIterationTime(std::max(b.seconds - a.seconds, 1e-6));
  }
  if (frames <= 0 || seconds <= 0) {
    state.SkipWithError("no frames between the runs");
    return;
  }
  state.counters["fps"] = frames / seconds;
  state.counters["frame_ms"] = 1000.0 * seconds / frames;
  state.counters["frame_cpu_ms"] = 1000.0 * cpu / frames;
  state.counters["width"] = width;
  state.counters["height"] = height;
}

void BM_FirstFlightPlay_Window(benchmark::State& state) { PlayFrames(state, Mission::FirstFlight); }
BENCHMARK(BM_FirstFlightPlay_Window)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_NightWatchPlay_Window(benchmark::State& state) { PlayFrames(state, Mission::NightWatch); }
BENCHMARK(BM_NightWatchPlay_Window)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The way into First flight, then Escape at this frame: the pause menu.
std::string IntoThePauseMenu(int frame) { return kIntoTheMission + KeyPresses({{frame, "DIK_ESCAPE"}}); }
constexpr int kPauseAt = 400;

// The renderer's frame counters of First flight paused for the given
// number of frames (a frame budget: unpaced).
GlCounters PauseCounters(const char* display, int frames) {
  GameSandbox box;
  std::ofstream(box.Root() / "keys.txt") << IntoThePauseMenu(kPauseAt);
  std::map<std::string, std::string> env = WindowEnv(display);
  env["VELMORA_FRAME_RATE"] = "60";
  env["VELMORA_FRAMES"] = std::to_string(kPauseAt + frames);
  env["VELMORA_INPUT"] = (box.Root() / "keys.txt").string();
  env["VELMORA_GL_COUNTERS"] = (box.Root() / "gl_counters.txt").string();
  const GameRun run = box.Run({"-nointro", "-windowed"}, env, 300);
  return run.exitCode == 0 ? ParseCounters(box.ReadFile(box.Root() / "gl_counters.txt")) : GlCounters{};
}

// The pause menu of First flight left alone in a window, as a player
// leaves it (paced, the game's own clock): the processor time the program
// takes over 5 s of wall time, from 2 s after the menu opened, in cores.
// The counters pause_* are the renderer's work per frame of the resting
// pause menu: that of a run 600 frames past the Escape less that of one
// 300 frames past it, over 300.
void BM_PauseMenuIdle_Window(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  constexpr double kSettle = 2.0, kMeasure = 5.0;
  double cores = -1;
  for (auto _ : state) {
    GameSandbox box;
    std::ofstream(box.Root() / "keys.txt") << IntoThePauseMenu(kPauseAt);
    const fs::path stateFile = box.Root() / "state.txt";
    std::map<std::string, std::string> env = WindowEnv(display);
    env["VELMORA_INPUT"] = (box.Root() / "keys.txt").string();
    env["VELMORA_MISSION_STATE"] = stateFile.string();
    box.Run({"-nointro", "-windowed"}, env, 300, [&](int pid) {
      while (StatusKb(pid, "VmRSS:") >= 0 && !HasLine(stateFile, "open:menu"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      cores = CoresOver(pid, kSettle, kMeasure, [&] { return HasLine(stateFile, "open:menu"); });
    });
    if (cores < 0) {
      state.SkipWithError("the game did not stay up in its pause menu");
      return;
    }
    state.SetIterationTime(kMeasure);
  }
  state.counters["cores"] = cores;
  constexpr int kShort = 300, kLong = 600;
  const GlCounters a = PauseCounters(display, kShort), b = PauseCounters(display, kLong);
  if (!RestingCounters(state, "pause", a, b, kLong - kShort)) {
    state.SkipWithError("no frame counters from the pause menu");
    return;
  }
  state.counters["pause_screens"] = state.counters["pause_samples"] / std::max(1.0, b.width * b.height);
}
BENCHMARK(BM_PauseMenuIdle_Window)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mission_bench
