#include "game/world/custom_terrain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "game/world/terrain_object_lists.h"
#include "game/world/terrain_object_store.h"
#include "platform/engine/image.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/services.h"
#include "platform/engine/vision.h"

VisVector_cl g_vLightDirection{0.0f, 0.0f, -1.0f};

namespace {
// Each component over the length, leaving zero components and a zero
// vector as they are.
void NormalizeParts(VisVector_cl& v) {
  const float len = v.GetLength();
  if (len == 0.0f) return;
  if (v.x != 0.0f) v.x /= len;
  if (v.y != 0.0f) v.y /= len;
  if (v.z != 0.0f) v.z /= len;
}

// A scaled grid coordinate as an index in 0 .. count - 1. The clamp runs on
// the float so NaN and huge values land on an edge instead of wrapping.
int ClampToIndex(float f, int count) {
  if (count <= 1 || !(f > 0.0f)) return 0;
  if (f >= static_cast<float>(count)) return count - 1;
  return std::min(static_cast<int>(f), count - 1);
}
}  // namespace

cCustomTerrain::cCustomTerrain() = default;

cCustomTerrain::~cCustomTerrain() {
  SetDepthShadowEnabled(false, nullptr);
  // Clusters and their slots go while the tiles they point at still exist.
  ReleaseClusters();
}

cTerrainObjects& cCustomTerrain::GetObjects() {
  if (!m_spObjects) {
    m_spObjects = std::make_shared<cTerrainObjects>(*this);
    if (!m_pObjectStore) m_pObjectStore = m_spObjects.get();
  }
  return *m_spObjects;
}

void cCustomTerrain::CollisionBoxHook(VisBaseEntity_cl*, int, const VisBoundingBox_cl&) {}

bool cCustomTerrain::Setup(const cTerrainConfig* config, bool buildHeightfield) {
  if (!config || !config->IsValid()) return false;
  // The layout the tiles and clusters are built with: clusters make their
  // meshes from whole 4 x 4 tile blocks, ground blocks index with 16 bits,
  // and the tile grid must divide into whole clusters.
  for (int i = 0; i < 2; ++i) {
    if (config->m_iTilesPerCluster[i] % 4 != 0) return false;
    if (config->m_iQuadsPerTile[i] > kMaxQuadsPerTile) return false;
    if (buildHeightfield && static_cast<std::int64_t>(config->m_iClusters[i]) * config->m_iTilesPerCluster[i] <= 0)
      return false;
  }
  auto layoutFits = [config](int width, int height) {
    const int samples[2] = {width, height};
    for (int i = 0; i < 2; ++i) {
      const int tiles = (samples[i] - 1) / config->m_iQuadsPerTile[i];
      if (tiles < 1 || tiles % config->m_iTilesPerCluster[i] != 0) return false;
    }
    return true;
  };
  const bool fromSize = config->m_sHeightmapFile.empty();
  if (buildHeightfield && fromSize && !layoutFits(config->m_iHeightfieldSize[0], config->m_iHeightfieldSize[1]))
    return false;

  m_Config.CopyFrom(*config);
  LoadGroundTextures(*config);

  if (buildHeightfield) {
    SetBounds(config->m_Bounds);
    if (!fromSize) {
      if (!LoadHeightmap(config->m_sHeightmapFile.c_str()))
        Vision::Error.FatalError("Could not load heightmap file '%s'", "heightmap.tex");
      if (!layoutFits(m_iHeightfieldWidth, m_iHeightfieldHeight)) {
        FreeHeightfield();
        return false;
      }
    } else if (!CreateHeightfield(config->m_iHeightfieldSize[0], config->m_iHeightfieldSize[1], true)) {
      return false;
    }
    m_Config.m_iHeightfieldSize[0] = m_iHeightfieldWidth;
    m_Config.m_iHeightfieldSize[1] = m_iHeightfieldHeight;
    // The stored quads per tile follow the heightfield; the tiles are built
    // from the values as passed in.
    const int samples[2] = {m_iHeightfieldWidth, m_iHeightfieldHeight};
    for (int i = 0; i < 2; ++i)
      m_Config.m_iQuadsPerTile[i] = static_cast<std::int32_t>(
          samples[i] / (static_cast<std::int64_t>(config->m_iClusters[i]) * config->m_iTilesPerCluster[i]));
    SetupTiles(config->m_iQuadsPerTile[0], config->m_iQuadsPerTile[1]);
    m_fTextureScale[0] = config->m_fTextureScale[0];
    m_fTextureScale[1] = config->m_fTextureScale[1];
    SetupClusters(config->m_iTilesPerCluster[0], config->m_iTilesPerCluster[1]);
  }
  SetWaterLevel(config->m_fWaterLevel, true);
  ApplySceneSettings(*config);
  m_bFog = config->IsFogEnabled();
  return true;
}

