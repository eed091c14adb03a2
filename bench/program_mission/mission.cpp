/*
 * Runs the game as a child process on a scripted mission and turns what it leaves behind into
 * figures. RunNightWatch has WayIntoNightWatch prepare the save and the menu input, names the
 * output files through environment variables, and parses them once the child has ended. Fault then
 * decides whether that run counts. StatusKb, CpuSeconds and HasLine instead look at a child that
 * is still running, through /proc and its state file.
 */
#include "bench/program_mission/mission.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace mission_bench {

// Reads words of the form key=value separated by white space; words without '=' and unknown keys
// are passed over. Fields whose key is absent keep their defaults.
GlCounters ParseCounters(const std::string& text) {
  GlCounters c;
  std::istringstream in(text);
  std::string pair;
  int found = 0;
  while (in >> pair) {
    const auto eq = pair.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = pair.substr(0, eq);
    const double value = std::strtod(pair.c_str() + eq + 1, nullptr);
    double* slot = key == "frames"       ? &c.frames
                   : key == "samples"    ? &c.samples
                   : key == "primitives" ? &c.primitives
                   : key == "rasterized" ? &c.rasterized
                   : key == "fragments"  ? &c.fragments
                   : key == "width"      ? &c.width
                   : key == "height"     ? &c.height
                                         : nullptr;
    if (slot) *slot = value, ++found;
    for (int p = 0; p < gl_counters::kPassCount; ++p) {
      const std::string name = gl_counters::kPassNames[p];
      if (key == name + "_samples") c.passSamples[p] = value;
      if (key == name + "_fragments") c.passFragments[p] = value;
    }
  }
  // Seven is the number of keys that have a slot above. The values by pass do not count towards
  // it, so a text without them can still be valid.
  c.valid = found == 7 && c.frames > 0;
  return c;
}

Captured ParseCapture(const std::string& bytes) {
  Captured c;
  gl_counters::CapturedFrame frame;
  // Bytes that cannot be read give a default Captured, whose valid is false.
  if (!gl_counters::ReadCapturedFrame(bytes, frame)) return c;
  c.width = frame.width;
  c.height = frame.height;
  std::memcpy(c.viewProj, frame.viewProj, sizeof c.viewProj);
  c.vertices = std::move(frame.vertices);
  c.spriteVertices = frame.spriteVertices;
  std::memcpy(c.passVertices, frame.passVertices, sizeof c.passVertices);
  c.valid = c.width > 0 && c.height > 0;
  return c;
}

// The system adds a child's time here only once it has ended and been waited for, and the total
// covers all such children. One run's cost is therefore the difference between a reading before it
// and one after it.
double ChildrenCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void WayIntoNightWatch(const GameSandbox& box, Replay& replay) {
  fs::create_directories(box.DataFolder() / "slots");
  // The stream is a temporary, so the save is flushed and closed at the end of this statement,
  // before the game is started.
  std::ofstream(box.DataFolder() / "slots/bench.savegame", std::ios::binary) << CampaignFile(
      "BENCH", 3, 0, {{"demo_start.xml", "Demoland", true, true}, {"demo_follow.xml", "Demoland", true, false}});
  replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN").Click(180, 512, 384).Key(240, "DIK_RETURN");
}

