#pragma once
// cTerrainCluster: a block of tiles sharing one ground colouring, a colour
// map of layer weights and the three ground textures it blends.
#include <cstdint>

#include "game/world/bitmap.h"

class VChunkFile;

class cTerrainCluster {
 public:
  static constexpr int kMapSize = 256;
  static constexpr int kLayers = 3;

  cTerrainCluster(int x, int y) : m_iX(x), m_iY(y) {}

  // The colour map (compressed when saving) and the three layer indices.
  // A load refuses layer indices outside the 16 ground textures.
  bool SerializeChunk(VChunkFile& file);

  int GetX() const { return m_iX; }
  int GetY() const { return m_iY; }
  cBitmap& GetColorMap() { return m_ColorMap; }
  const cBitmap& GetColorMap() const { return m_ColorMap; }

  std::int32_t m_iLayers[kLayers] = {0, 1, 2};

 private:
  int m_iX;
  int m_iY;
  cBitmap m_ColorMap;
};