bool cCustomTerrain::GetConfig(cTerrainConfig* out) const {
  if (!out) return false;
  return out->CopyFrom(m_Config);
}

void cCustomTerrain::SetSunDirection(const VisVector_cl& dir) {
  g_vLightDirection = dir;
  NormalizeParts(g_vLightDirection);
  if (VisVolumetricGlare_cl* glare = GetSunGlare())
    glare->SetDirection(VisVector_cl(-g_vLightDirection.x, -g_vLightDirection.y, -g_vLightDirection.z));
}

void cCustomTerrain::SetWaterLevel(float level, bool force) {
  m_fWaterLevel = level;
  m_Config.m_fWaterLevel = level;
  if (force || std::fabs(level - m_fLastWaterRebuild) >= m_Config.m_fWaterRebuildThreshold) {
    m_fLastWaterRebuild = level;
    ++m_iWaterRefreshes;
    if (m_bLoadingFile) {
      // The file's tiles were just made: none is shown or has a collision
      // mesh yet, and their ranges wait for the file's heights.
      m_bTileRangesStale = true;
    } else {
      for (int x = 0; x < m_iTileCountX; ++x)
        for (int y = 0; y < m_iTileCountY; ++y) GetTile(x, y)->Refresh(*this, x, y);
    }
  }
}

bool cCustomTerrain::CreateHeightfield(int width, int height, bool fill) {
  if (width < 1 || height < 1) return false;
  // Sizes come from files and images; keep width x height well inside int.
  if (width > cTerrainConfig::kMaxHeightfieldSide || height > cTerrainConfig::kMaxHeightfieldSide) return false;
  FreeHeightfield();
  m_iHeightfieldWidth = width;
  m_iHeightfieldHeight = height;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  m_fHeightData.assign(count, fill ? 0.5f : 0.0f);
  m_fHeightDataCopy.clear();
  m_bCopyShared = true;
  UpdateMetrics();
  return true;
}

void cCustomTerrain::FreeHeightfield() {
  // The first array keeps its storage: a terrain loaded again (of the
  // same size, as a mission restart is) fills it without fresh pages.
  m_fHeightData.clear();
  m_fHeightDataCopy.clear();
  m_fHeightDataCopy.shrink_to_fit();
  m_bCopyShared = true;
  m_iHeightfieldWidth = 0;
  m_iHeightfieldHeight = 0;
}

bool cCustomTerrain::SetHeightsFromMap(int width, int height, int bytesPerValue, const std::uint8_t* values) {
  if (bytesPerValue != 1 && bytesPerValue != 2 && bytesPerValue != 4) return false;
  if (!values || !CreateHeightfield(width, height, false)) return false;
  const float scale = bytesPerValue == 1 ? 1.0f / 255.0f : bytesPerValue == 2 ? 1.0f / 65535.0f : 0x1p-32f;
  const std::size_t count = m_fHeightData.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = values + i * static_cast<std::size_t>(bytesPerValue);
    std::uint32_t v = p[0];
    if (bytesPerValue >= 2) v |= static_cast<std::uint32_t>(p[1]) << 8;
    if (bytesPerValue == 4) v |= (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    m_fHeightData[i] = static_cast<float>(v) * scale;
  }
  CopyHeights();
  UpdateMetrics();
  return true;
}

