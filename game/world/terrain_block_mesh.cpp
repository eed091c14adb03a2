/*
 * Builds and shows the ground and water meshes of a rectangular block of terrain tiles, and works
 * out the height ranges of tiles. Showing a tile builds its block on first need and adds the tile
 * to it, which creates the mesh objects and widens the index range they draw. Hiding takes the
 * tile out again; the last one to leave releases the objects, while the meshes stay for the next
 * time. Refresh only marks the slot and block, so the rebuild waits until the mesh is next needed.
 * The height ranges come from the heightfield samples and the water height, and give the bounding
 * box its z extent.
 */
#include "game/world/terrain_block_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/world/custom_terrain.h"
#include "game/world/terrain_collision.h"
#include "game/world/terrain_cluster.h"
#include "platform/engine/texture.h"

// The tile numbers and counts are narrowed to 16 bits, so they must lie between 0 and 65535. No
// mesh is made here; that waits for EnsureBuilt.
cTerrainBlockMesh::cTerrainBlockMesh(cTerrainCluster* cluster, int firstTileX, int firstTileY, int tilesX, int tilesY)
    : m_pCluster(cluster),
      m_iFirstTileX(static_cast<std::uint16_t>(firstTileX)),
      m_iFirstTileY(static_cast<std::uint16_t>(firstTileY)),
      m_iTilesX(static_cast<std::uint16_t>(tilesX)),
      m_iTilesY(static_cast<std::uint16_t>(tilesY)) {}

cTerrainBlockMesh::~cTerrainBlockMesh() { ReleaseObjects(); }

void cTerrainBlockMesh::ReleaseObjects() {
  m_spGroundObject.Reset();
  m_spWaterObject.Reset();
  // An empty range: first lies above any tile index and last below, so the min and max in AddTile
  // both take the first tile added.
  m_iFirstShown = 32000;
  m_iLastShown = -32000;
}

void cTerrainBlockMesh::EnsureBuilt() {
  if (m_bBuilt && !m_bDirty) return;
  m_bDirty = false;
  m_bBuilt = true;
  float lowest = 0.0f;
  BuildGround(&lowest);
  // The ground comes first because its lowest vertex decides about water: a block that lies wholly
  // at or above the water height gets no water mesh.
  if (m_pCluster && lowest < m_pCluster->GetTerrain()->GetWaterHeight()) BuildWater();
}

// Builds on demand, so it can be called before any tile is shown. The result is null when the
// block has no cluster.
VisMeshBuffer_cl* cTerrainBlockMesh::GetGroundMeshBuffer() {
  EnsureBuilt();
  return m_spGroundMesh.Get();
}

