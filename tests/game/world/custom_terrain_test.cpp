/*
 * Checks how a terrain lays out its grid from a configuration and answers questions about heights,
 * normals, shades and coordinates. A configuration fixes the samples, tiles and clusters, and a
 * refused one must leave the terrain as it was. Heights are stored as fractions from 0 to 1 and
 * scaled by the z range of the bounds, so the tests set bounds and samples separately. Samples
 * written through GetHeightData reach the height lookups after CopyHeights, and the tiles' height
 * ranges follow when InitTiles runs after that.
 */
#include "game/world/custom_terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/base/byte_io.h"
#include "tests/game/world/terrain_configs.h"

namespace {

using world_test::GridConfig;

// 513 samples span 512 quads, which gives 64 tiles of 8 quads and 8 clusters of 8 tiles on each
// axis.
TEST(CustomTerrainSetup, FullSizeGridFromA513Heightfield) {
  cCustomTerrain terrain;
  const cTerrainConfig config = GridConfig(513, 8, 8, 8);
  ASSERT_TRUE(terrain.Setup(&config, true));
  EXPECT_EQ(terrain.GetHeightfieldWidth(), 513);
  EXPECT_EQ(terrain.GetTileCountX(), 64);
  EXPECT_EQ(terrain.GetTileCountY(), 64);
  EXPECT_EQ(terrain.GetClusterCountX(), 8);
  EXPECT_EQ(terrain.GetClusterCountY(), 8);
  EXPECT_EQ(terrain.GetActiveConfig().m_iQuadsPerTile[0], 8);
  EXPECT_EQ(terrain.GetActiveConfig().m_iHeightfieldSize[1], 513);
  // Samples of an empty heightfield start half way up.
  EXPECT_FLOAT_EQ(terrain.GetHeightAt(VisVector_cl(0, 0, 0), false), -2200.0f + 0.5f * 4000.0f);
}

// The grid is cut with the 16 quads passed in: 512 / 16 = 32 tiles and 32 / 8 = 4 clusters,
// although 8 clusters were asked for. The stored configuration works back from its own 8 x 8 = 64
// tiles and holds 513 / 64 = 8 quads.
TEST(CustomTerrainSetup, TilesUseTheQuadsAsPassedWhileTheConfigKeepsTheRecomputedOnes) {
  cCustomTerrain terrain;
  const cTerrainConfig config = GridConfig(513, 16, 8, 8);
  ASSERT_TRUE(terrain.Setup(&config, true));
  EXPECT_EQ(terrain.GetQuadsPerTileX(), 16);
  EXPECT_EQ(terrain.GetTileCountX(), 32);
  EXPECT_EQ(terrain.GetClusterCountX(), 4);
  EXPECT_EQ(terrain.GetActiveConfig().m_iQuadsPerTile[0], 513 / 64);
}

TEST(CustomTerrainSetup, RefusesLayoutsTheGridCannotHold) {
  struct Case {
    const char* name;
    std::function<void(cTerrainConfig&)> change;
  };
  // Each change breaks the good layout of 64 quads, 8 tiles and 1 cluster in one place. 12 tiles
  // per cluster is a multiple of 4 but does not divide the 8 tiles; 5 samples leave 4 quads, too
  // few for a tile of 8.
  const Case cases[] = {
      {"invalid configuration", [](cTerrainConfig& c) { c.m_iTilesPerCluster[0] = 0; }},
      {"tiles per cluster not whole 4 x 4 blocks", [](cTerrainConfig& c) { c.m_iTilesPerCluster[1] = 6; }},
      {"quads per tile beyond 16-bit indices", [](cTerrainConfig& c) { c.m_iQuadsPerTile[0] = 64; }},
      {"tile count not a multiple of tiles per cluster", [](cTerrainConfig& c) { c.m_iTilesPerCluster[0] = 12; }},
      {"no tile at all", [](cTerrainConfig& c) { c.m_iHeightfieldSize[0] = 5; }},
      {"no clusters", [](cTerrainConfig& c) { c.m_iClusters[0] = 0; }},
      {"negative clusters", [](cTerrainConfig& c) { c.m_iClusters[1] = -3; }},
      {"one sample wide", [](cTerrainConfig& c) { c.m_iHeightfieldSize[0] = 1; }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    cCustomTerrain terrain;
    const cTerrainConfig good = GridConfig(65, 8, 8, 1);
    // A valid setup comes first, so that the checks after the refusal can tell an untouched
    // terrain from one that was half rebuilt.
    ASSERT_TRUE(terrain.Setup(&good, true));
    cTerrainConfig bad = good;
    tc.change(bad);
    EXPECT_FALSE(terrain.Setup(&bad, true));
    // Nothing changed.
    EXPECT_EQ(terrain.GetHeightfieldWidth(), 65);
    EXPECT_EQ(terrain.GetTileCountX(), 8);
    EXPECT_EQ(terrain.GetActiveConfig().m_iTilesPerCluster[0], 8);
  }
  cCustomTerrain terrain;
  EXPECT_FALSE(terrain.Setup(nullptr, true));
}

TEST(CustomTerrainSetup, GetConfigCopiesTheActiveOne) {
  cCustomTerrain terrain;
  cTerrainConfig config = GridConfig(65, 8, 8, 1);
  // Fog that ends where it starts has no depth, and the terrain must report it as switched off.
  config.m_fFogEnd = config.m_fFogStart;
  ASSERT_TRUE(terrain.Setup(&config, true));
  EXPECT_FALSE(terrain.IsDepthFogEnabled());
  cTerrainConfig out;
  EXPECT_TRUE(terrain.GetConfig(&out));
  EXPECT_EQ(out.m_iHeightfieldSize[0], 65);
  EXPECT_FALSE(terrain.GetConfig(nullptr));
}

TEST(CustomTerrainSetup, WaterRefreshesOnlyPastTheThresholdOrWhenForced) {
  cCustomTerrain terrain;
  const cTerrainConfig config = GridConfig(65, 8, 8, 1);
  ASSERT_TRUE(terrain.Setup(&config, true));
  // Setup may have refreshed the water already, so the test counts from here.
  const int base = terrain.GetWaterRefreshCount();
  terrain.SetWaterLevel(-1399.0f, false);  // moved 1, threshold 2
  EXPECT_EQ(terrain.GetWaterHeight(), -1399.0f);
  EXPECT_EQ(terrain.GetActiveConfig().m_fWaterLevel, -1399.0f);
  EXPECT_EQ(terrain.GetWaterRefreshCount(), base);
  // This step is again 1 unit, but the distance is measured from the level of the last refresh,
  // -1400, and not from the last level set. Many small steps therefore add up until they reach the
  // threshold.
  terrain.SetWaterLevel(-1398.0f, false);  // 2 from the last refresh
  EXPECT_EQ(terrain.GetWaterRefreshCount(), base + 1);
  terrain.SetWaterLevel(-1398.0f, true);
  EXPECT_EQ(terrain.GetWaterRefreshCount(), base + 2);
}

// A terrain over bounds 0..100 in x, y, z with the given heights.
class HeightTest : public testing::Test {
 protected:
  // Takes the heights row by row as fractions; with z from 0 to 100 a 0.5 reads as 50. The list
  // must not be longer than w x h, because std::copy does not check the room in the target.
  void Build(int w, int h, std::vector<float> heights) {
    VisBoundingBox_cl box;
    box.m_vMin.SetVector3(0, 0, 0);
    box.m_vMax.SetVector3(100, 100, 100);
    terrain.SetBounds(box);
    ASSERT_TRUE(terrain.CreateHeightfield(w, h, false));
    std::copy(heights.begin(), heights.end(), terrain.GetHeightData());
    // The height lookups do not see the new samples until they are copied over.
    terrain.CopyHeights();
  }
  cCustomTerrain terrain;
};

TEST_F(HeightTest, BilinearOverTwoByTwo) {
  // Both rows are 0, 1, so the height grows with x alone and y must make no difference. Positions
  // are counted in samples here: x = 0.25 gives 25.
  Build(2, 2, {0, 1, 0, 1});
  EXPECT_FLOAT_EQ(terrain.GetHeightBilinear(0.5f, 0.5f, false), 50.0f);
  EXPECT_FLOAT_EQ(terrain.GetHeightBilinear(0.25f, 0.9f, true), 25.0f);
  // Left of and below the field: its edge.
  EXPECT_FLOAT_EQ(terrain.GetHeightBilinear(-3.0f, 0.5f, false), 0.0f);
  EXPECT_FLOAT_EQ(terrain.GetHeightBilinear(0.5f, -7.0f, false), 50.0f);
  // At or past the last column: 99% of the way across the last cell.
  EXPECT_NEAR(terrain.GetHeightBilinear(1.0f, 0.0f, false), 99.0f, 1e-3f);
  EXPECT_NEAR(terrain.GetHeightBilinear(50.0f, 9.0f, false), 99.0f, 1e-3f);
}

TEST_F(HeightTest, HostilePositionsGiveAnEdgeHeight) {
  // The cells are 50 units wide with columns at 0, 50 and 100. Past the right edge the answer is
  // 50 + 0.99 x 50 = 99.5, while NaN counts as the left edge.
  Build(3, 3, {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x, y, expected;
  };
  // 3e9 is finite but larger than an int can hold. Converting such a float, an infinity or NaN to
  // int is undefined in C++, so positions must be limited before they become indices.
  const Case cases[] = {
      {nan, 50, 0},     {-inf, 50, 0},         {-1e30f, 0, 0},       {nan, nan, 0},
      {inf, 50, 99.5f}, {1e30f, 1e30f, 99.5f}, {3e9f, -3e9f, 99.5f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.x << "," << tc.y);
    EXPECT_NEAR(terrain.GetHeightAt(VisVector_cl(tc.x, tc.y, 0), false), tc.expected, 1e-3f);
  }
}

TEST_F(HeightTest, OneSampleWideFieldNeedsNoNeighbour) {
  // With one column there is no cell to interpolate across in x, so x is ignored. In y, 0.5 lies
  // midway between 20 and 40, and 9 is held at 40 + 0.99 x 20 = 59.8.
  Build(1, 3, {0.2f, 0.4f, 0.6f});
  EXPECT_NEAR(terrain.GetHeightBilinear(5.0f, 0.5f, false), 30.0f, 1e-3f);
  EXPECT_NEAR(terrain.GetHeightBilinear(0.0f, 9.0f, false), 59.8f, 1e-2f);
}

TEST_F(HeightTest, CreateRefusesEmptySizesAndKeepsTheOldField) {
  Build(2, 2, {0, 1, 0, 1});
  EXPECT_FALSE(terrain.CreateHeightfield(0, 10, true));
  EXPECT_FALSE(terrain.CreateHeightfield(10, -1, true));
  // 70000 x 70000 is 4900000000, beyond 32 bits. Wrapped, it would come out as 605032704 and pass
  // for a real size, so the product has to be checked before it is used.
  EXPECT_FALSE(terrain.CreateHeightfield(70000, 70000, true));
  EXPECT_EQ(terrain.GetHeightfieldWidth(), 2);
  EXPECT_FLOAT_EQ(terrain.GetHeightBilinear(0.5f, 0.5f, false), 50.0f);
}

TEST(TerrainNormals, FlatGroundFacesUpAndSlopeShadeHasAFloor) {
  cCustomTerrain terrain;
  const cTerrainConfig config = GridConfig(65, 8, 8, 1);
  ASSERT_TRUE(terrain.Setup(&config, true));
  VisVector_cl n;
  terrain.GetNormalAt(VisVector_cl(100, -200, 0), &n);
  EXPECT_FLOAT_EQ(n.x, 0.0f);
  EXPECT_FLOAT_EQ(n.y, 0.0f);
  EXPECT_FLOAT_EQ(n.z, 1.0f);

  // Sun straight down on flat ground: fully lit.
  terrain.SetSunDirection(VisVector_cl(0, 0, -1));
  EXPECT_EQ(terrain.GetSlopeShade(10, 10), VColorRef(255, 255, 255, 255));
  // Sun along the ground: the floor of 0.1.
  terrain.SetSunDirection(VisVector_cl(1, 0, 0));
  // 0.1 x 255 is 25.5, cut to 25; alpha stays at 255.
  EXPECT_EQ(terrain.GetSlopeShade(10, 10), VColorRef(25, 25, 25, 255));

  // A steep slope rising in +x, the sun shining from +x downwards onto its back.
  float* h = terrain.GetHeightData();
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 65; ++x) h[y * 65 + x] = static_cast<float>(x) / 64.0f;
  terrain.SetSunDirection(VisVector_cl(-1, 0, -0.01f));
  EXPECT_EQ(terrain.GetSlopeShadeAt(VisVector_cl(0, 0, 0)), VColorRef(25, 25, 25, 255));
  terrain.GetNormalAtSample(32, 32, &n);
  // Ground that rises towards +x leans its normal towards -x, while z still points up.
  EXPECT_LT(n.x, 0.0f);
  EXPECT_GT(n.z, 0.0f);
}

TEST(TerrainCoordinates, PositionsOutsideTheBoundsClampToEdgeCells) {
  cCustomTerrain terrain;
  const cTerrainConfig config = GridConfig(513, 8, 8, 8);
  ASSERT_TRUE(terrain.Setup(&config, true));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y;
    int tx, ty, cx, cy;
  };
  // The bounds are 64000 wide, so a tile is 1000 and a cluster 8000. y = 31999 is 63999 from the
  // edge: tile 63, cluster 7. The upper bound itself would give tile 64 and must be held at 63.
  const Case cases[] = {
      {-32000, -32000, 0, 0, 0, 0}, {-31001, 31999, 0, 63, 0, 7}, {0.5f, 0.5f, 32, 32, 4, 4},
      {1e12f, -1e12f, 63, 0, 7, 0}, {nan, nan, 0, 0, 0, 0},       {INFINITY, -INFINITY, 63, 0, 7, 0},
      {32000, 32000, 63, 63, 7, 7},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.x << "," << tc.y);
    // The starting values of -9 are no valid result, so an output left unwritten shows up.
    int tx = -9, ty = -9, cx = -9, cy = -9;
    terrain.WorldToTile(VisVector_cl(tc.x, tc.y, 0), &tx, &ty);
    terrain.WorldToCluster(VisVector_cl(tc.x, tc.y, 0), &cx, &cy);
    EXPECT_EQ(tx, tc.tx);
    EXPECT_EQ(ty, tc.ty);
    EXPECT_EQ(cx, tc.cx);
    EXPECT_EQ(cy, tc.cy);
  }
  // Tile 1 plus half a tile is 1500 from the edge, at -30500.
  EXPECT_FLOAT_EQ(terrain.TileToWorldX(1, 0.5f), -32000.0f + 1.5f * 1000.0f);
  float u = 0, v = 0;
  terrain.WorldToUnit(VisVector_cl(0, 16000, 0), &u, &v);
  EXPECT_FLOAT_EQ(u, 0.5f);
  EXPECT_FLOAT_EQ(v, 0.75f);
}

