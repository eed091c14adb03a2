#include "platform/gl/gl_scene.h"
#include "platform/gl/gl_scene_testing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/model.h"
#include "platform/engine/particle_group.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/services.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/services.h"
#include "platform/engine/shader_effects.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_font.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_shaders.h"

namespace gl_scene {
namespace {

constexpr float kPi = 3.14159265358979f;
// The sun when nothing else says where the light comes from, as a
// direction towards the light: high up, from behind the game's camera
// (which looks along +x) and a little from its right, so the faces the
// player sees are lit and the sides and tops still shade apart.
constexpr float kSunDirection[3] = {-0.45f, -0.35f, 0.82f};
constexpr float kAmbient = 0.35f;
constexpr float kDiffuse = 0.75f;
// One texture repeat per metre on models, which carry no texture coordinates.
constexpr float kModelTexelScale = 1.0f / 100.0f;
// How far the ground's apron reaches beyond the ground's outline: past the
// far clip of any view the game sets up.
constexpr float kApronReach = 60000.0f;
// The elements of a triangle list tested against the view together.
constexpr int kChunkElements = 3 * 128;
// Mesh copies not drawn for this many frames are given back.
constexpr std::uint64_t kMeshIdleFrames = 300;

bool IsTranslucent(int transparency) { return transparency != VIS_TRANSP_NONE; }

bool StartsWith(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Texture units of the ground program.
constexpr int kMacroUnit = 0, kFirstLayerUnit = 1, kShadowUnit = 4;

// Rigid inverse of a rotation-and-translation matrix.
VisMatrix4x4_cl RigidInverse(const VisMatrix4x4_cl& m) {
  const VisMatrix3x3_cl rt = Transposed(RotationPart(m));
  const VisVector_cl t = rt * m.GetTranslation();
  return MakeMatrix4x4(rt, t * -1.0f);
}

void SetupStreamAttributes() {
  const GLsizei stride = sizeof(SceneVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SceneVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SceneVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SceneVertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(SceneVertex, color)));
}

void SetupGroundAttributes() {
  const GLsizei stride = sizeof(GroundVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GroundVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GroundVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GroundVertex, cluster)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<void*>(offsetof(GroundVertex, color)));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GroundVertex, detail)));
}

// A ground vertex read from a buffer's bytes; what the layout lacks takes
// what the ground program is given for it when the buffer is drawn.
GroundVertex ReadGroundVertex(const VisMBVertexDescriptor_t& layout, const std::uint8_t* v, const float offset[3]) {
  GroundVertex g{};
  std::memcpy(g.pos, v + layout.m_iPosOfs, sizeof g.pos);
  for (int k = 0; k < 3; ++k) g.pos[k] += offset[k];
  if (layout.m_iNormalOfs >= 0)
    std::memcpy(g.normal, v + layout.m_iNormalOfs, sizeof g.normal);
  else
    g.normal[2] = 1.0f;
  if (layout.m_iTexCoordOfs[0] >= 0) std::memcpy(g.cluster, v + layout.m_iTexCoordOfs[0], sizeof g.cluster);
  if (layout.m_iTexCoordOfs[1] >= 0) std::memcpy(g.detail, v + layout.m_iTexCoordOfs[1], sizeof g.detail);
  if (layout.m_iColorOfs >= 0)
    std::memcpy(g.color, v + layout.m_iColorOfs, sizeof g.color);
  else
    g.color[0] = g.color[1] = g.color[2] = 128, g.color[3] = 255;
  return g;
}

bool Finite(const GroundVertex& g) {
  for (float f : {g.pos[0], g.pos[1], g.pos[2], g.detail[0], g.detail[1]})
    if (!std::isfinite(f)) return false;
  return true;
}

// Test equipment: every draw through the variants that can cut texels.
bool g_bOneProgram = false;

GLint CurrentProgram() {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  return program;
}

}  // namespace

void SetOneProgramForTesting(bool on) { g_bOneProgram = on; }

// The active uniforms of 'to' (each element of an array) that 'from' has
// too, by their locations in both: uniform values belong to a program, so
// a variant is given its sibling's before it draws in its place.
std::vector<Scene::UniformLink> Scene::LinkUniforms(GLuint from, GLuint to) {
  std::vector<UniformLink> links;
  GLint count = 0;
  glGetProgramiv(to, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(to, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    std::string base(name, static_cast<size_t>(std::max<GLsizei>(length, 0)));
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
    for (GLint e = 0; e < std::max(size, 1); ++e) {
      const std::string element = size > 1 ? base + "[" + std::to_string(e) + "]" : base;
      const GLint a = glGetUniformLocation(from, element.c_str()), b = glGetUniformLocation(to, element.c_str());
      if (a >= 0 && b >= 0) links.push_back({a, b, type});
    }
  }
  return links;
}

void Scene::CopyUniforms(GLuint from, const std::vector<UniformLink>& links) {
  for (const UniformLink& link : links) {
    GLfloat f[16] = {};
    GLint i[4] = {};
    switch (link.type) {
      case GL_FLOAT:
        glGetUniformfv(from, link.from, f);
        glUniform1fv(link.to, 1, f);
        break;
      case GL_FLOAT_VEC2:
        glGetUniformfv(from, link.from, f);
        glUniform2fv(link.to, 1, f);
        break;
      case GL_FLOAT_VEC3:
        glGetUniformfv(from, link.from, f);
        glUniform3fv(link.to, 1, f);
        break;
      case GL_FLOAT_VEC4:
        glGetUniformfv(from, link.from, f);
        glUniform4fv(link.to, 1, f);
        break;
      case GL_FLOAT_MAT3:
        glGetUniformfv(from, link.from, f);
        glUniformMatrix3fv(link.to, 1, GL_FALSE, f);
        break;
      case GL_FLOAT_MAT4:
        glGetUniformfv(from, link.from, f);
        glUniformMatrix4fv(link.to, 1, GL_FALSE, f);
        break;
      case GL_INT_VEC2:
      case GL_BOOL_VEC2:
        glGetUniformiv(from, link.from, i);
        glUniform2iv(link.to, 1, i);
        break;
      case GL_INT_VEC3:
      case GL_BOOL_VEC3:
        glGetUniformiv(from, link.from, i);
        glUniform3iv(link.to, 1, i);
        break;
      case GL_INT_VEC4:
      case GL_BOOL_VEC4:
        glGetUniformiv(from, link.from, i);
        glUniform4iv(link.to, 1, i);
        break;
      default:  // int, bool and the samplers' units
        glGetUniformiv(from, link.from, i);
        glUniform1iv(link.to, 1, i);
        break;
    }
  }
}

template <class DrawFn>
void Scene::DrawCutting(GLuint plain, GLuint cutting, const std::vector<UniformLink>& links, GLint alphaTestAt,
                        float alphaTest, const DrawFn& draw) {
  glUseProgram(cutting);
  CopyUniforms(plain, links);
  glUniform1f(alphaTestAt, alphaTest);
  ++gl_counters::g_counting.cuttingDraws;
  draw();
  glUseProgram(plain);
}

template <class DrawFn>
void Scene::DrawCutting(float alphaTest, const DrawFn& draw) {
  DrawCutting(m_Program, m_AlphaProgram, m_AlphaUniforms, m_aAlphaTest, alphaTest, draw);
}

void ColorMapRange::Add(const float uv[2]) {
  if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) {
    m_bUnreadable = true;
    return;
  }
  for (int k = 0; k < 2; ++k) {
    lo[k] = valid ? std::min(lo[k], uv[k]) : uv[k];
    hi[k] = valid ? std::max(hi[k], uv[k]) : uv[k];
  }
  valid = true;
}

void ColorMapRange::Forget(const VisTextureObject_cl* map) {
  if (map == m_pChecked) m_bKnown = false;
}

bool ColorMapRange::FirstLayerOnly(const VisTextureObject_cl* map) {
  const int uploads = map ? map->GetUploadCount() : -1;
  if (m_bKnown && map == m_pChecked && uploads == m_iUploads) return m_bFirstOnly;
  m_bKnown = true;
  m_pChecked = map;
  m_iUploads = uploads;
  const int w = map ? map->GetTextureWidth() : 0, h = map ? map->GetTextureHeight() : 0;
  // Without a usable map the ground reads an all-zero one.
  if (!map || w <= 0 || h <= 0 || map->GetPixels().size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
    return m_bFirstOnly = true;
  if (!valid || m_bUnreadable) return m_bFirstOnly = false;
  // The texels a filtered read anywhere in the range can weigh (the two
  // round each point, clamped at the edges), and one more on each side for
  // the interpolation's rounding.
  auto texels = [](float from, float to, int size, int& first, int& last) {
    const float a = std::floor(from * static_cast<float>(size) - 0.5f) - 1.0f,
                b = std::floor(to * static_cast<float>(size) - 0.5f) + 2.0f;
    first = static_cast<int>(std::clamp(a, 0.0f, static_cast<float>(size - 1)));
    last = static_cast<int>(std::clamp(b, 0.0f, static_cast<float>(size - 1)));
  };
  int x0, x1, y0, y1;
  texels(lo[0], hi[0], w, x0, x1);
  texels(lo[1], hi[1], h, y0, y1);
  const std::uint8_t* pixels = map->GetPixels().data();
  for (int y = y0; y <= y1; ++y) {
    const std::uint8_t* row = pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x0) * 4;
    for (int i = 0; i < (x1 - x0 + 1) * 4; ++i)
      if (row[i]) return m_bFirstOnly = false;
  }
  return m_bFirstOnly = true;
}

void BuildApron(const std::vector<ApronSource>& sources, float reach, std::vector<GroundVertex>& vertices,
                std::vector<ApronPiece>& pieces) {
  vertices.clear();
  pieces.clear();
  // Each source's vertices, and the outline of them all.
  std::vector<std::vector<GroundVertex>> read(sources.size());
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (size_t s = 0; s < sources.size(); ++s) {
    const VisMeshBuffer_cl* buffer = sources[s].buffer;
    if (!buffer) continue;
    const VisMBVertexDescriptor_t& layout = buffer->GetVertexDescriptor();
    if (!layout.IsValid() || buffer->GetVertexCount() <= 0) continue;
    const std::uint8_t* data = buffer->GetVertexData();
    for (int i = 0; i < buffer->GetVertexCount(); ++i) {
      const GroundVertex g = ReadGroundVertex(
          layout, data + static_cast<size_t>(i) * static_cast<size_t>(layout.m_iStride), sources[s].offset);
      if (!Finite(g)) continue;
      read[s].push_back(g);
      for (int a = 0; a < 2; ++a) {
        lo[a] = std::min(lo[a], g.pos[a]);
        hi[a] = std::max(hi[a], g.pos[a]);
      }
    }
  }
  if (!(lo[0] < hi[0]) || !(lo[1] < hi[1]) || !(reach > 0.0f)) return;
  // Vertices this close to a bound lie on it.
  const float eps = std::max(hi[0] - lo[0], hi[1] - lo[1]) * 1e-5f;
  auto near = [eps](float a, float b) { return std::fabs(a - b) <= eps; };

  for (size_t s = 0; s < sources.size(); ++s) {
    const std::vector<GroundVertex>& all = read[s];
    if (all.empty()) continue;
    // How the detail coordinates change per unit along x and along y: from
    // the two vertices furthest apart on a line of the first vertex.
    float rate[2][2] = {{0, 0}, {0, 0}};
    for (int a = 0; a < 2; ++a) {
      const GroundVertex& v0 = all.front();
      const GroundVertex* far = nullptr;
      for (const GroundVertex& v : all)
        if (near(v.pos[1 - a], v0.pos[1 - a]) &&
            (!far || std::fabs(v.pos[a] - v0.pos[a]) > std::fabs(far->pos[a] - v0.pos[a])))
          far = &v;
      const float d = far ? far->pos[a] - v0.pos[a] : 0.0f;
      if (far && std::fabs(d) > eps)
        for (int k = 0; k < 2; ++k) rate[a][k] = (far->detail[k] - v0.detail[k]) / d;
    }
    auto moved = [&](GroundVertex g, int a, float by) {
      g.pos[a] += by;
      for (int k = 0; k < 2; ++k) g.detail[k] += rate[a][k] * by;
      return g;
    };
    const size_t first = vertices.size();
    auto quad = [&vertices](const GroundVertex& p, const GroundVertex& q, const GroundVertex& r,
                            const GroundVertex& t) {
      vertices.insert(vertices.end(), {p, q, r, p, r, t});
    };
    // The four sides: along each, the source's vertices on it in order
    // (where a skirt hangs below the edge, the highest at each place).
    for (int side = 0; side < 4; ++side) {
      const int a = side / 2, run = 1 - a;
      const float bound = side % 2 == 0 ? lo[a] : hi[a];
      const float out = side % 2 == 0 ? -reach : reach;
      std::vector<GroundVertex> edge;
      for (const GroundVertex& v : all)
        if (near(v.pos[a], bound)) edge.push_back(v);
      std::sort(edge.begin(), edge.end(), [&](const GroundVertex& p, const GroundVertex& q) {
        return p.pos[run] != q.pos[run] ? p.pos[run] < q.pos[run] : p.pos[2] > q.pos[2];
      });
      edge.erase(
          std::unique(edge.begin(), edge.end(),
                      [&](const GroundVertex& p, const GroundVertex& q) { return near(p.pos[run], q.pos[run]); }),
          edge.end());
      for (size_t i = 0; i + 1 < edge.size(); ++i)
        quad(edge[i], edge[i + 1], moved(edge[i + 1], a, out), moved(edge[i], a, out));
    }
    // The corners between two sides' strips.
    for (int cx = 0; cx < 2; ++cx)
      for (int cy = 0; cy < 2; ++cy) {
        const float bx = cx ? hi[0] : lo[0], by = cy ? hi[1] : lo[1];
        const GroundVertex* corner = nullptr;
        for (const GroundVertex& v : all)
          if (near(v.pos[0], bx) && near(v.pos[1], by) && (!corner || v.pos[2] > corner->pos[2])) corner = &v;
        if (!corner) continue;
        const float ox = cx ? reach : -reach, oy = cy ? reach : -reach;
        const GroundVertex alongX = moved(*corner, 0, ox);
        quad(*corner, alongX, moved(alongX, 1, oy), moved(*corner, 1, oy));
      }
    if (vertices.size() > first) {
      ApronPiece piece;
      piece.source = s;
      piece.first = first;
      piece.count = vertices.size() - first;
      for (int k = 0; k < 3; ++k) {
        piece.lo[k] = INFINITY;
        piece.hi[k] = -INFINITY;
      }
      for (size_t i = first; i < vertices.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
          piece.lo[k] = std::min(piece.lo[k], vertices[i].pos[k]);
          piece.hi[k] = std::max(piece.hi[k], vertices[i].pos[k]);
        }
        piece.colorMap.Add(vertices[i].cluster);
      }
      pieces.push_back(piece);
    }
  }
}

