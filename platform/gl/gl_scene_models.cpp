// The visible entities' models: placed by the skinned program from one
// buffer per model, or on the CPU into a buffer of each entity's own.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/services.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_scene_local.h"
#include "platform/gl/gl_scene_testing.h"
#include "platform/gl/gl_shaders.h"

namespace gl_scene {
namespace {

// One texture repeat per metre on models, which carry no texture coordinates.
constexpr float kModelTexelScale = 1.0f / 100.0f;

// Rigid inverse of a rotation-and-translation matrix.
VisMatrix4x4_cl RigidInverse(const VisMatrix4x4_cl& m) {
  const VisMatrix3x3_cl rt = Transposed(RotationPart(m));
  const VisVector_cl t = rt * m.GetTranslation();
  return MakeMatrix4x4(rt, t * -1.0f);
}

// How the skinned programs read a ModelVertex: the three corners, the
// third at the input the scene's programs take colours at.
constexpr gl_program::VertexAttribute kModelVertexLayout[] = {
    {0, 3, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, corner)},
    {1, 3, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, corner) + sizeof(float[3])},
    {3, 3, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, corner) + 2 * sizeof(float[3])},
    {2, 2, GL_FLOAT, GL_FALSE, offsetof(ModelVertex, uv)},
    {4, 4, GL_UNSIGNED_SHORT, GL_FALSE, offsetof(ModelVertex, slots), true},
};

}  // namespace

void Scene::CollectEntities() {
  m_Batches.clear();
  m_Collected.clear();
  for (const VisBaseEntity_cl* entity : Vision::Game.GetEntities())
    if (entity && !entity->IsRemoved() && entity->GetVisibleBitmask() != 0 && entity->GetModel())
      CollectEntity(*entity);
}

