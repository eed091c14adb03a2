#include "game/world/world_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "game/app/paths.h"
#include "game/world/terrain_collision.h"
#include "platform/base/byte_io.h"
#include "platform/engine/application.h"
#include "platform/engine/vision.h"
#include "platform/win32/diagnostics_testing.h"
#include "tests/game/world/terrain_world_support.h"

namespace {

struct Progress : IVisApp_cl {
  std::vector<std::tuple<int, float, std::string>> events;
  void OnEngineEvent(int status, float percentage, const char* text) override {
    events.emplace_back(status, percentage, text ? text : "");
  }
};

class WorldManager : public world_test::TerrainFixture {
 protected:
  void SetUp() override {
    TerrainFixture::SetUp();
    previousApp = Vision::GetApplication();
    Vision::SetApplication(&app);
    listenersBefore = Vision::Game.GetGlobalListenerCount();
  }
  void TearDown() override {
    // The terrain's resource managers leave the engine with it.
    world->DeInit();
    world.reset();
    Vision::SetApplication(previousApp);
    TerrainFixture::TearDown();
  }

  bool ManagersRegistered() {
    cCustomTerrain& terrain = world->GetTerrain();
    const bool clusters = Vision::ResourceSystem.IsRegistered(&terrain.GetClusterManager());
    EXPECT_EQ(Vision::ResourceSystem.IsRegistered(&terrain.GetTileCollisionMeshManager()), clusters);
    return clusters;
  }

  // How many of the terrain's tiles are shown.
  int ShownTiles() {
    cCustomTerrain& terrain = world->GetTerrain();
    int n = 0;
    for (int y = 0; y < terrain.GetTileCountY(); ++y)
      for (int x = 0; x < terrain.GetTileCountX(); ++x) n += terrain.GetTile(x, y)->IsShown();
    return n;
  }

  // The world manager started, its terrain ticking the recording models.
  bool Init(bool useShaderTerrain) {
    if (!world->Init(useShaderTerrain)) return false;
    world->GetTerrain().SetModelSet(&models);
    return true;
  }

  // The fixture's flat terrain with a crate, saved as <temp>/mission.PCTerrain;
  // the mission path without the extension.
  std::string SaveMission(const char* cls = "Decoration_cl") {
    Put(0, 450, 450, cls);
    Objects().RebuildTileObjectLists();
    const std::string path = (dir.path / "mission").string();
    EXPECT_TRUE(terrain->Save((path + ".PCTerrain").c_str())) << g_sTerrainFileError;
    return path;
  }

  // What the terrain asked of the shared models.
  struct cModels : cCustomTerrain::cModelSet {
    void Tick(float frameTime) override {
      ++m_iTicks;
      m_fTicked += frameTime;
    }
    int PurgeUnused() override { return 0; }
    void ReleaseEffects() override { ++m_iEffectReleases; }
    int m_iTicks = 0;
    float m_fTicked = 0.0f;
    int m_iEffectReleases = 0;
  } models;
  Progress app;
  IVisApp_cl* previousApp = nullptr;
  int listenersBefore = 0;
  std::unique_ptr<cWorldManager> world = std::make_unique<cWorldManager>();
};

TEST_F(WorldManager, LoadingTwiceLeavesOneRegistrationAndOneSetOfObjects) {
  const std::string mission = SaveMission();
  // The argument picks how the terrain colours its clusters.
  ASSERT_TRUE(Init(false));
  EXPECT_FALSE(world->GetTerrain().IsShaderTerrain());
  ASSERT_TRUE(Init(true));
  EXPECT_TRUE(world->GetTerrain().IsShaderTerrain());
  EXPECT_TRUE(ManagersRegistered());
  // Each load starts from an empty cluster cache.
  const std::filesystem::path stale = std::filesystem::path(DataPath("cache/")) / "Cluster_7x7.dat";
  std::string error = "untouched";
  for (int load = 0; load < 2; ++load) {
    std::ofstream(stale) << "left by an earlier terrain";
    ASSERT_TRUE(world->LoadTerrain(mission.c_str(), error));
    EXPECT_FALSE(std::filesystem::exists(stale)) << load;
  }
  EXPECT_EQ(error, "untouched");
  EXPECT_TRUE(world->IsTerrainLoaded());
  EXPECT_TRUE(Vision::Game.HasGlobalListener(world.get()));
  EXPECT_EQ(Vision::Game.GetGlobalListenerCount(), listenersBefore + 1);
  EXPECT_EQ(world->GetTerrain().GetObjects().GetCount(), 1);
  // Progress: opened with 128 at 0%, closed with 512 at 100%, the path as text.
  ASSERT_GE(app.events.size(), 2u);
  EXPECT_EQ(app.events.front(), std::make_tuple(128, 0.0f, mission));
  EXPECT_EQ(app.events.back(), std::make_tuple(512, 100.0f, mission));

  // The queries answer from the loaded terrain.
  EXPECT_NEAR(world->GetTerrainHeight(123, 456, false), 50.0f, 1e-3f);
  EXPECT_EQ(world->GetWorldBox().m_vMax.x, 800.0f);
  VisTraceLineInfo_t hit;
  cTerrainObjectInstance* crate = world->TraceLine({150, 450, 100}, {750, 450, 100}, &hit, 0x300);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate, world->GetTerrain().GetObjects().GetInstance(0));
  EXPECT_TRUE(world->TraceTerrainLine({150, 450, 100}, {150, 450, -100}, &hit, 0));
  EXPECT_NEAR(hit.distance, 50.0f, 1e-3f);

