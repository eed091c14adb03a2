/*
 * Measures frames with OpenGL queries and writes one chosen frame's triangles to a file. SetPass
 * joins the two: it sets the shared g_pass, under which captured vertices are sorted, and tells
 * the open FrameCounters, if there is one, to start new queries. The counters need Init first,
 * then Begin and End around each frame, and Write before Release, which turns them off.
 * FrameCounters::Init also sets up g_capture, whose BeginView arms it, whose Record and
 * RecordScreen gather vertices, and whose EndFrame writes them.
 */
#include "platform/gl/gl_counters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/base/file_write.h"
#include "platform/win32/diagnostics.h"
#include "platform/win32/environment.h"

namespace gl_counters {

namespace {
// The counters of the frame being drawn, while one is open.
FrameCounters* g_open = nullptr;

// Puts bytes under path whole, as a file someone may be reading while the
// game runs: never a part of them. Nothing is flushed: a file for a look,
// not one the game reads back. What could not be written is said.
bool WriteWhole(const std::string& path, const std::string& bytes, const char* what) {
  file_write::Options options;
  options.flush = false;
  options.mode = 0666;
  file_write::WholeFile file;
  // The chain stops at the first step that fails, so Commit is reached only after all bytes were
  // accepted.
  if (file.Begin(path.c_str(), options) && file.Write(bytes.data(), bytes.size()) && file.Commit()) return true;
  diagnostics::Console(std::string("velmora: ") + what + " could not be written to " + path + "\n");
  return false;
}
}  // namespace

// g_pass changes even with no frame open, so the next Begin starts its first stretch in the right
// pass.
void SetPass(Pass p) {
  g_pass = p;
  if (g_open) g_open->Switch(p);
}

void CountWritten(std::uint64_t samples) {
  if (g_open) g_open->Add(g_pass, samples);
}

// Kept apart from the query results until End joins the two; Begin sets these sums back to zero.
void FrameCounters::Add(Pass p, std::uint64_t samples) {
  if (m_bOpen) m_Added[static_cast<int>(p)] += samples;
}

void FrameCounters::Init() {
  // Comes before the early return because the capture has a switch of its own and may be on while
  // the counters are off.
  g_capture.Init();
  const char* path = platform_env::GlCountersFile();
  m_bOn = path != nullptr;
  if (!m_bOn) return;
  m_Path = path;
  m_Totals = {};
  glGenQueries(1, &m_Primitives);
  m_bStatistics = epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query");
  if (m_bStatistics) {
    glGenQueries(1, &m_Rasterized);
    // These totals start at -1, meaning not measured; sums can only be built from 0.
    m_Totals.rasterized = m_Totals.fragments = 0;
  }
}

void FrameCounters::Release() {
  if (!m_bOn) return;
  // A frame still open has running queries, so it is ended and added to the totals before its
  // query objects go.
  End();
  glDeleteQueries(1, &m_Primitives);
  if (m_bStatistics) glDeleteQueries(1, &m_Rasterized);
  for (const Stretch& s : m_Stretches) {
    glDeleteQueries(1, &s.samples);
    if (s.fragments) glDeleteQueries(1, &s.fragments);
  }
  m_Stretches.clear();
  m_Primitives = m_Rasterized = 0;
  m_bOn = false;
}

// Takes the next stretch of the pool and makes new queries only when all are in use. Going from
// sky to ground and back to sky takes three stretches, as a query begun again would lose its first
// result. GL allows one running query per target, so the stretch before must have been closed.
void FrameCounters::Open(Pass p) {
  if (m_iUsed == m_Stretches.size()) {
    Stretch s;
    glGenQueries(1, &s.samples);
    if (m_bStatistics) glGenQueries(1, &s.fragments);
    m_Stretches.push_back(s);
  }
  // Taken after push_back, which may move the elements.
  Stretch& s = m_Stretches[m_iUsed++];
  s.pass = p;
  glBeginQuery(GL_SAMPLES_PASSED, s.samples);
  if (m_bStatistics) glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, s.fragments);
}

