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
// The OpenGL case also counts, per frame, the samples the frame wrote and
// the primitives it drew (the game's VELMORA_GL_COUNTERS queries), has the
// game write one frame's triangles as drawn (VELMORA_GL_CAPTURE), and
// draws in this process the minimal frame of those triangles: all of them
// in one draw with a plain textured program and a depth test, in a window
// of the same size, then a buffer swap. Its counters: frame_ms,
// minimal_ms, ratio (frame over minimal), samples, screens (samples over
// the pixels of the frame) and triangles; scene_ms and scene_ratio are the
// same without the sprites' triangles (which the game draws into a layer
// of a sixteenth of the pixels, fading those that fill the view, while
// the minimal frame draws them whole); grid_ms is the older minimal
// frame of a grid of as many triangles covering as many samples. Each
// figure is reported as the median (and mean) of five repetitions.
//
// Run on the Release build (see bench/README.md):
//   build/release/bench/bench_program_mission --benchmark_filter=Headless
//   xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/bench_program_mission
// Without a display the OpenGL case reports an error and the others run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gl/gl_counters.h"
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

// What the renderer's frame counters wrote when the game closed.
struct GlCounters {
  double frames = 0, samples = 0, primitives = 0, rasterized = -1, fragments = -1, width = 0, height = 0;
  // By pass (gl_counters::Pass); fragments -1 without pipeline statistics.
  double passSamples[gl_counters::kPassCount] = {}, passFragments[gl_counters::kPassCount] = {};
  bool valid = false;
};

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
  c.valid = found == 7 && c.frames > 0;
  return c;
}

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

Captured ParseCapture(const std::string& bytes) {
  Captured c;
  gl_counters::CapturedFrame frame;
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
double ChildrenCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The way into Night watch: a saved campaign that has it open, and the
// menu's Load, the load page's Load, the country on the map, the
// briefing's Accept; the mission runs from about frame 250.
void WayIntoNightWatch(const GameSandbox& box, Replay& replay) {
  fs::create_directories(box.DataFolder() / "slots");
  std::ofstream(box.DataFolder() / "slots/bench.savegame", std::ios::binary) << CampaignFile(
      "BENCH", 3, 0, {{"demo_start.xml", "Demoland", true, true}, {"demo_follow.xml", "Demoland", true, false}});
  replay.Click(60, kMainMenuX, kLoadY).Key(120, "DIK_RETURN").Click(180, 512, 384).Key(240, "DIK_RETURN");
}

// Night watch, entered from a saved campaign that has it open: Load, the
// load page's Load, the country on the map, the briefing's Accept. In the
// mission the helicopter climbs and hovers, firing its gun, so that shots
// and their particles are part of the frame.
// captureFrame (from 1; 0: none): the frame whose triangles the renderer
// writes down.
// The graphics settings a run is made with.
enum class Settings { Default, Bloom, Highest };

MissionRun RunNightWatch(int frames, bool window,
                         const std::function<void(int pid, const fs::path& stateFile)>& whileRunning = {},
                         int captureFrame = 0, Settings settings = Settings::Default) {
  GameSandbox box;
  Replay replay;
  WayIntoNightWatch(box, replay);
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
    env["VELMORA_GL_COUNTERS"] = (box.Root() / "gl_counters.txt").string();
    if (captureFrame > 0) {
      env["VELMORA_GL_CAPTURE"] = (box.Root() / "frame.tri").string();
      env["VELMORA_GL_CAPTURE_FRAME"] = std::to_string(captureFrame);
    }
    // The window at 1024 x 768; the glow on, or every detail at its highest.
    std::string options = "<DisplayWidth>1024</DisplayWidth><DisplayHeight>768</DisplayHeight>";
    if (settings != Settings::Default) options += "<GraphicUseBloom>true</GraphicUseBloom>";
    if (settings == Settings::Highest)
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
  if (whileRunning) watch = [&](int pid) { whileRunning(pid, stateFile); };
  out.run = box.Run({"-nointro", "-windowed"}, env, 900, watch);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.cpuSeconds = ChildrenCpuSeconds() - cpuBefore;
  out.lines = ReadStateLines(box.ReadFile(box.Root() / "state.txt"));
  if (window) out.counters = ParseCounters(box.ReadFile(box.Root() / "gl_counters.txt"));
  if (window && captureFrame > 0) out.captured = ParseCapture(box.ReadFile(box.Root() / "frame.tri"));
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

// A window of the given size with a GL 3.3 context, a plain textured
// program (a view-projection, one texture) and a 256 x 256 texture of some
// pattern, repeated, filtered, bound to unit 0. Needs SDL's video up.
struct PlainWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GLuint program = 0, texture = 0;
  GLint viewProjAt = -1;

  bool Open(int width, int height, bool depth) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth ? 24 : 0);
    window = SDL_CreateWindow("minimal frame", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                              SDL_WINDOW_OPENGL);
    context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context || epoxy_gl_version() < 33) {
      std::fprintf(stderr, "minimal frame: no window or GL 3.3 context: %s\n", SDL_GetError());
      Close();
      return false;
    }
    SDL_GL_SetSwapInterval(0);
    const char* vertexSource = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aUv;