bool Scene::GroundProgram::Link(const char* fragment) {
  program = gl_program::Link(gl_shaders::kTerrainVertex, fragment);
  if (!program) return false;
  viewProj = glGetUniformLocation(program, "uViewProj");
  view = glGetUniformLocation(program, "uView");
  offset = glGetUniformLocation(program, "uOffset");
  shadowMatrix = glGetUniformLocation(program, "uShadowMatrix");
  shadowOn = glGetUniformLocation(program, "uShadowOn");
  lightDir = glGetUniformLocation(program, "uLightDir");
  lightColor = glGetUniformLocation(program, "uLightColor");
  ambient = glGetUniformLocation(program, "uAmbient");
  fog = glGetUniformLocation(program, "uFog");
  fogRange = glGetUniformLocation(program, "uFogRange");
  fogColor = glGetUniformLocation(program, "uFogColor");
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "uMacro"), kMacroUnit);
  for (int i = 0; i < 3; ++i)
    glUniform1i(glGetUniformLocation(program, ("uLayer" + std::to_string(i)).c_str()), kFirstLayerUnit + i);
  glUniform1i(glGetUniformLocation(program, "uShadow"), kShadowUnit);
  return true;
}

void Scene::GroundProgram::Release() {
  if (program) glDeleteProgram(program);
  program = 0;
}

bool Scene::Init(gl_program::Samplers& samplers) {
  m_pSamplers = &samplers;
  m_Program = gl_program::Link(gl_shaders::kSceneVertex, gl_shaders::kSceneFragment);
  const std::string alphaFragment = gl_shaders::WithDefine(gl_shaders::kSceneFragment, "ALPHA_TEST");
  m_AlphaProgram = gl_program::Link(gl_shaders::kSceneVertex, alphaFragment.c_str());
  if (!m_Program || !m_AlphaProgram) return false;
  m_SkyProgram = gl_program::Link(gl_shaders::kSceneVertex, gl_shaders::kSkyFragment);
  if (!m_SkyProgram) return false;
  m_kViewProj = glGetUniformLocation(m_SkyProgram, "uViewProj");
  m_kView = glGetUniformLocation(m_SkyProgram, "uView");
  m_kOffset = glGetUniformLocation(m_SkyProgram, "uOffset");
  m_kIntensity = glGetUniformLocation(m_SkyProgram, "uIntensity");
  m_kLayerCount = glGetUniformLocation(m_SkyProgram, "uLayerCount");
  m_kCovers = glGetUniformLocation(m_SkyProgram, "uCovers");
  glUseProgram(m_SkyProgram);
  for (int i = 0; i < gl_shaders::kSkyLayers; ++i)
    glUniform1i(glGetUniformLocation(m_SkyProgram, ("uLayer" + std::to_string(i)).c_str()), i);
  m_uViewProj = glGetUniformLocation(m_Program, "uViewProj");
  m_uView = glGetUniformLocation(m_Program, "uView");
  m_uOffset = glGetUniformLocation(m_Program, "uOffset");
  m_uLit = glGetUniformLocation(m_Program, "uLit");
  m_uLightDir = glGetUniformLocation(m_Program, "uLightDir");
  m_uLightColor = glGetUniformLocation(m_Program, "uLightColor");
  m_uAmbient = glGetUniformLocation(m_Program, "uAmbient");
  m_uFog = glGetUniformLocation(m_Program, "uFog");
  m_uFogRange = glGetUniformLocation(m_Program, "uFogRange");
  m_uFogColor = glGetUniformLocation(m_Program, "uFogColor");
  m_uOpaque = glGetUniformLocation(m_Program, "uOpaque");
  glUseProgram(m_Program);
  glUniform1i(glGetUniformLocation(m_Program, "uTexture"), 0);
  glUniform1i(m_uOpaque, 0);
  m_aAlphaTest = glGetUniformLocation(m_AlphaProgram, "uAlphaTest");
  m_AlphaUniforms = LinkUniforms(m_Program, m_AlphaProgram);

  std::string groundFragments[4];
  for (int variant = 0; variant < 4; ++variant) {
    groundFragments[variant] = gl_shaders::kTerrainFragment;
    if (variant & kSunlit) groundFragments[variant] = gl_shaders::WithDefine(groundFragments[variant].c_str(), "SUNLIT");
    if (variant & kFirstLayer)
      groundFragments[variant] = gl_shaders::WithDefine(groundFragments[variant].c_str(), "FIRST_LAYER");
  }
  m_DepthProgram = gl_program::Link(gl_shaders::kDepthVertex, gl_shaders::kDepthFragment);
  const std::string depthAlphaFragment = gl_shaders::WithDefine(gl_shaders::kDepthFragment, "ALPHA_TEST");
  m_DepthAlphaProgram = gl_program::Link(gl_shaders::kDepthVertex, depthAlphaFragment.c_str());
  for (int variant = 0; variant < 4; ++variant)
    if (!m_Ground[variant].Link(groundFragments[variant].c_str())) return false;
  if (!m_DepthProgram || !m_DepthAlphaProgram) return false;
  m_dViewProj = glGetUniformLocation(m_DepthProgram, "uViewProj");
  m_dOffset = glGetUniformLocation(m_DepthProgram, "uOffset");
  m_daViewProj = glGetUniformLocation(m_DepthAlphaProgram, "uViewProj");
  m_daOffset = glGetUniformLocation(m_DepthAlphaProgram, "uOffset");
  m_daAlphaTest = glGetUniformLocation(m_DepthAlphaProgram, "uAlphaTest");
  glUseProgram(m_DepthAlphaProgram);
  glUniform1i(glGetUniformLocation(m_DepthAlphaProgram, "uTexture"), 0);
  if (!m_Particles.Init()) return false;
  // Without the skinned programs models are placed on the CPU, as they are
  // when they have more bones than the program has slots. Like the others
  // they come without and with the fragment side that can cut texels.
  m_SkinnedProgram = gl_program::Link(gl_shaders::kSkinnedVertex, gl_shaders::kSceneFragment);
  m_SkinnedAlphaProgram = gl_program::Link(gl_shaders::kSkinnedVertex, alphaFragment.c_str());
  m_SkinnedDepthProgram = gl_program::Link(gl_shaders::kSkinnedVertex, gl_shaders::kDepthFragment);
  m_SkinnedDepthAlphaProgram = gl_program::Link(gl_shaders::kSkinnedVertex, depthAlphaFragment.c_str());
  if (!m_SkinnedProgram || !m_SkinnedAlphaProgram || !m_SkinnedDepthProgram || !m_SkinnedDepthAlphaProgram) {
    for (GLuint program : {m_SkinnedProgram, m_SkinnedAlphaProgram, m_SkinnedDepthProgram, m_SkinnedDepthAlphaProgram})
      if (program) glDeleteProgram(program);
    m_SkinnedProgram = m_SkinnedAlphaProgram = m_SkinnedDepthProgram = m_SkinnedDepthAlphaProgram = 0;
  } else {
    const GLuint p = m_SkinnedProgram;
    m_Skin.viewProj = glGetUniformLocation(p, "uViewProj");
    m_Skin.view = glGetUniformLocation(p, "uView");
    m_Skin.bones = glGetUniformLocation(p, "uBones");
    m_Skin.lit = glGetUniformLocation(p, "uLit");
    m_Skin.lightDir = glGetUniformLocation(p, "uLightDir");
    m_Skin.lightColor = glGetUniformLocation(p, "uLightColor");
    m_Skin.ambient = glGetUniformLocation(p, "uAmbient");
    m_Skin.fog = glGetUniformLocation(p, "uFog");
    m_Skin.fogRange = glGetUniformLocation(p, "uFogRange");
    m_Skin.fogColor = glGetUniformLocation(p, "uFogColor");
    m_Skin.opaque = glGetUniformLocation(p, "uOpaque");
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
    glUniform1i(m_Skin.opaque, 0);
    m_sdViewProj = glGetUniformLocation(m_SkinnedDepthProgram, "uViewProj");
    m_sdBones = glGetUniformLocation(m_SkinnedDepthProgram, "uBones");
    glUseProgram(m_SkinnedDepthProgram);
    glUniform1i(glGetUniformLocation(m_SkinnedDepthProgram, "uTexture"), 0);
    m_saBones = glGetUniformLocation(m_SkinnedAlphaProgram, "uBones");
    m_saAlphaTest = glGetUniformLocation(m_SkinnedAlphaProgram, "uAlphaTest");
    m_SkinnedAlphaUniforms = LinkUniforms(m_SkinnedProgram, m_SkinnedAlphaProgram);
    glUseProgram(m_SkinnedAlphaProgram);
    glUniform1i(glGetUniformLocation(m_SkinnedAlphaProgram, "uTexture"), 0);
    m_sdaViewProj = glGetUniformLocation(m_SkinnedDepthAlphaProgram, "uViewProj");
    m_sdaBones = glGetUniformLocation(m_SkinnedDepthAlphaProgram, "uBones");
    m_sdaAlphaTest = glGetUniformLocation(m_SkinnedDepthAlphaProgram, "uAlphaTest");
    glUseProgram(m_SkinnedDepthAlphaProgram);
    glUniform1i(glGetUniformLocation(m_SkinnedDepthAlphaProgram, "uTexture"), 0);
  }
  glUseProgram(m_Program);

  glGenVertexArrays(1, &m_StreamVao);
  glGenBuffers(1, &m_StreamVbo);
  glBindVertexArray(m_StreamVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_StreamVbo);
  SetupStreamAttributes();
  glBindVertexArray(0);

  const std::uint8_t white[4] = {255, 255, 255, 255}, zero[4] = {0, 0, 0, 0};
  glGenTextures(1, &m_White);
  glBindTexture(GL_TEXTURE_2D, m_White);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glGenTextures(1, &m_Zero);
  glBindTexture(GL_TEXTURE_2D, m_Zero);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
  return true;
}

