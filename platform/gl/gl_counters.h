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

// The parts of a frame its samples and fragment-shader runs are told
// apart by: the sun's depth view, the sky (and what a view draws behind
// its world), the ground, opaque models and mesh buffers, those cut at an
// alpha-test threshold, blended ones, the view's lines and texts, the glow
// (its pass over the glowing parts and its masks), the screen's masks and
// 2-D lines and texts, the frame shown in the window, the sprites drawn
// whole and those drawn into the sprite layer with its laying over the
// frame. The sprite passes come last: a capture keeps its passes in this
// order, so its sprites are its last vertices.
enum class Pass : int {
  Shadow,
  Sky,
  Ground,
  Opaque,
  AlphaTested,
  Translucent,
  Other,
  Glow,
  Masks,
  Present,
  Particles,
  ParticleLayer,
  Count
};
inline constexpr int kPassCount = static_cast<int>(Pass::Count);
inline constexpr const char* kPassNames[kPassCount] = {"shadow",       "sky",         "ground",    "opaque",
                                                       "alpha_tested", "translucent", "other",     "glow",
                                                       "masks",        "present",     "particles", "particle_layer"};

// The pass the renderer's draws count towards now.
inline Pass g_pass = Pass::Other;
// Makes `p` the current pass (the frame counters start counting it apart).
void SetPass(Pass p);
// Samples the current pass wrote outside a draw (a copy of the frame into
// the window, which the samples query does not see though its shader runs
// count).
void CountWritten(std::uint64_t samples);
// The current pass for a scope, the one before it afterwards.
class PassScope {
 public:
  explicit PassScope(Pass p) : m_Before(g_pass) { SetPass(p); }
  ~PassScope() { SetPass(m_Before); }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  Pass m_Before;
};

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
  // Loops whose work over the scene (a glow) was drawn in a frame of its
  // own, the scene left in place instead of copied away and put back.
  std::int64_t scenesLeftInPlace = 0;
};

// The triangles of one chosen frame as they were drawn, kept only when
// VELMORA_GL_CAPTURE names a file (VELMORA_GL_CAPTURE_FRAME picks the
// frame, the n-th shown): for a benchmark that draws the same triangles
// pass by pass, each pass in one call. Each triangle draw of a 3-D view
// through a program with a `uViewProj` matrix (and maybe a `uOffset` added
// to the positions) is read back from its buffers: the `aPos` positions,
// moved by the offset, as homogeneous points of the world the frame's
// view-projection (its first view's) takes to the same clip positions as
// the draw's own matrix did, and the `aUv` (else `aDetail`) coordinates;
// what a draw put on the screen without a depth test is moved back to the
// far plane. The screen's and the glow's masks are kept as the quads they
// draw, at the near plane; the quads a view draws behind its world (a sky
// picture) at the far plane. Each triangle goes with the pass it was drawn
// in (`Pass`), the passes in their order, so the sprites come last. The
// sun's depth view is not kept. The file, little-endian, replaced through
// a temporary file after that frame:
//   "VTRI", uint32 3, int32 width, int32 height, float viewProj[16]
//   (column after column), uint32 vertex count (three a triangle), uint32
//   pass count, uint32 vertex count of each pass, then per vertex float
//   x, y, z, w, u, v.
// Off, or outside the chosen frame, a draw costs one test.
struct CapturedFrame {
  int width = 0, height = 0;
  float viewProj[16] = {};
  std::vector<float> vertices;  // x y z w u v per vertex
  std::size_t spriteVertices = 0;  // the last ones of `vertices`
  std::size_t passVertices[kPassCount] = {};  // of each pass, in pass order
  size_t Triangles() const { return vertices.size() / 18; }
  // The first vertex of a pass.
  std::size_t FirstOf(Pass p) const {
    std::size_t first = 0;
    for (int i = 0; i < static_cast<int>(p); ++i) first += passVertices[i];
    return first;
  }
};

