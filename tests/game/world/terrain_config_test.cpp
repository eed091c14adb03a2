/*
 * Checks which terrain configurations count as valid, what a copy carries over, and when fog is
 * on. Each validity case edits a fresh default configuration and compares IsValid with the
 * expected answer, so the table doubles as a list of the accepted limits. The other two tests set
 * fields directly and look at the copy or the fog answer.
 */
#include "game/world/terrain_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

TEST(TerrainConfig, ValidityBoundaries) {
  struct Case {
    const char* name;
    // Edits the default configuration in place; whatever it leaves alone keeps its default.
    std::function<void(cTerrainConfig&)> change;
    bool valid;
  };
  // NaN compares false with everything, so a test for "too small or too large" alone would let it
  // through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Most limits appear as the last accepted value beside one that is refused, such as 512 and 513
  // quads. The heightfield size matters only without a heightmap file: -1 passes while a file is
  // named. Without one, each side must be 2 to 4097. In the huge case 70000 * 70000 exceeds a
  // 32-bit int, so checking the product alone could be fooled.
  const Case cases[] = {
      {"defaults", [](cTerrainConfig&) {}, true},
      {"tiles per cluster 256", [](cTerrainConfig& c) { c.m_iTilesPerCluster[0] = 256; }, true},
      {"tiles per cluster 257", [](cTerrainConfig& c) { c.m_iTilesPerCluster[1] = 257; }, false},
      {"tiles per cluster 0", [](cTerrainConfig& c) { c.m_iTilesPerCluster[0] = 0; }, false},
      {"quads per tile 512", [](cTerrainConfig& c) { c.m_iQuadsPerTile[1] = 512; }, true},
      {"quads per tile 513", [](cTerrainConfig& c) { c.m_iQuadsPerTile[0] = 513; }, false},
      {"quads per tile 1", [](cTerrainConfig& c) { c.m_iQuadsPerTile[1] = 1; }, false},
      {"texture scale 0.0001", [](cTerrainConfig& c) { c.m_fTextureScale[0] = 0.0001f; }, true},
      {"texture scale 1024", [](cTerrainConfig& c) { c.m_fTextureScale[1] = 1024.0f; }, true},
      {"texture scale 1024.5", [](cTerrainConfig& c) { c.m_fTextureScale[0] = 1024.5f; }, false},
      {"texture scale NaN", [nan](cTerrainConfig& c) { c.m_fTextureScale[0] = nan; }, false},
      {"water level 100000", [](cTerrainConfig& c) { c.m_fWaterLevel = 100000.0f; }, true},
      {"water level above 100000", [](cTerrainConfig& c) { c.m_fWaterLevel = 100000.01f; }, false},
      {"water level -100001", [](cTerrainConfig& c) { c.m_fWaterLevel = -100001.0f; }, false},
      {"threshold 0", [](cTerrainConfig& c) { c.m_fWaterRebuildThreshold = 0.0f; }, true},
      {"threshold -0.5", [](cTerrainConfig& c) { c.m_fWaterRebuildThreshold = -0.5f; }, false},
      {"flat bounds", [](cTerrainConfig& c) { c.m_Bounds.m_vMax.z = c.m_Bounds.m_vMin.z; }, true},
      {"inverted bounds", [](cTerrainConfig& c) { c.m_Bounds.m_vMax.x = -40000.0f; }, false},
      {"NaN bounds", [nan](cTerrainConfig& c) { c.m_Bounds.m_vMin.y = nan; }, false},
      {"infinite bounds", [](cTerrainConfig& c) { c.m_Bounds.m_vMax.y = INFINITY; }, false},
      {"heightmap file, no size", [](cTerrainConfig& c) { c.m_iHeightfieldSize[0] = -1; }, true},
      {"no heightmap, 0 x 5", [](cTerrainConfig& c) { c.m_sHeightmapFile.clear(), c.m_iHeightfieldSize[0] = 0, c.m_iHeightfieldSize[1] = 5; }, false},
      // A single sample has no cell to interpolate in.
      {"no heightmap, 1 x 1", [](cTerrainConfig& c) { c.m_sHeightmapFile.clear(), c.m_iHeightfieldSize[0] = 1, c.m_iHeightfieldSize[1] = 1; }, false},
      {"no heightmap, 2 x 2", [](cTerrainConfig& c) { c.m_sHeightmapFile.clear(), c.m_iHeightfieldSize[0] = 2, c.m_iHeightfieldSize[1] = 2; }, true},
      {"no heightmap, 4097 x 4097", [](cTerrainConfig& c) { c.m_sHeightmapFile.clear(), c.m_iHeightfieldSize[0] = 4097, c.m_iHeightfieldSize[1] = 4097; }, true},
      {"no heightmap, 4098 wide", [](cTerrainConfig& c) { c.m_sHeightmapFile.clear(), c.m_iHeightfieldSize[0] = 4098, c.m_iHeightfieldSize[1] = 2; }, false},
      {"no heightmap, huge", [](cTerrainConfig& c) { c.m_sHeightmapFile.clear(), c.m_iHeightfieldSize[0] = 70000, c.m_iHeightfieldSize[1] = 70000; }, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Made anew for each case, so that edits do not add up.
    cTerrainConfig config;
    tc.change(config);
    EXPECT_EQ(config.IsValid(), tc.valid);
  }
}

TEST(TerrainConfig, CopyKeepsTheDestinationsRebuildThreshold) {
  cTerrainConfig source;
  source.m_fWaterRebuildThreshold = 50.0f;
  source.m_fWaterLevel = 12.0f;
  source.m_sGroundTextures[7] = "overlays\\rock.dds";
  source.m_iLeadValue = 9;
  cTerrainConfig target;
  target.m_fWaterRebuildThreshold = 3.0f;
  EXPECT_TRUE(target.CopyFrom(source));
  // The target's own 3 stays, while the other fields set above arrive from the source.
  EXPECT_EQ(target.m_fWaterRebuildThreshold, 3.0f);
  EXPECT_EQ(target.m_fWaterLevel, 12.0f);
  EXPECT_EQ(target.m_sGroundTextures[7], "overlays\\rock.dds");
  EXPECT_EQ(target.m_iLeadValue, 9);

  // Zero tiles per cluster makes the source invalid, which CopyFrom reports with false.
  source.m_iTilesPerCluster[0] = 0;
  EXPECT_FALSE(target.CopyFrom(source));
}

TEST(TerrainConfig, FogOnlyWhenEndIsBeyondStart) {
  cTerrainConfig config;
  EXPECT_TRUE(config.IsFogEnabled());
  // An end equal to the start already counts as no fog, so the range is never empty while fog is
  // on.
  config.m_fFogEnd = config.m_fFogStart;
  EXPECT_FALSE(config.IsFogEnabled());
}

}  // namespace
