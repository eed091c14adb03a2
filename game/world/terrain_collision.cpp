/*
 * Builds a triangle mesh for a terrain tile from the heightfield when it is first asked for, and
 * tests segments against placed objects. GetCollisionMesh fills the mesh and notes a plain pointer
 * in m_Meshes; unloading the mesh clears that pointer, so the two must stay in step. A change of
 * tile or quad counts drops the whole table, but changed heights alone are not noticed: the tile
 * has to be purged before a query sees them. TraceInstance shares none of this state.
 */
#include "game/world/terrain_collision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/entities/decoration_model.h"
#include "game/entities/terrain_object_instance.h"
#include "game/world/custom_terrain.h"
#include "platform/engine/vis_math.h"

// ---- tile meshes ----

cTileCollisionMesh::cTileCollisionMesh(cTileCollisionMeshManager* manager, int tileIndex, int vertexCount,
                                       int indexCount)
    : VManagedResource(manager), m_pOwner(manager), m_iTileIndex(tileIndex) {
  AllocateVertices(vertexCount);
  AllocateIndices(indexCount);
}

// Twelve bytes per vertex, two per index and a fixed 44. A tile of 8 x 8 quads has 81 vertices and
// 384 indices: 972 + 768 + 44 = 1784.
void cTileCollisionMesh::UpdateMemSize() {
  SetNewMemSize(IsLoaded() ? static_cast<int64_t>(GetVertexCount()) * 12 + GetIndexCount() * 2 + 44 : 0);
}

// Reads no heights: GetCollisionMesh has already filled the triangles, so only the size is
// reported.
bool cTileCollisionMesh::Reload() {
  SetNewMemSize(static_cast<int64_t>(GetVertexCount()) * 12 + GetIndexCount() * 2 + 44);
  return true;
}

bool cTileCollisionMesh::Unload() {
  SetNewMemSize(0);
  auto& meshes = m_pOwner->m_Meshes;
  // The entry is cleared only while it still names this mesh, so a table set up anew or a newer
  // mesh for the tile is left alone.
  if (m_iTileIndex >= 0 && static_cast<std::size_t>(m_iTileIndex) < meshes.size() &&
      meshes[static_cast<std::size_t>(m_iTileIndex)] == this)
    meshes[static_cast<std::size_t>(m_iTileIndex)] = nullptr;
  return true;
}

cTileCollisionMeshManager::cTileCollisionMeshManager() : VisResourceManager_cl("TileCollisionMesh", 4, 0) {}

cTileCollisionMeshManager::~cTileCollisionMeshManager() {
  // The meshes reach back into m_Meshes when they unload: free them while
  // it still exists.
  PurgeAll();
}

cTileCollisionMesh* cTileCollisionMeshManager::PeekCollisionMesh(int tileIndex) const {
  if (tileIndex < 0 || static_cast<std::size_t>(tileIndex) >= m_Meshes.size()) return nullptr;
  return m_Meshes[static_cast<std::size_t>(tileIndex)];
}

void cTileCollisionMeshManager::PurgeTile(int tileIndex) {
  if (cTileCollisionMesh* mesh = PeekCollisionMesh(tileIndex)) mesh->Purge();
}

void cTileCollisionMeshManager::PurgeAll() {
  // Walks a copy, since unloading a mesh writes into m_Meshes.
  for (cTileCollisionMesh* mesh : std::vector<cTileCollisionMesh*>(m_Meshes))
    if (mesh) mesh->Purge();
  m_Meshes.assign(m_Meshes.size(), nullptr);
  PurgeUnusedResources();
}