// A capture file's bytes read back; false when they are not one whole
// capture of the layout above.
inline bool ReadCapturedFrame(const std::string& bytes, CapturedFrame& out) {
  constexpr size_t kFixed = 4 + 4 * 3 + 16 * 4 + 4 + 4;
  if (bytes.size() < kFixed || bytes.compare(0, 4, "VTRI") != 0) return false;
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
  const std::uint64_t count = word(kFixed - 8), passes = word(kFixed - 4);
  if (word(4) != 3 || passes != static_cast<std::uint64_t>(kPassCount)) return false;
  const size_t header = kFixed + 4 * static_cast<size_t>(passes);
  if (bytes.size() != header + count * 24) return false;
  std::uint64_t sum = 0;
  for (int i = 0; i < kPassCount; ++i) {
    out.passVertices[i] = word(kFixed + 4 * static_cast<size_t>(i));
    sum += out.passVertices[i];
  }
  if (sum != count) return false;
  out.spriteVertices =
      out.passVertices[static_cast<int>(Pass::Particles)] + out.passVertices[static_cast<int>(Pass::ParticleLayer)];
  out.width = static_cast<std::int32_t>(word(8));
  out.height = static_cast<std::int32_t>(word(12));
  for (int i = 0; i < 16; ++i) out.viewProj[i] = number(16 + 4 * static_cast<size_t>(i));
  out.vertices.resize(count * 6);
  for (size_t i = 0; i < out.vertices.size(); ++i) out.vertices[i] = number(header + 4 * i);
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
  // A draw of the armed view, in the current pass.
  void Record(GLenum mode, GLint first, GLsizei count, bool indexed, GLenum indexType, const void* indices);
  // Quads a mask program draws in the chosen frame after its view:
  // `count` vertices (triangles) from `xy`, a pair of screen pixels from
  // the top left every `stride` floats, the texture coordinates the two
  // floats after them, on a screen of the given size; in the current pass;
  // at the near plane, or at the far plane when `behind`.
  void RecordScreen(const float* xy, std::size_t stride, std::size_t count, float screenWidth, float screenHeight,
                    bool behind = false);
  const CapturedFrame& Captured() const { return m_Frame; }

 private:
  bool m_bOn = false, m_bArmed = false, m_bHasView = false;
  std::string m_Path;
  long m_iChosen = 1, m_iShown = 0;
  float m_Inverse[16] = {};  // the frame's view-projection inverted
  bool m_bInvertible = false;
  CapturedFrame m_Frame;
  std::vector<float> m_Passes[kPassCount];  // put together in pass order when written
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

inline void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  ++g_counting.draws;
  if (g_capture.Armed()) g_capture.Record(mode, 0, count, true, type, indices);
  glDrawElements(mode, count, type, indices);
}

// Frame counters of the OpenGL renderer, kept only when VELMORA_GL_COUNTERS
// names a file: each frame between Begin and End is measured with a
// primitives-generated query and, where the driver has pipeline
// statistics, by the primitives that reach the rasteriser (those the
// clipper lets through); its written samples and, with pipeline
// statistics, its fragment-shader runs are counted pass by pass (a query
// of each kind from one change of pass to the next, read at the frame's
// end). Write puts the totals into that file as one line
//   frames=<n> samples=<total> primitives=<total> rasterized=<total>
//   fragments=<total> width=<w> height=<h>
// followed by <pass>_samples=<total> <pass>_fragments=<total> for each
// pass by its name (the rasterized and fragment totals -1 without
// pipeline statistics; replaced through a temporary file). Off, every call
// does nothing.
struct Totals {
  std::uint64_t frames = 0, samples = 0, primitives = 0;
  std::int64_t rasterized = -1, fragments = -1;
  int width = 0, height = 0;
  std::uint64_t passSamples[kPassCount] = {};
  std::int64_t passFragments[kPassCount] = {};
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
  // The current pass changed (called through SetPass while a frame is open).
  void Switch(Pass p);
  void Add(Pass p, std::uint64_t samples);

 private:
  // The queries of one stretch of a frame drawn in one pass.
  struct Stretch {
    GLuint samples = 0, fragments = 0;
    Pass pass = Pass::Other;
  };
  void Open(Pass p);
  void Close();

  bool m_bOn = false, m_bOpen = false;
  std::string m_Path;
  bool m_bStatistics = false;
  GLuint m_Primitives = 0, m_Rasterized = 0;
  // Made as a frame needs them and kept for the next frames.
  std::vector<Stretch> m_Stretches;
  std::size_t m_iUsed = 0;
  std::uint64_t m_Added[kPassCount] = {};  // this frame's, by CountWritten
  Totals m_Totals;
};

}  // namespace gl_counters
