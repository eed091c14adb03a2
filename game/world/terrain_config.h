#pragma once
// cTerrainConfig: everything a terrain is built from, as the terrain file's
// CONF chunk stores it.
#include <cstdint>
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/math.h"

class VChunkFile;

class cTerrainConfig {
 public:
  static constexpr int kSkyFaces = 6;
  static constexpr int kGroundTextures = 16;
  // The largest heightfield side a configuration may ask for by size (it
  // comes from files): 64 tiles of 64 quads, plus the closing sample.
  static constexpr int kMaxHeightfieldSide = 4097;

  // The farthest fog start or end a configuration may hold: far beyond any
  // view, and well inside an int.
  static constexpr float kMaxFogDistance = 1.0e9f;

  // The longest file or texture name a stored configuration may hold.
  static constexpr int kMaxTextLength = 1024;

  cTerrainConfig();

  // Within the ranges a terrain can be built from.
  bool IsValid() const;
  // Copies every stored field (the water rebuild threshold is this
  // configuration's own and stays); whether the result is valid.
  bool CopyFrom(const cTerrainConfig& other);
  // Reads or writes the fields in file order by the direction of the file;
  // false when the chunk ends early or the file fails.
  bool Serialize(VChunkFile& file);

  bool IsFogEnabled() const { return m_fFogEnd > m_fFogStart; }

  std::int32_t m_iLeadValue = 3;  // kept, stored and copied; nothing reads it
  std::int32_t m_iTilesPerCluster[2] = {8, 8};
  std::int32_t m_iQuadsPerTile[2] = {8, 8};
  float m_fTextureScale[2] = {2.0f, 2.0f};
  VisBoundingBox_cl m_Bounds;
  std::uint32_t m_iBoundsReserved[2] = {0, 0};  // the padding words the file stores
  std::string m_sHeightmapFile = "heightmap.tex";
  std::int32_t m_iHeightfieldSize[2] = {-1, -1};
  float m_fReservedDistance = 16000.0f;  // kept, stored and copied; nothing reads it
  VisVector_cl m_vSunDirection{0.3f, 0.3f, -0.4f};
  bool m_bSunGlare = true;
  // front, back, left, right, top, bottom
  std::string m_sSkyFaces[kSkyFaces];
  VColorRef m_FogColor{180, 220, 255, 255};
  float m_fFogStart = 5000.0f;
  float m_fFogEnd = 20000.0f;
  std::string m_sGroundTextures[kGroundTextures];
  float m_fWaterLevel = -1400.0f;
  float m_fWaterRebuildThreshold = 2.0f;  // neither stored nor copied
  std::int32_t m_iClusters[2] = {8, 8};
  float m_fClusterWidth = 320.0f;
  float m_fClusterDepth = 320.0f;
};

// The shared default configuration.
extern const cTerrainConfig g_DefaultTerrainConfig;
