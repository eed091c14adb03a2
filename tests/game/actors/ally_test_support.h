#pragma once
// A small world for the allied, bridge and scenery classes on top of the
// enemy test world: the script Object's world operations, the classes of
// this family registered, box models with the bones the classes look for,
// and the services of actors_env.h back at their unconnected default.
#include <gtest/gtest.h>

#include <string>

#include "game/entities/world_queries_testing.h"
#include "game/entities/entities_env_testing.h"
#include "game/actors/actors_env_testing.h"
#include "game/actors/friendly_classes.h"
#include "game/entities/entity_state.h"
#include "game/entities/script_object_world.h"
#include "tests/game/actors/enemy_test_support.h"

namespace ally_test {

// A stone bridge spanning the playfield axis, its four loose parts on
// bones along the deck.
constexpr const char* kBridgeModel = R"(<model version="1">
  <box min="-150 -600 0" max="150 600 200"/>
  <bone name="root" parent="" pos="0 0 0"/>
  <bone name="part1" parent="root" pos="0 -450 150"/>
  <bone name="part2" parent="root" pos="0 -150 150"/>
  <bone name="part3" parent="root" pos="0 150 150"/>
  <bone name="part4" parent="root" pos="0 450 150"/>
</model>)";
// The same bridge without the third part's bone.
constexpr const char* kBridgeModelNoPart3 = R"(<model version="1">
  <box min="-150 -600 0" max="150 600 200"/>
  <bone name="root" parent="" pos="0 0 0"/>
  <bone name="part1" parent="root" pos="0 -450 150"/>
  <bone name="part2" parent="root" pos="0 -150 150"/>
  <bone name="part4" parent="root" pos="0 450 150"/>
</model>)";
constexpr const char* kPartModel = R"(<model version="1">
  <box min="-150 -150 -50" max="150 150 50"/>
</model>)";
constexpr const char* kBuildingModel = R"(<model version="1">
  <box min="-200 -200 0" max="200 200 1000"/>
</model>)";
constexpr const char* kHeliModel = R"(<model version="1">
  <box min="-100 -100 -50" max="100 100 100"/>
  <bone name="root" parent="" pos="0 0 0"/>
</model>)";

inline std::string& Root() {
  static std::string root;
  return root;
}

// Scripts come from the source tree's demo data, everything else from the
// test's own folder.
inline std::string InstallPath(const char* relative) {
  const std::string r = relative ? relative : "";
  if (r.rfind("scripts/", 0) == 0) return enemy_test::DemoData(relative);
  return Root() + "/" + r;
}

class AllyFixture : public enemy_test::EnemyFixture {
 protected:
  void SetUp() override {
    enemy_test::EnemyFixture::SetUp();
    ProvideFriendlyClasses();
    RegisterEntityClasses();
    ActorsEnv::Reset();
    MissionEnv::Reset();
    ScriptObjectWorld::Reset();
    WorldQueries::Reset();
    Root() = root.string();
    EntitiesEnv::Testing().installPath = InstallPath;
    script_test::WriteAll(root / "models" / "bridge.v3o", kBridgeModel);
    script_test::WriteAll(root / "models" / "bridge_nopart3.v3o", kBridgeModelNoPart3);
    script_test::WriteAll(root / "models" / "building.v3o", kBuildingModel);
    script_test::WriteAll(root / "models" / "heli.v3o", kHeliModel);
    for (int n = 1; n <= 4; ++n)
      script_test::WriteAll(root / "gfx" / "terrain" / "models" / ("stonebridgepart" + std::to_string(n) + ".v3o"),
                            kPartModel);
    savedDetail = g_App.m_iGraphicDetailObjects;
  }
  void TearDown() override {
    g_App.m_iGraphicDetailObjects = savedDetail;
    ActorsEnv::Reset();
    MissionEnv::Reset();
    ScriptObjectWorld::Reset();
    WorldQueries::Reset();
    enemy_test::EnemyFixture::TearDown();
  }

  // Places a scripted record and hands back its script module.
  cTerrainObjectInstance* PlaceScripted(const char* cls, const char* params, AngelScript::asIScriptModule*& module,
                                        const char* model = "models/soldier.v3o") {
    const size_t before = ScriptModules().size();
    cTerrainObjectInstance* r = Place(cls, params, model);
    module = ScriptModules().size() > before ? NewestModule() : nullptr;
    return r;
  }

  static cEntityState* Block(cTerrainObjectInstance* r) { return r->GetEntityState(); }
  template <class T>
  static T* LiveAs(cTerrainObjectInstance* r) {
    return r->GetEntity() ? dynamic_cast<T*>(r->GetEntity()) : nullptr;
  }

  int savedDetail = 0;
  // The recording services, for a test to install where it reads back what
  // a class asked for.
  ActorsEnv::cRecordingServices actors;
};

}  // namespace ally_test