  models.m_iEffectReleases = 0;
  world->UnloadTerrain();
  EXPECT_FALSE(Vision::Game.HasGlobalListener(world.get()));
  EXPECT_EQ(world->GetTerrain().GetObjects().GetCount(), 0);
  EXPECT_EQ(world->GetTerrain().GetTileCountX(), 0);
  EXPECT_EQ(models.m_iEffectReleases, 1) << "the shared models' effects go with the terrain";
  world->DeInit();
  EXPECT_FALSE(ManagersRegistered());
}

TEST_F(WorldManager, AFailedLoadIsReportedAndLeavesNoHalfTerrain) {
  const std::string mission = SaveMission();
  // The file's chunks in the wrong order: heights before the configuration.
  const std::string broken = (dir.path / "broken").string();
  {
    std::vector<std::uint8_t> bytes;
    byte_io::ByteWriter w(bytes);
    w.U32(0x4856414C);  // HVAL
    w.U32(8);
    w.I32(0), w.I32(0);
    Write("broken.PCTerrain", std::string(bytes.begin(), bytes.end()));
  }
  // The whole mission, then a tile chunk that fails: everything up to it
  // was built when the load fails.
  const std::string halfway = (dir.path / "halfway").string();
  {
    std::ifstream in(mission + ".PCTerrain", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> tile;
    byte_io::ByteWriter w(tile);
    w.U32(0x54494C45);  // TILE
    w.U32(64 * 2);
    for (int i = 0; i < 64; ++i) w.U8(i == 0 ? 2 : 0), w.U8(0);
    Write("halfway.PCTerrain", bytes + std::string(tile.begin(), tile.end()));
  }
  // An empty file is no terrain, like a missing one; a cut one stops inside
  // a chunk.
  const std::string empty = (dir.path / "empty").string();
  Write("empty.PCTerrain", "");
  const std::string cut = (dir.path / "cut").string();
  {
    std::ifstream in(mission + ".PCTerrain", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Write("cut.PCTerrain", bytes.substr(0, bytes.size() / 2));
  }
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {(dir.path / "nowhere").string(), "File '" + (dir.path / "nowhere").string() + ".PCTerrain' not found"},
      {broken, "Invalid Chunk. Heightfield has not been initialized."},
      {halfway, "Invalid tile flags"},
      {empty, "The file holds no terrain configuration."},
      {cut, "chunk length runs past its container"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string ignored;
    ASSERT_TRUE(world->LoadTerrain(mission.c_str(), ignored));
    app.events.clear();
    diagnostics::ClearJournal();
    std::string error;
    EXPECT_FALSE(world->LoadTerrain(c.path.c_str(), error)) << c.path;
    EXPECT_EQ(error, c.error);
    // The engine's log (its debugger echo here, with no log file open)
    // names the file and what was wrong.
    const std::string line = "Terrain file '" + c.path + ".PCTerrain' refused: " + c.error;
    int logged = 0;
    for (const diagnostics::Entry& e : diagnostics::Journal())
      if (e.text.find(line) != std::string::npos) ++logged;
    EXPECT_EQ(logged, 1) << line;
    EXPECT_FALSE(world->IsTerrainLoaded());
    // Still registered, both reports made, nothing of the old terrain left.
    EXPECT_TRUE(Vision::Game.HasGlobalListener(world.get()));
    ASSERT_GE(app.events.size(), 2u);
    EXPECT_EQ(std::get<0>(app.events.front()), 128);
    EXPECT_EQ(std::get<0>(app.events.back()), 512);
    EXPECT_EQ(world->GetTerrain().GetTileCountX(), 0);
    EXPECT_EQ(world->GetTerrain().GetObjects().GetCount(), 0);
    VisTraceLineInfo_t hit;
    EXPECT_EQ(world->TraceLine({150, 450, 100}, {750, 450, 100}, &hit, 0x300), nullptr);
  }
}

TEST_F(WorldManager, TickAndSwitches) {
  ASSERT_TRUE(Init(true));
  // Unloading with nothing loaded is harmless.
  world->UnloadTerrain();
  EXPECT_FALSE(Vision::Game.HasGlobalListener(world.get()));
  Vision::Game.TickGlobalListeners();
  EXPECT_EQ(models.m_iTicks, 0);

  const std::string mission = SaveMission();
  std::string error;
  ASSERT_TRUE(world->LoadTerrain(mission.c_str(), error));
  Vision::Game.TickGlobalListeners();
  EXPECT_EQ(models.m_iTicks, 1);
  EXPECT_EQ(models.m_fTicked, Vision::Timer.GetTimeDifference());
  EXPECT_EQ(world->GetTerrain().GetAccumulatedTime(), Vision::Timer.GetTimeDifference());
  // The tick showed the tiles around the camera (the origin without one).
  const int shown = ShownTiles();
  ASSERT_GT(shown, 0);

  world->SetEnabled(true);  // already on: nothing changes
  EXPECT_EQ(ShownTiles(), shown);
  world->SetEnabled(false);
  EXPECT_FALSE(Vision::Game.HasGlobalListener(world.get()));
  EXPECT_EQ(ShownTiles(), 0) << "every cluster gave back its tiles";
  world->SetEnabled(false);
  EXPECT_EQ(ShownTiles(), 0);
  world->SetEnabled(true);
  EXPECT_TRUE(Vision::Game.HasGlobalListener(world.get()));
}

// The world manager realises a tile's placed objects while the tile is
// shown, and releases them when it is hidden; a tile without objects is
// nothing to do.
TEST_F(WorldManager, AShownTilesObjectsLiveUntilItIsHidden) {
  const std::string mission = SaveMission("cCountingEntity");
  ASSERT_TRUE(Init(true));
  std::string error;
  ASSERT_TRUE(world->LoadTerrain(mission.c_str(), error)) << error;
  cCustomTerrain& terrain = world->GetTerrain();
  cTerrainObjectInstance* counted = terrain.GetObjects().GetInstance(0);
  ASSERT_NE(counted, nullptr);
  int tx = 0, ty = 0;
  terrain.WorldToTile(VisVector_cl(450, 450, 0), &tx, &ty);
  ASSERT_TRUE(tx != 0 || ty != 0);

  terrain.ShowTileObjects(tx, ty, false);
  EXPECT_EQ(counted->GetEntity(), nullptr);
  terrain.ShowTileObjects(tx, ty, true);
  EXPECT_NE(counted->GetEntity(), nullptr);
  terrain.ShowTileObjects(0, 0, false);
  EXPECT_NE(counted->GetEntity(), nullptr) << "another tile's notice leaves it";
  terrain.ShowTileObjects(tx, ty, false);
  EXPECT_EQ(counted->GetEntity(), nullptr);
}

TEST_F(WorldManager, DemoTerrainLoadsRealisesAroundTheCameraAndUnloads) {
  Vision::File.AddDataDirectory(VELMORA_STAGE_DIR "/gfx/terrain/");
  ASSERT_TRUE(Init(true));
  std::string error;
  ASSERT_TRUE(world->LoadTerrain(VELMORA_STAGE_DIR "/gfx/terrain/demo", error)) << error;
  cCustomTerrain& terrain = world->GetTerrain();
  cTerrainObjects& objects = terrain.GetObjects();
  EXPECT_EQ(terrain.GetTileCountX(), 16);
  EXPECT_EQ(terrain.GetClusterCountX(), 2);
  EXPECT_EQ(world->GetWorldBox().m_vMin.x, -4000.0f);
  EXPECT_GT(objects.GetCount(), 20);
  // Land at the farm by the start, water in the sea to the west and in the
  // river that crosses the strip.
  EXPECT_GT(world->GetTerrainHeight(300, 13700, false), terrain.GetWaterHeight());
  EXPECT_LT(world->GetTerrainHeight(-3900, 0, false), terrain.GetWaterHeight());
  EXPECT_LT(world->GetTerrainHeight(400, -2960, false), terrain.GetWaterHeight());

  // Everything stands on the ground.
  for (int i = 0; i < objects.GetCount(); ++i) {
    cTerrainObjectInstance* r = objects.GetInstance(i);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(r->GetTileCount(), 0) << i;
  }

  // The tiles around a camera over the farm realise their objects.
  VisVector_cl camera(300, 13700, 400);
  int cx, cy;
  terrain.WorldToTile(camera, &cx, &cy);
  std::vector<cTerrainTileObjectList*> shown;
  for (int ty = cy - 1; ty <= cy + 1; ++ty)
    for (int tx = cx - 1; tx <= cx + 1; ++tx)
      if (cTerrainTileObjectList* list = objects.GetTileList(tx, ty)) shown.push_back(list);
  for (cTerrainTileObjectList* list : shown) list->RealizeAll();
  int live = 0;
  for (int i = 0; i < objects.GetCount(); ++i) live += objects.GetInstance(i)->GetEntity() != nullptr;
  EXPECT_GE(live, 5);  // three houses, two crates and a barrel stand there
  VisTraceLineInfo_t hit;
  EXPECT_NE(world->TraceLine({300, 13700, 400}, {300, 13700, -400}, &hit, 0x300), nullptr);
  for (cTerrainTileObjectList* list : shown) list->ReleaseAll();

  world->UnloadTerrain();
  EXPECT_EQ(objects.GetCount(), 0);
  EXPECT_EQ(Vision::Game.GetGlobalListenerCount(), listenersBefore);
  world->DeInit();
}

}  // namespace
