/*
 * Manages the ground colour map, ground layers and tile slots of a terrain cluster as a resource
 * that can be loaded and evicted. Reload takes the map from memory, from the cache file or makes a
 * blank one, and links the tiles to their blocks; Unload writes an owed map back and undoes the
 * links. The generated flag joins the two: it is set while the map in memory is not yet in the
 * cache. Pixels reach the texture at once, on a later tick, or when the renderer first asks. The
 * manager's loops pass over clusters that are not loaded.
 */
#include "game/world/terrain_cluster.h"

#include <charconv>
#include <cstdio>

#include "game/app/paths.h"
#include "game/world/custom_terrain.h"
#include "platform/engine/archive.h"
#include "platform/engine/chunk_file.h"
#include "platform/engine/file_helper.h"
#include "platform/engine/file_stream.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"

const char* cTerrainCluster::CacheFolder() { return DataPath("cache/"); }

cTerrainCluster::cTerrainCluster(cCustomTerrain* terrain, cClusterManager* manager, int x, int y)
    : VManagedResource(manager), m_pTerrain(terrain), m_iX(x), m_iY(y) {
  SetResourceFlag(kResourceFlags);
  m_iTilesPerClusterX = terrain->GetTilesPerClusterX();
  m_iTilesPerClusterY = terrain->GetTilesPerClusterY();
  m_iTileCount = m_iTilesPerClusterX * m_iTilesPerClusterY;
  m_iFirstTileX = m_iTilesPerClusterX * x;
  m_iFirstTileY = m_iTilesPerClusterY * y;
  m_iQuadsPerTileX = terrain->GetQuadsPerTileX();
  m_iQuadsPerTileY = terrain->GetQuadsPerTileY();
  const VisBoundingBox_cl& world = terrain->GetWorldBox();
  const float width = world.m_vMax.x - world.m_vMin.x;
  const float depth = world.m_vMax.y - world.m_vMin.y;
  const float countX = static_cast<float>(terrain->GetClusterCountX());
  const float countY = static_cast<float>(terrain->GetClusterCountY());
  // With a world 1000 wide from 0 and 4 clusters, x = 1 spans 250 to 500. Neighbours compute their
  // common edge with the same expression, so the boxes meet exactly. In z the box reaches only
  // half the world's height.
  m_WorldBox.m_vMin = VisVector_cl(world.m_vMin.x + width * static_cast<float>(x) / countX,
                                   world.m_vMin.y + depth * static_cast<float>(y) / countY, world.m_vMin.z);
  m_WorldBox.m_vMax = VisVector_cl(world.m_vMin.x + width * static_cast<float>(x + 1) / countX,
                                   world.m_vMin.y + depth * static_cast<float>(y + 1) / countY,
                                   world.m_vMin.z + 0.5f * (world.m_vMax.z - world.m_vMin.z));
  m_ColorMap.Create(kMapSize, kMapSize, 4);
  SetFilename(GetCacheFileName().c_str());
}

cTerrainCluster::~cTerrainCluster() { FreeTileSlots(); }

std::string cTerrainCluster::GetCacheFileName() const {
  // "Cluster_<x>x<y>.dat", made without the formatting machinery: every
  // cluster of a load names itself.
  std::string name = "Cluster_";
  char digits[16];
  // to_chars writes no terminating zero, so the end pointer it returns bounds the append. x = 3
  // and y = 12 give "Cluster_3x12.dat".
  name.append(digits, std::to_chars(digits, digits + sizeof(digits), m_iX).ptr);
  name += 'x';
  name.append(digits, std::to_chars(digits, digits + sizeof(digits), m_iY).ptr);
  name += ".dat";
  return name;
}

std::string cTerrainCluster::GetPremadeTextureName() const {
  char name[64];
  std::snprintf(name, sizeof(name), "Clusters\\c%i_%i.tex", m_iX, m_iY);
  return name;
}