uniform mat4 uViewProj;
out vec2 vUv;
void main() { vUv = aUv; gl_Position = uViewProj * aPos; }
)";
    const char* fragmentSource = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 oColor;
void main() { oColor = texture(uTexture, vUv); }
)";
    auto compile = [](GLenum kind, const char* source) {
      GLuint shader = glCreateShader(kind);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      return shader;
    };
    program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource), fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    std::vector<std::uint8_t> texels(256 * 256 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 10));
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
    viewProjAt = glGetUniformLocation(program, "uViewProj");
    return true;
  }
  void Close() {
    if (context) {
      if (texture) glDeleteTextures(1, &texture);
      if (program) glDeleteProgram(program);
      SDL_GL_DeleteContext(context);
    }
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    context = nullptr;
    program = texture = 0;
  }
  // The vertices (x y z w u v) into a new vertex array of their own.
  static void Upload(const float* vertices, std::size_t floats, GLuint& vao, GLuint& vbo) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(floats * sizeof(float)), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
  }
};

// A minimal frame: the given triangles (homogeneous positions and texture
// coordinates, six floats a vertex) in one draw of a plain textured program
// through a view-projection, with or without a depth test, in a window of
// the given size; then a buffer swap. Milliseconds per frame (-1: no
// window or GL 3.3), and the triangles drawn. Needs SDL's video up.
struct Minimal {
  double ms = -1;
  double triangles = 0;
  double samples = 0;  // written in one frame
  double passSamples[gl_counters::kPassCount] = {};
};

// Times `frame` over 60 frames after five to warm up; counts the samples
// of one of them.
void TimeFrames(const std::function<void()>& frame, Minimal& out) {
  for (int i = 0; i < 5; ++i) frame();
  GLuint query = 0;
  glGenQueries(1, &query);
  glBeginQuery(GL_SAMPLES_PASSED, query);
  frame();
  glEndQuery(GL_SAMPLES_PASSED);
  GLuint64 samples = 0;
  glGetQueryObjectui64v(query, GL_QUERY_RESULT, &samples);
  glDeleteQueries(1, &query);
  out.samples = static_cast<double>(samples);
  glFinish();
  constexpr int kFrames = 60;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) frame();
  glFinish();
  out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

Minimal DrawMinimal(int width, int height, const std::vector<float>& vertices, const float viewProj[16], bool depth) {
  Minimal out;
  if (width <= 0 || height <= 0 || vertices.size() < 18) return out;
  PlainWindow w;
  if (!w.Open(width, height, depth)) return out;
  out.triangles = static_cast<double>(vertices.size() / 18);
  const GLsizei count = static_cast<GLsizei>(vertices.size() / 6);
  GLuint vao = 0, vbo = 0;
  PlainWindow::Upload(vertices.data(), vertices.size(), vao, vbo);
  glUniformMatrix4fv(w.viewProjAt, 1, GL_FALSE, viewProj);
  glViewport(0, 0, width, height);
  if (depth) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  }
  TimeFrames(
      [&] {
        glClear(depth ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, count);
        SDL_GL_SwapWindow(w.window);
      },
      out);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  w.Close();
  return out;
}

