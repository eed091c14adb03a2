#pragma once
// What the renderer asked of OpenGL in a frame: the calls that cost the
// most when they are repeated without need (sampler state, buffer uploads,
// draws, the final gamma pass), counted where the renderer makes them. A
// frame's figures are kept from one Present to the next, so a test or a
// benchmark can read those of the frame just shown.
#include <epoxy/gl.h>

#include <cstdint>
#include <string>

namespace gl_counters {

struct Frame {
  std::int64_t texParameters = 0;  // glTexParameter* calls
  std::int64_t samplerBinds = 0;   // sampler objects bound to a unit
  std::int64_t bufferUploads = 0;  // glBufferData / glBufferSubData calls
  std::int64_t uploadedBytes = 0;
  std::int64_t draws = 0;         // glDrawArrays / glDrawElements calls
  std::int64_t maskDraws = 0;     // of which the screen masks'
  std::int64_t gammaPasses = 0;   // the frame shown through the gamma program
  std::int64_t meshDraws = 0;     // mesh-buffer objects drawn (ground tiles among them)
  std::int64_t meshesCulled = 0;  // mesh-buffer objects left out as outside the view
  std::int64_t chunksCulled = 0;  // runs of a drawn buffer's triangles left out so

  // An idle frame: 1 when the kept frame was shown instead of one drawn
  // anew, and when the window still showed it and was left alone.
  std::int64_t framesKept = 0;
  std::int64_t presentsSkipped = 0;
  // Mask draws without blending (opaque texels under alpha blending among them).
  std::int64_t unblendedMaskDraws = 0;
};

// The frame being drawn.
inline Frame g_counting;
// The last frame shown.
inline Frame g_last;

inline const Frame& LastFrame() { return g_last; }
inline void EndFrame() {
  g_last = g_counting;
  g_counting = Frame{};
}

inline void TexParameter(GLenum target, GLenum name, GLint value) {
  ++g_counting.texParameters;
  glTexParameteri(target, name, value);
}

inline void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  ++g_counting.bufferUploads;
  g_counting.uploadedBytes += size;
  glBufferData(target, size, data, usage);
}

inline void BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
  ++g_counting.bufferUploads;
  g_counting.uploadedBytes += size;
  glBufferSubData(target, offset, size, data);
}

inline void DrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++g_counting.draws;
  glDrawArrays(mode, first, count);
}

inline void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ++g_counting.draws;
  glDrawElements(mode, count, type, indices);
}

// Frame counters of the OpenGL renderer, kept only when VELMORA_GL_COUNTERS
// names a file: each frame between Begin and End is measured with a
// samples-passed and a primitives-generated query and, where the driver
// has pipeline statistics, by the primitives that reach the rasteriser
// (those the clipper lets through) and the fragment-shader runs; Write puts
// the totals into that file as one line
//   frames=<n> samples=<total> primitives=<total> rasterized=<total>
//   fragments=<total> width=<w> height=<h>
// (the last two totals -1 without pipeline statistics; replaced through a
// temporary file). Off, every call does nothing.
struct Totals {
  std::uint64_t frames = 0, samples = 0, primitives = 0;
  std::int64_t rasterized = -1, fragments = -1;
  int width = 0, height = 0;
};

class FrameCounters {
 public:
  // Reads the switch; needs the GL context current.
  void Init();
  void Release();
  bool On() const { return m_bOn; }
  void Begin(int width, int height);
  void End();
  const Totals& Get() const { return m_Totals; }
  // The totals into the switch's file; false when it could not be written.
  bool Write() const;

 private:
  bool m_bOn = false, m_bOpen = false;
  std::string m_Path;
  bool m_bStatistics = false;
  GLuint m_Samples = 0, m_Primitives = 0, m_Rasterized = 0, m_Fragments = 0;
  Totals m_Totals;
};

}  // namespace gl_counters