void Scene::Release() {
  m_Particles.Release();
  for (auto& [id, copy] : m_Meshes) {
    glDeleteVertexArrays(1, &copy.vao);
    glDeleteBuffers(1, &copy.vbo);
    if (copy.ibo) glDeleteBuffers(1, &copy.ibo);
  }
  m_Meshes.clear();
  for (auto& [entity, copy] : m_Entities) {
    if (copy.vao) glDeleteVertexArrays(1, &copy.vao);
    if (copy.vbo) glDeleteBuffers(1, &copy.vbo);
  }
  m_Entities.clear();
  for (auto& [number, copy] : m_Models) {
    glDeleteVertexArrays(1, &copy.vao);
    glDeleteBuffers(1, &copy.vbo);
  }
  m_Models.clear();
  m_NamedTextures.clear();
  m_Batches.clear();
  if (m_ApronVbo) glDeleteBuffers(1, &m_ApronVbo);
  if (m_ApronVao) glDeleteVertexArrays(1, &m_ApronVao);
  m_ApronVbo = m_ApronVao = 0;
  m_ApronPieces.clear();
  m_ApronKey.clear();
  if (m_StreamVbo) glDeleteBuffers(1, &m_StreamVbo);
  if (m_StreamVao) glDeleteVertexArrays(1, &m_StreamVao);
  if (m_White) glDeleteTextures(1, &m_White);
  if (m_Zero) glDeleteTextures(1, &m_Zero);
  m_Zero = 0;
  for (auto& [texture, view] : m_DepthViews) {
    if (view.fbo) glDeleteFramebuffers(1, &view.fbo);
    if (view.depth) glDeleteTextures(1, &view.depth);
  }
  m_DepthViews.clear();
  m_Cameras.clear();
  if (m_Program) glDeleteProgram(m_Program);
  for (GroundProgram& ground : m_Ground) ground.Release();
  if (m_DepthProgram) glDeleteProgram(m_DepthProgram);
  if (m_AlphaProgram) glDeleteProgram(m_AlphaProgram);
  if (m_SkyProgram) glDeleteProgram(m_SkyProgram);
  m_SkyProgram = 0;
  if (m_DepthAlphaProgram) glDeleteProgram(m_DepthAlphaProgram);
  for (GLuint program : {m_SkinnedProgram, m_SkinnedAlphaProgram, m_SkinnedDepthProgram, m_SkinnedDepthAlphaProgram})
    if (program) glDeleteProgram(program);
  m_SkinnedProgram = m_SkinnedAlphaProgram = m_SkinnedDepthProgram = m_SkinnedDepthAlphaProgram = 0;
  m_SkinnedAlphaUniforms.clear();
  m_StreamVbo = m_StreamVao = m_White = m_Program = m_DepthProgram = 0;
  m_AlphaProgram = m_DepthAlphaProgram = 0;
  m_AlphaUniforms.clear();
}

bool Scene::CameraOf(const VisRenderContext_cl& context, int viewportW, int viewportH, Camera& out) const {
  VisContextCamera_cl* camera = context.GetCamera();
  if (!camera || viewportW <= 0 || viewportH <= 0) return false;
  // A context left at the engine's default view takes the renderer's,
  // which the game sets for the whole program.
  float fovX = context.GetFOVX(), fovY = context.GetFOVY();
  if (fovX == 90.0f && fovY == 0.0f) {
    fovX = Vision::Renderer.m_fFovX;
    fovY = Vision::Renderer.m_fFovY;
  }
  float nearPlane = context.GetNearClipDistance(), farPlane = context.GetFarClipDistance();
  if (nearPlane == 5.0f && farPlane == 32000.0f) {
    nearPlane = Vision::Renderer.m_fNearClip;
    farPlane = Vision::Renderer.m_fFarClip;
  }
  if (!(fovX > 0.0f && fovX < 179.0f)) fovX = 90.0f;
  if (!(nearPlane > 0.0f) || !std::isfinite(nearPlane)) nearPlane = 5.0f;
  if (!(farPlane > nearPlane) || !std::isfinite(farPlane)) farPlane = nearPlane * 10000.0f;
  const float tanX = std::tan(fovX * 0.5f * kPi / 180.0f);
  float tanY = tanX * static_cast<float>(viewportH) / static_cast<float>(viewportW);
  if (fovY > 0.0f && fovY < 179.0f) tanY = std::tan(fovY * 0.5f * kPi / 180.0f);

  out.viewportW = viewportW;
  out.viewportH = viewportH;
  out.nearPlane = nearPlane;
  out.farPlane = farPlane;
  out.position = camera->GetPosition();
  const VisMatrix3x3_cl& rotation = camera->GetRotationRef();
  out.view = gl_math::ViewMatrix(out.position, rotation);
  out.viewProj = gl_math::Perspective(tanX, tanY, nearPlane, farPlane) * out.view;
  out.skyViewProj = gl_math::Perspective(tanX, tanY, 0.1f, 10.0f) * gl_math::ViewMatrix(out.position, rotation, false);
  // The sky lies on the far plane (depth w / w = 1): drawn after the opaque
  // world with a depth test, it fills only what the world left uncovered.
  for (int col = 0; col < 4; ++col) out.skyViewProj.at(2, col) = out.skyViewProj.at(3, col);
  return true;
}

bool Scene::Draw(int frameWidth, int frameHeight, const TextureFn& textureOf, const AfterContextFn& afterContext,
                 const AfterContextFn& behindScene, const CoversFn& behindCovers) {
  ++m_iFrame;
  m_Cameras.clear();
  std::vector<VisRenderContext_cl*> contexts;
  const uint32_t active = Vision::Contexts.GetActiveMask();
  for (int i = 0; i < VisContextTable_cl::kSlots; ++i) {
    const int slot = Vision::Contexts.IsReverseOrder() ? VisContextTable_cl::kSlots - 1 - i : i;
    VisRenderContext_cl* c = Vision::Contexts.GetContext(slot);
    if (c && (active & (1u << slot)) && c->GetCamera() && !c->GetRenderTarget()) contexts.push_back(c);
  }
  bool drawn = false;
  for (VisRenderContext_cl* context : contexts) {
    const int* vp = context->GetViewport();
    int x = vp[0], y = vp[1], w = vp[2], h = vp[3];
    if (w <= 0 || h <= 0) x = y = 0, w = frameWidth, h = frameHeight;
    // The viewport counts from the top left; keep it inside the frame.
    x = std::clamp(x, 0, frameWidth);
    y = std::clamp(y, 0, frameHeight);
    w = std::min(w, frameWidth - x);
    h = std::min(h, frameHeight - y);
    Camera camera;
    if (!CameraOf(*context, w, h, camera)) continue;
    glViewport(x, frameHeight - y - h, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, frameHeight - y - h, w, h);
    const VColorRef fog = Vision::World.GetFogColor();
    if (Vision::World.IsDepthFogEnabled())
      glClearColor(fog.r / 255.0f, fog.g / 255.0f, fog.b / 255.0f, 1.0f);
    else
      glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_counters::g_capture.BeginView(camera.viewProj.m, frameWidth, frameHeight);
    DrawContext(camera, textureOf, behindScene && behindCovers && behindCovers(context), [&] {
      if (behindScene) behindScene(context);
    });
    m_Cameras[context] = camera;
    if (afterContext) afterContext(context);
    gl_counters::g_capture.EndView();
    glDisable(GL_SCISSOR_TEST);
    drawn = true;
  }
  // Give back copies of mesh buffers that were not drawn for a while (or
  // went away: their ids are never reused).
  for (auto it = m_Meshes.begin(); it != m_Meshes.end();) {
    if (m_iFrame - it->second.lastFrame > kMeshIdleFrames) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      if (it->second.ibo) glDeleteBuffers(1, &it->second.ibo);
      it = m_Meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_Entities.begin(); it != m_Entities.end();) {
    if (m_iFrame - it->second.lastFrame > kMeshIdleFrames) {
      if (it->second.vao) glDeleteVertexArrays(1, &it->second.vao);
      if (it->second.vbo) glDeleteBuffers(1, &it->second.vbo);
      it = m_Entities.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_Models.begin(); it != m_Models.end();) {
    if (m_iFrame - it->second.lastFrame > kMeshIdleFrames) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      it = m_Models.erase(it);
    } else {
      ++it;
    }
  }
  glViewport(0, 0, frameWidth, frameHeight);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  return drawn;
}

void Scene::SetFog(bool on, bool towardsBlack) {
  const bool fog = on && m_bFogOn;
  const GLint fogAt = m_bSkinnedActive ? m_Skin.fog : m_uFog,
              colorAt = m_bSkinnedActive ? m_Skin.fogColor : m_uFogColor;
  glUniform1i(fogAt, fog ? 1 : 0);
  if (!fog) return;
  const VColorRef c = Vision::World.GetFogColor();
  if (towardsBlack)
    glUniform3f(colorAt, 0, 0, 0);
  else
    glUniform3f(colorAt, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
}

void Scene::BindTexture(GLuint name, bool repeat) { m_pSamplers->Bind(0, name ? name : m_White, true, repeat, repeat); }

void Scene::SetPass(gl_counters::Pass p) {
  if (!m_bPassFixed) gl_counters::SetPass(p);
}

void Scene::DrawContext(const Camera& camera, const TextureFn& textureOf, bool skyHidden,
                        const std::function<void()>& behindScene) {
  glUseProgram(m_Program);
  glUniformMatrix4fv(m_uView, 1, GL_FALSE, camera.view.m);
  glUniform3f(m_uOffset, 0, 0, 0);
  SetLight(false);
  m_bFogOn = Vision::World.IsDepthFogEnabled() && Vision::World.GetFogEnd() > Vision::World.GetFogStart();
  if (m_bFogOn)
    glUniform2f(m_uFogRange, static_cast<float>(Vision::World.GetFogStart()),
                static_cast<float>(Vision::World.GetFogEnd()));
  glDisable(GL_CULL_FACE);

  glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, camera.viewProj.m);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  CollectEntities();

  // The opaque world first; the sky and what is drawn behind the scene go
  // on the far plane after it, so only the pixels the world left uncovered
  // are shaded for them (most of the screen is ground). What they show is
  // what drawing them first and the world over them would show.
  glDepthMask(GL_TRUE);
  DrawMeshBuffers(camera, textureOf, false);
  DrawGroundApron(camera, textureOf);
  DrawBatches(camera, textureOf, false);
  glDepthMask(GL_FALSE);
  SetPass(gl_counters::Pass::Sky);
  if (!skyHidden) DrawSky(camera, textureOf);
  behindScene();
  glDisable(GL_BLEND);
  glUseProgram(m_Program);
  glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, camera.viewProj.m);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  // Translucent things test depth but do not write it.
  DrawMeshBuffers(camera, textureOf, true);
  DrawBatches(camera, textureOf, true);
  DrawParticles(camera, textureOf);
  SetPass(gl_counters::Pass::Other);
  glDepthMask(GL_TRUE);
  DrawLines();
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  DrawTexts(camera);
  glDisable(GL_BLEND);
}

namespace {
// The recorded directional light, or the renderer's own sun: direction
// towards the light, colour and ambient.
struct Light {
  float dir[3], color[3], ambient[3];
};
Light LightFor(bool directional) {
  Light l{};
  const VisRenderer_cl& r = Vision::Renderer;
  if (directional && r.HasDirectionalLight()) {
    const float* d = r.GetDirectionalLightDirection();
    const float* c = r.GetDirectionalLightColor();
    for (int i = 0; i < 3; ++i) {
      l.dir[i] = std::isfinite(d[i]) ? d[i] : 0.0f;
      l.color[i] = std::isfinite(c[i]) ? std::clamp(c[i], 0.0f, 4.0f) : 0.0f;
      l.ambient[i] =
          std::isfinite(r.GetDirectionalLightAmbient()) ? std::clamp(r.GetDirectionalLightAmbient(), 0.0f, 1.0f) : 0.0f;
    }
    return l;
  }
  const VColorRef light = r.GetDefaultLightColor();
  const float c[3] = {light.r / 255.0f, light.g / 255.0f, light.b / 255.0f};
  for (int i = 0; i < 3; ++i) {
    l.dir[i] = kSunDirection[i];
    l.color[i] = c[i] * kDiffuse;
    l.ambient[i] = kAmbient;
  }
  return l;
}
}  // namespace

void Scene::SetLight(bool directional) {
  const Light l = LightFor(directional);
  glUniform3f(m_bSkinnedActive ? m_Skin.lightDir : m_uLightDir, l.dir[0], l.dir[1], l.dir[2]);
  glUniform3f(m_bSkinnedActive ? m_Skin.lightColor : m_uLightColor, l.color[0], l.color[1], l.color[2]);
  glUniform3f(m_bSkinnedActive ? m_Skin.ambient : m_uAmbient, l.ambient[0], l.ambient[1], l.ambient[2]);
}

void Scene::CollectEntities() {
  m_Batches.clear();
  for (const VisBaseEntity_cl* entity : Vision::Game.GetEntities())
    if (entity && !entity->IsRemoved() && entity->GetVisibleBitmask() != 0 && entity->GetModel())
      CollectEntity(*entity);
}

