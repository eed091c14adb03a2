#pragma once
// A small world for the enemy classes: the real script engine with the
// demo scripts of the source tree, a few box models (a soldier, a
// machine-gun soldier, a patrol boat), the enemy classes registered, and
// records placed as the terrain places them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/entities/world_queries_testing.h"
#include "game/actors/enemy_classes.h"
#include "game/actors/enemy_entity.h"
#include "game/app/app_globals.h"
#include "game/app/scripts/script_api.h"
#include "game/app/scripts/script_host.h"
#include "game/app/scripts/script_module.h"
#include "game/entities/decoration_model.h"
#include "game/actors/actors_env_testing.h"
#include "game/entities/entities_env_testing.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_script_host.h"
#include "game/entities/script_object_world.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/vision.h"
#include "tests/game/app/scripts/script_test_support.h"

namespace enemy_test {

// The score the enemies earned in the running test.
// The mission's score as the installed double keeps it: the actors' double
// when a test installed one, else the entity framework's.
inline int& Score() {
  if (auto* actors = dynamic_cast<ActorsEnv::cRecordingServices*>(&MissionEnv::Get())) return actors->score;
  return EntitiesEnv::Testing().score;
}

inline std::string DemoData(const char* relative) { return std::string(VELMORA_SOURCE_DIR) + "/data/" + relative; }

constexpr const char* kBox = R"(<model version="1">
  <box min="-20 -20 0" max="20 20 60"/>
</model>)";

class EnemyFixture : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    script_test::ScriptFixture::SetUp();
    ASSERT_TRUE(RegisterScriptApi());
    // The Object's operations on the world (health, death, aim, fire), once
    // per engine.
    if (!GetScriptEngine()->GetTypeInfoByName("Object")->GetMethodByName("Deactivate")) {
      ASSERT_TRUE(RegisterScriptObjectWorld(GetScriptEngine()));
    }
    ProvideEnemyClasses();
    RegisterEntityClasses();
    EntitiesEnv::cTestServices& entities = EntitiesEnv::InstallTesting();
    entities.scriptFactory = CreateHostedEntityScript;
    entities.installPath = DemoData;
    for (const char* m : {"soldier", "soldier_Mg", "patrolboat", "BigPatrol"})
      script_test::WriteAll(root / "models" / (std::string(m) + ".v3o"), kBox);
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(root.c_str());
    Vision::ModelManager.EvictAll();
    Vision::Game.RemoveAllEntities();
    g_TerrainModels.Clear();
    g_App.m_EntityLists.ClearAll();
    if (g_App.m_Timer.IsPaused()) g_App.m_Timer.Resume();
    g_App.m_Timer.SetFixedFrameTime(0.05);
  }
  void TearDown() override {
    records.clear();
    Vision::Game.RemoveAllEntities();
    g_TerrainModels.Clear();
    EntitiesEnv::Reset();
    ScriptObjectWorld::Reset();
    WorldQueries::Reset();
    g_App.m_EntityLists.ClearAll();
    g_App.m_Timer.SetFixedFrameTime(0.0);
    Vision::File.RemoveAllDataDirectories();
    Vision::ModelManager.EvictAll();
    script_test::ScriptFixture::TearDown();
  }

  // A record as the terrain reader leaves it, not yet set up.
  cTerrainObjectInstance* NewRecord(const char* cls, const char* params, const char* model = "models/soldier.v3o") {
    records.push_back(std::make_unique<cTerrainObjectInstance>());
    cTerrainObjectInstance* r = records.back().get();
    r->SetClassName(cls);
    r->SetParameters(params);
    r->SetPosition(100.0f, 2000.0f, 0.0f);
    if (model) {
      EXPECT_TRUE(r->SetModel(model)) << model;
    }
    return r;
  }
  // As the terrain loads a mission: realised, AllocState, Init, released.
  cTerrainObjectInstance* Place(const char* cls, const char* params = "health=100;",
                                const char* model = "models/soldier.v3o") {
    cTerrainObjectInstance* r = NewRecord(cls, params, model);
    EXPECT_TRUE(r->Realize(true));
    EXPECT_TRUE(r->GetEntity()->AllocState());
    r->GetEntity()->Init();
    r->Release();
    return r;
  }
  // As the terrain unloads it: realised, DeInit, FreeState, released.
  static void Unload(cTerrainObjectInstance* r) {
    ASSERT_TRUE(r->Realize(true));
    r->GetEntity()->DeInit();
    EXPECT_TRUE(r->GetEntity()->FreeState());
    r->Release();
  }
  static cEnemyState* State(cTerrainObjectInstance* r) { return dynamic_cast<cEnemyState*>(r->GetEntityState()); }
  static cEnemyEntity* Live(cTerrainObjectInstance* r) {
    return r->GetEntity() ? dynamic_cast<cEnemyEntity*>(r->GetEntity()) : nullptr;
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      g_App.m_Timer.Tick();
      Vision::Game.RunThinkFunctions();
    }
  }

  // The newest script module (the one the last scripted Init built) and its
  // globals.
  static AngelScript::asIScriptModule* NewestModule() { return ScriptModules().back()->GetEngineModule(); }
  template <class T>
  static T& Global(AngelScript::asIScriptModule* m, const char* name) {
    return *static_cast<T*>(m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName(name)));
  }

  std::vector<std::unique_ptr<cTerrainObjectInstance>> records;
};

}  // namespace enemy_test