bool cCustomTerrain::LoadHeightmap(const char* file) {
  if (!file) return false;
  Image_cl image(1);
  if (image.Load(file, Vision::File.GetManager()) < 0) return false;
  m_sHeightmapName = file;
  bool read = false;
  if (const Image_cl::Map* map = image.HasHeightMap() ? image.GetHeightMap(0) : nullptr) {
    const int bytes = map->GetBytesPerValue();
    if (bytes == 1 || bytes == 2 || bytes == 4) {
      read = SetHeightsFromMap(map->GetWidth(), map->GetHeight(), bytes, map->GetData());
    } else if (!CreateHeightfield(image.GetWidth(), image.GetHeight(), false)) {
      return false;
    }
  } else {
    if (!CreateHeightfield(image.GetWidth(), image.GetHeight(), false)) return false;
    const Image_cl::Map* colours = image.HasColorMap() ? image.GetColorMap(0) : nullptr;
    if (colours && colours->GetBytesPerValue() == 3 && colours->GetDataSize() >= m_fHeightData.size() * 3) {
      const std::uint8_t* p = colours->GetData();
      for (std::size_t i = 0; i < m_fHeightData.size(); ++i, p += 3)
        m_fHeightData[i] = static_cast<float>(p[0] + p[1] + p[2]) / 765.0f;
      CopyHeights();
      read = true;
    }
  }
  UpdateMetrics();
  // The tiles' height ranges were taken from the heights just replaced.
  InitTiles();
  return read;
}

void cCustomTerrain::SetBounds(const VisBoundingBox_cl& box) {
  m_Bounds = box;
  m_fGroundPlaneDistance = box.m_vMin.z;
  m_fHeightRange = box.m_vMax.z - box.m_vMin.z;
  UpdateMetrics();
}

void cCustomTerrain::UpdateMetrics() {
  const float width = m_Bounds.m_vMax.x - m_Bounds.m_vMin.x;
  const float depth = m_Bounds.m_vMax.y - m_Bounds.m_vMin.y;
  if (width > 0.0f && depth > 0.0f) {
    m_fInvWidth = 1.0f / width;
    m_fInvDepth = 1.0f / depth;
    m_fSamplesPerUnitX = static_cast<float>(m_iHeightfieldWidth - 1) / width;
    m_fSamplesPerUnitY = static_cast<float>(m_iHeightfieldHeight - 1) / depth;
    m_fClustersPerUnitX = static_cast<float>(m_iClusterCountX) / width;
    m_fClustersPerUnitY = static_cast<float>(m_iClusterCountY) / depth;
  } else {
    m_fClustersPerUnitX = m_fClustersPerUnitY = 0.0f;
  }
  if (m_iTileCountX >= 1 && m_iTileCountY >= 1) {
    m_fTileSizeX = width / static_cast<float>(m_iTileCountX);
    m_fTileSizeY = depth / static_cast<float>(m_iTileCountY);
    m_fInvTileSizeX = m_fTileSizeX != 0.0f ? 1.0f / m_fTileSizeX : 0.0f;
    m_fInvTileSizeY = m_fTileSizeY != 0.0f ? 1.0f / m_fTileSizeY : 0.0f;
    m_fQuadSizeX = m_fTileSizeX / static_cast<float>(m_iQuadsPerTileX);
    m_fQuadSizeY = m_fTileSizeY / static_cast<float>(m_iQuadsPerTileY);
  } else {
    m_fTileSizeX = m_fTileSizeY = m_fInvTileSizeX = m_fInvTileSizeY = 0.0f;
  }
}

