// The particle groups' records as sprites, handed to the particle pass.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/engine/particle_group.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_particles.h"
#include "platform/gl/gl_scene_local.h"

namespace gl_scene {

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

// The groups drawn this frame: each live one without the empty mark whose
// records can be read, in render order (ties in creation order).
std::vector<const VisParticleGroup_cl*> GroupsToDraw() {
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
  std::stable_sort(groups.begin(), groups.end(), [](const VisParticleGroup_cl* a, const VisParticleGroup_cl* b) {
    return a->GetOrder() < b->GetOrder();
  });
  return groups;
}

// The world's depth fog as the sprites' program takes it.
gl_particles::Fog WorldFog(bool on) {
  gl_particles::Fog fog;
  fog.on = on;
  fog.start = static_cast<float>(Vision::World.GetFogStart());
  fog.end = static_cast<float>(Vision::World.GetFogEnd());
  const VColorRef fogColor = Vision::World.GetFogColor();
  fog.color[0] = fogColor.r / 255.0f;
  fog.color[1] = fogColor.g / 255.0f;
  fog.color[2] = fogColor.b / 255.0f;
  return fog;
}

// What the sprites are turned and measured by: the camera's right, up and
// ahead in the world (the view matrix's rows), how many view widths and
// heights one unit across spans at depth 1 (the projection's scale; the
// view's rows are unit vectors), and the eye's depth along ahead.
struct SpriteView {
  const gl_math::Mat4& viewProj;
  VisVector_cl position, right, up, ahead;
  float spanX = 0, spanY = 0, eyeDepth = 0;

