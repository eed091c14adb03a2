#pragma once
// The armed vehicles' test world: the enemy test world plus vehicle models
// with their bones, the real enemy rocket, a player helicopter stand-in and
// services that record what the vehicles ask of the layers above.
#include <algorithm>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/entities/world_queries_testing.h"
#include "game/actors/actors_env_testing.h"
#include "game/actors/enemy_hummers.h"
#include "game/actors/enemy_rocket_launcher.h"
#include "game/app/app_globals.h"
#include "game/entities/script_object_world.h"
#include "game/player/player_weapon_classes.h"
#include "game/player/rocket_entity.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"
#include "platform/win32/time_testing.h"
#include "tests/game/actors/enemy_test_support.h"

namespace vehicle_test {

// Bones whose y axis points along the vehicle's x axis carry a bind yaw of
// -90; the launcher's right tube fires along its -y axis, so it turns +90.
constexpr const char* kLauncher = R"(<model version="1">
  <box min="-60 -60 0" max="60 60 120"/>
  <bone name="rotation_x" parent="" pos="0 0 40"/>
  <bone name="noweight2" parent="rotation_x" pos="0 0 40"/>
  <bone name="l_rl" parent="noweight2" pos="30 20 0" rot="-90 0 0"/>
  <bone name="r_rl" parent="noweight2" pos="30 -20 0" rot="90 0 0"/>
</model>)";

constexpr const char* kLauncherRightTubeOnly = R"(<model version="1">
  <box min="-60 -60 0" max="60 60 120"/>
  <bone name="rotation_x" parent="" pos="0 0 40"/>
  <bone name="noweight2" parent="rotation_x" pos="0 0 40"/>
  <bone name="r_rl" parent="noweight2" pos="30 -20 0" rot="90 0 0"/>
</model>)";

constexpr const char* kHummer = R"(<model version="1">
  <box min="-100 -50 0" max="100 50 120"/>
  <bone name="gunner" parent="" pos="0 0 80"/>
  <bone name="mg" parent="gunner" pos="20 0 30" rot="-90 0 0"/>
</model>)";

// rocket1 .. rocketN sit 10 units apart along y, so a rocket's start tells
// its bone.
inline std::string RocketJeep(int rockets, int missing = 0) {
  std::string m = R"(<model version="1">
  <box min="-100 -50 0" max="100 50 120"/>
  <bone name="rotation_x" parent="" pos="0 0 60"/>
  <bone name="noweight2" parent="rotation_x" pos="0 0 20"/>
)";
  for (int i = 1; i <= rockets; ++i) {
    if (i == missing) continue;
    m += "  <bone name=\"rocket" + std::to_string(i) + "\" parent=\"noweight2\" pos=\"0 " + std::to_string(10 * i) +
         " 0\" rot=\"-90 0 0\"/>\n";
  }
  return m + "</model>";
}

// The actors' services record what the vehicles ask; an enemy rocket is
// turned along its aim as the running game turns it.
struct Recorder : ActorsEnv::cRecordingServices {
  int traces = 0;
  bool traceHitsPlayer = false;
  VisBaseEntity_cl* player = nullptr;

  // The world queries answer this player, for the actors and the scripts
  // alike; a trace counts and strikes the player when told to.
  struct cWorld : cRecordingWorldQueries {
    explicit cWorld(Recorder& r) : rec(r) {}
    VisBaseEntity_cl* Player() const override { return rec.player; }
    bool TraceLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisTraceLineInfo_t* hit,
                   cTerrainObjectInstance** object) override {
      ++rec.traces;
      if (m_Trace) return cRecordingWorldQueries::TraceLine(start, end, flags, hit, object);
      if (object) *object = nullptr;
      if (!rec.traceHitsPlayer || !rec.player) return false;
      if (hit) {
        hit->detected = true;
        hit->entity = rec.player;
        hit->touchPoint = rec.player->GetPosition();
        hit->normal = VisVector_cl(-1, 0, 0);
      }
      return true;
    }
    Recorder& rec;
  } world{*this};

  void AimRocket(VisBaseEntity_cl* rocket, const VisVector_cl& d, float factor) override {
    cRecordingServices::AimRocket(rocket, d, factor);
    if (auto* r = dynamic_cast<cRocketEntity*>(rocket)) r->LookAt(d);
  }

  std::string PlayedName(size_t i) const { return NameOf(played.at(i)); }
  std::vector<float> RadioDelays() const {
    std::vector<float> delays;
    for (const cRadio& call : radio) delays.push_back(call.delay);
    return delays;
  }

  void Install() {
    WorldQueries::Install(&world);
    cRecordingServices::Install();
  }
};

class VehicleFixture : public enemy_test::EnemyFixture {
 protected:
  void SetUp() override {
    enemy_test::EnemyFixture::SetUp();
    RegisterPlayerWeaponClasses();
    for (const auto& [name, text] : std::map<std::string, std::string>{
             {"launcher", kLauncher},
             {"launcher_right", kLauncherRightTubeOnly},
             {"hummer", kHummer},
             {"jeep4", RocketJeep(4)},
             {"jeep8", RocketJeep(8)},
             {"jeep8_no3", RocketJeep(8, 3)},
         })
      script_test::WriteAll(root / "models" / (name + ".v3o"), text);
    cEnemyRocketLauncherEntity::ResetSoundsForTesting();
    cEnemyHummerEntity::ResetStaticsForTesting();
    cHummerRocketEntity::ResetStaticsForTesting();
    cRocketEntity::ClearRocketList();
    crt_srand(1);
    g_App.m_Random.SetSeed(12345);
    rec.Install();
  }
  void TearDown() override {
    Vision::Game.RemoveAllEntities();
    ActorsEnv::Reset();
    MissionEnv::Reset();
    WorldQueries::Reset();
    win32_time::ResetSources();
    enemy_test::EnemyFixture::TearDown();
  }

  // A player helicopter stand-in: an engine entity with a box model.
  VisBaseEntity_cl* MakePlayer(const VisVector_cl& at) {
    VisBaseEntity_cl* p = Vision::Game.CreateEntity("VisBaseEntity_cl", at, nullptr, "models/soldier.v3o");
    rec.player = p;
    return p;
  }

  // The rockets in flight, oldest first.
  static std::vector<cRocketEntity*> Rockets() {
    std::vector<cRocketEntity*> out;
    for (int n : cRocketEntity::GetRocketList())
      if (auto* r = dynamic_cast<cRocketEntity*>(Vision::Game.GetEntityByNumber(n))) out.push_back(r);
    return out;
  }

  Recorder rec;
};

}  // namespace vehicle_test
