// The terrains the terrain tool staged: every cluster that holds both land
// and water has its ground painted with more than one layer (sand along the
// shore, rock on slopes, grass or snow elsewhere), read from the files as
// the game reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/world/bitmap.h"
#include "game/world/terrain_chunk_file.h"
#include "game/world/terrain_config.h"
#include "platform/engine/chunk_file.h"
#include "tests/support/memory_streams.h"

namespace fs = std::filesystem;

namespace {

struct Cluster {
  int x = 0, y = 0;
  cBitmap map;
  std::int32_t layers[3] = {0, 0, 0};
};

// Reads the chunks the painting depends on.
class StagedTerrain : public VChunkFile {
 public:
  cTerrainConfig config;
  int width = 0, height = 0;
  std::vector<float> heights;
  std::deque<Cluster> clusters;

 protected:
  void OnChunk(std::uint32_t id) override {
    if (id == cTerrainChunkFile::kCONF) {
      if (!config.Serialize(*this)) SetError("configuration");
    } else if (id == cTerrainChunkFile::kHVAL) {
      Read(&width, 4, "i");
      Read(&height, 4, "i");
      heights.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      Read(heights.data(), static_cast<int>(heights.size() * 4), "f");
    } else if (id == cTerrainChunkFile::kCLST) {
      const int tilesX = (width - 1) / config.m_iQuadsPerTile[0];
      const int tilesY = (height - 1) / config.m_iQuadsPerTile[1];
      const int countX = tilesX / config.m_iTilesPerCluster[0];
      const int countY = tilesY / config.m_iTilesPerCluster[1];
      for (int cy = 0; cy < countY; ++cy)
        for (int cx = 0; cx < countX; ++cx) {
          std::uint8_t present = 0;
          if (Read(&present, 1) != 1) return;
          if (!present) continue;
          Cluster& c = clusters.emplace_back();
          c.x = cx;
          c.y = cy;
          if (!c.map.SerializeChunk(*this, true)) return;
          Read(c.layers, 12, "i");
        }
    }
  }
};

// The layer a colour-map texel gives most weight: the first layer where
// alpha and colour are dark, the second where alpha is bright, the third
// where the colour is bright.
int LayerOf(const std::uint8_t* px) {
  const float a = static_cast<float>(px[3]) / 255.0f;
  const float b = (static_cast<float>(px[0]) + static_cast<float>(px[1]) + static_cast<float>(px[2])) / 3.0f / 255.0f;
  const float w[3] = {(1 - a) * (1 - b), a * (1 - b), b};
  return static_cast<int>(std::max_element(w, w + 3) - w);
}

}  // namespace

TEST(StagedTerrain, ClustersWithLandAndWaterShowMoreThanOneGroundLayer) {
  const fs::path folder = fs::path(VELMORA_STAGE_DIR) / "gfx" / "terrain";
  int terrains = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".PCTerrain") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++terrains;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StagedTerrain file;
    ASSERT_TRUE(file.Open(new test_streams::MemoryIn<std::vector<std::uint8_t>>(bytes)));
    file.ParseFile();
    ASSERT_TRUE(file.Close()) << file.GetLastError();
    ASSERT_FALSE(file.clusters.empty());

    const cTerrainConfig& config = file.config;
    const float range = config.m_Bounds.m_vMax.z - config.m_Bounds.m_vMin.z;
    const int clustersX = (file.width - 1) / config.m_iQuadsPerTile[0] / config.m_iTilesPerCluster[0];
    const int clustersY = (file.height - 1) / config.m_iQuadsPerTile[1] / config.m_iTilesPerCluster[1];
    const int cellX = (file.width - 1) / clustersX;
    const int cellY = (file.height - 1) / clustersY;
    int shores = 0;
    for (const Cluster& c : file.clusters) {
      // Land and water under this cluster?
      bool land = false, water = false;
      for (int j = c.y * cellY; j <= (c.y + 1) * cellY; ++j)
        for (int i = c.x * cellX; i <= (c.x + 1) * cellX; ++i) {
          const float z = file.heights[static_cast<std::size_t>(j) * file.width + i] * range + config.m_Bounds.m_vMin.z;
          (z > config.m_fWaterLevel ? land : water) = true;
        }
      if (!land || !water) continue;
      ++shores;
      ASSERT_NE(c.map.GetData(), nullptr);
      ASSERT_EQ(c.map.GetBytesPerPixel(), 4);
      // A layer counts when it covers a visible part of the map.
      int texels[3] = {0, 0, 0};
      const std::size_t n = static_cast<std::size_t>(c.map.GetWidth()) * c.map.GetHeight();
      for (std::size_t k = 0; k < n; ++k) ++texels[LayerOf(c.map.GetData() + k * 4)];
      const int shown =
          static_cast<int>(std::count_if(texels, texels + 3, [n](int t) { return t * 200 >= static_cast<int>(n); }));
      EXPECT_GE(shown, 2) << "cluster " << c.x << "," << c.y << ": " << texels[0] << " " << texels[1] << " "
                          << texels[2];
    }
    EXPECT_GT(shores, 0) << "a demo map with a shore";
  }
  EXPECT_GE(terrains, 4);
}