TEST(TerrainHeightmap, MapValuesScaleByTheirWidth) {
  struct Case {
    int bytes;
    std::vector<std::uint8_t> data;  // two values, little-endian
    float first, second;
  };
  // Each value is divided by the largest its width can hold: 00 80 is 32768 of 65535, and 00 00 00
  // 80 is 0x80000000 of 0xFFFFFFFF, within the tolerance of 0.5.
  const Case cases[] = {
      {1, {0, 255}, 0.0f, 1.0f},
      {2, {0xFF, 0xFF, 0x00, 0x80}, 1.0f, 32768.0f / 65535.0f},
      {4, {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, 0.5f, 1.0f},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.bytes);
    cCustomTerrain terrain;
    ASSERT_TRUE(terrain.SetHeightsFromMap(2, 1, tc.bytes, tc.data.data()));
    EXPECT_NEAR(terrain.GetHeightData()[0], tc.first, 1e-6f);
    EXPECT_NEAR(terrain.GetHeightData()[1], tc.second, 1e-6f);
    // Both arrays hold the values.
    VisBoundingBox_cl box;
    // With z from 0 to 1 a sample's height equals its stored fraction, so the second array can be
    // compared with the same number.
    box.m_vMin.SetVector3(0, 0, 0);
    box.m_vMax.SetVector3(1, 1, 1);
    terrain.SetBounds(box);
    EXPECT_NEAR(terrain.GetSampleHeight(1, 0), tc.second, 1e-6f);
  }
  cCustomTerrain terrain;
  // Six bytes are enough for two values of 3 bytes, so the refusal is due to the width and not to
  // a lack of data.
  const std::uint8_t three[6] = {};
  EXPECT_FALSE(terrain.SetHeightsFromMap(2, 1, 3, three));
}