// Settings, captureFrame and counted take effect only with a window. The times span the whole run,
// with start-up, menus and loading, so a cost per frame has to come from comparing two runs of
// different length.
MissionRun RunNightWatch(int frames, bool window,
                         const std::function<void(int pid, const fs::path& stateFile)>& whileRunning,
                         int captureFrame, Settings settings, bool counted) {
  GameSandbox box;
  Replay replay;
  WayIntoNightWatch(box, replay);
  // Both holds begin after the mission has started, at about frame 250. The second ends past the
  // frame budget, so the key stays down to the last frame: with 400 frames it is held from 380 to
  // 410.
  replay.Line(Hold("DIK_UP", 300, 360)).Line(Hold("DIK_SPACE", 380, frames + 10));
  std::map<std::string, std::string> env = {{"USER", "bench"},
                                            {"VELMORA_FRAME_RATE", "60"},
                                            {"VELMORA_FRAMES", std::to_string(frames)},
                                            {"VELMORA_INPUT", replay.Write(box).string()},
                                            {"VELMORA_MISSION_STATE", (box.Root() / "state.txt").string()}};
  if (window) {
    const char* display = std::getenv("DISPLAY");
    // A std::string must not be built from a null pointer, so an unset DISPLAY becomes an empty
    // one.
    env["DISPLAY"] = display ? display : "";
    env["VELMORA_VIDEO"] = "sdl";
    env["SDL_VIDEODRIVER"] = "x11";
    env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    if (counted) env["VELMORA_GL_COUNTERS"] = (box.Root() / "gl_counters.txt").string();
    if (captureFrame > 0) {
      env["VELMORA_GL_CAPTURE"] = (box.Root() / "frame.tri").string();
      env["VELMORA_GL_CAPTURE_FRAME"] = std::to_string(captureFrame);
    }
    // The window at 1024 x 768; the glow on, or every detail at its highest.
    std::string options = "<DisplayWidth>1024</DisplayWidth><DisplayHeight>768</DisplayHeight>";
    // Bloom takes only this part, HighestWithoutGlow only the next, Highest both, and Default just
    // the window size.
    if (settings == Settings::Bloom || settings == Settings::Highest)
      options += "<GraphicUseBloom>true</GraphicUseBloom>";
    if (settings == Settings::Highest || settings == Settings::HighestWithoutGlow)
      options +=
          "<GraphicTextureDetail>2</GraphicTextureDetail><GraphicShadowType>1</GraphicShadowType>"
          "<GraphicShadowDetail>3</GraphicShadowDetail><GraphicDetailObjects>2</GraphicDetailObjects>"
          "<GraphicDetailWorld>2</GraphicDetailWorld><GraphicMaxAnisotropy>16</GraphicMaxAnisotropy>";
    std::ofstream(box.DataFolder() / "options.dat") << "<Configuration>" << options << "</Configuration>\n";
  }
  MissionRun out;
  const double cpuBefore = ChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const fs::path stateFile = box.Root() / "state.txt";
  std::function<void(int)> watch;
  // Wrapped only when a callback was given, since calling an empty std::function throws. The
  // references it captures stay valid because box.Run is called within this scope.
  if (whileRunning) watch = [&](int pid) { whileRunning(pid, stateFile); };
  out.run = box.Run({"-nointro", "-windowed"}, env, 900, watch);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.cpuSeconds = ChildrenCpuSeconds() - cpuBefore;
  out.lines = ReadStateLines(box.ReadFile(box.Root() / "state.txt"));
  // Read under the same conditions that set the variable above; otherwise the counters stay
  // invalid by default.
  if (window && counted) out.counters = ParseCounters(box.ReadFile(box.Root() / "gl_counters.txt"));
  if (window && captureFrame > 0) out.captured = ParseCapture(box.ReadFile(box.Root() / "frame.tri"));
  return out;
}

// The exit code is checked first, because a program that failed may also lack the state lines
// tested after it, and its own error output says more.
std::string Fault(const MissionRun& r) {
  if (r.run.exitCode != 0) return "the program ended with " + std::to_string(r.run.exitCode) + ": " + r.run.stdErr;
  const StateLine* start = FindLine(r.lines, "start");
  if (!start || start->values.at("mission") != "demo_follow.xml") return "Night watch did not start";
  // An end line means that some of the frames counted were not mission play, which would distort
  // the figures.
  if (FindLine(r.lines, "end")) return "the mission ended inside the measured frames";
  return "";
}

// The key must include its colon: "VmRSS:" leaves "  1234 kB" for atol, while "VmRSS" would leave
// the colon in front and give 0. A missing file or key gives -1.
long StatusKb(int pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long value = -1;
  while (std::getline(in, line)) {
    // A zombie still has a status file, so its state has to be looked at; the State line comes
    // before the memory lines.
    if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return -1;
    if (line.rfind(key, 0) == 0) value = std::atol(line.c_str() + std::strlen(key));
  }
  return value;
}

double CpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program's name stands in parentheses and may itself hold spaces or ')', so fields are
  // counted from the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long ticks[2] = {0, 0};
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks[i - 14] = std::atol(field.c_str());
  // The ticks become seconds by the system's tick rate: at 100 a second, 150 user and 50 system
  // ticks give 2.0.
  return static_cast<double>(ticks[0] + ticks[1]) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Opens the file afresh on each call, so repeated calls see lines added meanwhile; a file not
// there yet gives false. The event "end" matches "end" and "end x" but not "ending".
bool HasLine(const fs::path& file, const char* event) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(event, 0) == 0 && (line.size() == std::strlen(event) || line[std::strlen(event)] == ' '))
      return true;
  return false;
}

}  // namespace mission_bench
