// Start-up's wiring of the world's services: the census names them until
// start-up connects them, and then a shown tile's placed objects are live
// entities exactly while it is shown.
#include "game/main/world_wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/main/hook_census.h"
#include "game/world/world_env.h"
#include "tests/game/world/terrain_world_support.h"

namespace {

int Named(const char* hook) {
  const std::vector<std::string> open = UnconnectedHooks();
  return static_cast<int>(std::count(open.begin(), open.end(), hook));
}

class WorldWiring : public world_test::TerrainFixture {};

TEST_F(WorldWiring, TheCensusNamesTheWorldUntilStartUpConnectsIt) {
  EXPECT_EQ(Named("WorldEnv.Services"), 1);
  ConnectWorldEnv();
  EXPECT_EQ(Named("WorldEnv.Services"), 0);
  EXPECT_NE(WorldEnv::Get().Models(), nullptr) << "the terrain ticks the decoration models";
}

TEST_F(WorldWiring, AShownTilesObjectsLiveUntilItIsHidden) {
  cTerrainObjectInstance* crate = Put(0, 450, 450, "cCountingEntity");
  Objects().RebuildTileObjectLists();
  int tx = 0, ty = 0;
  terrain->WorldToTile(VisVector_cl(450, 450, 0), &tx, &ty);
  ConnectWorldEnv();

  WorldEnv::Get().ShowTileObjects(*terrain, tx, ty, true);
  EXPECT_NE(crate->GetEntity(), nullptr);
  WorldEnv::Get().ShowTileObjects(*terrain, tx, ty, false);
  EXPECT_EQ(crate->GetEntity(), nullptr);
  // A tile without objects is nothing to do.
  WorldEnv::Get().ShowTileObjects(*terrain, 0, 0, true);
  EXPECT_EQ(crate->GetEntity(), nullptr);
}

}  // namespace
