/*
 * Moves a tile's two stored bytes to or from a terrain chunk; loaded bytes pass through SetStored,
 * so refused ones leave the tile unchanged.
 */
#include "game/world/terrain_tile.h"

#include "platform/engine/chunk_file.h"

bool cTerrainTile::SerializeChunk(VChunkFile& file) {
  std::uint8_t bytes[2] = {m_iFlags, m_iTextureIndex};
  if (file.IsSaving()) return file.Write(bytes, 2) == 2;
  if (file.GetRemainingChunkBytes() < 2) return false;
  file.Read(bytes, 2);
  if (const char* error = SetStored(bytes[0], bytes[1])) {
    file.SetError(error);
    return false;
  }
  return true;
}