TEST(CustomTerrain, ClearEmptiesEverything) {
  cCustomTerrain terrain;
  const cTerrainConfig config = GridConfig(65, 8, 8, 1);
  ASSERT_TRUE(terrain.Setup(&config, true));
  terrain.Clear();
  EXPECT_EQ(terrain.GetHeightfieldWidth(), 0);
  EXPECT_EQ(terrain.GetTileCountX(), 0);
  EXPECT_EQ(terrain.GetClusterCountX(), 0);
  EXPECT_EQ(terrain.GetCluster(0, 0), nullptr);
  // Without samples there is nothing to look up, and the height must come out as 0.
  EXPECT_FLOAT_EQ(terrain.GetHeightAt(VisVector_cl(5, 5, 5), false), 0.0f);
  // Clearing an empty terrain must work as well.
  terrain.Clear();
}

}  // namespace

// Each tile's height range covers its samples (the shared edges included)
// and the water surface, rounded outwards to whole units; checked against
// every sample scaled one by one, for ground over a normal height range, a
// flat one and one stored upside down.
TEST(CustomTerrainTiles, HeightRangesCoverEverySampleOfTheTileAndTheWater) {
  struct Case {
    const char* name;
    float low, high, water;
  };
  const Case cases[] = {{"normal range, water inside", -2200.0f, 1800.0f, -150.0f},
                        {"normal range, water above all", -10.0f, 20.5f, 40.0f},
                        {"flat range", 300.0f, 300.0f, -1400.0f},
                        {"range upside down", 500.0f, -500.0f, -1400.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cCustomTerrain terrain;
    const cTerrainConfig config = GridConfig(65, 8, 8, 1);
    ASSERT_TRUE(terrain.Setup(&config, true));
    VisBoundingBox_cl box = terrain.GetWorldBox();
    box.m_vMin.z = c.low;
    box.m_vMax.z = c.high;
    // Setup has put its own z range in place, so the range of the case goes in after it.
    terrain.SetBounds(box);
    terrain.SetWaterLevel(c.water, true);
    unsigned seed = 7;
    float* heights = terrain.GetHeightData();
    for (int i = 0; i < 65 * 65; ++i) {
      // Unsigned arithmetic wraps by definition, so the fixed seed gives the same ground on every
      // run. Bits 8 to 23 make a value from 0 to 65535, scaled to 0 to 1.
      seed = seed * 1103515245u + 12345u;
      heights[i] = static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
    }
    heights[0] = 0.0f;  // the lowest and the highest value, on a corner
    heights[65 * 65 - 1] = 1.0f;
    terrain.CopyHeights();
    // The ranges must be worked out after the samples, bounds and water are final.
    terrain.InitTiles();
    for (int ty = 0; ty < terrain.GetTileCountY(); ++ty)
      for (int tx = 0; tx < terrain.GetTileCountX(); ++tx) {
        // The water takes part only in the upper limit; the lower one comes from the samples
        // alone.
        float lo = 32000.0f, hi = c.water;
        // The <= takes in the edge shared with the next tile: tile 0 covers samples 0 to 8 and
        // tile 1 covers 8 to 16.
        for (int sy = ty * 8; sy <= ty * 8 + 8; ++sy)
          for (int sx = tx * 8; sx <= tx * 8 + 8; ++sx) {
            lo = std::min(lo, terrain.GetSampleHeight(sx, sy));
            hi = std::max(hi, terrain.GetSampleHeight(sx, sy));
          }
        const cTerrainTile* tile = terrain.GetTile(tx, ty);
        // The cut towards zero still rounds outwards: a lowest height of -150.25 becomes -151, and
        // a highest of 20.5 becomes 21. The sum needs double, because 300 + 0.999999 rounds to 301
        // in float and would give 301 where 300 is due.
        ASSERT_EQ(tile->m_iMinHeight, static_cast<std::int16_t>(std::trunc(double{lo} - 0.999999)))
            << "tile " << tx << "," << ty;
        ASSERT_EQ(tile->m_iMaxHeight, static_cast<std::int16_t>(std::trunc(double{hi} + 0.999999)))
            << "tile " << tx << "," << ty;
      }
  }
}