void Scene::DrawEntitiesOf(const VisRenderContext_cl* context, const TextureFn& textureOf) {
  auto it = m_Cameras.find(context);
  if (it == m_Cameras.end()) return;
  const Camera& camera = it->second;
  glUseProgram(m_Program);
  glUniformMatrix4fv(m_uView, 1, GL_FALSE, camera.view.m);
  glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, camera.viewProj.m);
  glUniform3f(m_uOffset, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  CollectEntities();
  // A pass over the glowing parts: its models count as the glow's.
  m_bPassFixed = true;
  glDepthMask(GL_TRUE);
  DrawBatches(camera, textureOf, false);
  glDepthMask(GL_FALSE);
  DrawBatches(camera, textureOf, true);
  m_bPassFixed = false;
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void Scene::ForgetTexture(const VisTextureObject_cl* texture) {
  // A texture made later at the same address is a new colour map.
  for (auto& [id, copy] : m_Meshes) copy.colorMap.Forget(texture);
  for (ApronPiece& piece : m_ApronPieces) piece.colorMap.Forget(texture);
  auto it = m_DepthViews.find(texture);
  if (it == m_DepthViews.end()) return;
  if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
  if (it->second.depth) glDeleteTextures(1, &it->second.depth);
  m_DepthViews.erase(it);
}

const Scene::DepthView* Scene::ShadowView() const {
  for (const auto& [texture, view] : m_DepthViews)
    if (view.valid && view.name == "shadow") return &view;
  return nullptr;
}

void Scene::RenderDepthViews(const TextureFn& textureOf) {
  const auto& steps = render_steps::Pending();
  if (steps.empty()) return;
  const gl_counters::PassScope pass(gl_counters::Pass::Shadow);
  const uint32_t active = Vision::Contexts.GetActiveMask();
  for (int slot = 0; slot < VisContextTable_cl::kSlots; ++slot) {
    const VisRenderContext_cl* context = Vision::Contexts.GetContext(slot);
    if (!context || !(active & (1u << slot)) || !context->GetCamera() || !context->GetRenderTarget()) continue;
    // What this context's loop drew this frame.
    bool world = false, any = false;
    std::vector<const VisRenderStep_t*> casters;
    for (const VisRenderStep_t& step : steps) {
      if (step.context != context) continue;
      if (step.kind == VisRenderStep_t::PrimitivesWithShader) world = any = true;
      if (step.kind == VisRenderStep_t::EntityWithShader) {
        casters.push_back(&step);
        any = true;
      }
    }
    if (!any) continue;
    const VisTextureObject_cl* target = context->GetRenderTarget();
    const int w = std::clamp(target->GetTextureWidth(), 1, 4096), h = std::clamp(target->GetTextureHeight(), 1, 4096);
    DepthView& view = m_DepthViews[target];
    if (!view.fbo || view.size[0] != w || view.size[1] != h) {
      if (view.fbo) glDeleteFramebuffers(1, &view.fbo);
      if (view.depth) glDeleteTextures(1, &view.depth);
      glGenTextures(1, &view.depth);
      glBindTexture(GL_TEXTURE_2D, view.depth);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
      gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glGenFramebuffers(1, &view.fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, view.fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, view.depth, 0);
      glDrawBuffer(GL_NONE);
      glReadBuffer(GL_NONE);
      view.size[0] = w;
      view.size[1] = h;
      view.name = target->GetFilename();
      view.valid = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!view.valid) continue;
    Camera camera;
    if (!CameraOf(*context, w, h, camera)) continue;
    gl_math::Mat4 bias;
    for (int i = 0; i < 3; ++i) {
      bias.at(i, i) = 0.5f;
      bias.at(i, 3) = 0.5f;
    }
    view.viewProj = camera.viewProj;
    view.toTexture = bias * camera.viewProj;

    glBindFramebuffer(GL_FRAMEBUFFER, view.fbo);
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    // Only casters cut at a threshold draw through the variant that can
    // discard; the rest let the driver test depth first.
    glUseProgram(m_DepthAlphaProgram);
    glUniformMatrix4fv(m_daViewProj, 1, GL_FALSE, camera.viewProj.m);
    glUniform3f(m_daOffset, 0, 0, 0);
    glUniform1f(m_daAlphaTest, -1.0f);
    glUseProgram(m_DepthProgram);
    glUniformMatrix4fv(m_dViewProj, 1, GL_FALSE, camera.viewProj.m);
    if (g_bOneProgram) glUseProgram(m_DepthAlphaProgram);
    const GLint offsetAt = g_bOneProgram ? m_daOffset : m_dOffset;
    if (world) {
      for (const VisMeshBufferObject_cl* object : VisMeshBufferObject_cl::GetVisible()) {
        VisMeshBuffer_cl* buffer = object->GetMeshBuffer();
        if (!buffer || IsTranslucent(buffer->GetTransparency())) continue;
        const VisMBVertexDescriptor_t& layout = buffer->GetVertexDescriptor();
        if (!layout.IsValid() || buffer->GetVertexCount() <= 0) continue;
        const int type = buffer->GetPrimitiveType();
        if (type == MB_PRIMTYPE_LINELIST) continue;
        MeshCopy* copy = CopyOf(buffer);
        const bool indexed = copy->indexCount > 0 && type != MB_PRIMTYPE_TRILIST;
        if (indexed && !copy->indicesValid) continue;
        const int total = indexed ? copy->indexCount : copy->vertexCount;
        const int first = std::clamp(object->GetRenderRangeFirst(), 0, total);
        int count = object->GetRenderRangeCount();
        if (count < 0 || count > total - first) count = total - first;
        if (count <= 0 || copy->OutsideView(camera.viewProj, object->GetPosition())) continue;
        const GLenum mode = type == MB_PRIMTYPE_TRISTRIP ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
        glBindVertexArray(copy->vao);
        const VisVector_cl& p = object->GetPosition();
        glUniform3f(offsetAt, p.x, p.y, p.z);
        DrawMeshRange(*copy, camera.viewProj, p, mode, indexed, first, count);
      }
    }
    glUniform3f(offsetAt, 0, 0, 0);
    // The casters in the order the loop drew them.
    for (const VisRenderStep_t* step : casters) {
      const VisBaseEntity_cl* entity = Vision::Game.GetEntityByNumber(step->entity);
      if (!entity || entity->IsRemoved() || !entity->GetModel()) continue;
      m_Batches.clear();
      CollectEntity(*entity);
      const bool transparent = step->technique == "DepthFillTransp";
      const float threshold = transparent ? step->alphaThreshold : -1.0f;
      const bool cutting = g_bOneProgram || threshold >= 0.0f;
      for (const Batch& batch : m_Batches) {
        if (batch.count <= 0) continue;
        // A model placed on the GPU goes through a skinned depth program.
        if (batch.pose) {
          glUseProgram(cutting ? m_SkinnedDepthAlphaProgram : m_SkinnedDepthProgram);
          glUniformMatrix4fv(cutting ? m_sdaViewProj : m_sdViewProj, 1, GL_FALSE, camera.viewProj.m);
          glUniformMatrix4fv(cutting ? m_sdaBones : m_sdBones, static_cast<GLsizei>(batch.pose->slots.size() / 16),
                             GL_TRUE, batch.pose->slots.data());
          if (cutting) glUniform1f(m_sdaAlphaTest, threshold);
        } else {
          glUseProgram(cutting ? m_DepthAlphaProgram : m_DepthProgram);
          if (cutting) glUniform1f(m_daAlphaTest, threshold);
        }
        BindTexture(batch.texture ? textureOf(batch.texture) : 0, true);
        if (cutting) ++gl_counters::g_counting.cuttingDraws;
        DrawBatch(batch);
      }
    }
    glUseProgram(m_DepthProgram);
    m_Batches.clear();
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 0.0f);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
}

void Scene::DrawStream(const std::vector<SceneVertex>& vertices, GLenum mode) {
  if (vertices.empty()) return;
  glBindVertexArray(m_StreamVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_StreamVbo);
  gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SceneVertex)),
                          vertices.data(), GL_STREAM_DRAW);
  auto draw = [&] { gl_counters::DrawArrays(mode, 0, static_cast<GLsizei>(vertices.size())); };
  if (g_bOneProgram && CurrentProgram() == static_cast<GLint>(m_Program))
    DrawCutting(-1.0f, draw);
  else
    draw();
}

void Scene::DrawSky(const Camera& camera, const TextureFn& textureOf) {
  const VisSky_cl* sky = VisSky_cl::GetActiveSky();
  if (!sky) return;
  // A unit cube around the eye, seen from inside: each face's centre, its
  // right and its up as seen looking at it (z is up, x ahead).
  struct FaceFrame {
    float c[3], r[3], u[3];
  };
  static const FaceFrame kFaces[VisSkyLayer_cl::FaceCount] = {
      {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},  // right
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    // left
      {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},   // front
      {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // back
      {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},  // top
      {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  // bottom
  };
  // Each face's layers in order: those with a texture there and some
  // intensity. The first layer covers (when it is the sky's first at full
  // intensity); the others lie over it by their texels' alpha times their
  // intensity. One pass draws up to kSkyLayers of them; more go on in
  // further passes over it.
  struct FaceLayer {
    GLuint texture;
    float intensity;  // as a vertex colour would carry it
  };
  std::vector<FaceLayer> layers[VisSkyLayer_cl::FaceCount];
  bool covers[VisSkyLayer_cl::FaceCount] = {};
  for (int layer = 0; layer < sky->GetLayerCount(); ++layer) {
    const VisSkyLayer_cl* l = sky->GetLayer(layer);
    const float intensity = std::clamp(sky->GetLayerIntensity(layer), 0.0f, 1.0f);
    if (!l || !(intensity > 0.0f)) continue;
    for (int face = 0; face < VisSkyLayer_cl::FaceCount; ++face) {
      const VisTextureObject_cl* texture = l->GetFaceTexture(face);
      const GLuint name = texture ? textureOf(texture) : 0;
      if (!name) continue;
      if (layers[face].empty()) covers[face] = layer == 0 && intensity >= 1.0f;
      layers[face].push_back({name, static_cast<float>(std::lround(intensity * 255.0f)) / 255.0f});
    }
  }
  glUseProgram(m_SkyProgram);
  glUniformMatrix4fv(m_kViewProj, 1, GL_FALSE, camera.skyViewProj.m);
  glUniformMatrix4fv(m_kView, 1, GL_FALSE, camera.view.m);
  glUniform3f(m_kOffset, 0, 0, 0);
  // On the far plane behind the world's depth; writes none.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  std::vector<SceneVertex> quad;
  for (int face = 0; face < VisSkyLayer_cl::FaceCount; ++face) {
    const FaceFrame& f = kFaces[face];
    auto corner = [&](float su, float sv) {
      // su, sv in 0..1 across the texture, rows from the top.
      SceneVertex v{};
      for (int k = 0; k < 3; ++k) v.pos[k] = f.c[k] + f.r[k] * (2 * su - 1) + f.u[k] * (1 - 2 * sv);
      v.uv[0] = su;
      v.uv[1] = sv;
      std::memset(v.color, 255, sizeof v.color);
      return v;
    };
    quad = {corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 0), corner(1, 1), corner(0, 1)};
    const std::vector<FaceLayer>& list = layers[face];
    for (size_t first = 0; first < list.size(); first += gl_shaders::kSkyLayers) {
      const int count = static_cast<int>(std::min<size_t>(gl_shaders::kSkyLayers, list.size() - first));
      float intensity[gl_shaders::kSkyLayers] = {};
      for (int i = 0; i < count; ++i) {
        m_pSamplers->Bind(i, list[first + static_cast<size_t>(i)].texture, true, false, false);
        intensity[i] = list[first + static_cast<size_t>(i)].intensity;
      }
      const bool cover = first == 0 && covers[face];
      glUniform1fv(m_kIntensity, gl_shaders::kSkyLayers, intensity);
      glUniform1i(m_kLayerCount, count);
      glUniform1i(m_kCovers, cover ? 1 : 0);
      if (cover) {
        glDisable(GL_BLEND);
      } else {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      }
      DrawStream(quad, GL_TRIANGLES);
    }
  }
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_BLEND);
  glUseProgram(m_Program);
}

