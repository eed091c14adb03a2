/*
 * Draws simple textured triangles with OpenGL and measures a frame's wall time, processor time and
 * samples. GridFrame turns a triangle and sample load into vertices for DrawMinimal, which opens
 * the window, uploads them and hands TimeFrames a closure that clears, draws and swaps. The GL
 * calls act on the context PlainWindow::Open creates, so Open comes first and Close last.
 */
#include "bench/program_mission/minimal_frame.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace mission_bench {

namespace {
double CpuNowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
}  // namespace

GLuint LinkProgram(const char* vertexSource, const char* fragmentSource) {
  auto compile = [](GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
  };
  const GLuint program = glCreateProgram();
  const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource), fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Deleting an attached shader only marks it; it lives on until the program is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // A shader that failed to compile makes the link fail too, so this one check reports both. The
  // program's name is returned either way.
  if (!linked) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "minimal frame: a program did not link: %s\n", log);
  }
  return program;
}

void TimeFrames(const std::function<void()>& frame, Minimal& out) {
  for (int i = 0; i < 5; ++i) frame();
  GLuint query = 0;
  glGenQueries(1, &query);
  // The sample query wraps a frame of its own, so its cost stays out of the timed loop.
  glBeginQuery(GL_SAMPLES_PASSED, query);
  frame();
  glEndQuery(GL_SAMPLES_PASSED);
  GLuint64 samples = 0;
  glGetQueryObjectui64v(query, GL_QUERY_RESULT, &samples);
  glDeleteQueries(1, &query);
  out.samples = static_cast<double>(samples);
  // Drains work still queued from the frames above, so that it is not charged to the timed ones.
  // The second glFinish makes the clock wait until those are fully drawn.
  glFinish();
  constexpr int kFrames = 60;
  const double cpuStart = CpuNowMs();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; ++i) frame();
  glFinish();
  out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
  out.cpuMs = (CpuNowMs() - cpuStart) / kFrames;
}

Minimal DrawMinimal(int width, int height, const std::vector<float>& vertices, const float viewProj[16], bool depth) {
  Minimal out;
  // Eighteen floats are one triangle: three vertices of six. With less, the result keeps its -1
  // times.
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

Minimal GridFrame(int width, int height, double triangles, double samples) {
  if (width <= 0 || height <= 0 || !(triangles > 0) || !(samples > 0)) return {};
  // The layers: whole windows, then a band of the rest across the bottom.
  const double screens = samples / (static_cast<double>(width) * height);
  std::vector<double> layers(static_cast<size_t>(std::floor(screens)), 1.0);
  // A remainder of a thousandth of a window or less is dropped as rounding noise.
  if (screens - std::floor(screens) > 1e-3) layers.push_back(screens - std::floor(screens));
  std::vector<float> vertices;
  for (double area : layers) {
    const double share = triangles * area / screens;
    const double aspect = width / (height * area);
    // Two triangles a cell, cells about square in pixels. In a 1024 x 768 window, a half-height
    // band with a share of 200 triangles needs 100 cells: 16 columns by 6 rows, so 192 are drawn.
    const int cols = std::max(1, static_cast<int>(std::lround(std::sqrt(share / 2.0 * aspect))));
    const int rows = std::max(1, static_cast<int>(std::lround(share / 2.0 / cols)));
    const float top = static_cast<float>(-1.0 + 2.0 * area);
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        // A cell's far edge uses the same expression as its neighbour's near edge, so no gap or
        // overlap appears between them.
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

}  // namespace mission_bench
