#pragma once
// cCustomTerrain: the game's streamed terrain, a heightfield cut into
// square tiles grouped into clusters, built from a cTerrainConfig and kept
// in the terrain file. Its parts live in:
//   custom_terrain.cpp          building from a configuration, heightfield,
//                               tiles, coordinates, heights and normals
//   custom_terrain_file.cpp     the terrain file's load and save
//   custom_terrain_stream.cpp   start-up and teardown, the per-frame tick,
//                               visible tiles, clusters and their cache,
//                               shaders and scene settings, clearing
//   custom_terrain_trace.cpp    traces against the ground and placed objects
//   custom_terrain_editing.cpp  the editing operations and the tuning aid
// The classes it is made of have files of their own (terrain_tile,
// terrain_block_mesh, terrain_cluster, terrain_collision,
// terrain_object_lists, terrain_chunk_file).
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/world/terrain_cluster.h"
#include "game/world/terrain_config.h"
#include "game/world/terrain_tile.h"
#include "platform/base/uncleared_allocator.h"
#include "platform/engine/color.h"
#include "platform/engine/math.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/resource.h"
#include "platform/engine/shader_effects.h"

class IVFileInStream;
class VisBaseEntity_cl;
class IVFileOutStream;
class cTerrainObjectStore;
class cTerrainObjects;
class cTerrainObjectInstance;
class cTileCollisionMeshManager;
class cTerrainBrush;
struct VisTraceLineInfo_t;
class VisSky_cl;
class VisVolumetricGlare_cl;
class VisTextureObject_cl;

// The sun direction (normalised), shared by shading and shadows.
extern VisVector_cl g_vLightDirection;
// The text of the last failed terrain load or save; empty after success.
extern std::string g_sTerrainFileError;

class cCustomTerrain {
 public:
  // Ground blocks of 4 x 4 tiles index their vertices with 16 bits:
  // (4 x quads + 1)^2 vertices must fit.
  static constexpr int kMaxQuadsPerTile = 63;
  // The most a terrain file may hold (README.md, "Size limits").
  static constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

  cCustomTerrain();
  cCustomTerrain(const cCustomTerrain&) = delete;
  cCustomTerrain& operator=(const cCustomTerrain&) = delete;
  virtual ~cCustomTerrain();

  // Builds the terrain from a configuration; false (and nothing changed)
  // for none or one that cannot be built.
  bool Setup(const cTerrainConfig* config, bool buildHeightfield);
  bool GetConfig(cTerrainConfig* out) const;
  const cTerrainConfig& GetActiveConfig() const { return m_Config; }

  void SetSunDirection(const VisVector_cl& dir);
  // Depth shadows on: makes the depth shadow pass (settings: small texture,
  // updates per second, world geometry; all 0 without) unless one exists,
  // keeping none when it cannot be made; the sun is applied again either
  // way. Off: the pass goes.
  void SetDepthShadowEnabled(bool on, const int32_t* settings);
  // Stores the level; tiles are refreshed when it moved by the rebuild
  // threshold or more since the last refresh, or when forced.
  void SetWaterLevel(float level, bool force);
  // A tuning aid: while the key is down the value grows by step, or shrinks
  // by it when key 2 is down too.
  static void NudgeByKey(float* value, int key, float step);
  // The collision bodies' notice of their world box; the terrain keeps
  // nothing of it.
  static void CollisionBoxHook(VisBaseEntity_cl* entity, int flags, const VisBoundingBox_cl& worldBox);
  float GetWaterHeight() const { return m_fWaterLevel; }
  int GetWaterRefreshCount() const { return m_iWaterRefreshes; }
  bool IsDepthFogEnabled() const { return m_bFog; }
  // Whether the mission being loaded has no ground fog; the in-game screen
  // sets it before each load.
  void SetNoGroundFog(bool noGroundFog) { m_bNoGroundFog = noGroundFog; }
  bool HasNoGroundFog() const { return m_bNoGroundFog; }

  // Heightfield.
  bool CreateHeightfield(int width, int height, bool fill);
  void FreeHeightfield();
  // The heights from a decoded map of 1, 2 or 4 bytes per value (unsigned,
  // little-endian), row after row; false for another size.
  bool SetHeightsFromMap(int width, int height, int bytesPerValue, const std::uint8_t* values);
  // An image file through the engine's bitmap loader, its RGB as height.
  bool LoadHeightmap(const char* file);
  void SetBounds(const VisBoundingBox_cl& box);
  int GetHeightfieldWidth() const { return m_iHeightfieldWidth; }
  int GetHeightfieldHeight() const { return m_iHeightfieldHeight; }
  // The first array, to write into: the second keeps its values.
  float* GetHeightData() {
    SeparateCopy();
    return m_fHeightData.data();
  }
  const float* GetHeightData() const { return m_fHeightData.data(); }
  // The first array, for a reader that overwrites it whole and makes the
  // second the same (as CopyHeights after it).
  float* ReplaceHeights() {
    m_bCopyShared = true;
    return m_fHeightData.data();
  }
  // The second array := the first.
  void CopyHeights() { m_bCopyShared = true; }