cTerrainTileSlot* cTerrainCluster::GetSlot(int index) const {
  if (!m_Slots || index < 0 || index >= m_iTileCount) return nullptr;
  return &m_Slots[static_cast<std::size_t>(index)];
}

// The mark lasts until ClearInViewMarks or Unload takes it away.
void cTerrainCluster::MakeResident() {
  EnsureLoaded();
  m_bInView = true;
}

bool cTerrainCluster::Reload() {
  if (m_pTerrain->IsShaderTerrain()) {
    if (m_ColorMap.HasPixels()) {
      // A map already in memory is never replaced: it was painted before
      // the cluster became resident, or stayed because its cache file could
      // not be written. Either way it is owed to the cache.
      m_bGenerated = true;
      BuildTileSlots();
      Upload();
    } else {
      bool found = false;
      // Both tests are needed: with no cache folder or no file the read returns true but leaves
      // found false.
      if (ReadCacheFile(&found) && found) {
        // SerializeArchive has just set this flag. The map equals its cache file here, so clearing
        // it spares Unload a needless write.
        m_bGenerated = false;
      } else {
        // No cache file, or one that did not read (and is gone now): the
        // cluster gets a new map rather than a hole in the ground.
        m_ColorMap.Allocate();
        GenerateColorMap();
        Upload();
        // A failed cache read has freed the slots it built, so they are made here for both ways
        // into this branch.
        BuildTileSlots();
      }
    }
  } else {
    LoadPremadeTexture();
    BuildTileSlots();
  }
  UpdateMemSize();
  return true;
}

// False means only that a file was there and did not read; a missing file is no failure. On
// success SerializeArchive has also built the slots and uploaded the texture.
bool cTerrainCluster::ReadCacheFile(bool* found) {
  *found = false;
  const char* folder = CacheFolder();
  if (!*folder) return true;
  IVFileInStream* in = Vision::File.Open(GetCacheFileName().c_str(), folder);
  if (!in) return true;
  *found = true;
  VArchive ar(in, 4096);
  std::string error;
  bool ok = SerializeArchive(ar, error);
  // Close stands first so that it also runs when the reading failed.
  ok = ar.Close() && ok;
  if (!ok) {
    // What a broken file left in the map is not kept, nor is the file, nor
    // a size its header claimed: the caller makes the map anew.
    m_ColorMap.Create(kMapSize, kMapSize, 4);
    m_bTextureUploaded = false;
    FreeTileSlots();
    VFileHelper::Delete((std::string(folder) + GetCacheFileName()).c_str(), 0);
    Vision::Error.Warning("Cluster cache file '%s' could not be read: %s", GetCacheFileName().c_str(), error.c_str());
  }
  return ok;
}

bool cTerrainCluster::s_bCacheFilesWritten = false;

// Writes the map and then the layers, the order in which SerializeArchive reads them. False tells
// Unload that the map has no copy on disk.
bool cTerrainCluster::WriteCacheFile() {
  const char* folder = CacheFolder();
  if (!*folder) return false;
  s_bCacheFilesWritten = true;
  IVFileOutStream* out = Vision::File.Create(GetCacheFileName().c_str(), folder, 0);
  if (!out) return false;
  bool ok;
  {
    // The inner block ends the archive's life before a failed file is deleted below.
    VArchive ar(out, 4096);
    std::string error;
    ok = m_ColorMap.SerializeArchive(ar, error);
    for (std::int32_t layer : m_iLayers) ar.WriteInt(layer);
    ok = ar.Close() && ok;
  }
  // A half-written file would fail the next read: it goes.
  if (!ok) VFileHelper::Delete((std::string(folder) + GetCacheFileName()).c_str(), 0);
  return ok;
}

