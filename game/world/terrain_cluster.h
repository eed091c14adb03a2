#pragma once
// cTerrainCluster: a block of tiles sharing one ground colouring. A cluster
// is a managed resource of the terrain's cluster manager: made resident when
// the visible window reaches it and evicted again by the engine. While
// resident it holds the render slots of its tiles and its colouring: in
// shader mode a colour map of ground-layer weights (from the terrain file,
// its cache file or generated) uploaded into a macro texture, plus the three
// ground textures it blends; otherwise a pre-made texture per cluster.
//
// The cache folder is a swap area: an evicted cluster whose map was made in
// this session writes "Cluster_<x>x<y>.dat" there and reads it back when it
// becomes resident again.
#include <cstdint>
#include <memory>
#include <string>

#include "game/world/bitmap.h"
#include "game/world/terrain_block_mesh.h"
#include "platform/engine/resource_manager.h"
#include "platform/engine/texture.h"

class VArchive;
class VChunkFile;
class VisScreenMask_cl;
class cCustomTerrain;
class cClusterManager;

class cTerrainCluster : public VManagedResource {
 public:
  static constexpr int kMapSize = 256;
  // Every colour map is this size: a stored one of another is refused, so
  // a small file cannot make a load ask for huge maps. RGB and RGBA maps
  // are both stored; an RGB map reads as alpha 255.
  static constexpr cBitmap::Shape kMapShape{kMapSize, kMapSize, 0};
  // Set whenever a cache file may have been written since the terrain last
  // emptied the cache folder, so that it lists the folder again only then.
  static bool s_bCacheFilesWritten;
  // The folder of the clusters' cache files ("cache/" in the data folder);
  // empty when there is no data folder.
  static const char* CacheFolder();
  static constexpr int kLayers = 3;
  // Set on every cluster as it is made.
  static constexpr uint32_t kResourceFlags = 0x300;
  // A cluster carrying this flag never writes its cache file.
  static constexpr uint32_t kFlagNoCacheWrite = 0x10;

  cTerrainCluster(cCustomTerrain* terrain, cClusterManager* manager, int x, int y);
  ~cTerrainCluster() override;

  // The colour map (compressed when saving) and the three layer indices.
  // A load refuses layer indices outside the 16 ground textures.
  bool SerializeChunk(VChunkFile& file);
  // The same in the cache file's layout; a failure's text goes to error.
  bool SerializeArchive(VArchive& ar, std::string& error);

  void MakeResident();
  // Hides the shown tiles not seen for the linger time (all with force);
  // how many were hidden.
  int PurgeHidden(bool force);
  // Uploads a changed colour map.
  void Tick(float frameTime);
  bool LoadPremadeTexture();
  // New render slots for the cluster's tiles, 4 x 4 tiles per block.
  void BuildTileSlots();
  // Uploads the colour map into the macro texture.
  void Upload();

  // "Cluster_<x>x<y>.dat".
  std::string GetCacheFileName() const;
  // "Clusters\c<x>_<y>.tex".
  std::string GetPremadeTextureName() const;

  int GetX() const { return m_iX; }
  int GetY() const { return m_iY; }
  int GetFirstTileX() const { return m_iFirstTileX; }
  int GetFirstTileY() const { return m_iFirstTileY; }
  int GetTilesPerClusterX() const { return m_iTilesPerClusterX; }
  int GetTilesPerClusterY() const { return m_iTilesPerClusterY; }
  cCustomTerrain* GetTerrain() const { return m_pTerrain; }
  cBitmap& GetColorMap() { return m_ColorMap; }
  const cBitmap& GetColorMap() const { return m_ColorMap; }
  cTerrainTileSlot* GetSlot(int index) const;
  bool HasSlots() const { return m_Slots != nullptr; }
  bool IsInView() const { return m_bInView; }
  void SetInView(bool on) { m_bInView = on; }
  bool IsGenerated() const { return m_bGenerated; }
  void SetUploadPending() { m_bUploadPending = true; }
  // The macro texture; a map read from the terrain file is uploaded into it
  // on this first ask (by the renderer) rather than at load.
  VisTextureObject_cl* GetMacroTexture();
  VisScreenMask_cl* GetPremadeTexture() const { return m_pPremade.get(); }
  const VisBoundingBox_cl& GetWorldBox() const { return m_WorldBox; }

  std::int32_t m_iLayers[kLayers] = {0, 1, 2};

 protected:
  bool Reload() override;
  bool Unload() override;

 private:
  void GenerateColorMap();
  bool ReadCacheFile(bool* found);
  bool WriteCacheFile();
  void CreateMacroTexture();
  void FreeTileSlots();
  void UpdateMemSize();

  cCustomTerrain* m_pTerrain;
  int m_iX, m_iY;
  int m_iTileCount = 0;
  int m_iTilesPerClusterX = 0, m_iTilesPerClusterY = 0;
  int m_iFirstTileX = 0, m_iFirstTileY = 0;
  int m_iQuadsPerTileX = 0, m_iQuadsPerTileY = 0;
  std::unique_ptr<cTerrainTileSlot[]> m_Slots;
  bool m_bInView = false;
  // The colour map was made or read in this session and is not in the
  // cache yet.
  bool m_bGenerated = false;
  bool m_bUploadPending = false;
  VisBoundingBox_cl m_WorldBox;
  VSmartPtr<VisTextureObject_cl> m_spMacroTexture;
  bool m_bTextureUploaded = false;
  // The map came from the terrain file and waits for its first upload.
  bool m_bUploadOwed = false;
  std::unique_ptr<VisScreenMask_cl> m_pPremade;
  cBitmap m_ColorMap;
};

// The terrain's cluster manager, "Cluster".
class cClusterManager : public VisResourceManager_cl {
 public:
  cClusterManager() : VisResourceManager_cl("Cluster", 4, 0) {}
  // Every resident cluster's tick.
  void Update(float frameTime);
  void ClearInViewMarks();
  // Hidden tiles over the resident clusters.
  int Purge(bool force);
  void ReloadPremadeTextures();
};
