#pragma once
// cTerrainTile: one square of the tile grid as the terrain file keeps it:
// a flags byte (bit 0: hidden) and the ground texture index.
#include <cstddef>
#include <cstdint>

class VChunkFile;
class cCustomTerrain;
class cTerrainCluster;
struct cTerrainTileSlot;
class VisBoundingBox_cl;

class cTerrainTile {
 public:
  static constexpr std::uint8_t kFlagHidden = 1;
  static constexpr int kGroundTextures = 16;

  // Reads or writes the two bytes; a load refuses unknown flags and
  // texture indices outside the 16 ground textures.
  bool SerializeChunk(VChunkFile& file);
  // The two stored bytes taken in; the error's text (the tile unchanged),
  // or null.
  const char* SetStored(std::uint8_t flags, std::uint8_t textureIndex) {
    if (flags & ~kFlagHidden) return "Invalid tile flags";
    if (textureIndex >= kGroundTextures) return "Invalid tile texture index";
    m_iFlags = flags;
    m_iTextureIndex = textureIndex;
    return nullptr;
  }

  std::uint8_t m_iFlags = 0;
  std::uint8_t m_iTextureIndex = 0;

  // ---- Display: the tile's render slot and height range ----
  // Called for every tile of the visible window: realises the tile's
  // objects when it becomes shown and puts it into its block mesh.
  void Show(cCustomTerrain& terrain, int tx, int ty, cTerrainCluster* cluster);
  // Releases the tile's objects and takes it out of its block.
  void Hide(cCustomTerrain& terrain, int tx, int ty);
  // Between Show and Hide: in its block, with its objects realised.
  bool IsShown() const;
  // After a height or water change: the tile is rebuilt when next shown.
  void Refresh(cCustomTerrain& terrain, int tx, int ty);
  void InitHeightRange(const cCustomTerrain& terrain, int tx, int ty);
  // The range from the lowest and highest stored value of the tile's
  // samples (infinities for none), when the terrain's scaling keeps order.
  void TakeValueRange(const cCustomTerrain& terrain, float loValue, float hiValue);
  // TakeValueRange for count tiles from pairs of lowest and highest value.
  static void TakeValueRanges(const cCustomTerrain& terrain, cTerrainTile* tiles, const float* ranges,
                              std::size_t count);
  void GetBoundingBox(VisBoundingBox_cl* out, const cCustomTerrain& terrain, int tx, int ty) const;

  // The slot inside the owning cluster; none while that cluster holds no
  // render data.
  cTerrainTileSlot* m_pSlot = nullptr;
  // Whole world units, widened so the water level is always inside.
  std::int16_t m_iMinHeight = 32000;
  std::int16_t m_iMaxHeight = -32000;
};