void cCustomTerrain::SetupTiles(int quadsX, int quadsY) {
  // The clusters' slots point into the tile array about to be replaced.
  ReleaseClusters();
  m_iQuadsPerTileX = quadsX;
  m_iQuadsPerTileY = quadsY;
  m_iTileCountX = (m_iHeightfieldWidth - 1) / quadsX;
  m_iTileCountY = (m_iHeightfieldHeight - 1) / quadsY;
  m_Tiles.assign(static_cast<std::size_t>(m_iTileCountX) * static_cast<std::size_t>(m_iTileCountY), cTerrainTile{});
  UpdateMetrics();
}

void cCustomTerrain::InitTiles() {
  m_bTileRangesStale = false;
  const int w = m_iHeightfieldWidth, h = m_iHeightfieldHeight;
  if (!SampleScaleKeepsOrder() || m_Tiles.empty() || w < 1 || h < 1) {
    for (int y = 0; y < m_iTileCountY; ++y)
      for (int x = 0; x < m_iTileCountX; ++x) GetTile(x, y)->InitHeightRange(*this, x, y);
    return;
  }
  // A tile row at a time: the rows of its samples are folded column by
  // column into a lowest and highest value per column (which runs over
  // whole rows at once), then each tile takes those of its columns. The
  // same comparisons as a tile's own walk, so NaN is passed over alike.
  const float* values = CopyArray().data();
  const int columns = std::min(m_iTileCountX * m_iQuadsPerTileX, w - 1) + 1;
  std::vector<float> lows(static_cast<std::size_t>(columns)), highs(static_cast<std::size_t>(columns));
  for (int ty = 0; ty < m_iTileCountY; ++ty) {
    const int y0 = ty * m_iQuadsPerTileY, y1 = std::min(y0 + m_iQuadsPerTileY, h - 1);
    std::fill(lows.begin(), lows.end(), std::numeric_limits<float>::infinity());
    std::fill(highs.begin(), highs.end(), -std::numeric_limits<float>::infinity());
    float* lo = lows.data();
    float* hi = highs.data();
    for (int sy = y0; sy <= y1; ++sy) {
      const float* row = values + static_cast<std::size_t>(sy) * static_cast<std::size_t>(w);
      for (int x = 0; x < columns; ++x) {
        const float v = row[x];
        lo[x] = v < lo[x] ? v : lo[x];
        hi[x] = v > hi[x] ? v : hi[x];
      }
    }
    for (int tx = 0; tx < m_iTileCountX; ++tx) {
      const int x0 = tx * m_iQuadsPerTileX, x1 = std::min(x0 + m_iQuadsPerTileX, w - 1);
      float loValue = std::numeric_limits<float>::infinity();
      float hiValue = -loValue;
      for (int x = x0; x <= x1; ++x) {
        loValue = lo[x] < loValue ? lo[x] : loValue;
        hiValue = hi[x] > hiValue ? hi[x] : hiValue;
      }
      GetTile(tx, ty)->TakeValueRange(*this, loValue, hiValue);
    }
  }
}

namespace {
// The exponent bits plus their lowest bit carry into the sign bit only when
// they are all set, so the sign bit of an OR of these tells whether a NaN
// or an infinity was among the values: plain integer steps that vectorise.
constexpr std::uint32_t kNotFinite = 0x80000000u;
inline std::uint32_t CheckBits(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7F800000u) + 0x00800000u; }
std::uint32_t CheckBits(const float* values, std::size_t n) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < n; ++i) bits |= CheckBits(values[i]);
  return bits;
}