void FrameCounters::Close() {
  glEndQuery(GL_SAMPLES_PASSED);
  if (m_bStatistics) glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
}

void FrameCounters::Switch(Pass p) {
  // The last used stretch tells which pass is being measured, so setting the same pass again does
  // not split it. The test for zero keeps the index from wrapping below the first element.
  if (!m_bOpen || m_iUsed == 0 || m_Stretches[m_iUsed - 1].pass == p) return;
  Close();
  Open(p);
}

void FrameCounters::Begin(int width, int height) {
  // A second Begin without an End is ignored and the first frame goes on; its queries are still
  // running and could not be begun again.
  if (!m_bOn || m_bOpen) return;
  // The size is not summed: the totals hold that of the latest frame begun.
  m_Totals.width = width;
  m_Totals.height = height;
  glBeginQuery(GL_PRIMITIVES_GENERATED, m_Primitives);
  if (m_bStatistics) glBeginQuery(GL_CLIPPING_OUTPUT_PRIMITIVES_ARB, m_Rasterized);
  m_iUsed = 0;
  for (auto& added : m_Added) added = 0;
  Open(g_pass);
  m_bOpen = true;
  g_open = this;
}

void FrameCounters::End() {
  if (!m_bOn || !m_bOpen) return;
  // All running queries must be ended before their results may be asked for below.
  Close();
  glEndQuery(GL_PRIMITIVES_GENERATED);
  if (m_bStatistics) glEndQuery(GL_CLIPPING_OUTPUT_PRIMITIVES_ARB);
  m_bOpen = false;
  if (g_open == this) g_open = nullptr;
  GLuint64 primitives = 0;
  // Asking for GL_QUERY_RESULT waits until the GPU has the figure, so a measured frame can be held
  // up here.
  glGetQueryObjectui64v(m_Primitives, GL_QUERY_RESULT, &primitives);
  ++m_Totals.frames;
  m_Totals.primitives += primitives;
  if (m_bStatistics) {
    GLuint64 rasterized = 0;
    glGetQueryObjectui64v(m_Rasterized, GL_QUERY_RESULT, &rasterized);
    m_Totals.rasterized += static_cast<std::int64_t>(rasterized);
  }
  // Only the stretches this frame used are read; those beyond m_iUsed may hold results of earlier
  // frames.
  for (std::size_t i = 0; i < m_iUsed; ++i) {
    const Stretch& s = m_Stretches[i];
    const int at = static_cast<int>(s.pass);
    GLuint64 samples = 0;
    glGetQueryObjectui64v(s.samples, GL_QUERY_RESULT, &samples);
    m_Totals.samples += samples;
    // Stretches of one pass add up: sky 100, ground 50, sky 20 gives the sky 120 and the frame
    // 170.
    m_Totals.passSamples[at] += samples;
    if (m_bStatistics) {
      GLuint64 fragments = 0;
      glGetQueryObjectui64v(s.fragments, GL_QUERY_RESULT, &fragments);
      m_Totals.fragments += static_cast<std::int64_t>(fragments);
      m_Totals.passFragments[at] += static_cast<std::int64_t>(fragments);
    }
  }
  // Only the use count goes back; the query objects stay for the next frame.
  m_iUsed = 0;
  for (int p = 0; p < kPassCount; ++p) {
    // Added to both the total and the pass, so that the passes still sum to the total.
    m_Totals.samples += m_Added[p];
    m_Totals.passSamples[p] += m_Added[p];
  }
}