void cTerrainBlockMesh::BuildGround(float* lowestHeight) {
  if (!m_pCluster) return;
  const cCustomTerrain& terrain = *m_pCluster->GetTerrain();
  const bool shaderTerrain = terrain.IsShaderTerrain();
  const int qx = terrain.GetQuadsPerTileX();
  const int qy = terrain.GetQuadsPerTileY();
  const int nx = m_iTilesX * qx;
  const int ny = m_iTilesY * qy;

  // The buffer object is kept over rebuilds, so display objects that already point at it pick up
  // the new vertices.
  if (!m_spGroundMesh) {
    m_spGroundMesh.Reset(new VisMeshBuffer_cl(1));
    if (shaderTerrain) m_spGroundMesh->SetEffect(cCustomTerrain::GetTerrainEffect());
    m_spGroundMesh->SetPrimitiveType(MB_PRIMTYPE_INDEXED_TRILIST);
  }
  VisMeshBuffer_cl& mesh = *m_spGroundMesh.Get();
  if (shaderTerrain) {
    mesh.SetChannelTexture(m_pCluster->GetMacroTexture(), 0);
    // Channel 0 holds the macro texture, so layer i goes into channel i + 1.
    for (int i = 0; i < cTerrainCluster::kLayers; ++i)
      mesh.SetChannelTexture(terrain.GetGroundTexture(m_pCluster->m_iLayers[i]), i + 1);
  } else {
    if (!m_pCluster->GetPremadeTexture()) m_pCluster->LoadPremadeTexture();
    mesh.SetBaseTexture(m_pCluster->GetPremadeTextureName().c_str());
  }
  const int vertexCount = (nx + 1) * (ny + 1);
  // Storage is allocated only when the present one is too small; a rebuild of the same block
  // writes into the old buffers.
  if (mesh.GetVertexCount() < vertexCount)
    mesh.AllocateVertices(cCustomTerrain::GetTileVertexDescriptor(), vertexCount, 2);
  if (mesh.GetIndexCount() < nx * ny * 6) mesh.AllocateIndexList(nx * ny * 6);
  // If an allocation failed, nothing is locked or written, and the caller's lowest height stays as
  // it was.
  if (mesh.GetVertexCount() < vertexCount || mesh.GetIndexCount() < nx * ny * 6) return;

  const float tpcx = static_cast<float>(m_pCluster->GetTilesPerClusterX());
  const float tpcy = static_cast<float>(m_pCluster->GetTilesPerClusterY());
  // The block's offset inside its cluster, as a fraction of the cluster. With 8 tiles per cluster,
  // a cluster starting at tile 8 and a block at tile 10, du is 0.25; a vertex one tile further in
  // gets 0.125 + 0.25 = 0.375.
  const float du = static_cast<float>(m_iFirstTileX - m_pCluster->GetFirstTileX()) / tpcx;
  const float dv = static_cast<float>(m_iFirstTileY - m_pCluster->GetFirstTileY()) / tpcy;
  auto* vertices = static_cast<cTerrainVertex*>(mesh.LockVertices());
  float lowest = 1.0e9f;
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) {
      // Vertex steps turned into tiles from the block's corner: with 4 quads per tile, i = 6 is
      // 1.5 tiles. The height lookup below counts in samples instead, so the last column of one
      // block and the first of the next read the same sample.
      const float fx = static_cast<float>(i) / static_cast<float>(qx);
      const float fy = static_cast<float>(j) / static_cast<float>(qy);
      cTerrainVertex& v = vertices[j * (nx + 1) + i];
      const VisVector_cl p(terrain.TileToWorldX(m_iFirstTileX, fx), terrain.TileToWorldY(m_iFirstTileY, fy),
                           terrain.GetHeightBilinear(static_cast<float>(m_iFirstTileX * qx + i),
                                                     static_cast<float>(m_iFirstTileY * qy + j), false));
      lowest = std::min(lowest, p.z);
      VisVector_cl n;
      terrain.GetNormalAt(p, &n);
      v.pos[0] = p.x;
      v.pos[1] = p.y;
      v.pos[2] = p.z;
      v.normal[0] = n.x;
      v.normal[1] = n.y;
      v.normal[2] = n.z;
      v.clusterUV[0] = fx / tpcx + du;
      v.clusterUV[1] = fy / tpcy + dv;
      if (shaderTerrain) {
        // Detail coordinates count from the block's corner, not from the cluster's as clusterUV
        // does.
        v.detailUV[0] = fx * terrain.GetGroundTextureScale(0);
        v.detailUV[1] = fy * terrain.GetGroundTextureScale(1);
      } else {
        v.detailUV[0] = v.clusterUV[0];
        v.detailUV[1] = v.clusterUV[1];
      }
      v.color[0] = v.color[1] = v.color[2] = 112;
      v.color[3] = 255;
    }
  mesh.UnLockVertices();

  // Tile by tile, so the triangles of consecutive block-local tiles are one
  // run and a single range draws the shown ones.
  std::uint16_t* idx = mesh.LockIndices();
  int k = 0;
  for (int by = 0; by < m_iTilesY; ++by)
    for (int bx = 0; bx < m_iTilesX; ++bx)
      for (int j = 0; j < qy; ++j)
        for (int i = 0; i < qx; ++i) {
          // v is the quad's corner with the lowest x and y index; a row of vertices is nx + 1
          // long. With nx = 4 and v = 0 the triangles are 6, 5, 0 and 1, 6, 0, which share the
          // diagonal from 0 to 6. Indices are 16 bits wide, so a block may have at most 65536
          // vertices.
          const int v = (by * qy + j) * (nx + 1) + bx * qx + i;
          const int tri[6] = {v + nx + 2, v + nx + 1, v, v + 1, v + nx + 2, v};
          for (int t : tri) idx[k++] = static_cast<std::uint16_t>(t);
        }
  mesh.UnLockIndices();
  if (lowestHeight) *lowestHeight = lowest;
}

