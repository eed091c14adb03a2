#include "platform/gl/gl_counters.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/win32/diagnostics.h"
#include "platform/win32/environment.h"

namespace gl_counters {

void FrameCounters::Init() {
  const char* path = platform_env::GlCountersFile();
  m_bOn = path != nullptr;
  if (!m_bOn) return;
  m_Path = path;
  m_Totals = {};
  glGenQueries(1, &m_Samples);
  glGenQueries(1, &m_Primitives);
  m_bStatistics = epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query");
  if (m_bStatistics) {
    glGenQueries(1, &m_Rasterized);
    glGenQueries(1, &m_Fragments);
    m_Totals.rasterized = m_Totals.fragments = 0;
  }
}

void FrameCounters::Release() {
  if (!m_bOn) return;
  End();
  glDeleteQueries(1, &m_Samples);
  glDeleteQueries(1, &m_Primitives);
  if (m_bStatistics) {
    glDeleteQueries(1, &m_Rasterized);
    glDeleteQueries(1, &m_Fragments);
  }
  m_Samples = m_Primitives = m_Rasterized = m_Fragments = 0;
  m_bOn = false;
}

void FrameCounters::Begin(int width, int height) {
  if (!m_bOn || m_bOpen) return;
  m_Totals.width = width;
  m_Totals.height = height;
  glBeginQuery(GL_SAMPLES_PASSED, m_Samples);
  glBeginQuery(GL_PRIMITIVES_GENERATED, m_Primitives);
  if (m_bStatistics) {
    glBeginQuery(GL_CLIPPING_OUTPUT_PRIMITIVES_ARB, m_Rasterized);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, m_Fragments);
  }
  m_bOpen = true;
}

void FrameCounters::End() {
  if (!m_bOn || !m_bOpen) return;
  glEndQuery(GL_SAMPLES_PASSED);
  glEndQuery(GL_PRIMITIVES_GENERATED);
  if (m_bStatistics) {
    glEndQuery(GL_CLIPPING_OUTPUT_PRIMITIVES_ARB);
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
  }
  m_bOpen = false;
  GLuint64 samples = 0, primitives = 0;
  glGetQueryObjectui64v(m_Samples, GL_QUERY_RESULT, &samples);
  glGetQueryObjectui64v(m_Primitives, GL_QUERY_RESULT, &primitives);
  ++m_Totals.frames;
  m_Totals.samples += samples;
  m_Totals.primitives += primitives;
  if (m_bStatistics) {
    GLuint64 rasterized = 0, fragments = 0;
    glGetQueryObjectui64v(m_Rasterized, GL_QUERY_RESULT, &rasterized);
    glGetQueryObjectui64v(m_Fragments, GL_QUERY_RESULT, &fragments);
    m_Totals.rasterized += static_cast<std::int64_t>(rasterized);
    m_Totals.fragments += static_cast<std::int64_t>(fragments);
  }
}

bool FrameCounters::Write() const {
  if (!m_bOn) return false;
  const std::filesystem::path target(m_Path), temporary(m_Path + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << "frames=" << m_Totals.frames << " samples=" << m_Totals.samples << " primitives=" << m_Totals.primitives
        << " rasterized=" << m_Totals.rasterized << " fragments=" << m_Totals.fragments << " width=" << m_Totals.width
        << " height=" << m_Totals.height << "\n";
    out.flush();
    if (!out) {
      diagnostics::Console("velmora: the GL counters could not be written to " + m_Path + "\n");
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    diagnostics::Console("velmora: the GL counters could not be written to " + m_Path + "\n");
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace gl_counters