Scene::MeshCopy* Scene::CopyOf(VisMeshBuffer_cl* buffer) {
  MeshCopy& copy = m_Meshes[buffer->GetId()];
  copy.lastFrame = m_iFrame;
  if (copy.updates == buffer->GetUpdateCount() && copy.vao) return &copy;
  if (!copy.vao) {
    glGenVertexArrays(1, &copy.vao);
    glGenBuffers(1, &copy.vbo);
  }
  copy.updates = buffer->GetUpdateCount();
  copy.vertexCount = buffer->GetVertexCount();
  copy.indexCount = buffer->GetIndexCount();
  const VisMBVertexDescriptor_t& layout = buffer->GetVertexDescriptor();
  glBindVertexArray(copy.vao);
  glBindBuffer(GL_ARRAY_BUFFER, copy.vbo);
  gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(copy.vertexCount) * layout.m_iStride,
                          copy.vertexCount ? buffer->GetVertexData() : nullptr, GL_STATIC_DRAW);
  auto attribute = [&](GLuint index, int offset, GLint size, GLenum type, GLboolean normalized) {
    if (offset < 0 || !layout.IsValid()) {
      glDisableVertexAttribArray(index);
      return;
    }
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, type, normalized, layout.m_iStride,
                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(offset)));
  };
  copy.hasBounds = false;
  copy.colorMap = ColorMapRange{};
  if (layout.IsValid() && layout.m_iTexCoordOfs[0] >= 0) {
    const std::uint8_t* data = buffer->GetVertexData();
    for (int i = 0; i < copy.vertexCount; ++i) {
      float uv[2];
      std::memcpy(uv, data + static_cast<size_t>(i) * static_cast<size_t>(layout.m_iStride) + layout.m_iTexCoordOfs[0],
                  sizeof uv);
      copy.colorMap.Add(uv);
    }
  }
  if (layout.IsValid() && layout.m_iPosOfs >= 0) {
    const std::uint8_t* data = buffer->GetVertexData();
    for (int i = 0; i < copy.vertexCount; ++i) {
      float p[3];
      std::memcpy(p, data + static_cast<size_t>(i) * static_cast<size_t>(layout.m_iStride) + layout.m_iPosOfs,
                  sizeof p);
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
      for (int k = 0; k < 3; ++k) {
        copy.lo[k] = copy.hasBounds ? std::min(copy.lo[k], p[k]) : p[k];
        copy.hi[k] = copy.hasBounds ? std::max(copy.hi[k], p[k]) : p[k];
      }
      copy.hasBounds = true;
    }
  }
  attribute(0, layout.m_iPosOfs, 3, GL_FLOAT, GL_FALSE);
  attribute(1, layout.m_iNormalOfs, 3, GL_FLOAT, GL_FALSE);
  attribute(2, layout.m_iTexCoordOfs[0], 2, GL_FLOAT, GL_FALSE);
  attribute(3, layout.m_iColorOfs, 4, GL_UNSIGNED_BYTE, GL_TRUE);
  attribute(4, layout.m_iTexCoordOfs[1], 2, GL_FLOAT, GL_FALSE);
  // Indices past the vertices would make the GPU read outside the buffer:
  // such a buffer is not drawn.
  copy.indicesValid = true;
  const std::uint16_t* indices = buffer->GetIndexData();
  for (int i = 0; i < copy.indexCount; ++i)
    if (indices[i] >= copy.vertexCount) {
      copy.indicesValid = false;
      break;
    }
  // The runs of a triangle list and their boxes.
  const int type = buffer->GetPrimitiveType();
  copy.chunks.clear();
  copy.chunksIndexed = copy.indexCount > 0 && type != MB_PRIMTYPE_TRILIST;
  const int elements = copy.chunksIndexed ? copy.indexCount : copy.vertexCount;
  if (copy.hasBounds && type != MB_PRIMTYPE_TRISTRIP && type != MB_PRIMTYPE_LINELIST && copy.indicesValid &&
      elements > kChunkElements) {
    const std::uint8_t* data = buffer->GetVertexData();
    copy.chunks.resize(static_cast<size_t>((elements + kChunkElements - 1) / kChunkElements));
    for (int e = 0; e < elements; ++e) {
      const int v = copy.chunksIndexed ? indices[e] : e;
      float p[3];
      std::memcpy(p, data + static_cast<size_t>(v) * static_cast<size_t>(layout.m_iStride) + layout.m_iPosOfs,
                  sizeof p);
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
      MeshCopy::Chunk& chunk = copy.chunks[static_cast<size_t>(e / kChunkElements)];
      for (int k = 0; k < 3; ++k) {
        chunk.lo[k] = chunk.hasBounds ? std::min(chunk.lo[k], p[k]) : p[k];
        chunk.hi[k] = chunk.hasBounds ? std::max(chunk.hi[k], p[k]) : p[k];
      }
      chunk.hasBounds = true;
    }
  }
  if (copy.indexCount > 0) {
    if (!copy.ibo) glGenBuffers(1, &copy.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, copy.ibo);
    gl_counters::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(copy.indexCount) * 2, indices,
                            GL_STATIC_DRAW);
  }
  glBindVertexArray(0);
  return &copy;
}

bool Scene::MeshCopy::OutsideView(const gl_math::Mat4& viewProj, const VisVector_cl& offset) const {
  if (!hasBounds) return false;
  const float o[3] = {offset.x, offset.y, offset.z};
  float a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = lo[k] + o[k];
    b[k] = hi[k] + o[k];
  }
  return gl_math::BoxOutsideView(viewProj, a, b);
}

void Scene::DrawMeshRange(const MeshCopy& copy, const gl_math::Mat4& viewProj, const VisVector_cl& offset, GLenum mode,
                          bool indexed, int first, int count) {
  const bool cutting = g_bOneProgram && CurrentProgram() == static_cast<GLint>(m_Program);
  auto draw = [&](int from, int n) {
    if (n <= 0) return;
    auto call = [&] {
      if (indexed)
        gl_counters::DrawElements(mode, n, GL_UNSIGNED_SHORT,
                                  reinterpret_cast<void*>(static_cast<std::uintptr_t>(from) * sizeof(std::uint16_t)));
      else
        gl_counters::DrawArrays(mode, from, n);
    };
    if (cutting)
      DrawCutting(-1.0f, call);
    else
      call();
  };
  // Runs cut triangles apart only on a list whose runs were made for this
  // way of drawing and a range that keeps to whole triangles.
  if (mode != GL_TRIANGLES || copy.chunks.empty() || copy.chunksIndexed != indexed || first % 3 != 0) {
    draw(first, count);
    return;
  }
  const float o[3] = {offset.x, offset.y, offset.z};
  const int end = first + count;
  int runFrom = first, runEnd = first;  // the visible run not drawn yet
  for (int c = first / kChunkElements; c * kChunkElements < end && static_cast<size_t>(c) < copy.chunks.size(); ++c) {
    const int to = std::min(end, (c + 1) * kChunkElements);
    const MeshCopy::Chunk& chunk = copy.chunks[static_cast<size_t>(c)];
    bool outside = chunk.hasBounds;
    if (chunk.hasBounds) {
      float a[3], b[3];
      for (int k = 0; k < 3; ++k) {
        a[k] = chunk.lo[k] + o[k];
        b[k] = chunk.hi[k] + o[k];
      }
      outside = gl_math::BoxOutsideView(viewProj, a, b);
    }
    if (outside) {
      ++gl_counters::g_counting.chunksCulled;
      draw(runFrom, runEnd - runFrom);
      runFrom = runEnd = to;
    } else {
      runEnd = to;
    }
  }
  // The runs cover every element the copy was made with; anything past
  // them is drawn as it is.
  if (static_cast<size_t>(end) > copy.chunks.size() * kChunkElements) runEnd = end;
  draw(runFrom, runEnd - runFrom);
}

const Scene::GroundProgram& Scene::UseGround(const Camera& camera, const VisEffect_cl* effect, const float lo[3],
                                             const float hi[3], const float offset[3], bool firstLayer,
                                             const DepthView*& shadow) {
  shadow = effect && std::strcmp(effect->GetName(), "terrainDepthShadow") == 0 ? ShadowView() : nullptr;
  // Ground wholly outside the sun's depth view is lit all over: every
  // point of it lies beyond one of the view's planes, where the taps find
  // nothing nearer.
  const bool sunlit = !shadow || (!g_bOneProgram && gl_math::BoxOutsideView(shadow->viewProj, lo, hi));
  firstLayer = firstLayer && !g_bOneProgram;
  const GroundProgram& ground = m_Ground[(sunlit ? kSunlit : 0) | (firstLayer ? kFirstLayer : 0)];
  if (sunlit) ++gl_counters::g_counting.sunlitGroundDraws;
  if (firstLayer) ++gl_counters::g_counting.firstLayerGroundDraws;
  glUseProgram(ground.program);
  glUniformMatrix4fv(ground.viewProj, 1, GL_FALSE, camera.viewProj.m);
  glUniformMatrix4fv(ground.view, 1, GL_FALSE, camera.view.m);
  glUniform3f(ground.offset, offset[0], offset[1], offset[2]);
  return ground;
}

// The ground program's state for one buffer: textures, light, fog and the
// sun's shadow map when the effect asks for it and there is one.
void Scene::SetGroundInputs(const GroundProgram& ground, const TextureFn& textureOf, const VisMeshBuffer_cl& buffer,
                            const DepthView* shadow) {
  auto bind = [&](int unit, const VisTextureObject_cl* texture, bool repeat, GLuint fallback) {
    // A first use uploads the texture through the active unit: make that
    // this one, so the units bound before keep their textures.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    const GLuint name = texture ? textureOf(texture) : 0;
    m_pSamplers->Bind(unit, name ? name : fallback, true, repeat, repeat);
  };
  // A missing colour map weighs the first layer alone, as a generated
  // (all zero) one does.
  bind(kMacroUnit, buffer.GetChannelTexture(0), false, m_Zero);
  for (int i = 0; i < 3; ++i) bind(kFirstLayerUnit + i, buffer.GetChannelTexture(i + 1), true, m_White);
  const Light l = LightFor(true);
  glUniform3f(ground.lightDir, l.dir[0], l.dir[1], l.dir[2]);
  glUniform3f(ground.lightColor, l.color[0], l.color[1], l.color[2]);
  glUniform3f(ground.ambient, l.ambient[0], l.ambient[1], l.ambient[2]);
  glUniform1i(ground.fog, m_bFogOn ? 1 : 0);
  if (m_bFogOn) {
    const VColorRef c = Vision::World.GetFogColor();
    glUniform2f(ground.fogRange, static_cast<float>(Vision::World.GetFogStart()),
                static_cast<float>(Vision::World.GetFogEnd()));
    glUniform3f(ground.fogColor, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
  }
  m_pSamplers->Bind(kShadowUnit, shadow ? shadow->depth : m_White, false, false, false);
  glUniform1i(ground.shadowOn, shadow ? 1 : 0);
  if (shadow) glUniformMatrix4fv(ground.shadowMatrix, 1, GL_FALSE, shadow->toTexture.m);
  glActiveTexture(GL_TEXTURE0);
}

// The ground seen from outside its outline (the game's camera starts
// behind the near edge) continues as its edge does, down to the screen's
// lower edge, instead of ending at the clear colour.
void Scene::DrawGroundApron(const Camera& camera, const TextureFn& textureOf) {
  std::vector<ApronSource> sources;
  std::vector<ApronKey> key;
  for (const VisMeshBufferObject_cl* object : VisMeshBufferObject_cl::GetVisible()) {
    const VisMeshBuffer_cl* buffer = object->GetMeshBuffer();
    if (!buffer || IsTranslucent(buffer->GetTransparency())) continue;
    const VisEffect_cl* effect = buffer->GetEffect();
    const VisMBVertexDescriptor_t& layout = buffer->GetVertexDescriptor();
    if (!effect || !StartsWith(effect->GetName(), "terrain") || buffer->GetPrimitiveType() == MB_PRIMTYPE_LINELIST ||
        !layout.IsValid() || layout.m_iTexCoordOfs[0] < 0 || layout.m_iTexCoordOfs[1] < 0 ||
        buffer->GetVertexCount() <= 0)
      continue;
    const VisVector_cl& p = object->GetPosition();
    sources.push_back({buffer, {p.x, p.y, p.z}});
    key.push_back({buffer->GetId(), buffer->GetUpdateCount(), {p.x, p.y, p.z}});
  }
  if (sources.empty()) return;
  if (!m_ApronVao) {
    glGenVertexArrays(1, &m_ApronVao);
    glGenBuffers(1, &m_ApronVbo);
    glBindVertexArray(m_ApronVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_ApronVbo);
    SetupGroundAttributes();
    m_ApronKey.clear();
  }
  glBindVertexArray(m_ApronVao);
  if (key != m_ApronKey) {
    std::vector<GroundVertex> vertices;
    BuildApron(sources, kApronReach, vertices, m_ApronPieces);
    m_ApronKey = std::move(key);
    glBindBuffer(GL_ARRAY_BUFFER, m_ApronVbo);
    gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GroundVertex)),
                            vertices.data(), GL_STATIC_DRAW);
  }
  if (!m_ApronPieces.empty()) {
    SetPass(gl_counters::Pass::Ground);
    gl_program::SetBlend(VIS_TRANSP_NONE);
    const float none[3] = {0, 0, 0};
    for (ApronPiece& piece : m_ApronPieces) {
      const VisMeshBuffer_cl& buffer = *sources[piece.source].buffer;
      const DepthView* shadow = nullptr;
      const bool firstLayer = piece.colorMap.FirstLayerOnly(buffer.GetChannelTexture(0));
      const GroundProgram& ground =
          UseGround(camera, buffer.GetEffect(), piece.lo, piece.hi, none, firstLayer, shadow);
      SetGroundInputs(ground, textureOf, buffer, shadow);
      gl_counters::DrawArrays(GL_TRIANGLES, static_cast<GLint>(piece.first), static_cast<GLsizei>(piece.count));
    }
    glUseProgram(m_Program);
    glActiveTexture(GL_TEXTURE0);
  }
  glBindVertexArray(0);
}

