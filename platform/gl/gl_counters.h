#pragma once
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
#include <cstdint>
#include <string>

#include <epoxy/gl.h>

namespace gl_counters {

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
