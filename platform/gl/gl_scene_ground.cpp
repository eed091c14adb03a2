// The ground: its programs and their inputs, the colour map's reach, and
// the apron that carries the ground's edge on past its outline.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/mesh_buffer.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_scene_local.h"
#include "platform/gl/gl_shaders.h"

namespace gl_scene {
namespace {

// How far the ground's apron reaches beyond the ground's outline: past the
// far clip of any view the game sets up.
constexpr float kApronReach = 60000.0f;

// Texture units of the ground program.
constexpr int kMacroUnit = 0, kFirstLayerUnit = 1, kShadowUnit = 4;

// How the ground programs read a GroundVertex.
constexpr gl_program::VertexAttribute kGroundVertexLayout[] = {
    {0, 3, GL_FLOAT, GL_FALSE, offsetof(GroundVertex, pos)},
    {1, 3, GL_FLOAT, GL_FALSE, offsetof(GroundVertex, normal)},
    {2, 2, GL_FLOAT, GL_FALSE, offsetof(GroundVertex, cluster)},
    {3, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(GroundVertex, color)},
    {4, 2, GL_FLOAT, GL_FALSE, offsetof(GroundVertex, detail)},
};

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

}  // namespace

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
  if (!map || w <= 0 || h <= 0 ||
      map->GetPixels().size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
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
    gl_program::ApplyLayout(kGroundVertexLayout, sizeof(GroundVertex));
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
      const GroundProgram& ground = UseGround(camera, buffer.GetEffect(), piece.lo, piece.hi, none, firstLayer, shadow);
      SetGroundInputs(ground, textureOf, buffer, shadow);
      gl_counters::DrawArrays(GL_TRIANGLES, static_cast<GLint>(piece.first), static_cast<GLsizei>(piece.count));
    }
    glUseProgram(m_Program);
    glActiveTexture(GL_TEXTURE0);
  }
  glBindVertexArray(0);
}

}  // namespace gl_scene