void cTerrainBlockMesh::BuildWater() {
  if (!m_pCluster) return;
  const cCustomTerrain& terrain = *m_pCluster->GetTerrain();
  constexpr int cells = kWaterCellsPerTile;
  const int gw = m_iTilesX * cells;
  const int gh = m_iTilesY * cells;
  if (!m_spWaterMesh) {
    m_spWaterMesh.Reset(new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, (gw + 1) * (gh + 1),
                                             MB_PRIMTYPE_INDEXED_TRILIST, gw * gh * 6, -1, 1, 2));
    m_spWaterMesh->SetBaseTexture("WaterSurface.tex");
    m_spWaterMesh->SetTransparency(VIS_MB_TRANSP_ALPHA);
    m_spWaterMesh->SetEffect(cCustomTerrain::GetWaterEffect());
  }
  VisMeshBuffer_cl& mesh = *m_spWaterMesh.Get();
  if (mesh.GetVertexCount() < (gw + 1) * (gh + 1) || mesh.GetIndexCount() < gw * gh * 6) return;
  const int qx = terrain.GetQuadsPerTileX();
  const int qy = terrain.GetQuadsPerTileY();
  // Depth is measured from the level of the last water rebuild, while UpdateRanges places the
  // object at the current water height.
  const float level = terrain.GetLastWaterRebuildLevel();
  auto* vertices = static_cast<VisMBSimpleVertex_t*>(mesh.LockVertices());
  for (int j = 0; j <= gh; ++j)
    for (int i = 0; i <= gw; ++i) {
      const float fx = static_cast<float>(i) / static_cast<float>(cells);
      const float fy = static_cast<float>(j) / static_cast<float>(cells);
      // Position in heightfield samples: tile 3, half a tile in, with 4 quads per tile gives 14.
      // The water grid has its own cell count, so this can fall between samples and the height is
      // interpolated.
      const float sx = (static_cast<float>(m_iFirstTileX) + fx) * static_cast<float>(qx);
      const float sy = (static_cast<float>(m_iFirstTileY) + fy) * static_cast<float>(qy);
      const float depth = level - terrain.GetHeightBilinear(sx, sy, false);
      // Clamped as a float so deep water cannot overflow the conversion.
      const float scaled = std::clamp(depth * 1.5f, 0.0f, 255.0f);
      const int a = static_cast<int>(scaled);
      VisMBSimpleVertex_t& v = vertices[j * (gw + 1) + i];
      v.pos[0] = terrain.TileToWorldX(m_iFirstTileX, fx);
      v.pos[1] = terrain.TileToWorldY(m_iFirstTileY, fy);
      // The mesh lies flat at zero; the object's position lifts it to the water height, so a new
      // level needs no new vertices for that.
      v.pos[2] = 0.0f;
      v.color[0] = v.color[1] = v.color[2] = 255;
      // Ground at or above the level gives alpha 255. A depth of 40 gives 60 and alpha 195, and
      // from a depth of 170 on the alpha is 0.
      v.color[3] = static_cast<std::uint8_t>(255 - a);
      v.texcoord[0] = sx * 0.1f;
      v.texcoord[1] = depth * 0.005f;
    }
  mesh.UnLockVertices();
  std::uint16_t* idx = mesh.LockIndices();
  int k = 0;
  for (int by = 0; by < m_iTilesY; ++by)
    for (int bx = 0; bx < m_iTilesX; ++bx)
      for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
          // Same tile-by-tile order and triangle pattern as the ground, so UpdateRanges can use
          // the same tile indices for both meshes.
          const int v = (by * cells + j) * (gw + 1) + bx * cells + i;
          const int tri[6] = {v + gw + 2, v + gw + 1, v, v + 1, v + gw + 2, v};
          for (int t : tri) idx[k++] = static_cast<std::uint16_t>(t);
        }
  mesh.UnLockIndices();
}

void cTerrainBlockMesh::UpdateRanges() {
  const int tiles = m_iTilesX * m_iTilesY;
  if (m_spGroundMesh) {
    if (!m_spGroundObject) {
      m_spGroundObject.Reset(new VisMeshBufferObject_cl(nullptr));
      m_spGroundObject->SetMeshBuffer(m_spGroundMesh.Get());
      m_spGroundObject->SetOrder(kGroundOrder, m_spGroundMesh->GetOrder());
    }
    // Indices per tile, rounded down to whole triangles. Four tiles of 2 by 2 quads have 96
    // indices: 96 / 12 * 3 = 24, which is 4 quads of 6.
    const int perTile = m_spGroundMesh->GetIndexCount() / (tiles * 3) * 3;
    // The range is one run from the first to the last shown tile, including tiles between them
    // that were never added. In a block 4 tiles wide, tiles (1,0) and (2,1) have indices 1 and 6,
    // so six tiles are drawn.
    m_spGroundObject->SetRenderRange(m_iFirstShown * perTile, (m_iLastShown - m_iFirstShown + 1) * perTile);
    m_spGroundObject->SetVisibleBitmask(0xFFFFFFFFu);
  }
  if (m_spWaterMesh) {
    if (!m_spWaterObject) {
      m_spWaterObject.Reset(new VisMeshBufferObject_cl(nullptr));
      m_spWaterObject->SetMeshBuffer(m_spWaterMesh.Get());
      m_spWaterObject->SetOrder(kWaterOrder, m_spWaterMesh->GetOrder());
    }
    if (m_pCluster) m_spWaterObject->SetPosition(0.0f, 0.0f, m_pCluster->GetTerrain()->GetWaterHeight());
    const int perTile = m_spWaterMesh->GetIndexCount() / (tiles * 3) * 3;
    m_spWaterObject->SetRenderRange(m_iFirstShown * perTile, (m_iLastShown - m_iFirstShown + 1) * perTile);
    m_spWaterObject->SetVisibleBitmask(0xFFFFFFFFu);
  }
}

