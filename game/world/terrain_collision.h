#pragma once
// Collision meshes of the terrain's tiles, built on demand from the
// heightfield and kept as managed resources, and the test of a segment
// against one placed object's model meshes: what the terrain's traces
// (custom_terrain_trace.cpp) are made of.
#include <cstdint>
#include <vector>

#include "platform/engine/collision_mesh.h"
#include "platform/engine/resource_manager.h"

class cCustomTerrain;
class cTerrainObjectInstance;
class cTileCollisionMeshManager;

// Trace flags the terrain reads; the others go on to the mesh test.
constexpr int TERRAIN_TRACE_NEAREST_OBJECT = 0x100;
constexpr int TERRAIN_TRACE_GROUND = 0x200;

// A trace record back at "nothing hit", every member zero.
inline void ClearTraceRecord(VisTraceLineInfo_t& hit) {
  hit.detected = false;
  hit.distance = 0.0f;
  hit.touchPoint.SetVector3(0, 0, 0);
  hit.normal.SetVector3(0, 0, 0);
  hit.primitiveIndex = 0;
  hit.entity = nullptr;
}

// The triangles of one tile in world space.
class cTileCollisionMesh : public VCollisionMesh, public VManagedResource {
 public:
  cTileCollisionMesh(cTileCollisionMeshManager* manager, int tileIndex, int vertexCount, int indexCount);
  int GetTileIndex() const { return m_iTileIndex; }
  void UpdateMemSize();

 protected:
  bool Reload() override;
  // Frees nothing itself: the tile lets go of it so the next query builds
  // it again.
  bool Unload() override;

 private:
  cTileCollisionMeshManager* m_pOwner;
  int m_iTileIndex;
};

// The terrain's tile meshes, one pointer per tile (none until a trace
// asks); the meshes themselves live as the manager's resources.
class cTileCollisionMeshManager : public VisResourceManager_cl {
 public:
  cTileCollisionMeshManager();
  ~cTileCollisionMeshManager() override;

  // The tile's mesh, built when it has none.
  cTileCollisionMesh* GetCollisionMesh(cCustomTerrain& terrain, int tx, int ty);
  // The tile's mesh as it is (none before the first query).
  cTileCollisionMesh* PeekCollisionMesh(int tileIndex) const;
  // Evicts the tile's mesh (a refreshed or released tile).
  void PurgeTile(int tileIndex);
  // Evicts every mesh and frees them.
  void PurgeAll();

 private:
  friend class cTileCollisionMesh;
  std::vector<cTileCollisionMesh*> m_Meshes;
  int m_iColumns = 0, m_iRows = 0, m_iQuadsX = 0, m_iQuadsY = 0;
};

// The placed object's model meshes tested in the object's own space: the
// segment moved, unscaled and turned into it. Fractions along the segment
// are the same in both spaces. An object without extent (scale 0, or not
// a finite scale) is never hit.
bool TraceInstance(const VisVector_cl& start, const VisVector_cl& end, int flags, VisTraceLineInfo_t* hit,
                   const cTerrainObjectInstance& instance);