#if defined(__x86_64__) || defined(__i386__)
// Where the processor has AVX: sixteen columns at a time, as the SSE loop
// below does eight. The columns done (a multiple of 16); *bad when a value
// among them is NaN or infinite.
__attribute__((target("avx"))) int FoldColumnsAvx(const float* values, std::size_t w, int y0, int y1, int columns,
                                                  float* lows, float* highs, bool* bad) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  __m256 check = _mm256_setzero_ps();
  int x = 0;
  for (; x + 16 <= columns; x += 16) {
    const float* p = values + static_cast<std::size_t>(y0) * w + static_cast<std::size_t>(x);
    __m256 lo0 = _mm256_set1_ps(kInf), hi0 = _mm256_set1_ps(-kInf), lo1 = lo0, hi1 = hi0;
    __m256 sum0 = _mm256_setzero_ps(), sum1 = sum0;
    for (int sy = y0; sy <= y1; ++sy, p += w) {
      const __m256 v0 = _mm256_loadu_ps(p), v1 = _mm256_loadu_ps(p + 8);
      sum0 = _mm256_add_ps(sum0, _mm256_sub_ps(v0, v0));
      sum1 = _mm256_add_ps(sum1, _mm256_sub_ps(v1, v1));
      lo0 = _mm256_min_ps(lo0, v0);
      hi0 = _mm256_max_ps(hi0, v0);
      lo1 = _mm256_min_ps(lo1, v1);
      hi1 = _mm256_max_ps(hi1, v1);
    }
    check = _mm256_add_ps(check, _mm256_add_ps(sum0, sum1));
    _mm256_storeu_ps(lows + x, lo0);
    _mm256_storeu_ps(highs + x, hi0);
    _mm256_storeu_ps(lows + x + 8, lo1);
    _mm256_storeu_ps(highs + x + 8, hi1);
  }
  *bad = _mm256_movemask_ps(_mm256_cmp_ps(check, check, _CMP_UNORD_Q)) != 0;
  return x;
}

bool HasAvx() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}
#endif

// Rows y0 .. y1 of a field w values wide, folded column by column into
// each of its first `columns` columns' lowest and highest value (taken as
// v < lo ? v : lo, row after row, from an empty range); the check bits of
// the values folded.
std::uint32_t FoldColumns(const float* values, std::size_t w, int y0, int y1, int columns, float* lows, float* highs) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::uint32_t bits = 0;
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx()) {
    bool bad = false;
    x = FoldColumnsAvx(values, w, y0, y1, columns, lows, highs, &bad);
    if (bad) bits |= kNotFinite;
  }
#endif
#if defined(__SSE2__)
  // Eight columns at a time, kept in registers down the rows. v - v is
  // zero for a finite value and NaN for the others, and a sum with a NaN
  // in it stays NaN, so one sum checks them all. Of a set of finite values
  // MINPS and MAXPS give the lowest and highest whatever their order (but
  // for the sign of a zero, which the rounding to whole units loses).
  __m128 check = _mm_setzero_ps();
  for (; x + 8 <= columns; x += 8) {
    const float* p = values + static_cast<std::size_t>(y0) * w + static_cast<std::size_t>(x);
    __m128 lo0 = _mm_set1_ps(kInf), hi0 = _mm_set1_ps(-kInf), lo1 = lo0, hi1 = hi0;
    __m128 sum0 = _mm_setzero_ps(), sum1 = sum0;
    for (int sy = y0; sy <= y1; ++sy, p += w) {
      const __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 4);
      sum0 = _mm_add_ps(sum0, _mm_sub_ps(v0, v0));
      sum1 = _mm_add_ps(sum1, _mm_sub_ps(v1, v1));
      lo0 = _mm_min_ps(lo0, v0);
      hi0 = _mm_max_ps(hi0, v0);
      lo1 = _mm_min_ps(lo1, v1);
      hi1 = _mm_max_ps(hi1, v1);
    }
    check = _mm_add_ps(check, _mm_add_ps(sum0, sum1));
    _mm_storeu_ps(lows + x, lo0);
    _mm_storeu_ps(highs + x, hi0);
    _mm_storeu_ps(lows + x + 4, lo1);
    _mm_storeu_ps(highs + x + 4, hi1);
  }
  if (_mm_movemask_ps(_mm_cmpunord_ps(check, check)) != 0) bits |= kNotFinite;
#endif
  for (; x < columns; ++x) {
    const float* p = values + static_cast<std::size_t>(y0) * w + static_cast<std::size_t>(x);
    float lo = kInf, hi = -kInf;
    for (int sy = y0; sy <= y1; ++sy, p += w) {
      const float v = *p;
      bits |= CheckBits(v);
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    lows[x] = lo;
    highs[x] = hi;
  }
  return bits;
}
}  // namespace