// The order matters: the map is written before its pixels are freed, and shown tiles are hidden
// while the slots PurgeHidden walks still exist. With kFlagNoCacheWrite set, the map is dropped
// without being written.
bool cTerrainCluster::Unload() {
  m_pPremade.reset();
  bool keepMap = false;
  if (m_bGenerated && !IsResourceFlagSet(kFlagNoCacheWrite) && m_ColorMap.HasPixels()) {
    // Without its cache file the map would be lost: it stays in memory.
    keepMap = !WriteCacheFile();
  }
  // A map that could not be written stays owed, so the next Reload finds its pixels and a later
  // Unload tries the write again.
  m_bGenerated = keepMap;
  m_bInView = false;
  m_bUploadOwed = false;
  // Only the uploaded contents are discarded; the texture object is kept, and CreateMacroTexture
  // uses it again after a reload.
  if (m_bTextureUploaded && m_spMacroTexture) Vision::TextureManager.DiscardTexture(m_spMacroTexture.Get());
  m_bTextureUploaded = false;
  if (!keepMap) m_ColorMap.Free();
  PurgeHidden(true);
  FreeTileSlots();
  SetNewMemSize(keepMap ? static_cast<int64_t>(m_ColorMap.GetDataSize()) : 0);
  return true;
}

// Can be called again on a loaded cluster: the macro texture is made only once, and the new mask
// replaces the one held before.
bool cTerrainCluster::LoadPremadeTexture() {
  CreateMacroTexture();
  m_pPremade = std::make_unique<VisScreenMask_cl>(GetPremadeTextureName().c_str());
  m_pPremade->SetWrapping(false, false);
  m_pPremade->SetVisible(false);
  return m_pPremade != nullptr;
}

// The pixels must have been allocated. The flag makes even a blank map go to the cache on
// eviction.
void cTerrainCluster::GenerateColorMap() {
  m_ColorMap.Fill(VColorRef(0, 0, 0, 0));
  m_bGenerated = true;
}

void cTerrainCluster::CreateMacroTexture() {
  if (m_spMacroTexture) return;
  char name[64];
  std::snprintf(name, sizeof(name), "macrotex_%ix%i", m_iX, m_iY);
  m_spMacroTexture.Reset(
      Vision::TextureManager.CreateEmpty2DTextureObject(name, m_ColorMap.GetWidth(), m_ColorMap.GetHeight()));
  // Clamping keeps filtering at the map's border from blending in texels of the opposite edge.
  if (m_spMacroTexture) Vision::TextureManager.SetTextureClamping(m_spMacroTexture.Get(), true, true);
}

// A map read from a terrain file is uploaded here, on first use, so loading many clusters does not
// pay for all the uploads at once.
VisTextureObject_cl* cTerrainCluster::GetMacroTexture() {
  if (m_bUploadOwed) Upload();
  return m_spMacroTexture.Get();
}

void cTerrainCluster::Upload() {
  // Cleared before anything can fail, so GetMacroTexture does not repeat a failed upload on each
  // call. The uploaded flag, in contrast, is set only at the end.
  m_bUploadOwed = false;
  CreateMacroTexture();
  if (!m_spMacroTexture || !m_ColorMap.GetData()) return;
  VisTextureUpload_t info;
  Vision::TextureManager.GetInfoFromTextureObject(m_spMacroTexture.Get(), info);
  // 3 bytes per pixel give 24 bits, 4 give 32.
  info.m_iBitsPerPixel = m_ColorMap.GetBytesPerPixel() * 8;
  info.m_pSource = m_ColorMap.GetData();
  // An RGB map fills the texture's alpha with 255.
  info.m_iSourceFormat = m_ColorMap.GetBytesPerPixel() == 3 ? V_TEXFORMAT_RGB : V_TEXFORMAT_RGBA;
  Vision::TextureManager.UpdateColorMap(info);
  m_bTextureUploaded = true;
}

void cTerrainCluster::Tick(float) {
  // A pending change waits until the map has been uploaded once. However many changes came since
  // the last tick, they cost one upload.
  if (m_bUploadPending && m_bTextureUploaded) {
    Upload();
    m_bUploadPending = false;
  }
}

