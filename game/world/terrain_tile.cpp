#include "game/world/terrain_tile.h"

#include "platform/engine/chunk_file.h"

bool cTerrainTile::SerializeChunk(VChunkFile& file) {
  std::uint8_t bytes[2] = {m_iFlags, m_iTextureIndex};
  if (file.IsSaving()) return file.Write(bytes, 2) == 2;
  if (file.GetRemainingChunkBytes() < 2) return false;
  file.Read(bytes, 2);
  if (bytes[0] & ~kFlagHidden) {
    file.SetError("Invalid tile flags");
    return false;
  }
  if (bytes[1] >= kGroundTextures) {
    file.SetError("Invalid tile texture index");
    return false;
  }
  m_iFlags = bytes[0];
  m_iTextureIndex = bytes[1];
  return true;
}