  SpriteView(const gl_math::Mat4& view, const gl_math::Mat4& viewProjection, const VisVector_cl& eye)
      : viewProj(viewProjection),
        position(eye),
        right(view.at(0, 0), view.at(0, 1), view.at(0, 2)),
        up(view.at(1, 0), view.at(1, 1), view.at(1, 2)),
        ahead(-view.at(2, 0), -view.at(2, 1), -view.at(2, 2)) {
    auto rowLength = [&](int row) {
      const VisVector_cl r(viewProj.at(row, 0), viewProj.at(row, 1), viewProj.at(row, 2));
      return r.GetLength() * 0.5f;
    };
    spanX = rowLength(0);
    spanY = rowLength(1);
    eyeDepth = ahead.Dot(position);
  }
};

// A group's records in its particle data.
struct Records {
  const unsigned char* data;
  std::size_t stride, offset;
  explicit Records(const VisParticleGroup_cl& g)
      : data(static_cast<const unsigned char*>(g.GetParticleData())),
        stride(static_cast<std::size_t>(g.GetParticleStride())),
        offset(static_cast<std::size_t>(g.GetParticleOffset())) {}
  const unsigned char* At(int i) const { return data + static_cast<std::size_t>(i) * stride + offset; }
};

// A record's sprite and about how much of the view it covers.
struct Sprite {
  VisVector_cl p, stretch;
  float size = 0, area = 0;
  bool stretched = false;
};

// The sprite of a record; false: it draws nothing (a camera-facing sprite
// level with the eye or behind it lies wholly behind the eye).
bool ReadSprite(const unsigned char* record, const SpriteView& view, Sprite& out) {
  if (!record[kValidAt]) return false;
  out.p = ReadVector(record, kPositionAt);
  std::memcpy(&out.size, record + kSizeAt, sizeof out.size);
  if (!Finite(out.p) || !std::isfinite(out.size) || !(out.size > 0.0f)) return false;
  out.stretch = ReadVector(record, kStretchAt);
  out.stretched = record[kStretchFlagAt] && Finite(out.stretch) && out.stretch.GetLength() > 0.0f;
  const VisVector_cl normal = ReadVector(record, kNormalAt);
  const bool facing = !out.stretched && !(record[kNormalFlagAt] && Finite(normal) && normal.GetLength() > 0.0f);
  const VisVector_cl middle = out.stretched ? out.p + out.stretch * 0.5f : out.p;
  const float depth = view.ahead.Dot(middle) - view.eyeDepth;
  if (!(depth > 0.0f)) {
    if (facing) return false;
    out.area = 1.0f;
    return true;
  }
  // The square around the middle's projection, as wide as the sprite's
  // longer side, cut to the view.
  const float length = out.stretched ? std::max(out.size, out.stretch.GetLength()) : out.size;
  const gl_math::Mat4& m = view.viewProj;
  auto ndc = [&](int row) {
    return (m.at(row, 0) * middle.x + m.at(row, 1) * middle.y + m.at(row, 2) * middle.z + m.at(row, 3)) /
           (m.at(3, 0) * middle.x + m.at(3, 1) * middle.y + m.at(3, 2) * middle.z + m.at(3, 3));
  };
  auto across = [](float centre, float half) {
    return std::max(0.0f, std::min(centre + half, 1.0f) - std::max(centre - half, -1.0f)) * 0.5f;
  };
  out.area = across(ndc(0), length * view.spanX * 2.0f / depth) * across(ndc(1), length * view.spanY * 2.0f / depth);
  if (!std::isfinite(out.area)) out.area = 1.0f;
  return true;
}

// The cells of a group's texture atlas. Cells are sampled half a texel
// inside their border so that filtering does not pull in the neighbouring
// cell.
struct Atlas {
  int columns = 1, rows = 1, cells = 1;
  float insetU = 0.0f, insetV = 0.0f;
  Atlas(const VisParticleGroup_cl& g, const VisTextureObject_cl* texture, GLuint name)
      : columns(std::max(1, g.GetAtlasColumns())), rows(std::max(1, g.GetAtlasRows())), cells(columns * rows) {
    if (name && texture->GetTextureWidth() > 0 && texture->GetTextureHeight() > 0) {
      insetU = std::min(0.5f / static_cast<float>(texture->GetTextureWidth()), 0.5f / static_cast<float>(columns));
      insetV = std::min(0.5f / static_cast<float>(texture->GetTextureHeight()), 0.5f / static_cast<float>(rows));
    }
  }
};

// The sprite's quad, corners in the order top left, top right, bottom
// right, bottom left of the texture cell.
void SpriteCorners(const unsigned char* record, const Sprite& sprite, const SpriteView& view, VisVector_cl corners[4]) {
  const VisVector_cl& p = sprite.p;
  const VisVector_cl& stretch = sprite.stretch;
  const float half = sprite.size * 0.5f;
  const VisVector_cl normal = ReadVector(record, kNormalAt);
  if (sprite.stretched) {
    // Head at the position, tail at the end of the stretch vector, the
    // width turned towards the eye.
    const VisVector_cl w = Across(stretch, view.position - p, view.right) * half;
    corners[0] = p - w;
    corners[1] = p + w;
    corners[2] = p + stretch + w;
    corners[3] = p + stretch - w;
  } else {
    VisVector_cl r = view.right, u = view.up;
    if (record[kNormalFlagAt] && Finite(normal) && normal.GetLength() > 0.0f) {
      // In the plane across the normal, kept as upright as it allows.
      r = Across(VisVector_cl(0, 0, 1), normal, Across(VisVector_cl(0, 1, 0), normal, view.right));
      u = Across(normal, r, view.up);
    }
    r = r * half;
    u = u * half;
    corners[0] = p - r + u;
    corners[1] = p + r + u;
    corners[2] = p + r - u;
    corners[3] = p - r - u;
  }
}

// The sprite's two triangles, textured with the record's cell and
// coloured with its colour.
void AppendSprite(const unsigned char* record, const Sprite& sprite, const SpriteView& view, const Atlas& atlas,
                  std::vector<gl_particles::Vertex>& vertices) {
  VisVector_cl corners[4];
  SpriteCorners(record, sprite, view, corners);
  const int columns = atlas.columns, rows = atlas.rows;
  const int cell = record[kCellAt] % atlas.cells;
  const float u0 = static_cast<float>(cell % columns) / static_cast<float>(columns) + atlas.insetU;
  const float u1 = static_cast<float>(cell % columns + 1) / static_cast<float>(columns) - atlas.insetU;
  const float v0 = static_cast<float>(cell / columns) / static_cast<float>(rows) + atlas.insetV;
  const float v1 = static_cast<float>(cell / columns + 1) / static_cast<float>(rows) - atlas.insetV;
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

// Whether the pass draws the group small, by the share of the view its
// sprites cover together.
bool GroupDrawnSmall(const VisParticleGroup_cl& g, const Records& records, const SpriteView& view) {
  float groupArea = 0.0f;
  Sprite sprite;
  for (int i = 0; i < g.GetCapacity(); ++i)
    if (ReadSprite(records.At(i), view, sprite)) groupArea += sprite.area;
  return gl_particles::DrawnSmall(g.GetTransparency(), groupArea);
}

}  // namespace

// Each live group without the empty mark, in render order (ties in
// creation order), as one textured quad per valid record: facing the
// camera, facing the record's normal, or running from the position along
// the stretch vector (which wins when both flags are set); 'size' is the
// quad's width. They test depth but do
// not write it, so later particles still show behind earlier ones.
void Scene::DrawParticles(const Camera& camera, const TextureFn& textureOf) {
  const std::vector<const VisParticleGroup_cl*> groups = GroupsToDraw();
  if (groups.empty()) return;
  const SpriteView view(camera.view, camera.viewProj, camera.position);
  m_Particles.Begin(camera.view, camera.viewProj, WorldFog(m_bFogOn), camera.nearPlane, camera.farPlane);
  std::vector<gl_particles::Vertex>& vertices = m_ParticleVertices;
  for (const VisParticleGroup_cl* g : groups) {
    const VisTextureObject_cl* texture = g->GetTexture();
    const GLuint name = texture ? textureOf(texture) : 0;
    const Atlas atlas(*g, texture, name);
    const Records records(*g);
    const int transparency = g->GetTransparency();
    const bool small = GroupDrawnSmall(*g, records, view);
    vertices.clear();
    Sprite sprite;
    for (int i = 0; i < g->GetCapacity(); ++i)
      if (ReadSprite(records.At(i), view, sprite)) AppendSprite(records.At(i), sprite, view, atlas, vertices);
    m_Particles.Draw(vertices, name, transparency, transparency == VIS_TRANSP_ADDITIVE, small);
  }
  m_Particles.End();
  // The sprites bound their own samplers to the first units and left none
  // there: the next texture on those units must bind its sampler again.
  for (int unit = 0; unit < gl_particles::kUnitsUsed; ++unit) m_pSamplers->Forget(unit);
  // The scene's program again, for what the view draws after the sprites.
  glUseProgram(m_Program);
}

}  // namespace gl_scene