void cTerrainCluster::FreeTileSlots() {
  if (!m_Slots) return;
  for (int ty = 0; ty < m_iTilesPerClusterY; ++ty)
    for (int tx = 0; tx < m_iTilesPerClusterX; ++tx) {
      cTerrainTile* tile = m_pTerrain->GetTile(m_iFirstTileX + tx, m_iFirstTileY + ty);
      // A tile is unlinked only if it still points at this very slot; a link to another slot is
      // left alone.
      if (tile && tile->m_pSlot == &m_Slots[static_cast<std::size_t>(ty * m_iTilesPerClusterX + tx)])
        tile->m_pSlot = nullptr;
    }
  // Blocks are reference counted and may outlive the slots, so each loses its pointer to this
  // cluster first.
  for (int i = 0; i < m_iTileCount; ++i)
    if (m_Slots[static_cast<std::size_t>(i)].m_spBlock) m_Slots[static_cast<std::size_t>(i)].m_spBlock->DetachCluster();
  m_Slots.reset();
}

// Makes new slots and one block per 4 x 4 tiles, shared by the 16 slots that keep it alive. Both
// tile counts must be multiples of 4, since whole blocks are filled.
void cTerrainCluster::BuildTileSlots() {
  if (m_Slots)
    for (int i = 0; i < m_iTileCount; ++i) m_Slots[static_cast<std::size_t>(i)].m_bDirty = true;
  FreeTileSlots();
  if (m_iTileCount < 1) return;
  m_Slots = std::make_unique<cTerrainTileSlot[]>(static_cast<std::size_t>(m_iTileCount));
  for (int by = 0; by < m_iTilesPerClusterY; by += 4)
    for (int bx = 0; bx < m_iTilesPerClusterX; bx += 4) {
      VSmartPtr<cTerrainBlockMesh> block(new cTerrainBlockMesh(this, m_iFirstTileX + bx, m_iFirstTileY + by, 4, 4));
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          // With 8 tiles per row, bx = 0, by = 4, i = 2 and j = 1 the index is (4 + 1) * 8 + 0 + 2
          // = 42.
          cTerrainTileSlot& slot = m_Slots[static_cast<std::size_t>((by + j) * m_iTilesPerClusterX + bx + i)];
          slot.m_spBlock = block;
          slot.m_iLocalX = static_cast<std::int16_t>(i);
          slot.m_iLocalY = static_cast<std::int16_t>(j);
          slot.m_pTile = m_pTerrain->GetTile(m_iFirstTileX + bx + i, m_iFirstTileY + by + j);
          if (slot.m_pTile) slot.m_pTile->m_pSlot = &slot;
        }
    }
}

// Hides shown tiles last seen more than kTileLinger ago, or every shown tile when forced, and
// returns how many. The delay keeps tiles at the window's edge from being hidden and shown again
// in quick turn.
int cTerrainCluster::PurgeHidden(bool force) {
  if (!m_Slots) return 0;
  const float threshold = m_pTerrain->GetAccumulatedTime() - cCustomTerrain::kTileLinger;
  int hidden = 0;
  for (int j = 0; j < m_iTilesPerClusterY; ++j)
    for (int i = 0; i < m_iTilesPerClusterX; ++i) {
      cTerrainTileSlot& slot = m_Slots[static_cast<std::size_t>(j * m_iTilesPerClusterX + i)];
      if (!slot.m_bShown || !(force || slot.m_fLastSeen < threshold)) continue;
      if (slot.m_pTile) slot.m_pTile->Hide(*m_pTerrain, m_iFirstTileX + i, m_iFirstTileY + j);
      ++hidden;
    }
  return hidden;
}

void cTerrainCluster::UpdateMemSize() {
  SetNewMemSize(static_cast<int64_t>(sizeof(*this)) +
                (m_ColorMap.HasPixels() ? static_cast<int64_t>(m_ColorMap.GetDataSize()) : 0));
}