cTileCollisionMesh* cTileCollisionMeshManager::GetCollisionMesh(cCustomTerrain& terrain, int tx, int ty) {
  const int columns = terrain.GetTileCountX(), rows = terrain.GetTileCountY();
  const int qx = terrain.GetQuadsPerTileX(), qy = terrain.GetQuadsPerTileY();
  if (tx < 0 || ty < 0 || tx >= columns || ty >= rows || qx < 1 || qy < 1) return nullptr;
  // A terrain set up anew has other tiles: the old meshes are stale.
  if (columns != m_iColumns || rows != m_iRows || qx != m_iQuadsX || qy != m_iQuadsY) {
    PurgeAll();
    m_iColumns = columns;
    m_iRows = rows;
    m_iQuadsX = qx;
    m_iQuadsY = qy;
    m_Meshes.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), nullptr);
  }
  const int index = ty * columns + tx;
  // Taken after the table may have been reassigned, which would leave an earlier reference
  // dangling.
  cTileCollisionMesh*& slot = m_Meshes[static_cast<std::size_t>(index)];
  if (slot) {
    slot->EnsureLoaded();
    return slot;
  }
  auto* mesh = new cTileCollisionMesh(this, index, (qx + 1) * (qy + 1), qx * qy * 6);
  VVertex3f* v = mesh->GetVertexPtr();
  for (int j = 0; j <= qy; ++j)
    for (int i = 0; i <= qx; ++i, ++v) {
      v->x = terrain.TileToWorldX(tx, static_cast<float>(i) / static_cast<float>(qx));
      v->y = terrain.TileToWorldY(ty, static_cast<float>(j) / static_cast<float>(qy));
      // Neighbouring tiles read the same samples along their common edge: with 8 quads, i = 8 of
      // tile 0 and i = 0 of tile 1 both take column 8.
      v->z = terrain.GetHeightBilinear(static_cast<float>(tx * qx + i), static_cast<float>(ty * qy + j), false);
    }
  std::uint16_t* idx = mesh->GetIndexPtr();
  for (int j = 0; j < qy; ++j)
    for (int i = 0; i < qx; ++i) {
      const int base = (qx + 1) * j + i;
      // Two triangles wound the same way and sharing a diagonal. With qx = 8 the first quad gives
      // 10, 9, 0 and 1, 10, 0.
      const int quad[6] = {base + qx + 2, base + qx + 1, base, base + 1, base + qx + 2, base};
      for (int k : quad) *idx++ = static_cast<std::uint16_t>(k);
    }
  // Must precede UpdateMemSize, which reports 0 for a mesh not loaded.
  mesh->FlagAsLoaded();
  mesh->UpdateMemSize();
  slot = mesh;
  return mesh;
}

// ---- placed objects ----

bool TraceInstance(const VisVector_cl& start, const VisVector_cl& end, int flags, VisTraceLineInfo_t* hit,
                   const cTerrainObjectInstance& instance) {
  if (hit) {
    hit->detected = false;
    // Distances are fractions of the segment, so 2 lies beyond its end. The record is reset on
    // each call; a caller seeking the nearest of several objects must compare them itself.
    hit->distance = 2.0f;
  }
  cDecorationModel* model = instance.GetDecorationModel();
  if (!model) return false;
  const float scale = instance.GetScale();
  if (scale == 0.0f || !std::isfinite(scale)) return false;
  cModelCollisionMesh* mesh = model->GetCollisionMesh();
  if (!mesh) return false;
  const float s = 1.0f / scale;
  const VisMatrix3x3_cl m = VisMath_cl::EulerToMatrix(instance.GetOrientation());
  // The inverse rotation is the transpose.
  auto toLocal = [&](const VisVector_cl& p) {
    const VisVector_cl d = (p - instance.GetPosition()) * s;
    return VisVector_cl(m(0, 0) * d.x + m(1, 0) * d.y + m(2, 0) * d.z, m(0, 1) * d.x + m(1, 1) * d.y + m(2, 1) * d.z,
                        m(0, 2) * d.x + m(1, 2) * d.y + m(2, 2) * d.z);
  };
  const VisVector_cl localStart = toLocal(start);
  const VisVector_cl localEnd = toLocal(end);
  if (!hit) return mesh->GetTraceIntersection(localStart, localEnd, flags, nullptr);
  VisTraceLineInfo_t record;
  if (!mesh->GetTraceIntersection(localStart, localEnd, flags, &record) || record.distance >= hit->distance)
    return false;
  *hit = record;
  return true;
}