  // Coordinates.
  void WorldToTile(const VisVector_cl& p, int* tx, int* ty) const;
  void WorldToCluster(const VisVector_cl& p, int* cx, int* cy) const;
  void WorldToUnit(const VisVector_cl& p, float* u, float* v) const;
  float TileToWorldX(int tx, float fraction) const;
  float TileToWorldY(int ty, float fraction) const;
  const VisBoundingBox_cl& GetWorldBox() const { return m_Bounds; }

  // Heights.
  float GetSampleHeight(int sx, int sy) const;
  // The stored values GetSampleHeight scales (row after row), the scaling,
  // and whether it keeps their order, so that the lowest and highest stored
  // value give the lowest and highest height.
  const float* GetSampleValues() const { return CopyArray().data(); }
  float ScaleSample(float value) const { return value * m_fHeightRange + m_Bounds.m_vMin.z; }
  bool SampleScaleKeepsOrder() const { return m_fHeightRange > 0.0f && std::isfinite(m_fHeightRange); }
  float GetHeightBilinear(float sx, float sy, bool useCopy) const;
  float GetHeightAt(const VisVector_cl& p, bool useCopy) const;
  bool IsAtOrBelowWater(const VisVector_cl& p) const;
  void GetNormalAtSample(float sx, float sy, VisVector_cl* out) const;
  void GetNormalAt(const VisVector_cl& p, VisVector_cl* out) const;
  VColorRef GetSlopeShade(float sx, float sy) const;
  VColorRef GetSlopeShadeAt(const VisVector_cl& p) const;

  // Tiles and clusters.
  int GetTileCountX() const { return m_iTileCountX; }
  int GetTileCountY() const { return m_iTileCountY; }
  int GetQuadsPerTileX() const { return m_iQuadsPerTileX; }
  int GetQuadsPerTileY() const { return m_iQuadsPerTileY; }
  cTerrainTile* GetTile(int tx, int ty);
  int GetClusterCountX() const { return m_iClusterCountX; }
  int GetClusterCountY() const { return m_iClusterCountY; }

  // The terrain file (custom_terrain_file.cpp).
  void SetObjectStore(cTerrainObjectStore* store) { m_pObjectStore = store; }
  cTerrainObjectStore* GetObjectStore() const { return m_pObjectStore; }
  bool Load(const char* path, int ignored = 0);
  bool Save(const char* path, int ignored = 0);
  bool LoadFromStream(IVFileInStream* stream, int ignored = 0);
  bool SaveToStream(IVFileOutStream* stream, int ignored = 0);

  // Empties the terrain.
  void Clear();

  // Editing (custom_terrain_editing.cpp). The brush's weights, times
  // scale, raise (mode 0) or lower (mode 1) the normalised height samples
  // around heightfield cell (cx, cy); cells outside the heightfield are
  // skipped. Flag 1 keeps the
  // samples within 0..1; flag 2 sets the touched tiles' placed objects on
  // the ground again. Every touched tile is refreshed.
  void ApplyBrush(const cTerrainBrush& brush, int cx, int cy, float scale, int mode, int flags);
  // Fills the placed objects with count random plants, trees and the odd
  // hut within +-area of the origin, on ground above the water, and
  // rebuilds the tile lists.
  void ScatterDecoration(int count, float area);
  // Every tile's height range taken anew from the heights (after heights
  // or tiles were read in).
  void InitTiles();
  // InitTiles unless the ranges are current: while a file loads they are
  // taken once, when its heights are in.
  void UpdateTileRanges() {
    if (m_bTileRangesStale) InitTiles();
  }
  // The whole heightfield from width x height values (host floats, row
  // after row; they may be the first array itself, read into it), with
  // every tile's height range taken from them on the way. False, with
  // nothing taken, when a value is NaN or infinite.
  bool TakeHeights(const float* values);
  // The first array as storage to read a whole field into; TakeHeights
  // then takes it, or the caller puts back what it held.
  float* HeightStorage() { return m_fHeightData.data(); }

