#pragma once
// A terrain in a data folder of its own: the cache folder, the engine's
// search folder, a camera and the shader and scene state put back after
// each test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/world/custom_terrain.h"
#include "platform/engine/context.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/shader_effects_testing.h"
#include "platform/engine/vision.h"
#include "tests/game/world/terrain_configs.h"

namespace world_test {

class TerrainWorld : public testing::Test {
 protected:
  void SetUp() override {
    m_Root = std::filesystem::temp_directory_path() /
             ("velmora_terrain_" + std::to_string(::getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_Root);
    std::filesystem::create_directories(m_Root / "install");
    if (const char* old = getenv("XDG_DATA_HOME")) m_OldDataHome = old;
    setenv("XDG_DATA_HOME", (m_Root / "xdg").c_str(), 1);
    app_paths::ResetForTests();
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory((m_Root / "install").c_str());
    g_App.m_pCamera = &m_Camera;
    shader_faults::ResetShaders();
    Vision::World.Reset();
  }
  void TearDown() override {
    m_Terrain.reset();
    g_App.m_pCamera = nullptr;
    shader_faults::ResetShaders();
    Vision::World.Reset();
    Vision::File.RemoveAllDataDirectories();
    if (m_OldDataHome) setenv("XDG_DATA_HOME", m_OldDataHome->c_str(), 1);
    app_paths::ResetForTests();
    std::filesystem::remove_all(m_Root);
  }

  // A terrain initialised and built from the configuration.
  cCustomTerrain& Build(const cTerrainConfig& config) {
    m_Terrain.reset();
    m_Terrain = std::make_unique<Owned>();
    m_Terrain->Init();
    EXPECT_TRUE(m_Terrain->Setup(&config, true));
    return *m_Terrain;
  }
  cCustomTerrain& Terrain() { return *m_Terrain; }
  // The tiles the built terrain was told were shown, and hidden.
  std::vector<std::pair<int, int>>& ShownEvents() { return m_Terrain->m_Shown; }
  std::vector<std::pair<int, int>>& HiddenEvents() { return m_Terrain->m_Hidden; }

  void CameraOverTile(int tx, int ty) {
    m_Camera.SetPosition(VisVector_cl(m_Terrain->TileToWorldX(tx, 0.5f), m_Terrain->TileToWorldY(ty, 0.5f), 0.0f));
  }

  std::set<std::pair<int, int>> ShownTiles() {
    std::set<std::pair<int, int>> shown;
    for (int y = 0; y < m_Terrain->GetTileCountY(); ++y)
      for (int x = 0; x < m_Terrain->GetTileCountX(); ++x) {
        const cTerrainTile* tile = m_Terrain->GetTile(x, y);
        if (tile->m_pSlot && tile->m_pSlot->m_bShown) shown.insert({x, y});
      }
    return shown;
  }

  std::filesystem::path CacheFolder() const { return DataPath("cache/"); }

  std::filesystem::path m_Root;
  VisContextCamera_cl m_Camera;

 private:
  // Cleared before it goes, as the world manager does at the end of a
  // mission, so nothing of it outlives the test.
  // It keeps the tiles it was told were shown and hidden, in order.
  struct Owned : cCustomTerrain {
    ~Owned() override {
      Clear();
      DeInit();
    }
    void ShowTileObjects(int tx, int ty, bool shown) override { (shown ? m_Shown : m_Hidden).push_back({tx, ty}); }
    std::vector<std::pair<int, int>> m_Shown, m_Hidden;
  };
  std::unique_ptr<Owned> m_Terrain;
  std::optional<std::string> m_OldDataHome;
};

}  // namespace world_test
