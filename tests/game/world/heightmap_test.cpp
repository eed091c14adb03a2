#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/world/custom_terrain.h"
#include "platform/engine/services.h"
#include "tests/game/world/image_files.h"
#include "tests/game/world/terrain_configs.h"

namespace {

class Heightmap : public world_test::ImageFolder {};

TEST_F(Heightmap, ImageGreyLevelsBecomeHeights) {
  // 3 x 2 grey levels, written as RGB.
  const std::vector<unsigned char> grey = {0, 51, 255, 102, 204, 153};
  std::vector<unsigned char> rgb;
  for (unsigned char g : grey) rgb.insert(rgb.end(), {g, g, g});
  Png("hm.png", 3, 2, 3, rgb);
  cCustomTerrain terrain;
  ASSERT_TRUE(terrain.LoadHeightmap("HM.png"));
  ASSERT_EQ(terrain.GetHeightfieldWidth(), 3);
  ASSERT_EQ(terrain.GetHeightfieldHeight(), 2);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(terrain.GetHeightData()[i], grey[i] / 255.0f, 1e-6f) << i;
}

TEST_F(Heightmap, MixedChannelsAverage) {
  Png("rgb.png", 1, 1, 3, {255, 0, 0});
  cCustomTerrain terrain;
  ASSERT_TRUE(terrain.LoadHeightmap("rgb.png"));
  EXPECT_NEAR(terrain.GetHeightData()[0], 1.0f / 3.0f, 1e-6f);
}

TEST_F(Heightmap, MissingFileLoadsNothing) {
  cCustomTerrain terrain;
  EXPECT_FALSE(terrain.LoadHeightmap("none.png"));
  EXPECT_FALSE(terrain.LoadHeightmap(nullptr));
  EXPECT_EQ(terrain.GetHeightfieldWidth(), 0);
}

TEST_F(Heightmap, SetupBuildsFromTheHeightmapFile) {
  std::vector<unsigned char> rgb(17 * 17 * 3, 255);
  Png("ground.png", 17, 17, 3, rgb);
  cTerrainConfig config;
  config.m_sHeightmapFile = "ground.png";
  config.m_iQuadsPerTile[0] = config.m_iQuadsPerTile[1] = 4;
  config.m_iTilesPerCluster[0] = config.m_iTilesPerCluster[1] = 4;
  config.m_iClusters[0] = config.m_iClusters[1] = 1;
  cCustomTerrain terrain;
  ASSERT_TRUE(terrain.Setup(&config, true));
  EXPECT_EQ(terrain.GetTileCountX(), 4);
  EXPECT_EQ(terrain.GetActiveConfig().m_iHeightfieldSize[0], 17);
  EXPECT_FLOAT_EQ(terrain.GetHeightAt(VisVector_cl(0, 0, 0), false), 1800.0f);
}

TEST_F(Heightmap, LoadingReplacesTheTilesHeightRanges) {
  const cTerrainConfig config = world_test::GridConfig(17, 4, 4, 1);
  cCustomTerrain terrain;
  // Flat at half height, -200: its range rounded outwards is -201 .. -199.
  ASSERT_TRUE(terrain.Setup(&config, true));
  ASSERT_EQ(terrain.GetTile(1, 1)->m_iMaxHeight, -199);
  std::vector<unsigned char> rgb(17 * 17 * 3, 255);
  Png("top.png", 17, 17, 3, rgb);
  ASSERT_TRUE(terrain.LoadHeightmap("top.png"));
  EXPECT_EQ(terrain.GetTile(1, 1)->m_iMaxHeight, 1800);
  EXPECT_EQ(terrain.GetTile(1, 1)->m_iMinHeight, 1799);
}

}  // namespace

namespace {
struct FatalCaught {
  std::string text;
};

TEST_F(Heightmap, MissingHeightmapIsFatalUnderItsFixedName) {
  VisError_cl::SetFatalHandler([](const char* text) { throw FatalCaught{text}; });
  cTerrainConfig config;
  config.m_sHeightmapFile = "missing.png";
  cCustomTerrain terrain;
  std::string text;
  try {
    terrain.Setup(&config, true);
  } catch (const FatalCaught& caught) {
    text = caught.text;
  }
  VisError_cl::SetFatalHandler(nullptr);
  EXPECT_NE(text.find("Could not load heightmap file 'heightmap.tex'"), std::string::npos) << text;
}
}  // namespace

namespace {
TEST_F(Heightmap, EightSixteenAndThirtyTwoBitValuesScaleToTheUnitRange) {
  struct Case {
    uint32_t bytes;
    std::vector<uint32_t> values;
    std::vector<float> heights;
  };
  const Case cases[] = {
      {1, {0, 51, 255}, {0.0f, 0.2f, 1.0f}},
      {2, {0, 32768, 65535}, {0.0f, 32768.0f / 65535.0f, 1.0f}},
      {4, {0, 0x80000000u, 0xFFFFFFFFu}, {0.0f, 0.5f, 1.0f}},
  };
  for (const Case& c : cases) {
    // The engine's raw heightmap: "VHGT", width, height, bytes per value.
    std::vector<unsigned char> file = {'V', 'H', 'G', 'T'};
    auto put = [&file](uint32_t v, uint32_t bytes) {
      for (uint32_t i = 0; i < bytes; ++i) file.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    put(3, 4);
    put(1, 4);
    put(c.bytes, 4);
    for (uint32_t v : c.values) put(v, c.bytes);
    const std::string name = "hm" + std::to_string(c.bytes) + ".raw";
    {
      std::ofstream out(m_Dir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    cCustomTerrain terrain;
    ASSERT_TRUE(terrain.LoadHeightmap(name.c_str())) << c.bytes;
    ASSERT_EQ(terrain.GetHeightfieldWidth(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(terrain.GetHeightData()[i], c.heights[static_cast<size_t>(i)], 1e-6f) << c.bytes << " " << i;
    }
  }
}
}  // namespace