void Scene::DrawMeshBuffers(const Camera& camera, const TextureFn& textureOf, bool translucent) {
  for (const VisMeshBufferObject_cl* object : VisMeshBufferObject_cl::GetVisible()) {
    VisMeshBuffer_cl* buffer = object->GetMeshBuffer();
    if (!buffer || IsTranslucent(buffer->GetTransparency()) != translucent) continue;
    const VisMBVertexDescriptor_t& layout = buffer->GetVertexDescriptor();
    if (!layout.IsValid() || buffer->GetVertexCount() <= 0) continue;
    MeshCopy* copy = CopyOf(buffer);
    const int type = buffer->GetPrimitiveType();
    const bool indexed = copy->indexCount > 0 && type != MB_PRIMTYPE_TRILIST;
    if (indexed && !copy->indicesValid) continue;
    const int total = indexed ? copy->indexCount : copy->vertexCount;
    const int first = std::clamp(object->GetRenderRangeFirst(), 0, total);
    int count = object->GetRenderRangeCount();
    if (count < 0 || count > total - first) count = total - first;
    if (count <= 0) continue;
    // Ground tiles (and any other buffer) wholly outside the view cost
    // vertex work for no pixel.
    if (copy->OutsideView(camera.viewProj, object->GetPosition())) {
      ++gl_counters::g_counting.meshesCulled;
      continue;
    }
    ++gl_counters::g_counting.meshDraws;
    GLenum mode = GL_TRIANGLES;
    if (type == MB_PRIMTYPE_TRISTRIP) mode = GL_TRIANGLE_STRIP;
    if (type == MB_PRIMTYPE_LINELIST) mode = GL_LINES;

    glBindVertexArray(copy->vao);
    // The ground's effect blends its layers by the cluster's colour map.
    const VisEffect_cl* effect = buffer->GetEffect();
    if (effect && StartsWith(effect->GetName(), "terrain") && mode != GL_LINES && layout.m_iTexCoordOfs[0] >= 0 &&
        layout.m_iTexCoordOfs[1] >= 0) {
      const VisVector_cl& p = object->GetPosition();
      const float offset[3] = {p.x, p.y, p.z};
      // Without a box of its positions a buffer may lie anywhere.
      float lo[3] = {-INFINITY, -INFINITY, -INFINITY}, hi[3] = {INFINITY, INFINITY, INFINITY};
      if (copy->hasBounds)
        for (int k = 0; k < 3; ++k) {
          lo[k] = copy->lo[k] + offset[k];
          hi[k] = copy->hi[k] + offset[k];
        }
      const DepthView* shadow = nullptr;
      const bool firstLayer = copy->colorMap.FirstLayerOnly(buffer->GetChannelTexture(0));
      const GroundProgram& ground = UseGround(camera, effect, lo, hi, offset, firstLayer, shadow);
      if (layout.m_iNormalOfs < 0) glVertexAttrib3f(1, 0, 0, 1);
      if (layout.m_iColorOfs < 0) glVertexAttrib4f(3, 0.5f, 0.5f, 0.5f, 1);
      SetGroundInputs(ground, textureOf, *buffer, shadow);
      gl_program::SetBlend(VIS_TRANSP_NONE);
      SetPass(gl_counters::Pass::Ground);
      DrawMeshRange(*copy, camera.viewProj, p, mode, indexed, first, count);
      glUseProgram(m_Program);
      glActiveTexture(GL_TEXTURE0);
      continue;
    }
    if (layout.m_iNormalOfs < 0) glVertexAttrib3f(1, 0, 0, 1);
    if (layout.m_iTexCoordOfs[0] < 0) glVertexAttrib2f(2, 0, 0);
    if (layout.m_iColorOfs < 0) glVertexAttrib4f(3, 1, 1, 1, 1);
    const VisVector_cl& p = object->GetPosition();
    glUniform3f(m_uOffset, p.x, p.y, p.z);
    glUniform1i(m_uLit, layout.m_iNormalOfs >= 0 && mode != GL_LINES ? 1 : 0);
    SetFog(true, buffer->GetTransparency() == VIS_TRANSP_ADDITIVE);
    const VisTextureObject_cl* texture = buffer->GetBaseTexture();
    BindTexture(texture ? textureOf(texture) : 0, true);
    gl_program::SetBlend(buffer->GetTransparency());
    SetPass(translucent ? gl_counters::Pass::Translucent : gl_counters::Pass::Opaque);
    DrawMeshRange(*copy, camera.viewProj, p, mode, indexed, first, count);
  }
  glUniform3f(m_uOffset, 0, 0, 0);
  glBindVertexArray(0);
}

const VisTextureObject_cl* Scene::NamedTexture(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = m_NamedTextures.find(name);
  if (it == m_NamedTextures.end())
    it = m_NamedTextures
             .emplace(name, VSmartPtr<VisTextureObject_cl>(Vision::TextureManager.Load2DTexture(name.c_str())))
             .first;
  return it->second.Get();
}

namespace {

// Models are placed on the CPU even where the skinned programs could do it
// (tests compare the two).
bool g_bModelsOnCpu = false;

// Each bone's matrix from the model's rest shape into the world: the
// entity's placement after the bone's turn away from its bind pose (the
// bone's current transform after the inverse of its transform at rest).
// Empty when no vertex follows a bone.
void BonesToWorld(const VisBaseEntity_cl& entity, const VisMatrix4x4_cl& world, std::vector<VisMatrix4x4_cl>& out) {
  const VisModelInterface_cl* model = entity.GetModel();
  out.clear();
  const int boneCount = model->GetBoneCount();
  if (model->GetVertexBones().empty() || boneCount <= 0) return;
  std::vector<VisMatrix4x4_cl> posed(static_cast<size_t>(boneCount)), rest(static_cast<size_t>(boneCount));
  out.resize(static_cast<size_t>(boneCount));
  for (int b = 0; b < boneCount; ++b) {
    const VisModelBone_t* bone = model->GetBone(b);
    const VisMatrix3x3_cl turned = bone->bindRotation * VisMath_cl::EulerToMatrix(entity.GetJointRotation(b));
    VisMatrix4x4_cl p = MakeMatrix4x4(turned, bone->bindPosition);
    VisMatrix4x4_cl r = MakeMatrix4x4(bone->bindRotation, bone->bindPosition);
    if (bone->parent >= 0) {
      p = posed[static_cast<size_t>(bone->parent)] * p;
      r = rest[static_cast<size_t>(bone->parent)] * r;
    }
    posed[static_cast<size_t>(b)] = p;
    rest[static_cast<size_t>(b)] = r;
    out[static_cast<size_t>(b)] = world * (p * RigidInverse(r));
  }
}

// The matrix a vertex moves with: 0 the entity's placement, b + 1 bone b.
int SlotOf(const VisModelInterface_cl& model, size_t vertex) {
  const auto& vertexBones = model.GetVertexBones();
  const int bone = vertex < vertexBones.size() ? vertexBones[vertex] : -1;
  return bone >= 0 && bone < model.GetBoneCount() ? bone + 1 : 0;
}

// The surface a triangle is drawn with (the first where it names none).
int SurfaceOf(const VisModelInterface_cl& model, size_t triangle, int surfaceCount) {
  const auto& surfaces = model.GetTriangleSurfaces();
  const int s = triangle < surfaces.size() ? surfaces[triangle] : 0;
  return s < 0 || s >= surfaceCount ? 0 : s;
}

// Texture coordinates of a triangle's corners from the rest shape,
// projected along the axis the triangle faces most.
void ProjectedUvs(const VVertex3f* corners[3], float uv[3][2]) {
  const VVertex3f mn = (*corners[1] - *corners[0]).Cross(*corners[2] - *corners[0]);
  const float ax = std::fabs(mn.x), ay = std::fabs(mn.y), az = std::fabs(mn.z);
  for (int k = 0; k < 3; ++k) {
    const VVertex3f& m = *corners[k];
    if (ax >= ay && ax >= az) {
      uv[k][0] = m.y * kModelTexelScale;
      uv[k][1] = m.z * kModelTexelScale;
    } else if (ay >= az) {
      uv[k][0] = m.x * kModelTexelScale;
      uv[k][1] = m.z * kModelTexelScale;
    } else {
      uv[k][0] = m.x * kModelTexelScale;
      uv[k][1] = m.y * kModelTexelScale;
    }
  }
}

}  // namespace

void PlaceModelsOnCpu(bool on) { g_bModelsOnCpu = on; }

void Scene::CollectEntity(const VisBaseEntity_cl& entity) {
  VisModelInterface_cl* model = entity.GetModel();
  const auto& positions = model->GetVertices();
  const auto& indices = model->GetIndices();
  const auto& vertexBones = model->GetVertexBones();
  if (indices.empty()) return;

  // The entity's triangles in the world depend on the model's geometry,
  // the entity's placement and its bones' turns alone: while those stay
  // as they were, the matrices (or the copy) made from them are used
  // again as they are.
  const VisMatrix4x4_cl world = entity.GetScaledWorldMatrix();
  std::vector<float>& key = m_EntityKey;
  key.assign(std::begin(world.m), std::end(world.m));
  const int boneCount = model->GetBoneCount();
  if (!vertexBones.empty())
    for (int b = 0; b < boneCount; ++b) {
      const VisVector_cl turn = entity.GetJointRotation(b);
      key.insert(key.end(), {turn.x, turn.y, turn.z});
    }
  EntityCopy& copy = m_Entities[&entity];
  copy.lastFrame = m_iFrame;
  const bool same = copy.model == model && copy.positions == positions.data() && copy.indices == indices.data() &&
                    copy.positionCount == positions.size() && copy.indexCount == indices.size() && copy.key == key;

  // One batch per surface of this entity.
  const std::vector<VisShaders_cl::Assignment> assigned = Vision::Shaders.GetAssignedEffects(&entity);
  const size_t firstBatch = m_Batches.size();
  const int surfaceCount = std::max(1, model->GetSurfaceCount());
  m_Batches.resize(firstBatch + static_cast<size_t>(surfaceCount));
  for (int s = 0; s < surfaceCount; ++s) {
    Batch& batch = m_Batches[firstBatch + static_cast<size_t>(s)];
    const VisSurface_cl* surface = model->GetSurface(s);
    batch.texture = surface ? NamedTexture(surface->GetBaseTexture()) : nullptr;
    batch.transparency = surface ? surface->GetTransparencyType() : VIS_TRANSP_NONE;
    // The effect on this surface, else the one on the whole model.
    const VisEffect_cl* effect = nullptr;
    for (const VisShaders_cl::Assignment& a : assigned)
      if (VisEffect_cl::IsLive(a.effect) &&
          (a.surface.empty() ? !effect : (surface && a.surface == surface->GetName())))
        effect = a.effect;
    if (effect && StartsWith(effect->GetName(), "Directional Lighting")) {
      batch.directional = true;
      batch.keepsAlpha = std::strstr(effect->GetName(), "WO Alpha") == nullptr;
    }
    // The technique's per-primitive callback sees the object about to be
    // drawn and may choose the pass's base texture for it (a lit entity
    // shows how damaged it is that way).
    if (effect && *effect->GetPrimitiveCallback())
      if (VisShaderCallbackPerPrimitive_t callback =
              Vision::Shaders.FindShaderCallbackPerPrimitive(effect->GetPrimitiveCallback())) {
        m_ObjectPass.m_BaseTexture = VisShaderPassTexture_t{};
        callback(VIS_PRIMITIVE_ENTITY, entity.GetNumber(), &m_ObjectPass);
        if (m_ObjectPass.m_BaseTexture.m_iTextureType == 5 && m_ObjectPass.m_BaseTexture.m_pTexture)
          batch.texture = m_ObjectPass.m_BaseTexture.m_pTexture;
      }
  }

  const ModelCopy* shared = ModelCopyOf(*model, surfaceCount);
  if (shared) {
    // Placed by the skinned program: only the matrices are the entity's.
    if (!same || copy.slots.empty()) {
      std::vector<VisMatrix4x4_cl> bones;
      BonesToWorld(entity, world, bones);
      copy.slots.assign(std::begin(world.m), std::end(world.m));
      for (const VisMatrix4x4_cl& m : bones) copy.slots.insert(copy.slots.end(), std::begin(m.m), std::end(m.m));
      copy.model = model;
      copy.positions = positions.data();
      copy.indices = indices.data();
      copy.positionCount = positions.size();
      copy.indexCount = indices.size();
      copy.key = key;
    }
    // A copy of its own made before is not needed any more.
    if (copy.vbo) {
      glDeleteVertexArrays(1, &copy.vao);
      glDeleteBuffers(1, &copy.vbo);
      copy.vao = copy.vbo = 0;
    }
    for (int s = 0; s < surfaceCount; ++s) {
      Batch& batch = m_Batches[firstBatch + static_cast<size_t>(s)];
      batch.vao = shared->vao;
      batch.first = shared->ranges[static_cast<size_t>(s)].first;
      batch.count = shared->ranges[static_cast<size_t>(s)].second;
      batch.pose = &copy;
    }
    return;
  }
  if (!copy.vbo || !same) {
    BuildEntityVertices(entity, world, firstBatch, surfaceCount);
    UploadEntity(copy, firstBatch);
    copy.model = model;
    copy.positions = positions.data();
    copy.indices = indices.data();
    copy.positionCount = positions.size();
    copy.indexCount = indices.size();
    copy.key = key;
    copy.slots.clear();
  }
  for (int s = 0; s < surfaceCount; ++s) {
    Batch& batch = m_Batches[firstBatch + static_cast<size_t>(s)];
    batch.vao = copy.vao;
    batch.first = copy.ranges[static_cast<size_t>(s)].first;
    batch.count = copy.ranges[static_cast<size_t>(s)].second;
  }
}

