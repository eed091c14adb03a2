#include "game/world/terrain_config.h"

#include <cmath>

#include "platform/base/byte_io.h"
#include "platform/engine/chunk_file.h"

const cTerrainConfig g_DefaultTerrainConfig;

namespace {
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }  // false for NaN
bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }
bool Finite(const VisVector_cl& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

cTerrainConfig::cTerrainConfig() {
  m_Bounds.m_vMin.SetVector3(-32000.0f, -32000.0f, -2200.0f);
  m_Bounds.m_vMax.SetVector3(32000.0f, 32000.0f, 1800.0f);
  const char* faces[kSkyFaces] = {"sky\\c2b_nos3tc_front.tex", "sky\\c2b_nos3tc_back.tex", "sky\\c2b_nos3tc_left.tex",
                                  "sky\\c2b_nos3tc_right.tex", "sky\\c2b_nos3tc_top.tex",  ""};
  for (int i = 0; i < kSkyFaces; ++i) m_sSkyFaces[i] = faces[i];
  m_sGroundTextures[0] = "overlays\\GrasShort.tex";
  m_sGroundTextures[1] = "overlays\\sand02.dds";
  m_sGroundTextures[2] = "overlays\\ground06.dds";
}

bool cTerrainConfig::IsValid() const {
  for (int i = 0; i < 2; ++i) {
    if (!InRange(m_iTilesPerCluster[i], 1, 256)) return false;
    if (!InRange(m_iQuadsPerTile[i], 2, 512)) return false;
    if (!InRange(m_fTextureScale[i], 0.0001f, 1024.0f)) return false;
  }
  if (!Finite(m_Bounds.m_vMin) || !Finite(m_Bounds.m_vMax) || !m_Bounds.IsValid()) return false;
  // Without a heightmap the size makes the heightfield; a bilinear lookup
  // needs a cell, so two samples each way at least.
  if (m_sHeightmapFile.empty() && (!InRange(m_iHeightfieldSize[0], 2, kMaxHeightfieldSide) ||
                                   !InRange(m_iHeightfieldSize[1], 2, kMaxHeightfieldSide)))
    return false;
  if (!InRange(m_fWaterLevel, -100000.0f, 100000.0f)) return false;
  if (!InRange(m_fWaterRebuildThreshold, 0.0f, 100000.0f)) return false;
  // The fog distances become integers when the fog is switched on.
  if (!InRange(m_fFogStart, -kMaxFogDistance, kMaxFogDistance) ||
      !InRange(m_fFogEnd, -kMaxFogDistance, kMaxFogDistance))
    return false;
  return true;
}

bool cTerrainConfig::CopyFrom(const cTerrainConfig& other) {
  const float threshold = m_fWaterRebuildThreshold;
  *this = other;
  m_fWaterRebuildThreshold = threshold;
  return IsValid();
}

bool cTerrainConfig::Serialize(VChunkFile& file) {
  // Every field goes through one of these in file order; a load stops being
  // trusted at the first short read (the chunk file then holds the error).
  // On load each field is checked against what the chunk still holds
  // before it is read, so a short chunk fails here with the caller's text
  // rather than deep inside the chunk file.
  auto fits = [&file](int bytes) { return file.IsSaving() || file.GetRemainingChunkBytes() >= bytes; };
  auto i32 = [&](std::int32_t& v) { return fits(4) && file.Serialize(&v, 4, "i") == 4; };
  auto f32 = [&](float& v) { return fits(4) && file.Serialize(&v, 4, "f") == 4; };
  auto u32 = [&](std::uint32_t& v) { return fits(4) && file.Serialize(&v, 4, "i") == 4; };
  auto text = [&](std::string& s) {
    if (file.IsSaving()) return file.WriteString(s.c_str());
    std::int32_t length = 0;
    if (!i32(length) || length < 0 || length > kMaxTextLength || !fits(length)) return false;
    s.assign(static_cast<std::size_t>(length), '\0');
    return length == 0 || file.Read(s.data(), length) == length;
  };
  auto bytes = [&](std::uint8_t* p, int n) { return fits(n) && file.Serialize(p, n) == n; };
  auto vec = [&f32](VisVector_cl& v) { return f32(v.x) && f32(v.y) && f32(v.z); };

  bool ok = i32(m_iLeadValue) && i32(m_iTilesPerCluster[0]) && i32(m_iTilesPerCluster[1]) && i32(m_iQuadsPerTile[0]) &&
            i32(m_iQuadsPerTile[1]) && f32(m_fTextureScale[0]) && f32(m_fTextureScale[1]) && vec(m_Bounds.m_vMin) &&
            u32(m_iBoundsReserved[0]) && vec(m_Bounds.m_vMax) && u32(m_iBoundsReserved[1]) && f32(m_fWaterLevel) &&
            text(m_sHeightmapFile) && i32(m_iHeightfieldSize[0]) && i32(m_iHeightfieldSize[1]);
  if (!ok) return false;
  std::uint8_t glare = m_bSunGlare ? 1 : 0;
  if (!bytes(&glare, 1)) return false;
  m_bSunGlare = glare != 0;
  if (!vec(m_vSunDirection)) return false;
  for (std::string& face : m_sSkyFaces)
    if (!text(face)) return false;
  for (std::string& texture : m_sGroundTextures)
    if (!text(texture)) return false;
  std::uint8_t fog[4] = {m_FogColor.r, m_FogColor.g, m_FogColor.b, m_FogColor.a};
  if (!bytes(fog, 4)) return false;
  m_FogColor = VColorRef(fog[0], fog[1], fog[2], fog[3]);
  ok = f32(m_fFogStart) && f32(m_fFogEnd) && f32(m_fReservedDistance) && i32(m_iClusters[0]) && i32(m_iClusters[1]) &&
       f32(m_fClusterWidth) && f32(m_fClusterDepth);
  return ok && !file.HasError();
}
