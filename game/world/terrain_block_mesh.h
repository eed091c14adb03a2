#pragma once
// The render side of the tiles: one cTerrainBlockMesh per 4 x 4 tiles of a
// cluster holds the ground and water geometry of those tiles, built on
// demand; only the range of triangles of the tiles now shown is drawn. Each
// tile has a slot in its cluster that links it to its block.
#include <cstdint>

#include "platform/engine/mesh_buffer.h"
#include "platform/engine/resource.h"
#include "platform/engine/resource_manager.h"

class cTerrainCluster;
class cTerrainTile;
class cTerrainBlockMesh;

// The 44-byte ground vertex.
struct cTerrainVertex {
  float pos[3];
  float normal[3];
  float detailUV[2];
  float clusterUV[2];
  std::uint8_t color[4];
};
static_assert(sizeof(cTerrainVertex) == 44);

struct cTerrainTileSlot {
  VSmartPtr<cTerrainBlockMesh> m_spBlock;
  std::int16_t m_iLocalX = 0, m_iLocalY = 0;
  bool m_bShown = false;
  // The tile must be added to its block again (its geometry changed).
  bool m_bDirty = false;
  cTerrainTile* m_pTile = nullptr;
  // Accumulated terrain time when the tile was last in the window.
  float m_fLastSeen = 0.0f;
};

class cTerrainBlockMesh : public VRefCounter {
 public:
  static constexpr int kWaterCellsPerTile = 4;
  static constexpr int kGroundOrder = 8;
  static constexpr int kWaterOrder = 0x8000;

  cTerrainBlockMesh(cTerrainCluster* cluster, int firstTileX, int firstTileY, int tilesX, int tilesY);
  ~cTerrainBlockMesh() override;

  // Builds the geometry when it was never built or has been marked dirty.
  void EnsureBuilt();
  void BuildGround(float* lowestHeight);
  void BuildWater();
  // Counts a shown tile and widens the drawn range over it.
  void AddTile(int lx, int ly);
  // One shown tile less; at none the scene objects go, the buffers stay.
  void RemoveTile();
  VisMeshBuffer_cl* GetGroundMeshBuffer();
  void SetVisible(bool on);
  int64_t GetMemSize() const;
  void MarkDirty() { m_bDirty = true; }

  VisMeshBuffer_cl* GetGroundBuffer() const { return m_spGroundMesh.Get(); }
  VisMeshBuffer_cl* GetWaterBuffer() const { return m_spWaterMesh.Get(); }
  VisMeshBufferObject_cl* GetGroundObject() const { return m_spGroundObject.Get(); }
  VisMeshBufferObject_cl* GetWaterObject() const { return m_spWaterObject.Get(); }
  int GetUseCount() const { return m_iUseCount; }
  int GetFirstShown() const { return m_iFirstShown; }
  int GetLastShown() const { return m_iLastShown; }
  int GetFirstTileX() const { return m_iFirstTileX; }
  int GetFirstTileY() const { return m_iFirstTileY; }
  bool IsBuilt() const { return m_bBuilt; }
  bool IsDirty() const { return m_bDirty; }
  // The cluster is going away: the block must not reach it any more.
  void DetachCluster() { m_pCluster = nullptr; }

  int32_t m_iTraceMarker = 0;

 private:
  void ReleaseObjects();
  void UpdateRanges();

  VSmartPtr<VisMeshBufferObject_cl> m_spGroundObject, m_spWaterObject;
  int m_iUseCount = 0;
  std::int16_t m_iFirstShown = 32000, m_iLastShown = -32000;
  VSmartPtr<VisMeshBuffer_cl> m_spGroundMesh, m_spWaterMesh;
  cTerrainCluster* m_pCluster;
  std::uint16_t m_iFirstTileX = 65535, m_iFirstTileY = 65535, m_iTilesX = 65535, m_iTilesY = 65535;
  bool m_bDirty = false, m_bBuilt = false;
};
