#include "game/world/terrain_cluster.h"

#include "platform/engine/chunk_file.h"

bool cTerrainCluster::SerializeChunk(VChunkFile& file) {
  if (file.IsSaving() && !m_ColorMap.GetData()) {
    // A cluster that was never filled saves a blank map of its size.
    m_ColorMap.Create(kMapSize, kMapSize, 4);
    m_ColorMap.Allocate();
  }
  if (!m_ColorMap.SerializeChunk(file, true)) return false;
  for (std::int32_t& layer : m_iLayers) {
    if (file.IsLoading() && file.GetRemainingChunkBytes() < 4) return false;
    if (file.Serialize(&layer, 4, "i") != 4) return false;
    // Layers pick ground textures by index.
    if (layer < 0 || layer >= 16) return false;
  }
  return !file.HasError();
}
