#pragma once
// cTerrainTile: one square of the tile grid as the terrain file keeps it:
// a flags byte (bit 0: hidden) and the ground texture index.
#include <cstdint>

class VChunkFile;

class cTerrainTile {
 public:
  static constexpr std::uint8_t kFlagHidden = 1;
  static constexpr int kGroundTextures = 16;

  // Reads or writes the two bytes; a load refuses unknown flags and
  // texture indices outside the 16 ground textures.
  bool SerializeChunk(VChunkFile& file);

  std::uint8_t m_iFlags = 0;
  std::uint8_t m_iTextureIndex = 0;
};