const Scene::ModelCopy* Scene::ModelCopyOf(const VisModelInterface_cl& model, int surfaceCount) {
  // A captured frame is written as its draws' vertices are: its models are
  // placed on the CPU, so the file holds them where they are seen.
  if (!m_SkinnedProgram || g_bModelsOnCpu || gl_counters::g_capture.Armed()) return nullptr;
  // Each bone a vertex follows takes a slot after the placement's; a model
  // with more bones than the program has slots is placed on the CPU.
  if (!model.GetVertexBones().empty() && model.GetBoneCount() + 1 > gl_shaders::kSkinnedSlots) return nullptr;
  const auto& positions = model.GetVertices();
  const auto& indices = model.GetIndices();
  ModelCopy& copy = m_Models[model.GetNumber()];
  copy.lastFrame = m_iFrame;
  if (copy.vbo && copy.positions == positions.data() && copy.indices == indices.data() &&
      copy.positionCount == positions.size() && copy.indexCount == indices.size() &&
      copy.ranges.size() == static_cast<size_t>(surfaceCount))
    return &copy;

  // The triangles grouped by surface, three vertices each.
  const size_t triangles = indices.size() / 3;
  std::vector<size_t> start(static_cast<size_t>(surfaceCount) + 1, 0);
  for (size_t t = 0; t < triangles; ++t) start[static_cast<size_t>(SurfaceOf(model, t, surfaceCount)) + 1] += 3;
  for (size_t s = 1; s < start.size(); ++s) start[s] += start[s - 1];
  copy.ranges.clear();
  for (size_t s = 0; s + 1 < start.size(); ++s)
    copy.ranges.emplace_back(static_cast<GLint>(start[s]), static_cast<GLsizei>(start[s + 1] - start[s]));
  std::vector<ModelVertex>& all = m_ModelVertices;
  all.assign(triangles * 3, ModelVertex{});
  std::vector<size_t> next(start.begin(), start.end() - 1);
  for (size_t t = 0; t < triangles; ++t) {
    const std::uint16_t* corner = &indices[t * 3];
    const VVertex3f* rest[3] = {&positions[corner[0]], &positions[corner[1]], &positions[corner[2]]};
    float uv[3][2];
    ProjectedUvs(rest, uv);
    size_t& at = next[static_cast<size_t>(SurfaceOf(model, t, surfaceCount))];
    for (int k = 0; k < 3; ++k) {
      ModelVertex& v = all[at++];
      for (int c = 0; c < 3; ++c) {
        v.corner[c][0] = rest[c]->x;
        v.corner[c][1] = rest[c]->y;
        v.corner[c][2] = rest[c]->z;
        v.slots[c] = static_cast<std::uint16_t>(SlotOf(model, corner[c]));
      }
      v.slots[3] = static_cast<std::uint16_t>(k);
      v.uv[0] = uv[k][0];
      v.uv[1] = uv[k][1];
    }
  }
  if (!copy.vao) {
    glGenVertexArrays(1, &copy.vao);
    glGenBuffers(1, &copy.vbo);
    glBindVertexArray(copy.vao);
    glBindBuffer(GL_ARRAY_BUFFER, copy.vbo);
    const GLsizei stride = sizeof(ModelVertex);
    for (GLuint c = 0; c < 3; ++c) {
      const GLuint location = c == 2 ? 3 : c;
      glEnableVertexAttribArray(location);
      glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<void*>(offsetof(ModelVertex, corner) + c * sizeof(float[3])));
    }
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ModelVertex, uv)));
    glEnableVertexAttribArray(4);
    glVertexAttribIPointer(4, 4, GL_UNSIGNED_SHORT, stride, reinterpret_cast<void*>(offsetof(ModelVertex, slots)));
  }
  glBindVertexArray(copy.vao);
  glBindBuffer(GL_ARRAY_BUFFER, copy.vbo);
  gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(ModelVertex)), all.data(),
                          GL_STATIC_DRAW);
  glBindVertexArray(0);
  copy.positions = positions.data();
  copy.indices = indices.data();
  copy.positionCount = positions.size();
  copy.indexCount = indices.size();
  return &copy;
}

// The entity's triangles placed in the world, into the vertices of the
// batches from firstBatch on (one per surface).
void Scene::BuildEntityVertices(const VisBaseEntity_cl& entity, const VisMatrix4x4_cl& world, size_t firstBatch,
                                int surfaceCount) {
  VisModelInterface_cl* model = entity.GetModel();
  const auto& positions = model->GetVertices();
  const auto& indices = model->GetIndices();
  std::vector<VisMatrix4x4_cl> toWorld;
  BonesToWorld(entity, world, toWorld);

  std::vector<VisVector_cl> placed(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    const VisVector_cl v(positions[i].x, positions[i].y, positions[i].z);
    const int slot = SlotOf(*model, i);
    placed[i] = slot > 0 ? TransformPoint(toWorld[static_cast<size_t>(slot - 1)], v) : TransformPoint(world, v);
  }

  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    Batch& batch = m_Batches[firstBatch + static_cast<size_t>(SurfaceOf(*model, t / 3, surfaceCount))];
    const VisVector_cl& a = placed[indices[t]];
    const VisVector_cl& b = placed[indices[t + 1]];
    const VisVector_cl& c = placed[indices[t + 2]];
    VisVector_cl n = (b - a).Cross(c - a);
    n.Normalize();
    const VVertex3f* rest[3] = {&positions[indices[t]], &positions[indices[t + 1]], &positions[indices[t + 2]]};
    float uv[3][2];
    ProjectedUvs(rest, uv);
    for (int k = 0; k < 3; ++k) {
      const VisVector_cl& w = placed[indices[t + static_cast<size_t>(k)]];
      SceneVertex v{};
      v.pos[0] = w.x;
      v.pos[1] = w.y;
      v.pos[2] = w.z;
      v.normal[0] = n.x;
      v.normal[1] = n.y;
      v.normal[2] = n.z;
      v.uv[0] = uv[k][0];
      v.uv[1] = uv[k][1];
      std::memset(v.color, 255, sizeof v.color);
      batch.vertices.push_back(v);
    }
  }
}

// The batches' vertices from firstBatch on into the entity's own buffer,
// each batch's run noted, the vertices themselves let go.
void Scene::UploadEntity(EntityCopy& copy, size_t firstBatch) {
  if (!copy.vao) {
    glGenVertexArrays(1, &copy.vao);
    glGenBuffers(1, &copy.vbo);
    glBindVertexArray(copy.vao);
    glBindBuffer(GL_ARRAY_BUFFER, copy.vbo);
    SetupStreamAttributes();
  }
  std::vector<SceneVertex>& all = m_EntityVertices;
  all.clear();
  copy.ranges.clear();
  for (size_t b = firstBatch; b < m_Batches.size(); ++b) {
    std::vector<SceneVertex>& vertices = m_Batches[b].vertices;
    copy.ranges.emplace_back(static_cast<GLint>(all.size()), static_cast<GLsizei>(vertices.size()));
    all.insert(all.end(), vertices.begin(), vertices.end());
    vertices.clear();
  }
  glBindVertexArray(copy.vao);
  glBindBuffer(GL_ARRAY_BUFFER, copy.vbo);
  gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(SceneVertex)), all.data(),
                          GL_DYNAMIC_DRAW);
  glBindVertexArray(0);
}

void Scene::DrawBatch(const Batch& batch, float alphaTest) {
  if (batch.count <= 0) return;
  glBindVertexArray(batch.vao);
  auto draw = [&] { gl_counters::DrawArrays(GL_TRIANGLES, batch.first, batch.count); };
  if (alphaTest >= 0.0f || (g_bOneProgram && CurrentProgram() == static_cast<GLint>(m_Program)))
    DrawCutting(alphaTest, draw);
  else
    draw();
}

void Scene::UseSkinned(const Camera& camera) {
  glUseProgram(m_SkinnedProgram);
  m_bSkinnedActive = true;
  glUniformMatrix4fv(m_Skin.viewProj, 1, GL_FALSE, camera.viewProj.m);
  glUniformMatrix4fv(m_Skin.view, 1, GL_FALSE, camera.view.m);
  glUniform1i(m_Skin.lit, 1);
  if (m_bFogOn)
    glUniform2f(m_Skin.fogRange, static_cast<float>(Vision::World.GetFogStart()),
                static_cast<float>(Vision::World.GetFogEnd()));
}

void Scene::UseScene() {
  glUseProgram(m_Program);
  m_bSkinnedActive = false;
}

void Scene::DrawBatches(const Camera& camera, const TextureFn& textureOf, bool translucent) {
  glUniform1i(m_uLit, 1);
  const float threshold = Vision::Renderer.GetGlobalAlphaTestThreshold();
  const EntityCopy* placed = nullptr;  // whose matrices the skinned program holds
  for (const Batch& batch : m_Batches) {
    if (batch.count <= 0 || IsTranslucent(batch.transparency) != translucent) continue;
    if (batch.pose && !m_bSkinnedActive)
      UseSkinned(camera);
    else if (!batch.pose && m_bSkinnedActive)
      UseScene();
    if (batch.pose && batch.pose != placed) {
      glUniformMatrix4fv(m_Skin.bones, static_cast<GLsizei>(batch.pose->slots.size() / 16), GL_TRUE,
                         batch.pose->slots.data());
      placed = batch.pose;
    }
    BindTexture(batch.texture ? textureOf(batch.texture) : 0, true);
    gl_program::SetBlend(batch.transparency);
    SetFog(true, batch.transparency == VIS_TRANSP_ADDITIVE);
    SetLight(batch.directional);
    // The light's effect keeps the texture's alpha and cuts opaque
    // surfaces at the renderer's alpha-test threshold; its variant
    // without alpha draws every texel whole.
    const bool test = batch.directional && batch.keepsAlpha && !translucent && std::isfinite(threshold);
    SetPass(translucent ? gl_counters::Pass::Translucent
            : test      ? gl_counters::Pass::AlphaTested
                        : gl_counters::Pass::Opaque);
    glUniform1i(m_bSkinnedActive ? m_Skin.opaque : m_uOpaque, batch.directional && !batch.keepsAlpha ? 1 : 0);
    if (m_bSkinnedActive && (test || g_bOneProgram)) {
      // The skinned variant that can cut; the bone array is not among the
      // copied values, so it goes up whole.
      DrawCutting(m_SkinnedProgram, m_SkinnedAlphaProgram, m_SkinnedAlphaUniforms, m_saAlphaTest,
                  test ? threshold : -1.0f, [&] {
                    glUniformMatrix4fv(m_saBones, static_cast<GLsizei>(batch.pose->slots.size() / 16), GL_TRUE,
                                       batch.pose->slots.data());
                    DrawBatch(batch);
                  });
    } else if (m_bSkinnedActive) {
      DrawBatch(batch);
    } else {
      DrawBatch(batch, test ? threshold : -1.0f);
    }
  }
  if (m_bSkinnedActive) UseScene();
  glUniform1i(m_uOpaque, 0);
  SetLight(false);
  glDisable(GL_BLEND);
}