bool cCustomTerrain::TakeHeights(const float* values) {
  const int w = m_iHeightfieldWidth, h = m_iHeightfieldHeight;
  if (!values || w < 1 || h < 1) return false;
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // Every value is checked (NaN and the infinities have every exponent bit
  // set), and each tile row's samples are folded into their columns' lowest
  // and highest value, then each tile takes those of its columns, as
  // InitTiles does. The tiles' ranges are kept aside until every value has
  // passed: a field with one bad value is refused whole, before any of it
  // is taken, so none of it can reach the integer conversions of the tile,
  // water and collision builders.
  const bool fold = SampleScaleKeepsOrder() && !m_Tiles.empty();
  const int columns = fold ? std::min(m_iTileCountX * m_iQuadsPerTileX, w - 1) + 1 : 0;
  std::vector<float> lows(static_cast<std::size_t>(columns)), highs(static_cast<std::size_t>(columns));
  std::vector<float> ranges(fold ? static_cast<std::size_t>(m_iTileCountX) * m_iTileCountY * 2 : 0);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::uint32_t bits = 0;
  int foldedRows = 0;  // rows 0 .. foldedRows - 1 were checked in their first `columns` columns
  for (int ty = 0; fold && ty < m_iTileCountY; ++ty) {
    const int y0 = ty * m_iQuadsPerTileY, y1 = std::min(y0 + m_iQuadsPerTileY, h - 1);
    if (y0 <= y1) {
      bits |= FoldColumns(values, static_cast<std::size_t>(w), y0, y1, columns, lows.data(), highs.data());
      foldedRows = std::max(foldedRows, y1 + 1);
    } else {
      // No samples: an empty range, as in InitTiles.
      std::fill(lows.begin(), lows.end(), kInf);
      std::fill(highs.begin(), highs.end(), -kInf);
    }
    float* r = &ranges[static_cast<std::size_t>(ty) * static_cast<std::size_t>(m_iTileCountX) * 2];
    int tx = 0;
#if defined(__SSE2__)
    // Tiles a whole number of four columns wide: their columns' ranges
    // folded four at a time, then across the four, then with the column
    // they share with the next tile. With every value finite the order of
    // the fold changes nothing (of zeros' signs neither: the ranges are
    // rounded to whole units).
    if (m_iQuadsPerTileX % 4 == 0 && columns == m_iTileCountX * m_iQuadsPerTileX + 1) {
      const int q = m_iQuadsPerTileX;
      for (; tx < m_iTileCountX; ++tx) {
        const float* lo = lows.data() + static_cast<std::size_t>(tx) * q;
        const float* hi = highs.data() + static_cast<std::size_t>(tx) * q;
        __m128 l = _mm_loadu_ps(lo), u = _mm_loadu_ps(hi);
        for (int g = 4; g < q; g += 4) {
          l = _mm_min_ps(l, _mm_loadu_ps(lo + g));
          u = _mm_max_ps(u, _mm_loadu_ps(hi + g));
        }
        l = _mm_min_ps(l, _mm_shuffle_ps(l, l, _MM_SHUFFLE(1, 0, 3, 2)));
        u = _mm_max_ps(u, _mm_shuffle_ps(u, u, _MM_SHUFFLE(1, 0, 3, 2)));
        l = _mm_min_ss(l, _mm_shuffle_ps(l, l, _MM_SHUFFLE(2, 3, 0, 1)));
        u = _mm_max_ss(u, _mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 0, 1)));
        r[tx * 2] = _mm_cvtss_f32(_mm_min_ss(l, _mm_load_ss(lo + q)));
        r[tx * 2 + 1] = _mm_cvtss_f32(_mm_max_ss(u, _mm_load_ss(hi + q)));
      }
    }