// The honest minimal frame of a captured frame: the game's own triangles
// pass by pass, each pass in one call of the plain textured program, with
// the state the game draws that pass with, into a frame of the window's
// size (colour and depth), then that frame drawn over the window by one
// full-window triangle of the same program and a swap:
//   the ground, the opaque and the alpha-tested models with a depth test
//   and depth writes; then the sky on the far plane, the blended models,
//   the view's lines and texts, the glow's triangles and the sprites drawn
//   whole with a depth test and no writes; the sprites the game draws into
//   its layer drawn into a colour layer of a quarter of the width and
//   height without a depth test, laid over the frame by one full-view
//   triangle; the screen's masks (at the near plane). Each pass's samples
//   are counted in a frame of their own.
// Left out, against the game's frame: the sun's depth view (shadow), the
// ground's three layers, its shadow taps, light and fog (one texture
// read a sample here), the glow's copies of the frame into textures, the
// sprite layer's nearest-depth pass, state changes between the game's
// draws and the game's own work on the processor (simulation, culling,
// building vertices).
Minimal HonestFrame(const Captured& captured) {
  using gl_counters::Pass;
  Minimal out;
  const int width = captured.width, height = captured.height;
  if (!captured.valid || width <= 0 || height <= 0) return out;
  PlainWindow w;
  if (!w.Open(width, height, false)) return out;
  out.triangles = static_cast<double>(captured.vertices.size() / 18);
  GLuint vao = 0, vbo = 0;
  if (!captured.vertices.empty()) PlainWindow::Upload(captured.vertices.data(), captured.vertices.size(), vao, vbo);
  // The frame (colour and depth textures) and the sprite layer.
  GLuint frame = 0, color = 0, depth = 0, layerFbo = 0, layerColor = 0;
  const int lw = (width + 3) / 4, lh = (height + 3) / 4;
  auto texture = [](GLuint& name, GLint format, int w, int h, GLenum layout, GLenum type) {
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, layout, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  };
  texture(color, GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE);
  texture(depth, GL_DEPTH24_STENCIL8, width, height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
  texture(layerColor, GL_RGBA8, lw, lh, GL_RGBA, GL_UNSIGNED_BYTE);
  glGenFramebuffers(1, &frame);
  glBindFramebuffer(GL_FRAMEBUFFER, frame);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  glGenFramebuffers(1, &layerFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, layerFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layerColor, 0);
  glBindTexture(GL_TEXTURE_2D, w.texture);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A full-view triangle of one texture: the same program through the
  // identity.
  const float fullView[18] = {-1, -1, 0, 1, 0, 0, 3, -1, 0, 1, 2, 0, -1, 3, 0, 1, 0, 2};
  GLuint fullVao = 0, fullVbo = 0;
  PlainWindow::Upload(fullView, 18, fullVao, fullVbo);
  glBindVertexArray(vao);
  auto pass = [&](Pass p) {
    const std::size_t n = captured.passVertices[static_cast<int>(p)];
    if (n) glDrawArrays(GL_TRIANGLES, static_cast<GLint>(captured.FirstOf(p)), static_cast<GLsizei>(n));
  };
  auto laidOver = [&](GLuint source) {
    glBindVertexArray(fullVao);
    glUniformMatrix4fv(w.viewProjAt, 1, GL_FALSE, identity);
    glBindTexture(GL_TEXTURE_2D, source);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_2D, w.texture);
    glUniformMatrix4fv(w.viewProjAt, 1, GL_FALSE, captured.viewProj);
    glBindVertexArray(vao);
  };
  // The samples of each pass, counted when asked.
  GLuint queries[gl_counters::kPassCount] = {};
  glGenQueries(gl_counters::kPassCount, queries);
  bool counting = false;
  auto begin = [&](Pass p) {
    if (counting) glBeginQuery(GL_SAMPLES_PASSED, queries[static_cast<int>(p)]);
  };
  auto end = [&] {
    if (counting) glEndQuery(GL_SAMPLES_PASSED);
  };
  const bool layered = captured.passVertices[static_cast<int>(Pass::ParticleLayer)] > 0;
  auto drawFrame = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glViewport(0, 0, width, height);
    glUniformMatrix4fv(w.viewProjAt, 1, GL_FALSE, captured.viewProj);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    for (Pass p : {Pass::Ground, Pass::Opaque, Pass::AlphaTested}) {
      begin(p);
      pass(p);
      end();
    }
    glDepthMask(GL_FALSE);
    for (Pass p : {Pass::Sky, Pass::Translucent, Pass::Other, Pass::Glow, Pass::Particles}) {
      begin(p);
      pass(p);
      end();
    }
    glDisable(GL_DEPTH_TEST);
    begin(Pass::ParticleLayer);
    if (layered) {
      glBindFramebuffer(GL_FRAMEBUFFER, layerFbo);
      glViewport(0, 0, lw, lh);
      glClear(GL_COLOR_BUFFER_BIT);
      pass(Pass::ParticleLayer);
      glBindFramebuffer(GL_FRAMEBUFFER, frame);
      glViewport(0, 0, width, height);
      laidOver(layerColor);
    }
    end();
    begin(Pass::Masks);
    pass(Pass::Masks);
    end();
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    begin(Pass::Present);
    laidOver(color);
    end();
    SDL_GL_SwapWindow(w.window);
  };
  drawFrame();
  counting = true;
  drawFrame();
  counting = false;
  for (int p = 0; p < gl_counters::kPassCount; ++p) {
    if (p == static_cast<int>(Pass::Shadow)) continue;  // never begun
    GLuint64 samples = 0;
    glGetQueryObjectui64v(queries[p], GL_QUERY_RESULT, &samples);
    out.passSamples[p] = static_cast<double>(samples);
  }
  glDeleteQueries(gl_counters::kPassCount, queries);
  TimeFrames(drawFrame, out);
  glDeleteFramebuffers(1, &frame);
  glDeleteFramebuffers(1, &layerFbo);
  for (GLuint t : {color, depth, layerColor}) glDeleteTextures(1, &t);
  glDeleteBuffers(1, &fullVbo);
  glDeleteVertexArrays(1, &fullVao);
  if (vbo) glDeleteBuffers(1, &vbo);
  if (vao) glDeleteVertexArrays(1, &vao);
  w.Close();
  return out;
}

