#pragma once
// What the pieces of bench_program_mission share: running the staged game
// on the demo mission "Night watch" in a sandbox of its own, what its
// renderer's frame counters and frame capture wrote, and reading a running
// child's processor time and memory.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gl/gl_counters.h"
#include "tests/scenario/menu_replay.h"
#include "tests/scenario/replay.h"
#include "tests/scenario/run_game.h"

namespace mission_bench {

namespace fs = std::filesystem;
using namespace menu_run;

constexpr double kFrameBudgetMs = 1000.0 / 60.0;
// The replay is inside the mission from about frame 250 on; both runs of a
// pair go at least this far.
constexpr int kInTheMission = 400;

// What the renderer's frame counters wrote when the game closed.
struct GlCounters {
  double frames = 0, samples = 0, primitives = 0, rasterized = -1, fragments = -1, width = 0, height = 0;
  // By pass (gl_counters::Pass); fragments -1 without pipeline statistics.
  double passSamples[gl_counters::kPassCount] = {}, passFragments[gl_counters::kPassCount] = {};
  bool valid = false;
};

GlCounters ParseCounters(const std::string& text);

// A frame's triangles as the game's renderer wrote them: homogeneous world
// positions and texture coordinates (six floats a vertex), the sprite
// pass's last, the frame's view-projection and size.
struct Captured {
  int width = 0, height = 0;
  float viewProj[16] = {};
  std::vector<float> vertices;
  std::size_t spriteVertices = 0;
  std::size_t passVertices[gl_counters::kPassCount] = {};
  bool valid = false;
  std::size_t FirstOf(gl_counters::Pass p) const {
    std::size_t first = 0;
    for (int i = 0; i < static_cast<int>(p); ++i) first += passVertices[i];
    return first;
  }
};

Captured ParseCapture(const std::string& bytes);

struct MissionRun {
  double seconds = 0;
  // The processor time the program used (user and system): on a busy
  // machine the wall time also holds the time it waited for a processor.
  double cpuSeconds = 0;
  std::vector<StateLine> lines;
  GameRun run;
  GlCounters counters;
  Captured captured;
};

// The processor time of the finished children so far, in seconds.
double ChildrenCpuSeconds();

// The way into Night watch: a saved campaign that has it open, and the
// menu's Load, the load page's Load, the country on the map, the
// briefing's Accept; the mission runs from about frame 250.
void WayIntoNightWatch(const GameSandbox& box, Replay& replay);

// The graphics settings a run is made with: the game's defaults, those
// with the glow on, every setting at its highest (the glow among them),
// and the highest without the glow.
enum class Settings { Default, Bloom, Highest, HighestWithoutGlow };
// The same settings with the glow off.
inline Settings WithoutGlow(Settings s) {
  return s == Settings::Highest || s == Settings::HighestWithoutGlow ? Settings::HighestWithoutGlow : Settings::Default;
}

// Night watch, entered from a saved campaign that has it open: Load, the
// load page's Load, the country on the map, the briefing's Accept. In the
// mission the helicopter climbs and hovers, firing its gun, so that shots
// and their particles are part of the frame.
// captureFrame (from 1; 0: none): the frame whose triangles the renderer
// writes down.
// counted: in a window, the renderer's frame counters are kept (they cost
// time: runs that are timed go without them).
MissionRun RunNightWatch(int frames, bool window,
                         const std::function<void(int pid, const fs::path& stateFile)>& whileRunning = {},
                         int captureFrame = 0, Settings settings = Settings::Default, bool counted = false);

// Why a run does not count, or empty.
std::string Fault(const MissionRun& r);

// A line of /proc/<pid>/status as a number ("VmRSS:  1234 kB" gives 1234);
// -1 once the process is gone or a zombie.
long StatusKb(int pid, const char* key);

// The processor time the process used so far (user and system), in seconds;
// -1 once it is gone.
double CpuSeconds(int pid);

// Whether the state file has a line of the event (the event alone, or
// followed by a space).
bool HasLine(const fs::path& file, const char* event);

}  // namespace mission_bench