#endif
    for (; tx < m_iTileCountX; ++tx) {
      const int x0 = tx * m_iQuadsPerTileX, x1 = std::min(x0 + m_iQuadsPerTileX, w - 1);
      float loValue = kInf, hiValue = -kInf;
      for (int x = x0; x <= x1; ++x) {
        loValue = lows[static_cast<std::size_t>(x)] < loValue ? lows[static_cast<std::size_t>(x)] : loValue;
        hiValue = highs[static_cast<std::size_t>(x)] > hiValue ? highs[static_cast<std::size_t>(x)] : hiValue;
      }
      r[tx * 2] = loValue;
      r[tx * 2 + 1] = hiValue;
    }
  }
  // The values the fold did not see.
  if (columns < w)
    for (int sy = 0; sy < foldedRows; ++sy)
      bits |= CheckBits(values + static_cast<std::size_t>(sy) * static_cast<std::size_t>(w) + columns,
                        static_cast<std::size_t>(w - columns));
  bits |= CheckBits(values + static_cast<std::size_t>(foldedRows) * static_cast<std::size_t>(w),
                    static_cast<std::size_t>(h - foldedRows) * static_cast<std::size_t>(w));
  if (bits & kNotFinite) return false;
  float* heights = ReplaceHeights();
  if (heights != values) std::memcpy(heights, values, count * sizeof(float));
  if (!fold) {
    InitTiles();
    return true;
  }
  m_bTileRangesStale = false;
  // The ranges lie in the tiles' own order, row after row.
  cTerrainTile::TakeValueRanges(*this, m_Tiles.data(), ranges.data(), std::min(m_Tiles.size(), ranges.size() / 2));
  return true;
}

void cCustomTerrain::SetupClusters(int tilesPerClusterX, int tilesPerClusterY) {
  ReleaseClusters();
  m_iTilesPerClusterX = tilesPerClusterX;
  m_iTilesPerClusterY = tilesPerClusterY;
  m_iClusterCountX = m_iTileCountX / tilesPerClusterX;
  m_iClusterCountY = m_iTileCountY / tilesPerClusterY;
  m_spCluster.resize(static_cast<std::size_t>(m_iClusterCountX) * static_cast<std::size_t>(m_iClusterCountY));
  UpdateMetrics();
}

void cCustomTerrain::ReleaseTiles() {
  m_Tiles.clear();
  m_iTileCountX = m_iTileCountY = 0;
}

cTerrainTile* cCustomTerrain::GetTile(int tx, int ty) {
  if (tx < 0 || ty < 0 || tx >= m_iTileCountX || ty >= m_iTileCountY) return nullptr;
  return &m_Tiles[static_cast<std::size_t>(ty) * static_cast<std::size_t>(m_iTileCountX) +
                  static_cast<std::size_t>(tx)];
}

void cCustomTerrain::WorldToTile(const VisVector_cl& p, int* tx, int* ty) const {
  if (tx) *tx = ClampToIndex((p.x - m_Bounds.m_vMin.x) * m_fInvTileSizeX, m_iTileCountX);
  if (ty) *ty = ClampToIndex((p.y - m_Bounds.m_vMin.y) * m_fInvTileSizeY, m_iTileCountY);
}

void cCustomTerrain::WorldToCluster(const VisVector_cl& p, int* cx, int* cy) const {
  if (cx) *cx = ClampToIndex((p.x - m_Bounds.m_vMin.x) * m_fClustersPerUnitX, m_iClusterCountX);
  if (cy) *cy = ClampToIndex((p.y - m_Bounds.m_vMin.y) * m_fClustersPerUnitY, m_iClusterCountY);
}

void cCustomTerrain::WorldToUnit(const VisVector_cl& p, float* u, float* v) const {
  if (u) *u = (p.x - m_Bounds.m_vMin.x) * m_fInvWidth;
  if (v) *v = (p.y - m_Bounds.m_vMin.y) * m_fInvDepth;
}

float cCustomTerrain::TileToWorldX(int tx, float fraction) const {
  return (static_cast<float>(tx) + fraction) * m_fTileSizeX + m_Bounds.m_vMin.x;
}