// The minimal frame of a load: `triangles` triangles covering `samples`
// samples of a width x height window, whole-window grids laid over each
// other and a band for the rest, the triangles shared out by area, without
// depth or blending.
Minimal GridFrame(int width, int height, double triangles, double samples) {
  if (width <= 0 || height <= 0 || !(triangles > 0) || !(samples > 0)) return {};
  // The layers: whole windows, then a band of the rest across the bottom.
  const double screens = samples / (static_cast<double>(width) * height);
  std::vector<double> layers(static_cast<size_t>(std::floor(screens)), 1.0);
  if (screens - std::floor(screens) > 1e-3) layers.push_back(screens - std::floor(screens));
  std::vector<float> vertices;
  for (double area : layers) {
    const double share = triangles * area / screens;
    const double aspect = width / (height * area);
    const int cols = std::max(1, static_cast<int>(std::lround(std::sqrt(share / 2.0 * aspect))));
    const int rows = std::max(1, static_cast<int>(std::lround(share / 2.0 / cols)));
    const float top = static_cast<float>(-1.0 + 2.0 * area);
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        const float x0 = -1.0f + 2.0f * i / cols, x1 = -1.0f + 2.0f * (i + 1) / cols;
        const float y0 = -1.0f + (top + 1.0f) * j / rows, y1 = -1.0f + (top + 1.0f) * (j + 1) / rows;
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
        for (const auto& c : corners)
          vertices.insert(vertices.end(),
                          {c[0], c[1], 0.0f, 1.0f, (c[0] + 1.0f) * width / 512.0f, (c[1] + 1.0f) * height / 512.0f});
      }
  }
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return DrawMinimal(width, height, vertices, identity, false);
}