// Loading can fail with the slots built and the map or some layers already replaced; ReadCacheFile
// then resets the map and frees the slots.
bool cTerrainCluster::SerializeArchive(VArchive& ar, std::string& error) {
  if (ar.IsLoading()) {
    BuildTileSlots();
    if (!m_ColorMap.SerializeArchive(ar, error, &kMapShape)) return false;
    for (std::int32_t& layer : m_iLayers) {
      const std::int32_t value = ar.ReadInt();
      // Asked before the range check, so an archive that ends early is reported as a read error
      // and not as a bad layer.
      if (ar.HasError()) {
        error = "Failed to read the ground layers.";
        return false;
      }
      if (value < 0 || value >= cTerrainTile::kGroundTextures) {
        error = "Invalid ground layer.";
        return false;
      }
      layer = value;
    }
    FlagAsLoaded();
    Upload();
    m_bGenerated = true;
    return true;
  }
  // The cluster must be loaded before saving, or there might be no map in memory to write.
  MakeResident();
  if (!m_ColorMap.SerializeArchive(ar, error)) return false;
  for (std::int32_t layer : m_iLayers) ar.WriteInt(layer);
  return !ar.HasError();
}

// One path serves both directions: the map first, then each layer as four bytes. A layer outside
// the ground textures fails a save as well as a load. On false while loading, cTerrainChunkFile
// removes the cluster.
bool cTerrainCluster::SerializeChunk(VChunkFile& file) {
  if (file.IsSaving()) {
    MakeResident();
    if (!m_ColorMap.HasPixels()) {
      // A cluster never filled saves a blank map of its size.
      m_ColorMap.Create(kMapSize, kMapSize, 4);
      m_ColorMap.Allocate();
    }
  } else {
    BuildTileSlots();
  }
  if (!m_ColorMap.SerializeChunk(file, true, file.IsLoading() ? &kMapShape : nullptr)) return false;
  for (std::int32_t& layer : m_iLayers) {
    // The layers must lie within this chunk; a short one fails before the layer is touched.
    if (file.IsLoading() && file.GetRemainingChunkBytes() < 4) return false;
    if (file.Serialize(&layer, 4, "i") != 4) return false;
    // Layers pick ground textures by index.
    if (layer < 0 || layer >= cTerrainTile::kGroundTextures) return false;
  }
  if (file.IsLoading() && !file.HasError()) {
    FlagAsLoaded();
    // The texture is made and filled when the renderer first asks for it.
    m_bUploadOwed = true;
    // So the first eviction puts the file's map into the cache.
    m_bGenerated = true;
  }
  return !file.HasError();
}

void cClusterManager::Update(float frameTime) {
  for (int i = 0; i < GetResourceCount(); ++i) {
    auto* cluster = static_cast<cTerrainCluster*>(GetResourceByIndex(i));
    if (cluster && cluster->IsLoaded()) cluster->Tick(frameTime);
  }
}

// Takes back the marks MakeResident set; a cluster that is not loaded has none, as Unload clears
// its own.
void cClusterManager::ClearInViewMarks() {
  for (int i = 0; i < GetResourceCount(); ++i) {
    auto* cluster = static_cast<cTerrainCluster*>(GetResourceByIndex(i));
    if (cluster && cluster->IsLoaded()) cluster->SetInView(false);
  }
}

// Adds up the tiles hidden in all loaded clusters; force ignores how recently they were seen.
int cClusterManager::Purge(bool force) {
  int hidden = 0;
  for (int i = 0; i < GetResourceCount(); ++i) {
    auto* cluster = static_cast<cTerrainCluster*>(GetResourceByIndex(i));
    if (cluster && cluster->IsLoaded()) hidden += cluster->PurgeHidden(force);
  }
  return hidden;
}

void cClusterManager::ReloadPremadeTextures() {
  for (int i = 0; i < GetResourceCount(); ++i) {
    auto* cluster = static_cast<cTerrainCluster*>(GetResourceByIndex(i));
    if (cluster && cluster->IsLoaded()) cluster->LoadPremadeTexture();
  }
}