bool FrameCounters::Write() const {
  if (!m_bOn) return false;
  std::ostringstream out;
  out << "frames=" << m_Totals.frames << " samples=" << m_Totals.samples << " primitives=" << m_Totals.primitives
      << " rasterized=" << m_Totals.rasterized << " fragments=" << m_Totals.fragments << " width=" << m_Totals.width
      << " height=" << m_Totals.height;
  // The per-pass fragment totals start at 0, unlike the overall one, so the -1 for not measured is
  // put in here.
  for (int p = 0; p < kPassCount; ++p)
    out << " " << kPassNames[p] << "_samples=" << m_Totals.passSamples[p] << " " << kPassNames[p]
        << "_fragments=" << (m_bStatistics ? m_Totals.passFragments[p] : -1);
  out << "\n";
  return WriteWhole(m_Path, out.str(), "the GL counters");
}

namespace {

// The inverse of a 4 x 4 matrix (column after column); false when it has
// none.
bool Invert(const float m[16], float out[16]) {
  double inv[16];
  // Each entry is a signed 3 x 3 determinant, already in transposed place, so dividing all by the
  // determinant gives the inverse. With the diagonal 2, 2, 2, 1, inv[0] is 4, the determinant 8
  // and out[0] 0.5.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] -
           m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] +
           m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] -
           m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] +
            m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
            m[8] * m[2] * m[5];
  // Expands along the first column, reusing four of the entries above.
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // An infinite or NaN determinant counts as no inverse too; out is then left untouched.
  if (!std::isfinite(det) || det == 0.0) return false;
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(inv[i] / det);
  return true;
}

// Column-major matrix times column vector. Each result reads all of v, so out must not be the same
// array as v.
void Transform(const float m[16], const float v[4], float out[4]) {
  for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// The bytes [offset, offset + size) of a buffer object; false when they
// are not all inside it.
bool ReadBuffer(GLuint buffer, std::uintptr_t offset, std::size_t size, std::vector<std::uint8_t>& out) {
  // The copy-read target is used and its binding put back, so the buffers bound for the draw being
  // recorded stay as they are.
  GLint previous = 0;
  glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
  glBindBuffer(GL_COPY_READ_BUFFER, buffer);
  GLint64 total = 0;
  glGetBufferParameteri64v(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &total);
  // Compares size with what is left after offset instead of adding the two, which could overflow.
  // Of 100 bytes, offset 40 with size 60 fits and size 61 does not.
  const bool inside =
      total >= 0 && offset <= static_cast<std::uint64_t>(total) && size <= static_cast<std::uint64_t>(total) - offset;
  if (inside) {
    out.resize(size);
    if (size)
      glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), out.data());
  }
  glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(previous));
  return inside;
}

// A vertex attribute of the bound vertex array: from its buffer when
// enabled (floats only), else its current value.
struct Attribute {
  bool fromBuffer = false;
  GLuint buffer = 0;
  // Floats per vertex, 1 to 4.
  int size = 0;
  // Bytes from one vertex to the next, never 0 once ReadAttribute has taken the attribute from a
  // buffer.
  std::size_t stride = 0;
  // A byte offset into the buffer, not an address.
  std::uintptr_t pointer = 0;
  // Serves for an attribute the program lacks, and fills the components a buffer does not supply.
  float constant[4] = {0, 0, 0, 1};
  std::vector<std::uint8_t> bytes;  // from the first element's vertex on
  // The vertex number that bytes[0] belongs to.
  GLuint lowest = 0;
};

