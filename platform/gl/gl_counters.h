#pragma once
// What the renderer asked of OpenGL in a frame: the calls that cost the
// most when they are repeated without need (sampler state, buffer uploads,
// draws, the final gamma pass), counted where the renderer makes them. A
// frame's figures are kept from one Present to the next, so a test or a
// benchmark can read those of the frame just shown.
#include <epoxy/gl.h>

#include <cstdint>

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

}  // namespace gl_counters