// Needs the mesh built beforehand, since UpdateRanges makes objects only for meshes that exist.
// Each call counts as one use and must be matched by a RemoveTile.
void cTerrainBlockMesh::AddTile(int lx, int ly) {
  ++m_iUseCount;
  const int index = ly * m_iTilesX + lx;
  m_iFirstShown = static_cast<std::int16_t>(std::min<int>(m_iFirstShown, index));
  m_iLastShown = static_cast<std::int16_t>(std::max<int>(m_iLastShown, index));
  UpdateRanges();
}

// The drawn range does not shrink when a tile leaves; it is reset only when the count reaches zero
// and the objects go.
void cTerrainBlockMesh::RemoveTile() {
  --m_iUseCount;
  if (m_iUseCount <= 0) ReleaseObjects();
}

// Changes only the visibility masks, not the range or use count. The next AddTile makes the
// objects visible again through UpdateRanges.
void cTerrainBlockMesh::SetVisible(bool on) {
  const uint32_t mask = on ? 0xFFFFFFFFu : 0u;
  if (m_spGroundObject) m_spGroundObject->SetVisibleBitmask(mask);
  if (m_spWaterObject) m_spWaterObject->SetVisibleBitmask(mask);
}

int64_t cTerrainBlockMesh::GetMemSize() const {
  int64_t size = static_cast<int64_t>(sizeof(*this));
  if (m_spGroundMesh) size += m_spGroundMesh->GetMemSize();
  if (m_spWaterMesh) size += m_spWaterMesh->GetMemSize();
  return size;
}

// ---- The tile's display operations ----

void cTerrainTile::Show(cCustomTerrain& terrain, int tx, int ty, cTerrainCluster*) {
  if (m_iFlags & kFlagHidden) return;
  // A cluster that could not be made resident has no slots: nothing to draw.
  cTerrainTileSlot* slot = m_pSlot;
  if (!slot || !slot->m_spBlock) return;
  // Only on the change from hidden to shown; a dirty tile that is already shown skips this.
  if (!slot->m_bShown) terrain.ShowTileObjects(tx, ty, true);
  if (!slot->m_bShown || slot->m_bDirty) {
    cTerrainBlockMesh* block = slot->m_spBlock.Get();
    block->EnsureBuilt();
    // Add before remove: for a block's only tile the count goes 1, 2, 1. The other way round it
    // would touch zero and release the objects.
    block->AddTile(slot->m_iLocalX, slot->m_iLocalY);
    // A dirty re-add leaves the use count as it was.
    if (slot->m_bShown) block->RemoveTile();
    slot->m_bDirty = false;
    slot->m_bShown = true;
  }
  // Renewed on every call that gets this far, also when the tile was shown already.
  slot->m_fLastSeen = terrain.GetAccumulatedTime();
}

void cTerrainTile::Hide(cCustomTerrain& terrain, int tx, int ty) {
  cTerrainTileSlot* slot = m_pSlot;
  if (!slot || !slot->m_bShown) return;
  terrain.ShowTileObjects(tx, ty, false);
  if (slot->m_spBlock) slot->m_spBlock->RemoveTile();
  slot->m_bShown = false;
}

bool cTerrainTile::IsShown() const { return m_pSlot && m_pSlot->m_bShown; }

void cTerrainTile::Refresh(cCustomTerrain& terrain, int tx, int ty) {
  if (m_pSlot) {
    // The slot's flag makes Show add the tile again even if it is shown; the rebuild itself hangs
    // on the block's own dirty flag, which EnsureBuilt clears.
    m_pSlot->m_bDirty = true;
    if (m_pSlot->m_spBlock) m_pSlot->m_spBlock->MarkDirty();
  }
  InitHeightRange(terrain, tx, ty);
  // The tile's collision mesh was built from the old heights.
  terrain.GetTileMeshes().PurgeTile(ty * terrain.GetTileCountX() + tx);
}

