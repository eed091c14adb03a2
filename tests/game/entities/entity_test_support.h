#pragma once
// A fixture for the entity framework: a temporary data folder with a few
// models (a house with two broken variants, a plain crate, a tower whose
// skin has damage textures), the entity classes registered, every list,
// cache and hook back at its start, and records made as the terrain makes
// them (realised once for AllocState and Init, then released).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/entities/base_entity.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entities_env_testing.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_state.h"
#include "game/entities/terrain_object_instance.h"
#include "tests/game/entities/player_only_world.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"
#include "tests/support/temp_dir.h"

namespace entity_test {

inline std::string& Root() {
  static std::string root;
  return root;
}
inline std::string InstallInRoot(const char* relative) { return Root() + relative; }

// Where the player stands, while a test says there is one.
inline VisVector_cl& Player() {
  static VisVector_cl p;
  return p;
}
inline bool& HasPlayer() {
  static bool has = false;
  return has;
}

constexpr const char* kBoxModel = R"(<model version="1">
  <box min="-50 -50 0" max="50 50 100"/>
  <surface name="wall" texture="gfx/terrain/wall.png"/>
</model>)";
constexpr const char* kTowerModel = R"(<model version="1">
  <box min="-10 -10 -2" max="10 10 200"/>
  <surface name="glass" texture=""/>
  <surface name="skin" texture="models/tower01.png"/>
  <sequence name="walk" length="1" kind="2"/>
</model>)";

class EntityFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEntityClasses();
    Root() = dir.path.string() + "/";
    Write("gfx/terrain/models/house.v3o", kBoxModel);
    Write("gfx/terrain/models/house_broken01.v3o", kBoxModel);
    Write("gfx/terrain/models/house_broken02.v3o", kBoxModel);
    Write("gfx/terrain/models/crate.v3o", kBoxModel);
    Write("gfx/terrain/models/tower.v3o", kTowerModel);
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(dir.path.c_str());
    Vision::ModelManager.EvictAll();
    Vision::Game.RemoveAllEntities();
    g_TerrainModels.Clear();
    cBaseEntity::ClearSequenceCache();
    EntitiesEnv::InstallTesting().installPath = InstallInRoot;
    HasPlayer() = false;
    world.playerPosition = [](VisVector_cl& position) {
      position = Player();
      return HasPlayer();
    };
    WorldQueries::Install(&world);
    g_App.m_EntityLists.ClearAll();
    g_App.m_bDebugMode = false;
    if (g_App.m_Timer.IsPaused()) g_App.m_Timer.Resume();
    render_journal::Clear();
  }
  void TearDown() override {
    records.clear();
    Vision::Game.RemoveAllEntities();
    g_TerrainModels.Clear();
    EntitiesEnv::Reset();
    WorldQueries::Reset();
    g_App.m_EntityLists.ClearAll();
    g_App.m_bDebugMode = false;
    Vision::File.RemoveAllDataDirectories();
    Vision::ModelManager.EvictAll();
  }

  void Write(const std::string& relative, const std::string& text) {
    const auto path = dir.path / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  // A record as the terrain reader leaves it, not yet set up.
  cTerrainObjectInstance* NewRecord(const char* cls, const char* params, uint32_t flags,
                                    const char* model = "gfx/terrain/models/house.v3o") {
    records.push_back(std::make_unique<cTerrainObjectInstance>());
    cTerrainObjectInstance* r = records.back().get();
    r->SetClassName(cls);
    r->SetParameters(params);
    r->SetFlags(flags);
    if (model) {
      EXPECT_TRUE(r->SetModel(model)) << model;
    }
    return r;
  }
  // Realised once: AllocState and Init run, then the record is released.
  cTerrainObjectInstance* Place(const char* cls, const char* params, uint32_t flags,
                                const char* model = "gfx/terrain/models/house.v3o") {
    cTerrainObjectInstance* r = NewRecord(cls, params, flags, model);
    EXPECT_TRUE(r->Realize(true));
    r->GetEntity()->AllocState();
    r->GetEntity()->Init();
    r->Release();
    return r;
  }
  static void Hit(cTerrainObjectInstance* r, int damage) { SendMessageToRecord(r, 998, damage, 0); }

  TempDir dir{"velmora-entities"};
  EntitiesEnv::cTestServices& entities = EntitiesEnv::Testing();
  cPlayerOnlyWorld world;
  std::vector<std::unique_ptr<cTerrainObjectInstance>> records;
};

}  // namespace entity_test