void Scene::DrawEntitiesOf(const VisRenderContext_cl* context, const TextureFn& textureOf, gl_screen_box::Box* drawn) {
  if (drawn) *drawn = {};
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
  if (drawn) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    gl_screen_box::ClipBounds bounds(static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                                     static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    for (const EntityCopy* copy : m_Collected) {
      if (!copy->hasBox) {
        bounds.SetWhole();
        break;
      }
      bounds.AddBox(camera.viewProj, copy->lo, copy->hi);
    }
    // A pixel more each way for the rasteriser's rounding.
    *drawn = bounds.Pixels(1.0f);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_BLEND);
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
  VisModelInterface_cl* model = entity.GetModel();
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

// The box around an entity drawn from its model's buffer: each slot's
// rest-shape box placed by that slot's matrix (row by row), its corners
// bounded. A position that is not finite leaves no box.
void Scene::PlacedBox(const std::vector<float>& slotBoxes, const std::vector<float>& slots, EntityCopy& copy) {
  copy.hasBox = false;
  for (size_t s = 0; s * 6 < slotBoxes.size(); ++s) {
    const float* box = &slotBoxes[s * 6];
    if (std::isnan(box[0]) || std::isnan(box[3])) {
      copy.hasBox = false;
      return;
    }
    if (!(box[0] <= box[3])) continue;
    if ((s + 1) * 16 > slots.size()) {
      copy.hasBox = false;
      return;
    }
    const float* m = &slots[s * 16];
    for (int c = 0; c < 8; ++c) {
      const float p[3] = {box[(c & 1) ? 3 : 0], box[(c & 2) ? 4 : 1], box[(c & 4) ? 5 : 2]};
      for (int k = 0; k < 3; ++k) {
        const float w = m[k * 4] * p[0] + m[k * 4 + 1] * p[1] + m[k * 4 + 2] * p[2] + m[k * 4 + 3];
        copy.lo[k] = copy.hasBox ? std::min(copy.lo[k], w) : w;
        copy.hi[k] = copy.hasBox ? std::max(copy.hi[k], w) : w;
      }
      copy.hasBox = true;
    }
  }
}

// The box around the vertices of the batches from firstBatch on; none when
// one is not finite.
void Scene::BoundVertices(size_t firstBatch, EntityCopy& copy) const {
  bool any = false, finite = true;
  for (size_t b = firstBatch; b < m_Batches.size(); ++b)
    for (const SceneVertex& v : m_Batches[b].vertices) {
      for (int k = 0; k < 3; ++k) {
        finite = finite && std::isfinite(v.pos[k]);
        copy.lo[k] = any ? std::min(copy.lo[k], v.pos[k]) : v.pos[k];
        copy.hi[k] = any ? std::max(copy.hi[k], v.pos[k]) : v.pos[k];
      }
      any = true;
    }
  copy.hasBox = any && finite;
}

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
  m_Collected.push_back(&copy);
  const bool same = copy.model == model && copy.positions == positions.data() && copy.indices == indices.data() &&
                    copy.positionCount == positions.size() && copy.indexCount == indices.size() && copy.key == key;

  // One batch per surface of this entity.
  const size_t firstBatch = m_Batches.size();
  const int surfaceCount = std::max(1, model->GetSurfaceCount());
  m_Batches.resize(firstBatch + static_cast<size_t>(surfaceCount));
  SetSurfaceBatches(entity, firstBatch, surfaceCount);
  // What the copy (or its matrices) is now made from.
  auto remember = [&] {
    copy.model = model;
    copy.positions = positions.data();
    copy.indices = indices.data();
    copy.positionCount = positions.size();
    copy.indexCount = indices.size();
    copy.key = key;
  };

  const ModelCopy* shared = ModelCopyOf(*model, surfaceCount);
  if (shared) {
    // Placed by the skinned program: only the matrices are the entity's.
    if (!same || copy.slots.empty()) {
      std::vector<VisMatrix4x4_cl> bones;
      BonesToWorld(entity, world, bones);
      copy.slots.assign(std::begin(world.m), std::end(world.m));
      for (const VisMatrix4x4_cl& m : bones) copy.slots.insert(copy.slots.end(), std::begin(m.m), std::end(m.m));
      PlacedBox(shared->slotBoxes, copy.slots, copy);
      remember();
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
    BoundVertices(firstBatch, copy);
    UploadEntity(copy, firstBatch);
    remember();
    copy.slots.clear();
  }
  for (int s = 0; s < surfaceCount; ++s) {
    Batch& batch = m_Batches[firstBatch + static_cast<size_t>(s)];
    batch.vao = copy.vao;
    batch.first = copy.ranges[static_cast<size_t>(s)].first;
    batch.count = copy.ranges[static_cast<size_t>(s)].second;
  }
}

// The texture, blending and light of each surface's batch, from the
// surface and the effect assigned to it (else to the whole model).
void Scene::SetSurfaceBatches(const VisBaseEntity_cl& entity, size_t firstBatch, int surfaceCount) {
  VisModelInterface_cl* model = entity.GetModel();
  const std::vector<VisShaders_cl::Assignment> assigned = Vision::Shaders.GetAssignedEffects(&entity);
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
  const size_t slotCount = static_cast<size_t>(std::max(model.GetBoneCount(), 0)) + 1;
  copy.slotBoxes.assign(slotCount * 6, 0.0f);
  for (size_t s = 0; s < slotCount; ++s)
    for (int k = 0; k < 3; ++k) {
      copy.slotBoxes[s * 6 + static_cast<size_t>(k)] = INFINITY;
      copy.slotBoxes[s * 6 + 3 + static_cast<size_t>(k)] = -INFINITY;
    }
  for (size_t i = 0; i < positions.size(); ++i) {
    float* box = &copy.slotBoxes[static_cast<size_t>(SlotOf(model, i)) * 6];
    const float p[3] = {positions[i].x, positions[i].y, positions[i].z};
    for (int k = 0; k < 3; ++k) {
      // A position that is not finite spoils its slot's box for good.
      box[k] = std::isfinite(p[k]) ? std::min(box[k], p[k]) : NAN;
      box[3 + k] = std::isfinite(p[k]) ? std::max(box[3 + k], p[k]) : NAN;
    }
  }
  if (!copy.vao) {
    glGenVertexArrays(1, &copy.vao);
    glGenBuffers(1, &copy.vbo);
    glBindVertexArray(copy.vao);
    glBindBuffer(GL_ARRAY_BUFFER, copy.vbo);
    gl_program::ApplyLayout(kModelVertexLayout, sizeof(ModelVertex));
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
    gl_program::ApplyLayout(kSceneVertexLayout, sizeof(SceneVertex));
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

}  // namespace gl_scene