float cCustomTerrain::TileToWorldY(int ty, float fraction) const {
  return (static_cast<float>(ty) + fraction) * m_fTileSizeY + m_Bounds.m_vMin.y;
}

float cCustomTerrain::GetSampleHeight(int sx, int sy) const {
  return ScaleSample(CopyArray()[static_cast<std::size_t>(sy) * static_cast<std::size_t>(m_iHeightfieldWidth) +
                                 static_cast<std::size_t>(sx)]);
}

float cCustomTerrain::GetHeightBilinear(float sx, float sy, bool useCopy) const {
  const int width = m_iHeightfieldWidth;
  const int height = m_iHeightfieldHeight;
  if (width <= 0 || height <= 0) return 0.0f;
  // Clamped as floats: left of or below the field is its edge (NaN too),
  // and the last column and row are read 99% of the way across the last
  // cell so the right and lower neighbours stay inside.
  if (!(sx >= 0.0f)) sx = 0.0f;
  if (!(sy >= 0.0f)) sy = 0.0f;
  if (sx >= static_cast<float>(width - 1)) sx = std::max(0.0f, static_cast<float>(width) - 1.01f);
  if (sy >= static_cast<float>(height - 1)) sy = std::max(0.0f, static_cast<float>(height) - 1.01f);
  const int ix = static_cast<int>(sx);
  const int iy = static_cast<int>(sy);
  const int ix1 = std::min(ix + 1, width - 1);
  const int iy1 = std::min(iy + 1, height - 1);
  const HeightArray& a = useCopy ? CopyArray() : m_fHeightData;
  auto at = [&a, width](int x, int y) {
    return a[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  };
  const float tx = sx - static_cast<float>(ix);
  const float ty = sy - static_cast<float>(iy);
  const float h = ((1.0f - tx) * at(ix, iy) + tx * at(ix1, iy)) * (1.0f - ty) +
                  ((1.0f - tx) * at(ix, iy1) + tx * at(ix1, iy1)) * ty;
  return h * m_fHeightRange + m_Bounds.m_vMin.z;
}

float cCustomTerrain::GetHeightAt(const VisVector_cl& p, bool useCopy) const {
  return GetHeightBilinear(SampleX(p.x), SampleY(p.y), useCopy);
}

bool cCustomTerrain::IsAtOrBelowWater(const VisVector_cl& p) const { return GetHeightAt(p, false) <= m_fWaterLevel; }

void cCustomTerrain::GetNormalAtSample(float sx, float sy, VisVector_cl* out) const {
  if (!out) return;
  constexpr float d = 0.01f;
  const VisVector_cl ex(2.0f * d * m_fQuadSizeX, 0.0f,
                        GetHeightBilinear(sx + d, sy, false) - GetHeightBilinear(sx - d, sy, false));
  const VisVector_cl ey(0.0f, 2.0f * d * m_fQuadSizeY,
                        GetHeightBilinear(sx, sy + d, false) - GetHeightBilinear(sx, sy - d, false));
  VisVector_cl n = ex.Cross(ey);
  NormalizeParts(n);
  *out = n;
}

void cCustomTerrain::GetNormalAt(const VisVector_cl& p, VisVector_cl* out) const {
  GetNormalAtSample(SampleX(p.x), SampleY(p.y), out);
}

VColorRef cCustomTerrain::GetSlopeShade(float sx, float sy) const {
  VisVector_cl n;
  GetNormalAtSample(sx, sy, &n);
  float s = -g_vLightDirection.Dot(n) * 1.4f;
  // Also catches NaN from a degenerate normal.
  if (!(s >= 0.1f)) s = 0.1f;
  if (s > 1.0f) s = 1.0f;
  const auto g = static_cast<std::uint8_t>(static_cast<int>(s * 255.0f));
  return VColorRef(g, g, g, 255);
}

VColorRef cCustomTerrain::GetSlopeShadeAt(const VisVector_cl& p) const {
  return GetSlopeShade(SampleX(p.x), SampleY(p.y));
}