 private:
  void UpdateMetrics();
  void SetupTiles(int quadsX, int quadsY);
  void SetupClusters(int tilesPerClusterX, int tilesPerClusterY);
  void ReleaseTiles();
  // The second array as it reads, and its own storage before the first
  // one changes apart from it.
  // Heights grow without clearing the new values: a field is filled or
  // read over whole before anything reads it.
  using HeightArray = std::vector<float, UnclearedAllocator<float>>;
  const HeightArray& CopyArray() const { return m_bCopyShared ? m_fHeightData : m_fHeightDataCopy; }
  void SeparateCopy() {
    if (!m_bCopyShared) return;
    m_fHeightDataCopy = m_fHeightData;
    m_bCopyShared = false;
  }
  // World position to sample coordinates (unclamped).
  float SampleX(float x) const { return (x - m_Bounds.m_vMin.x) * m_fSamplesPerUnitX; }
  float SampleY(float y) const { return (y - m_Bounds.m_vMin.y) * m_fSamplesPerUnitY; }

  bool m_bShaderTerrain = true;
  cTerrainConfig m_Config;
  std::string m_sHeightmapName;

  int m_iHeightfieldWidth = 0;
  int m_iHeightfieldHeight = 0;
  HeightArray m_fHeightData;
  HeightArray m_fHeightDataCopy;
  // The second array equals the first and is not stored apart: as a file
  // or map leaves them, until the first array is edited.
  bool m_bCopyShared = true;

  int m_iTileCountX = 0, m_iTileCountY = 0;
  float m_fTileSizeX = 0, m_fTileSizeY = 0, m_fInvTileSizeX = 0, m_fInvTileSizeY = 0;
  float m_fQuadSizeX = 0, m_fQuadSizeY = 0;
  int m_iQuadsPerTileX = 0, m_iQuadsPerTileY = 0;
  std::vector<cTerrainTile> m_Tiles;
  float m_fTextureScale[2] = {1.0f, 1.0f};

  VisBoundingBox_cl m_Bounds;
  float m_fGroundPlaneDistance = 0;
  float m_fSamplesPerUnitX = 0, m_fSamplesPerUnitY = 0;
  float m_fInvWidth = 0, m_fInvDepth = 0;
  float m_fHeightRange = 0;

  float m_fWaterLevel = 0;
  float m_fLastWaterRebuild = 0;
  int m_iWaterRefreshes = 0;
  bool m_bFog = false;
  bool m_bNoGroundFog = false;

  int m_iClusterCountX = 0, m_iClusterCountY = 0;
  int m_iTilesPerClusterX = 0, m_iTilesPerClusterY = 0;
  float m_fClustersPerUnitX = 0, m_fClustersPerUnitY = 0;

  cTerrainObjectStore* m_pObjectStore = nullptr;
  // A file is being read: tile refreshes leave the height ranges to
  // UpdateTileRanges, which the reader calls when the heights are in.
  bool m_bLoadingFile = false;
  bool m_bTileRangesStale = false;

  // ---- Placed objects (custom_terrain.cpp) and traces (custom_terrain_trace.cpp) ----
 public:
  // The placed objects with their tile lists, made on first use; it is
  // also the file's object store unless another store was set.
  cTerrainObjects& GetObjects();
  // The ground only: true on a hit, the record's distance in world units.
  bool TraceLine(const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t* hit, int flags);
  // The ground (flag 0x200) and the traceable placed objects of the tiles
  // along the segment; the object hit, none when the ground or nothing is.
  cTerrainObjectInstance* TraceLineWithObjects(const VisVector_cl& start, const VisVector_cl& end,
                                               VisTraceLineInfo_t* hit, int flags);
  cTileCollisionMeshManager& GetTileMeshes();
  // Frees the tile meshes no trace holds; how many.
  int PurgeCollisionMeshes();
  // Evicts and frees every tile mesh (the heights they were built from go).
  void ReleaseCollisionMeshes();

 private:
  // Held by shared pointers so this header needs only their names.
  std::shared_ptr<cTerrainObjects> m_spObjects;
  std::shared_ptr<cTileCollisionMeshManager> m_spTileMeshes;
  // ---- Streaming: start-up and teardown, the per-frame tick, visible
  // tiles, clusters and their cache, shaders, sky, glare and fog
  // (custom_terrain_stream.cpp) ----
 public:
  // A shown tile lingers this long after leaving the window.
  static constexpr float kTileLinger = 2.0f;

  // The models the placed objects share live with the entities; the
  // terrain ticks them and lets go of their effects and unused models.
  class cModelSet {
   public:
    virtual ~cModelSet() = default;
    virtual void Tick(float frameTime) = 0;
    // How many unused models were freed.
    virtual int PurgeUnused() = 0;
    virtual void ReleaseEffects() = 0;
  };
  void SetModelSet(cModelSet* models) { m_pModelSet = models; }
  // Told when a tile is shown (true) or hidden (false). The world
  // manager's terrain realises or releases the placed objects listed in it
  // (cWorldTerrain); a terrain alone leaves them as they are.
  virtual void ShowTileObjects(int /*tx*/, int /*ty*/, bool /*shown*/) {}
  // Whether the placed objects listed in a tile are realised: on the world
  // manager's terrain while the tile is shown, on a terrain alone never.
  virtual bool TileObjectsShown(int /*tx*/, int /*ty*/) { return false; }