namespace {

// The record layout the game's particles use, inside each group's stride.
constexpr std::size_t kRecordBytes = 64;
constexpr std::size_t kPositionAt = 0, kStretchAt = 12, kNormalAt = 24, kSizeAt = 36, kColorAt = 56, kValidAt = 60,
                      kStretchFlagAt = 61, kNormalFlagAt = 62, kCellAt = 63;

VisVector_cl ReadVector(const unsigned char* record, std::size_t at) {
  float v[3];
  std::memcpy(v, record + at, sizeof v);
  return {v[0], v[1], v[2]};
}

bool Finite(const VisVector_cl& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A unit vector across 'axis' and 'towards' (both non-zero); 'fallback'
// when they are parallel.
VisVector_cl Across(const VisVector_cl& axis, const VisVector_cl& towards, const VisVector_cl& fallback) {
  VisVector_cl w = axis.Cross(towards);
  const float length = w.GetLength();
  if (!(length > 1e-6f * axis.GetLength() * towards.GetLength())) return fallback;
  return w * (1.0f / length);
}

}  // namespace

// Each live group without the empty mark, in render order (ties in
// creation order), as one textured quad per valid record: facing the
// camera, facing the record's normal, or running from the position along
// the stretch vector (which wins when both flags are set); 'size' is the
// quad's width. They test depth but do
// not write it, so later particles still show behind earlier ones.
void Scene::DrawParticles(const Camera& camera, const TextureFn& textureOf) {
  std::vector<const VisParticleGroup_cl*> groups;
  for (int i = 0; i < particle_groups::Count(); ++i) {
    const VisParticleGroup_cl* g = particle_groups::At(i);
    if (!g || (g->GetObjectFlags() & VIS_OBJECTFLAG_PARTICLES_EMPTY) || !g->GetParticleData() || g->GetCapacity() <= 0)
      continue;
    // A layout whose records do not hold the 64 bytes cannot be read.
    if (g->GetParticleOffset() < 0 || static_cast<std::size_t>(g->GetParticleStride()) <
                                          static_cast<std::size_t>(g->GetParticleOffset()) + kRecordBytes)
      continue;
    groups.push_back(g);
  }
  if (groups.empty()) return;
  std::stable_sort(groups.begin(), groups.end(), [](const VisParticleGroup_cl* a, const VisParticleGroup_cl* b) {
    return a->GetOrder() < b->GetOrder();
  });

  // The camera's right and up in the world: the view matrix's first rows.
  const VisVector_cl right(camera.view.at(0, 0), camera.view.at(0, 1), camera.view.at(0, 2));
  const VisVector_cl up(camera.view.at(1, 0), camera.view.at(1, 1), camera.view.at(1, 2));
  const VisVector_cl ahead(-camera.view.at(2, 0), -camera.view.at(2, 1), -camera.view.at(2, 2));
  // How many view widths and heights one unit across spans at depth 1 (the
  // projection's scale; the view's rows are unit vectors).
  auto rowLength = [&](int row) {
    const VisVector_cl r(camera.viewProj.at(row, 0), camera.viewProj.at(row, 1), camera.viewProj.at(row, 2));
    return r.GetLength() * 0.5f;
  };
  const float spanX = rowLength(0), spanY = rowLength(1);
  const float eyeDepth = ahead.Dot(camera.position);
  gl_particles::Fog fog;
  fog.on = m_bFogOn;
  fog.start = static_cast<float>(Vision::World.GetFogStart());
  fog.end = static_cast<float>(Vision::World.GetFogEnd());
  const VColorRef fogColor = Vision::World.GetFogColor();
  fog.color[0] = fogColor.r / 255.0f;
  fog.color[1] = fogColor.g / 255.0f;
  fog.color[2] = fogColor.b / 255.0f;
  m_Particles.Begin(camera.view, camera.viewProj, fog, camera.nearPlane, camera.farPlane);
  std::vector<gl_particles::Vertex>& vertices = m_ParticleVertices;
  for (const VisParticleGroup_cl* g : groups) {
    const VisTextureObject_cl* texture = g->GetTexture();
    const GLuint name = texture ? textureOf(texture) : 0;
    const int columns = std::max(1, g->GetAtlasColumns()), rows = std::max(1, g->GetAtlasRows());
    const int cells = columns * rows;
    // Cells are sampled half a texel inside their border so that filtering
    // does not pull in the neighbouring cell.
    float insetU = 0.0f, insetV = 0.0f;
    if (name && texture->GetTextureWidth() > 0 && texture->GetTextureHeight() > 0) {
      insetU = std::min(0.5f / static_cast<float>(texture->GetTextureWidth()), 0.5f / static_cast<float>(columns));
      insetV = std::min(0.5f / static_cast<float>(texture->GetTextureHeight()), 0.5f / static_cast<float>(rows));
    }
    const auto* data = static_cast<const unsigned char*>(g->GetParticleData());
    const std::size_t stride = static_cast<std::size_t>(g->GetParticleStride());
    const std::size_t offset = static_cast<std::size_t>(g->GetParticleOffset());
    // A record's sprite and about how much of the view it covers; false: it
    // draws nothing (a camera-facing sprite level with the eye or behind it
    // lies wholly behind the eye).
    struct Sprite {
      VisVector_cl p, stretch;
      float size = 0, area = 0;
      bool stretched = false;
    };
    auto read = [&](int i, Sprite& out) {
      const unsigned char* record = data + static_cast<std::size_t>(i) * stride + offset;
      if (!record[kValidAt]) return false;
      out.p = ReadVector(record, kPositionAt);
      std::memcpy(&out.size, record + kSizeAt, sizeof out.size);
      if (!Finite(out.p) || !std::isfinite(out.size) || !(out.size > 0.0f)) return false;
      out.stretch = ReadVector(record, kStretchAt);
      out.stretched = record[kStretchFlagAt] && Finite(out.stretch) && out.stretch.GetLength() > 0.0f;
      const VisVector_cl normal = ReadVector(record, kNormalAt);
      const bool facing = !out.stretched && !(record[kNormalFlagAt] && Finite(normal) && normal.GetLength() > 0.0f);
      const VisVector_cl middle = out.stretched ? out.p + out.stretch * 0.5f : out.p;
      const float depth = ahead.Dot(middle) - eyeDepth;
      if (!(depth > 0.0f)) {
        if (facing) return false;
        out.area = 1.0f;
        return true;
      }
      // The square around the middle's projection, as wide as the sprite's
      // longer side, cut to the view.
      const float length = out.stretched ? std::max(out.size, out.stretch.GetLength()) : out.size;
      const gl_math::Mat4& m = camera.viewProj;
      auto ndc = [&](int row) {
        return (m.at(row, 0) * middle.x + m.at(row, 1) * middle.y + m.at(row, 2) * middle.z + m.at(row, 3)) /
               (m.at(3, 0) * middle.x + m.at(3, 1) * middle.y + m.at(3, 2) * middle.z + m.at(3, 3));
      };
      auto across = [](float centre, float half) {
        return std::max(0.0f, std::min(centre + half, 1.0f) - std::max(centre - half, -1.0f)) * 0.5f;
      };
      out.area = across(ndc(0), length * spanX * 2.0f / depth) * across(ndc(1), length * spanY * 2.0f / depth);
      if (!std::isfinite(out.area)) out.area = 1.0f;
      return true;
    };
    const int transparency = g->GetTransparency();
    float groupArea = 0.0f;
    Sprite sprite;
    for (int i = 0; i < g->GetCapacity(); ++i)
      if (read(i, sprite)) groupArea += sprite.area;
    const bool small = gl_particles::DrawnSmall(transparency, groupArea);
    vertices.clear();
    for (int i = 0; i < g->GetCapacity(); ++i) {
      if (!read(i, sprite)) continue;
      const unsigned char* record = data + static_cast<std::size_t>(i) * stride + offset;
      const VisVector_cl& p = sprite.p;
      const VisVector_cl& stretch = sprite.stretch;
      const bool stretched = sprite.stretched;
      const float half = sprite.size * 0.5f;
      // Corners in the order top left, top right, bottom right, bottom
      // left of the texture cell.
      VisVector_cl corners[4];
      const VisVector_cl normal = ReadVector(record, kNormalAt);
      if (stretched) {
        // Head at the position, tail at the end of the stretch vector, the
        // width turned towards the eye.
        const VisVector_cl w = Across(stretch, camera.position - p, right) * half;
        corners[0] = p - w;
        corners[1] = p + w;
        corners[2] = p + stretch + w;
        corners[3] = p + stretch - w;
      } else {
        VisVector_cl r = right, u = up;
        if (record[kNormalFlagAt] && Finite(normal) && normal.GetLength() > 0.0f) {
          // In the plane across the normal, kept as upright as it allows.
          r = Across(VisVector_cl(0, 0, 1), normal, Across(VisVector_cl(0, 1, 0), normal, right));
          u = Across(normal, r, up);
        }
        r = r * half;
        u = u * half;
        corners[0] = p - r + u;
        corners[1] = p + r + u;
        corners[2] = p + r - u;
        corners[3] = p - r - u;
      }
      const int cell = record[kCellAt] % cells;
      const float u0 = static_cast<float>(cell % columns) / static_cast<float>(columns) + insetU;
      const float u1 = static_cast<float>(cell % columns + 1) / static_cast<float>(columns) - insetU;
      const float v0 = static_cast<float>(cell / columns) / static_cast<float>(rows) + insetV;
      const float v1 = static_cast<float>(cell / columns + 1) / static_cast<float>(rows) - insetV;
      const float uvs[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
      std::uint8_t color[4];
      std::memcpy(color, record + kColorAt, sizeof color);
      for (int k : {0, 1, 2, 0, 2, 3}) {
        gl_particles::Vertex v;
        v.pos[0] = corners[k].x;
        v.pos[1] = corners[k].y;
        v.pos[2] = corners[k].z;
        v.uv[0] = uvs[k][0];
        v.uv[1] = uvs[k][1];
        std::memcpy(v.color, color, sizeof v.color);
        vertices.push_back(v);
      }
    }
    m_Particles.Draw(vertices, name, transparency, transparency == VIS_TRANSP_ADDITIVE, small);
  }
  m_Particles.End();
  // The sprites bound their own samplers to the first units and left none
  // there: the next texture on those units must bind its sampler again.
  for (int unit = 0; unit < gl_particles::kUnitsUsed; ++unit) m_pSamplers->Forget(unit);
  // The scene's program again, for what the view draws after the sprites.
  glUseProgram(m_Program);
}

void Scene::DrawLines() {
  const auto& lines = Vision::Game.GetPendingLines();
  std::vector<SceneVertex> vertices;
  for (const VisGame_cl::Line& line : lines) {
    if (line.screen) continue;
    const VColorRef c = VColorRef::FromPacked(line.argb);
    for (const VisVector_cl* p : {&line.start, &line.end}) {
      SceneVertex v{};
      v.pos[0] = p->x;
      v.pos[1] = p->y;
      v.pos[2] = p->z;
      v.color[0] = c.r;
      v.color[1] = c.g;
      v.color[2] = c.b;
      v.color[3] = c.a;
      vertices.push_back(v);
    }
  }
  if (vertices.empty()) return;
  glUniform1i(m_uLit, 0);
  SetFog(true, false);
  BindTexture(0, false);
  gl_program::SetBlend(VIS_TRANSP_ALPHA);
  DrawStream(vertices, GL_LINES);
  glDisable(GL_BLEND);
}

void Scene::DrawTexts(const Camera& camera) {
  const auto& texts = Vision::Message.GetPendingTexts3D();
  if (texts.empty()) return;
  // The texts lie over the view at their projected points, centred, in
  // font pixels of kScale screen pixels; built directly in clip space.
  constexpr float kScale = 2.0f;
  constexpr size_t kMaxCharacters = 256;
  const float px = 2.0f / static_cast<float>(camera.viewportW), py = 2.0f / static_cast<float>(camera.viewportH);
  std::vector<SceneVertex> vertices;
  for (const VisMessage_cl::Text3D& text : texts) {
    const VisVector_cl& p = text.position;
    const gl_math::Mat4& m = camera.viewProj;
    float clip[4];
    for (int r = 0; r < 4; ++r) clip[r] = m.at(r, 0) * p.x + m.at(r, 1) * p.y + m.at(r, 2) * p.z + m.at(r, 3);
    if (!(clip[3] > 0.0f)) continue;  // behind the eye
    const float cx = clip[0] / clip[3], cy = clip[1] / clip[3];
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx) > 2.0f || std::fabs(cy) > 2.0f) continue;
    const size_t n = std::min(text.text.size(), kMaxCharacters);
    const float advance = (gl_font::kGlyphWidth + 1) * kScale;
    float left = cx - (static_cast<float>(n) * advance - kScale) * 0.5f * px;
    const float top = cy + gl_font::kGlyphHeight * kScale * 0.5f * py;
    for (size_t i = 0; i < n; ++i, left += advance * px) {
      const char* glyph = gl_font::Glyph(text.text[i]);
      for (int row = 0; row < gl_font::kGlyphHeight; ++row)
        for (int col = 0; col < gl_font::kGlyphWidth; ++col) {
          if (glyph[row * gl_font::kGlyphWidth + col] != '#') continue;
          const float x0 = left + col * kScale * px, x1 = x0 + kScale * px;
          const float y0 = top - row * kScale * py, y1 = y0 - kScale * py;
          auto corner = [](float x, float y) {
            SceneVertex v{};
            v.pos[0] = x;
            v.pos[1] = y;
            std::memset(v.color, 255, sizeof v.color);
            return v;
          };
          for (const SceneVertex& v :
               {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y0), corner(x1, y1), corner(x0, y1)})
            vertices.push_back(v);
        }
    }
  }
  if (vertices.empty()) return;
  const gl_math::Mat4 identity;
  glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, identity.m);
  glUniform1i(m_uLit, 0);
  SetFog(false, false);
  BindTexture(0, false);
  glDisable(GL_BLEND);
  DrawStream(vertices, GL_TRIANGLES);
  glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, camera.viewProj.m);
}

}  // namespace gl_scene
