#pragma once
// The minimal frames the game's OpenGL frame is set against, drawn in this
// process in a window of its own (SDL's video up, Mesa's software renderer
// like the game's).
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/program_mission/mission.h"

namespace mission_bench {

// A program of the two shaders, linked (what fails is said on stderr).
GLuint LinkProgram(const char* vertexSource, const char* fragmentSource);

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
    program = LinkProgram(vertexSource, fragmentSource);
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

// A minimal frame's figures: milliseconds per frame of wall and of
// processor time (-1: no window or GL 3.3), the triangles drawn, and the samples one frame writes, in all
// and pass by pass.
struct Minimal {
  double ms = -1;
  double cpuMs = -1;  // this process's processor time a frame, its GL threads' included
  double triangles = 0;
  double samples = 0;  // written in one frame
  double passSamples[gl_counters::kPassCount] = {};
  // The honest frame's glow alone (-1: none), and the shares of the view
  // its box and the sprite layer's box cover.
  double glowMs = -1, glowCpuMs = -1, glowBoxShare = 0, layerBoxShare = 0;
};

// Times `frame` over 60 frames after five to warm up; counts the samples
// of one of them.
void TimeFrames(const std::function<void()>& frame, Minimal& out);

// A minimal frame: the given triangles (homogeneous positions and texture
// coordinates, six floats a vertex) in one draw of a plain textured program
// through a view-projection, with or without a depth test, in a window of
// the given size; then a buffer swap. Needs SDL's video up.
Minimal DrawMinimal(int width, int height, const std::vector<float>& vertices, const float viewProj[16], bool depth);

// The honest minimal frame of a captured frame: the game's own triangles
// pass by pass, each pass in one call of the plain textured program, with
// the state the game draws that pass with, into a frame of the window's
// size (colour and depth textures), then that frame drawn over the window
// by one full-window triangle of the same program and a swap:
//   the ground, the opaque and the alpha-tested models with a depth test
//   and depth writes (with `prePass`, their depth alone first and then
//   their colour where the depth is theirs); the sky (its pictures behind
//   the world and its faces) on the far plane, the blended models and the
//   sprites the game draws whole with a depth test and no writes; the
//   sprite layer as the game draws it: the frame's nearest depth under
//   each texel of a layer of a quarter of the width and height, the
//   layer's sprites into it with a depth test against that, and the layer
//   laid over the frame (blended) by one full-view triangle cut to the box
//   its sprites reach (each cut at the near plane); the view's lines and
//   texts; with `glow`, the minimal glow (below); the screen's masks (at
//   the near plane). Each pass's samples are counted in a frame of their
//   own.
// The minimal glow draws what the game's glow draws, each in one call:
// its sources again into a frame of their own over the scene's depth,
// then its quads with the game's own shaders (the downsample, the blurs,
// the glow added over the frame), each cut to the box where the glow can
// show (its sources' box and the blur's reach), straight into half-size
// targets where the game copies the frame into textures.
// Left out, against the game's frame: the sun's depth view (shadow), the
// ground's three layers, its shadow taps, light and fog (one texture
// read a sample here), blending but for the sprite layer and the glow,
// the sprite layer's choice of texel by depth when it is laid over (one
// texture read a pixel here), the glow's copies of the frame into
// textures, state changes between the game's draws and the game's own
// work on the processor (simulation, culling, building vertices).
struct HonestOptions {
  bool prePass = false;
  bool glow = false;
};
Minimal HonestFrame(const Captured& captured, const HonestOptions& options = {});

// The minimal frame of a load: `triangles` triangles covering `samples`
// samples of a width x height window, whole-window grids laid over each
// other and a band for the rest, the triangles shared out by area, without
// depth or blending.
Minimal GridFrame(int width, int height, double triangles, double samples);

}  // namespace mission_bench