  // Once at start: registers the resource managers, the sun, the vertex
  // layout and makes the cache folder.
  void Init();
  void DeInit();
  // Before a load: deletes the cache files, loads the shaders.
  void Reset();
  void Tick(float frameTime);
  void DetermineVisibleTiles();
  // The window of tiles shown around the camera's tile row, bounds
  // inclusive and not yet clipped to the grid. The columns do not follow
  // the camera: from the middle of the grid less 4 to the last.
  static void GetVisibleWindow(int tileCountX, int cameraTileY, int* x0, int* x1, int* y0, int* y1);
  void LoadShaders();
  void ReleaseShaders();
  // Deletes every "Cluster_*.dat" in the cache folder, nothing else.
  void PurgeClusterCache();
  // PurgeClusterCache unless that folder was emptied already and no cache
  // file has been written since.
  void PurgeWrittenClusterCache();
  void RefreshAllTiles(bool onlyShown);

  // The cluster at a cell, made when the cell is empty; none outside.
  cTerrainCluster* GetCluster(int cx, int cy);
  // The cluster at a cell, none when empty or outside.
  cTerrainCluster* FindCluster(int cx, int cy) const;
  cTerrainCluster* GetClusterForTile(int tx, int ty);
  // Drops the cluster of a cell (the terrain file's absent clusters).
  void RemoveCluster(int cx, int cy);
  // Lets go of every cluster; how many the manager no longer has in use.
  int ReleaseClusters();
  // Every resident cluster leaves the view and hides its shown tiles; the
  // clusters stay in the grid, so the next tick shows the ground again.
  // How many tiles were hidden.
  int PurgeClusters();
  cClusterManager& GetClusterManager() { return m_ClusterManager; }
  // The manager that holds the tiles' collision meshes.
  VisResourceManager_cl& GetTileCollisionMeshManager();
  int GetTilesPerClusterX() const { return m_iTilesPerClusterX; }
  int GetTilesPerClusterY() const { return m_iTilesPerClusterY; }

  bool IsShaderTerrain() const { return m_bShaderTerrain; }
  void SetShaderTerrain(bool on) { m_bShaderTerrain = on; }
  float GetAccumulatedTime() const { return m_fTime; }
  float GetLastWaterRebuildLevel() const { return m_fLastWaterRebuild; }
  float GetGroundTextureScale(int i) const { return m_fTextureScale[i & 1]; }
  VisTextureObject_cl* GetGroundTexture(int index) const;
  VisSky_cl* GetSky() const { return m_pSky.get(); }
  static VisVolumetricGlare_cl* GetSunGlare();
  static const VisMBVertexDescriptor_t& GetTileVertexDescriptor();
  static VisEffect_cl* GetTerrainEffect();
  static VisEffect_cl* GetWaterEffect();

 private:
  std::size_t ClusterIndex(int cx, int cy) const {
    return static_cast<std::size_t>(cy) * static_cast<std::size_t>(m_iClusterCountX) + static_cast<std::size_t>(cx);
  }
  void ApplySceneSettings(const cTerrainConfig& config);
  void LoadGroundTextures(const cTerrainConfig& config);
  // What a new load drops of the old terrain (shaders stay).
  void ReleaseForLoad();

  // Declared before the cluster references so those go first.
  cClusterManager m_ClusterManager;
  std::vector<VSmartPtr<cTerrainCluster>> m_spCluster;
  VSmartPtr<VisTextureObject_cl> m_spGroundTextures[cTerrainTile::kGroundTextures];
  std::unique_ptr<VisSky_cl> m_pSky;
  float m_fTime = 0.0f;
  cModelSet* m_pModelSet = nullptr;
};

// The terrain's model set over a model manager that ticks its models and
// keeps their effects (the entities' decoration model manager); its models
// are freed by the terrain file's load, not by the terrain's purge passes.
template <class Models>
class cTerrainModelSetOf : public cCustomTerrain::cModelSet {
 public:
  explicit cTerrainModelSetOf(Models& models) : m_Models(models) {}
  void Tick(float frameTime) override { m_Models.Tick(frameTime); }
  int PurgeUnused() override { return 0; }
  void ReleaseEffects() override { m_Models.ReleaseEffects(); }

 private:
  Models& m_Models;
};