void MissionFrame(benchmark::State& state, bool window, Settings settings = Settings::Default) {
  if (window && !std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  constexpr int kPasses = gl_counters::kPassCount;
  const int extra = static_cast<int>(state.range(0));
  double totalMs = 0, totalCpuMs = 0, entities = 0, samples = 0, primitives = 0, rasterized = 0, fragments = 0,
         width = 0, height = 0;
  double passSamples[kPasses] = {}, passFragments[kPasses] = {};
  bool statistics = true;
  int pairs = 0;
  Captured captured;
  for (auto _ : state) {
    const MissionRun shorter = RunNightWatch(kInTheMission, window, {}, 0, settings);
    // The longer run writes down a frame in the middle of the measured ones.
    const MissionRun longer =
        RunNightWatch(kInTheMission + extra, window, {}, window ? kInTheMission + extra / 2 : 0, settings);
    std::string fault = Fault(shorter);
    if (fault.empty()) fault = Fault(longer);
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      return;
    }
    const double perFrame = (longer.seconds - shorter.seconds) / extra;
    state.SetIterationTime(perFrame);
    totalMs += perFrame * 1000.0;
    totalCpuMs += (longer.cpuSeconds - shorter.cpuSeconds) / extra * 1000.0;
    entities = FindLine(longer.lines, "leave")->Number("entities");
    if (window) {
      const GlCounters &a = shorter.counters, &b = longer.counters;
      if (!a.valid || !b.valid || !(b.frames > a.frames)) {
        state.SkipWithError("the renderer wrote no frame counters");
        return;
      }
      const double frames = b.frames - a.frames;
      samples += (b.samples - a.samples) / frames;
      primitives += (b.primitives - a.primitives) / frames;
      statistics = statistics && a.rasterized >= 0 && b.rasterized >= 0;
      rasterized += (b.rasterized - a.rasterized) / frames;
      fragments += (b.fragments - a.fragments) / frames;
      for (int p = 0; p < kPasses; ++p) {
        passSamples[p] += (b.passSamples[p] - a.passSamples[p]) / frames;
        passFragments[p] += (b.passFragments[p] - a.passFragments[p]) / frames;
      }
      width = b.width;
      height = b.height;
      if (!longer.captured.valid) {
        state.SkipWithError("the renderer wrote no captured frame");
        return;
      }
      captured = longer.captured;
    }
    ++pairs;
  }
  if (pairs == 0) return;
  const double frameMs = totalMs / pairs;
  if (window) {
    samples /= pairs;
    primitives /= pairs;
    rasterized /= pairs;
    fragments /= pairs;
    const double pixels = width * height;
    // The grid frame draws what reaches the rasteriser when the driver can
    // tell (triangles wholly outside the view cost the game little),
    // covering as many samples as the game's frame wrote.
    const double load = statistics ? rasterized : primitives;
    // The same software renderer as the game's window; video is brought up
    // once for both minimal frames (bringing it up again can fail).
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Minimal minimal, grid;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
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
        HonestFrame(captured);
        warmedUp = true;
      }
      minimal = HonestFrame(captured);
      grid = GridFrame(static_cast<int>(width), static_cast<int>(height), load, samples);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
      std::fprintf(stderr, "minimal frame: no video: %s\n", SDL_GetError());
    }
    state.counters["samples"] = samples;
    state.counters["screens"] = samples / pixels;
    state.counters["triangles"] = primitives;
    if (statistics) {
      state.counters["rasterized"] = rasterized;
      state.counters["fragments"] = fragments;
      state.counters["fragment_screens"] = fragments / pixels;
      state.counters["fragments_over_samples"] = samples > 0 ? fragments / samples : 0;
    }
    // The game's frame pass by pass, in screens: samples written and
    // fragment-shader runs.
    for (int p = 0; p < kPasses; ++p) {
      const std::string name = gl_counters::kPassNames[p];
      state.counters[name + "_screens"] = passSamples[p] / pairs / pixels;
      if (statistics) state.counters[name + "_fragment_screens"] = passFragments[p] / pairs / pixels;
    }
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["minimal_ms"] = minimal.ms;
    state.counters["minimal_triangles"] = minimal.triangles;
    state.counters["minimal_screens"] = minimal.samples / pixels;
    state.counters["ratio"] = minimal.ms > 0 ? frameMs / minimal.ms : 0;
    state.counters["minimal_sprite_triangles"] = static_cast<double>(captured.spriteVertices / 3);
    state.counters["minimal_layer_triangles"] =
        static_cast<double>(captured.passVertices[static_cast<int>(gl_counters::Pass::ParticleLayer)] / 3);
    state.counters["grid_ms"] = grid.ms;
    state.counters["grid_triangles"] = grid.triangles;
    // The minimal frame pass by pass: a pass whose samples differ much from
    // the game's was not drawn as the game drew it.
    for (int p = 0; p < kPasses; ++p)
      if (minimal.passSamples[p] > 0)
        state.counters[std::string("minimal_") + gl_counters::kPassNames[p] + "_screens"] =
            minimal.passSamples[p] / pixels;
  }
  state.counters["frame_ms"] = frameMs;
  state.counters["frame_cpu_ms"] = totalCpuMs / pairs;
  // What is left of a 60 Hz frame (negative: the frame does not fit).
  state.counters["headroom_ms"] = kFrameBudgetMs - frameMs;
  state.counters["headroom_pct"] = 100.0 * (kFrameBudgetMs - frameMs) / kFrameBudgetMs;
  state.counters["entities"] = entities;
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

// A line of /proc/<pid>/status as a number ("VmRSS:  1234 kB" gives 1234);
// -1 once the process is gone or a zombie.
long StatusKb(int pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long value = -1;
  while (std::getline(in, line)) {
    if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos) return -1;
    if (line.rfind(key, 0) == 0) value = std::atol(line.c_str() + std::strlen(key));
  }
  return value;
}

// The processor time the process used so far (user and system), in seconds;
// -1 once it is gone.
double CpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long ticks[2] = {0, 0};
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks[i - 14] = std::atol(field.c_str());
  return static_cast<double>(ticks[0] + ticks[1]) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool HasLine(const fs::path& file, const char* event) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(event, 0) == 0 && (line.size() == std::strlen(event) || line[std::strlen(event)] == ' '))
      return true;
  return false;
}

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