// Only finds out where the values come from. The bytes are read by Fetch, once the range of
// vertices is known.
bool ReadAttribute(GLint index, Attribute& a) {
  // GL gives -1 for a name the program does not have; the default (0, 0, 0, 1) then stands, so
  // missing texture coordinates become 0, 0.
  if (index < 0) return true;
  GLint enabled = 0, buffer = 0, size = 0, stride = 0, type = 0;
  glGetVertexAttribiv(static_cast<GLuint>(index), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  if (!enabled) {
    glGetVertexAttribfv(static_cast<GLuint>(index), GL_CURRENT_VERTEX_ATTRIB, a.constant);
    return true;
  }
  glGetVertexAttribiv(static_cast<GLuint>(index), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
  glGetVertexAttribiv(static_cast<GLuint>(index), GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
  glGetVertexAttribiv(static_cast<GLuint>(index), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
  glGetVertexAttribiv(static_cast<GLuint>(index), GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
  void* pointer = nullptr;
  glGetVertexAttribPointerv(static_cast<GLuint>(index), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
  // Without a buffer the pointer is no offset that ReadBuffer could use. False makes Record leave
  // the whole draw out.
  if (!buffer || type != GL_FLOAT || size < 1 || size > 4 || stride < 0) return false;
  a.fromBuffer = true;
  a.buffer = static_cast<GLuint>(buffer);
  a.size = size;
  // To GL a stride of 0 means tightly packed: three floats give 12 bytes.
  a.stride = stride ? static_cast<std::size_t>(stride) : static_cast<std::size_t>(size) * sizeof(float);
  a.pointer = reinterpret_cast<std::uintptr_t>(pointer);
  return true;
}

// The attribute's value at a vertex (read after Fetch).
void ValueAt(const Attribute& a, GLuint vertex, float out[4]) {
  std::memcpy(out, a.constant, sizeof a.constant);
  if (!a.fromBuffer) return;
  // Counted from the lowest vertex fetched: with lowest 10 and stride 20, vertex 12 starts at byte
  // 40.
  const std::size_t at = static_cast<std::size_t>(vertex - a.lowest) * a.stride;
  std::memcpy(out, a.bytes.data() + at, static_cast<std::size_t>(a.size) * sizeof(float));
}

bool Fetch(Attribute& a, GLuint lowest, GLuint highest) {
  if (!a.fromBuffer) return true;
  a.lowest = lowest;
  // The last vertex counts with its own floats only, as the buffer may end right after them.
  // Vertices 10 to 12 with stride 20 and three floats need 2 * 20 + 12 = 52 bytes.
  const std::size_t span = static_cast<std::size_t>(highest - lowest) * a.stride + static_cast<std::size_t>(a.size) * 4;
  return ReadBuffer(a.buffer, a.pointer + static_cast<std::uintptr_t>(lowest) * a.stride, span, a.bytes);
}

}  // namespace

void FrameCapture::Init() {
  const char* path = platform_env::GlCaptureFile();
  m_bOn = path != nullptr;
  m_Path = path ? path : "";
  m_iChosen = platform_env::GlCaptureFrame();
  m_iShown = 0;
  m_bArmed = m_bHasView = false;
  m_Frame = CapturedFrame{};
  for (auto& pass : m_Passes) pass.clear();
}

void FrameCapture::BeginView(const float viewProj[16], int width, int height) {
  // m_iShown counts the frames already shown, so the one being drawn is the next: frame 3 is taken
  // when two have been shown.
  if (!m_bOn || m_iShown + 1 != m_iChosen) return;
  // The first view's matrix defines the world of the whole capture; Record converts the draws of
  // later views into it.
  if (!m_bHasView) {
    m_bHasView = true;
    m_Frame.width = width;
    m_Frame.height = height;
    std::memcpy(m_Frame.viewProj, viewProj, sizeof m_Frame.viewProj);
    m_bInvertible = Invert(viewProj, m_Inverse);
  }
  // Without an inverse no clip position can be taken back to that world, so the view stays
  // unarmed.
  m_bArmed = m_bInvertible;
}

// Rebuilds a draw from the GL state, so it must run while the draw's program, vertex array and
// buffers are bound. A draw it cannot read is left out without a message.
void FrameCapture::Record(GLenum mode, GLint first, GLsizei count, bool indexed, GLenum indexType,
                          const void* indices) {
  if ((mode != GL_TRIANGLES && mode != GL_TRIANGLE_STRIP) || count < 3 || first < 0) return;
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (!program) return;
  const GLuint p = static_cast<GLuint>(program);
  const GLint viewProjAt = glGetUniformLocation(p, "uViewProj");
  const GLint positionAt = glGetAttribLocation(p, "aPos");
  if (viewProjAt < 0 || positionAt < 0) return;
  float viewProj[16], offset[4] = {0, 0, 0, 0};
  glGetUniformfv(p, viewProjAt, viewProj);
  const GLint offsetAt = glGetUniformLocation(p, "uOffset");
  if (offsetAt >= 0) glGetUniformfv(p, offsetAt, offset);
  GLint uvAt = glGetAttribLocation(p, "aUv");
  // When this name is missing as well, uvAt stays -1 and the coordinates become zero.
  if (uvAt < 0) uvAt = glGetAttribLocation(p, "aDetail");

  // The vertices the draw reads, in its order.
  std::vector<GLuint> elements;
  if (indexed) {
    // Bytes per index; a type that is neither byte nor short is read as 4 bytes.
    const std::size_t width = indexType == GL_UNSIGNED_BYTE ? 1 : indexType == GL_UNSIGNED_SHORT ? 2 : 4;
    GLint indexBuffer = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &indexBuffer);
    std::vector<std::uint8_t> bytes;
    // With an index buffer bound, `indices` is a byte offset into it; without one the draw is left
    // out.
    if (!indexBuffer || !ReadBuffer(static_cast<GLuint>(indexBuffer), reinterpret_cast<std::uintptr_t>(indices),
                                    static_cast<std::size_t>(count) * width, bytes))
      return;
    elements.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (width == 1) elements[i] = bytes[i];
      if (width == 2) {
        std::uint16_t v;
        std::memcpy(&v, bytes.data() + i * 2, 2);
        elements[i] = v;
      }
      if (width == 4) std::memcpy(&elements[i], bytes.data() + i * 4, 4);
    }
  } else {
    elements.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < elements.size(); ++i) elements[i] = static_cast<GLuint>(first) + static_cast<GLuint>(i);
  }
  // At least three elements are certain here, so both iterators can be read. Only the vertices
  // between them are fetched: indices 10, 12, 11 need 10 to 12.
  const auto [lowest, highest] = std::minmax_element(elements.begin(), elements.end());
  Attribute position, uv;
  if (!ReadAttribute(positionAt, position) || !ReadAttribute(uvAt, uv)) return;
  if (!Fetch(position, *lowest, *highest) || !Fetch(uv, *lowest, *highest)) return;

  // Compared bit by bit. Under the same matrix the positions are already in the captured world and
  // skip the way through clip space, with its rounding.
  const bool sameMatrix = std::memcmp(viewProj, m_Frame.viewProj, sizeof viewProj) == 0;
  // What is drawn without a depth test (the sky behind the scene) lies at
  // the far plane: drawn with the rest and a depth test, it hides nothing.
  const bool depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  auto put = [&](GLuint vertex) {
    float p4[4], t[4], world[4];
    ValueAt(position, vertex, p4);
    if (position.fromBuffer && position.size < 4) p4[3] = 1.0f;
    for (int k = 0; k < 3; ++k) p4[k] += offset[k];
    if (sameMatrix && depthTest) {
      std::memcpy(world, p4, sizeof world);
    } else {
      float clip[4];
      Transform(viewProj, p4, clip);
      // Depth is z divided by w, so equal values give 1, the far plane.
      if (!depthTest) clip[2] = clip[3];
      // The draw's own matrix, then the inverse of the frame's: the result lands on the same clip
      // position when the frame's matrix is applied to it.
      Transform(m_Inverse, clip, world);
    }
    ValueAt(uv, vertex, t);
    std::vector<float>& into = m_Passes[static_cast<int>(g_pass)];
    into.insert(into.end(), {world[0], world[1], world[2], world[3], t[0], t[1]});
  };
  if (mode == GL_TRIANGLES) {
    // Vertices left over after the last full triangle are dropped: 7 elements give two triangles.
    for (std::size_t i = 0; i + 2 < elements.size(); i += 3)
      for (std::size_t k = 0; k < 3; ++k) put(elements[i + k]);
  } else {
    // A strip's triangles, every second one turned back to the strip's winding.
    for (std::size_t i = 0; i + 2 < elements.size(); ++i) {
      // Elements 0 1 2 3 become the triangles 0 1 2 and 2 1 3.
      const bool odd = i % 2 == 1;
      put(elements[odd ? i + 1 : i]);
      put(elements[odd ? i : i + 1]);
      put(elements[i + 2]);
    }
  }
}

void FrameCapture::RecordScreen(const float* xy, std::size_t stride, std::size_t count, float screenWidth,
                                float screenHeight, bool behind) {
  // Asks for m_bHasView instead of m_bArmed, as masks come after EndView has disarmed the capture.
  // The stride must cover the four floats read per vertex, and the negated comparisons refuse a
  // NaN size as well.
  if (!m_bOn || m_iShown + 1 != m_iChosen || !m_bHasView || !m_bInvertible || !xy || stride < 4 || !(screenWidth > 0) ||
      !(screenHeight > 0))
    return;
  std::vector<float>& into = m_Passes[static_cast<int>(g_pass)];
  for (std::size_t i = 0; i + 2 < count; i += 3)
    for (std::size_t k = 0; k < 3; ++k) {
      // Pixels run down from the top while clip y runs up, hence the flipped sign: on an 800 x 600
      // screen, pixel (400, 150) becomes (0, 0.5).
      const float* v = xy + (i + k) * stride;
      // At the near plane: a mask lies over everything; what is drawn
      // behind the world lies at the far plane.
      const float clip[4] = {v[0] / screenWidth * 2.0f - 1.0f, 1.0f - v[1] / screenHeight * 2.0f, behind ? 1.0f : -1.0f,
                             1.0f};
      float world[4];
      Transform(m_Inverse, clip, world);
      into.insert(into.end(), {world[0], world[1], world[2], world[3], v[2], v[3]});
    }
}

void FrameCapture::EndFrame() {
  m_bArmed = false;
  if (!m_bOn) return;
  ++m_iShown;
  // Equal for one frame only after an Init, so the file is written once.
  if (m_iShown != m_iChosen) return;
  m_Frame.vertices.clear();
  for (int p = 0; p < kPassCount; ++p) {
    // Six floats make a vertex.
    m_Frame.passVertices[p] = m_Passes[p].size() / 6;
    m_Frame.vertices.insert(m_Frame.vertices.end(), m_Passes[p].begin(), m_Passes[p].end());
    m_Passes[p].clear();
  }
  // These are the last vertices of the list because the two sprite passes end the order of Pass.
  m_Frame.spriteVertices = m_Frame.passVertices[static_cast<int>(Pass::Particles)] +
                           m_Frame.passVertices[static_cast<int>(Pass::ParticleLayer)];
  std::string out;
  // Puts the lowest byte first whatever the machine's own order: 258 becomes the bytes 2, 1, 0, 0.
  auto u32 = [&](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    out.append(reinterpret_cast<const char*>(b), 4);
  };
  auto f32 = [&](float f) {
    std::uint32_t v;
    // Copies the float's bits unchanged, so reading back gives exactly the same value.
    std::memcpy(&v, &f, 4);
    u32(v);
  };
  out.append("VTRI", 4);
  // ReadCapturedFrame accepts this number alone and expects the fields in this order, so writer
  // and reader must change together.
  u32(3);
  u32(static_cast<std::uint32_t>(m_Frame.width));
  u32(static_cast<std::uint32_t>(m_Frame.height));
  for (float f : m_Frame.viewProj) f32(f);
  // Has to equal the sum of the pass counts below, or the reader refuses the file.
  u32(static_cast<std::uint32_t>(m_Frame.vertices.size() / 6));
  u32(static_cast<std::uint32_t>(kPassCount));
  for (std::size_t n : m_Frame.passVertices) u32(static_cast<std::uint32_t>(n));
  for (float f : m_Frame.vertices) f32(f);
  // The result is not used: a failure is reported on the console, and the frame stays available
  // through Captured.
  WriteWhole(m_Path, out, "the captured frame");
}

}  // namespace gl_counters
