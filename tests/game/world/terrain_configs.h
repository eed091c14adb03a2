#pragma once
// Terrain configurations built from their sizes alone, with no heightmap
// file, for tests that make a terrain of their own.
#include "game/world/terrain_config.h"

namespace world_test {

inline cTerrainConfig GridConfig(int samples, int quads, int tilesPerCluster, int clusters) {
  cTerrainConfig c;
  c.m_sHeightmapFile.clear();
  c.m_iHeightfieldSize[0] = c.m_iHeightfieldSize[1] = samples;
  c.m_iQuadsPerTile[0] = c.m_iQuadsPerTile[1] = quads;
  c.m_iTilesPerCluster[0] = c.m_iTilesPerCluster[1] = tilesPerCluster;
  c.m_iClusters[0] = c.m_iClusters[1] = clusters;
  return c;
}

// The same over a square of side units from the origin, height units high.
inline cTerrainConfig GridConfig(int samples, int quads, int tilesPerCluster, int clusters, float side,
                                 float height) {
  cTerrainConfig c = GridConfig(samples, quads, tilesPerCluster, clusters);
  c.m_Bounds.m_vMin.SetVector3(0, 0, 0);
  c.m_Bounds.m_vMax.SetVector3(side, side, height);
  return c;
}

}  // namespace world_test
