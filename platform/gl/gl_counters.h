#pragma once
// What the renderer asked of OpenGL in a frame: the calls that cost the
// most when they are repeated without need (sampler state, buffer uploads,
// draws, the final gamma pass), counted where the renderer makes them. A
// frame's figures are kept from one Present to the next, so a test or a
// benchmark can read those of the frame just shown.
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gl_counters {

struct Frame {
  std::int64_t texParameters = 0;  // glTexParameter* calls
  std::int64_t samplerBinds = 0;   // sampler objects bound to a unit
  std::int64_t bufferUploads = 0;  // glBufferData / glBufferSubData calls
  std::int64_t uploadedBytes = 0;
  std::int64_t draws = 0;         // glDrawArrays / glDrawElements calls
  std::int64_t maskDraws = 0;     // of which the screen masks'
  std::int64_t cuttingDraws = 0;  // of which through a program that can discard
  std::int64_t gammaPasses = 0;   // the frame shown through the gamma program
  std::int64_t meshDraws = 0;     // mesh-buffer objects drawn (ground tiles among them)
  std::int64_t meshesCulled = 0;  // mesh-buffer objects left out as outside the view
  std::int64_t chunksCulled = 0;  // runs of a drawn buffer's triangles left out so
  // Ground drawn without shadow taps, the sun's depth view not reaching it.
  std::int64_t sunlitGroundDraws = 0;
  // Ground drawn with its first layer alone, its colour map zero where read.
  std::int64_t firstLayerGroundDraws = 0;

  // An idle frame: 1 when the kept frame was shown instead of one drawn
  // anew, and when the window still showed it and was left alone.
  std::int64_t framesKept = 0;
  std::int64_t presentsSkipped = 0;
  // Mask draws without blending (opaque texels under alpha blending among them).
  std::int64_t unblendedMaskDraws = 0;
};

// The triangles of one chosen frame's 3-D views as they were drawn, kept
// only when VELMORA_GL_CAPTURE names a file (VELMORA_GL_CAPTURE_FRAME picks
// the frame, the n-th shown): for a benchmark that draws the same triangles
// in one call. Each triangle draw of a program with a `uViewProj` matrix
// (and maybe a `uOffset` added to the positions) is read back from its
// buffers: the `aPos` positions, moved by the offset, as homogeneous
// points of the world the frame's view-projection (its first view's) takes
// to the same clip positions as the draw's own matrix did, and the `aUv`
// (else `aDetail`) coordinates; what a draw put on the screen without a
// depth test is moved back to the far plane. The sprite pass's triangles
// come after all the others, so that a reader can draw the frame with or
// without them. The file, little-endian, replaced through a temporary
// file after that frame:
//   "VTRI", uint32 2, int32 width, int32 height, float viewProj[16]
//   (column after column), uint32 vertex count (three a triangle), uint32
//   sprite vertex count (the last ones of them), then per vertex float
//   x, y, z, w, u, v.
// Off, or outside the chosen frame's views, a draw costs one test.
struct CapturedFrame {
  int width = 0, height = 0;
  float viewProj[16] = {};
  std::vector<float> vertices;  // x y z w u v per vertex
  std::size_t spriteVertices = 0;  // the last ones of `vertices`
  size_t Triangles() const { return vertices.size() / 18; }
};

// A capture file's bytes read back; false when they are not one whole
// capture of the layout above.
inline bool ReadCapturedFrame(const std::string& bytes, CapturedFrame& out) {
  constexpr size_t kHeader = 4 + 4 * 3 + 16 * 4 + 4 + 4;
  if (bytes.size() < kHeader || bytes.compare(0, 4, "VTRI") != 0) return false;
  auto word = [&](size_t at) {
    std::uint32_t u = 0;
    for (int k = 3; k >= 0; --k) u = (u << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<size_t>(k)]);
    return u;
  };
  auto number = [&](size_t at) {
    const std::uint32_t u = word(at);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  };
  const std::uint64_t count = word(kHeader - 8), sprites = word(kHeader - 4);
  if (word(4) != 2 || bytes.size() != kHeader + count * 24 || sprites > count) return false;
  out.spriteVertices = static_cast<std::size_t>(sprites);
  out.width = static_cast<std::int32_t>(word(8));
  out.height = static_cast<std::int32_t>(word(12));
  for (int i = 0; i < 16; ++i) out.viewProj[i] = number(16 + 4 * static_cast<size_t>(i));
  out.vertices.resize(count * 6);
  for (size_t i = 0; i < out.vertices.size(); ++i) out.vertices[i] = number(kHeader + 4 * i);
  return true;
}

class FrameCapture {
 public:
  // Reads the switches (the frame counting starts again).
  void Init();
  bool Armed() const { return m_bArmed; }
  // A view of the frame of the given size is drawn with this matrix from
  // the world to its clip space; its draws up to EndView count.
  void BeginView(const float viewProj[16], int width, int height);
  void EndView() { m_bArmed = false; }
  // After each frame shown: the file is written after the chosen one.
  void EndFrame();
  // A draw of the armed view; `sprites` for the sprite pass's.
  void Record(GLenum mode, GLint first, GLsizei count, bool indexed, GLenum indexType, const void* indices,
              bool sprites = false);
  const CapturedFrame& Captured() const { return m_Frame; }

 private:
  bool m_bOn = false, m_bArmed = false, m_bHasView = false;
  std::string m_Path;
  long m_iChosen = 1, m_iShown = 0;
  float m_Inverse[16] = {};  // the frame's view-projection inverted
  bool m_bInvertible = false;
  CapturedFrame m_Frame;
  std::vector<float> m_Sprites;  // put after the others when written
};

// The frame being drawn.
inline Frame g_counting;
// The last frame shown.
inline Frame g_last;
inline FrameCapture g_capture;

inline const Frame& LastFrame() { return g_last; }
inline void EndFrame() {
  g_last = g_counting;
  g_counting = Frame{};
  g_capture.EndFrame();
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
  if (g_capture.Armed()) g_capture.Record(mode, first, count, false, 0, nullptr);
  glDrawArrays(mode, first, count);
}

// A draw of the sprite pass (its positions are world positions made to
// face the camera, like any other draw's).
inline void DrawSprites(GLenum mode, GLint first, GLsizei count) {
  ++g_counting.draws;
  if (g_capture.Armed()) g_capture.Record(mode, first, count, false, 0, nullptr, true);
  glDrawArrays(mode, first, count);
}

inline void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ++g_counting.draws;
  if (g_capture.Armed()) g_capture.Record(mode, 0, count, true, type, indices);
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