void cTerrainTile::TakeValueRange(const cCustomTerrain& terrain, float loValue, float hiValue) {
  const float lo = std::min(32000.0f, terrain.ScaleSample(loValue));
  // The water height is a lower bound for the top, so the box of a submerged tile still reaches
  // the water surface.
  const float hi = std::max(terrain.GetWaterHeight(), terrain.ScaleSample(hiValue));
  // Rounded outwards in double: in float, 1000 + 0.999999 is already 1001.
  m_iMinHeight = static_cast<std::int16_t>(std::clamp(std::trunc(double{lo} - 0.999999), -32768.0, 32767.0));
  // A height of 12.3 becomes 11 as a minimum and 13 as a maximum; -3.2 becomes -4 and -2. The
  // clamp comes before the cast because a value outside 16 bits could not be converted.
  m_iMaxHeight = static_cast<std::int16_t>(std::clamp(std::trunc(double{hi} + 0.999999), -32768.0, 32767.0));
}

void cTerrainTile::TakeValueRanges(const cCustomTerrain& terrain, cTerrainTile* tiles, const float* ranges,
                                   std::size_t count) {
  // Ranges holds a low and a high value per tile, 2 * count floats in all: tile 3 reads entries 6
  // and 7.
  for (std::size_t i = 0; i < count; ++i) tiles[i].TakeValueRange(terrain, ranges[i * 2], ranges[i * 2 + 1]);
}

void cTerrainTile::InitHeightRange(const cCustomTerrain& terrain, int tx, int ty) {
  // The same limits that TakeValueRange applies, so both branches agree on the result.
  float lo = 32000.0f;
  float hi = terrain.GetWaterHeight();
  const int qx = terrain.GetQuadsPerTileX();
  const int qy = terrain.GetQuadsPerTileY();
  const int w = terrain.GetHeightfieldWidth();
  const int h = terrain.GetHeightfieldHeight();
  const int x0 = tx * qx, y0 = ty * qy;
  // Both ends are included, since a tile shares its edge samples with its neighbour: with 4 quads
  // per tile, tile 2 covers samples 8 to 12. The limit keeps the last tiles inside the
  // heightfield.
  const int x1 = std::min(x0 + qx, w - 1), y1 = std::min(y0 + qy, h - 1);
  if (terrain.SampleScaleKeepsOrder()) {
    // Every load and water change visits every sample: the lowest and
    // highest stored value are found first, and only those two are scaled,
    // which gives the same heights as scaling each one. NaN fails both
    // comparisons and is passed over, as by the comparisons below; a tile
    // without samples keeps the infinities, which leave lo and hi alone.
    const float* values = terrain.GetSampleValues();
    float loValue = std::numeric_limits<float>::infinity();
    float hiValue = -loValue;
    for (int sy = y0; sy <= y1; ++sy) {
      const float* row = values + static_cast<std::size_t>(sy) * static_cast<std::size_t>(w);
      for (int sx = x0; sx <= x1; ++sx) {
        const float v = row[sx];
        loValue = v < loValue ? v : loValue;
        hiValue = v > hiValue ? v : hiValue;
      }
    }
    TakeValueRange(terrain, loValue, hiValue);
    return;
  } else {
    for (int sy = y0; sy <= y1; ++sy)
      for (int sx = x0; sx <= x1; ++sx) {
        const float z = terrain.GetSampleHeight(sx, sy);
        lo = std::min(lo, z);
        hi = std::max(hi, z);
      }
  }
  // Rounded outwards in double: in float, 1000 + 0.999999 is already 1001.
  m_iMinHeight = static_cast<std::int16_t>(std::clamp(std::trunc(double{lo} - 0.999999), -32768.0, 32767.0));
  m_iMaxHeight = static_cast<std::int16_t>(std::clamp(std::trunc(double{hi} + 0.999999), -32768.0, 32767.0));
}

void cTerrainTile::GetBoundingBox(VisBoundingBox_cl* out, const cCustomTerrain& terrain, int tx, int ty) const {
  if (!out) return;
  // The heights are the stored whole numbers, so the box is only as current as the last range
  // taken.
  out->m_vMin = VisVector_cl(terrain.TileToWorldX(tx, 0.0f), terrain.TileToWorldY(ty, 0.0f), m_iMinHeight);
  out->m_vMax = VisVector_cl(terrain.TileToWorldX(tx + 1, 0.0f), terrain.TileToWorldY(ty + 1, 0.0f), m_iMaxHeight);
}
