#pragma once
// The enemy vehicles' small world: the enemy test world with the staged
// demo models of the helicopters and tanks, a player helicopter entity
// with a box model, a recording of everything the vehicles ask of the
// layers above (armour, effects, sounds, radio, rockets, camera shake), a
// flat ground, and clocks the tests move by hand.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/entities/world_queries_testing.h"
#include "game/actors/actors_env_testing.h"
#include "game/actors/enemy_helicopters.h"
#include "game/actors/enemy_tanks.h"
#include "game/entities/entities_env_testing.h"
#include "platform/engine/bone.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"
#include "platform/win32/time_testing.h"
#include "tests/game/actors/enemy_test_support.h"

namespace vehicle_test {

// The actors' services record what the vehicles ask; the player's armour is
// the armour gauge, which the hits lower. Every muzzle flash of a vehicle is
// white and plain.
struct World : ActorsEnv::cRecordingServices {
  VisBaseEntity_cl* player = nullptr;
  float ground = 0.0f;
  int64_t clock = 0;  // microseconds of game time
  uint32_t tick = 1;  // the millisecond tick

  double Armour() const { return gauges[MissionEnv::GAUGE_ARMOR]; }
  void MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, float colour,
                   int flag) override {
    EXPECT_EQ(colour, static_cast<float>(0xFFFFFFFFu));
    EXPECT_EQ(flag, 0);
    cRecordingServices::MuzzleFlash(muzzle, aim, size, colour, flag);
  }
};

inline World& W() {
  static World world;
  return world;
}

// The world queries answer the fixture's player and flat ground; nothing
// is in the way of a trace.
class cFixtureWorld : public cRecordingWorldQueries {
 public:
  bool TerrainHeight(float, float, float& height) const override {
    height = W().ground;
    return true;
  }
  VisBaseEntity_cl* Player() const override { return W().player; }
};

inline std::filesystem::path& OverrideRoot() {
  static std::filesystem::path root;
  return root;
}

// A model the test wrote below its own folder stands in for the staged one
// of the same name; scripts come from the source tree.
inline std::string VehiclePath(const char* relative) {
  const std::string r(relative);
  if (r.rfind("gfx/", 0) == 0) {
    const std::filesystem::path own = OverrideRoot() / (r + ".v3o");
    if (std::filesystem::exists(own)) return own.string();
    return std::string(VELMORA_STAGE_DIR) + "/" + r;
  }
  return enemy_test::DemoData(relative);
}

constexpr const char* kPlayerBox = R"(<model version="1">
  <box min="-300 -300 -150" max="300 300 150"/>
</model>)";

inline void Near(const VisVector_cl& a, const VisVector_cl& b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

class VehicleFixture : public enemy_test::EnemyFixture {
 protected:
  void SetUp() override {
    enemy_test::EnemyFixture::SetUp();
    W() = World();
    OverrideRoot() = root;
    EntitiesEnv::Testing().installPath = VehiclePath;
    Vision::File.AddDataDirectory((std::string(VELMORA_STAGE_DIR) + "/gfx/terrain").c_str());
    script_test::WriteAll(root / "models" / "player.v3o", kPlayerBox);
    cEnemyHelicopterEntity::ResetStatics();
    cEnemyBossHelicopterEntity::ResetStatics();
    cEnemyTankEntity::ResetStatics();
    cEnemyBossTankEntity::ResetStatics();
    crt_srand(1);
    g_App.m_Random.SetSeed(12345);
    win32_time::SetCounterSource([] { return W().clock; }, 1000000);
    win32_time::SetTickSource([] { return W().tick; });
    g_App.m_Timer.Reset();
    W().clock = 100 * 1000000;  // the mission has run a while

    W().Install();
    WorldQueries::Install(&m_World);
  }

  void TearDown() override {
    W().player = nullptr;
    enemy_test::EnemyFixture::TearDown();
    ActorsEnv::Reset();
    MissionEnv::Reset();
    WorldQueries::Reset();
    win32_time::ResetSources();
    g_App.m_Timer.Reset();
    OverrideRoot().clear();
  }

  cFixtureWorld m_World;

  // The player helicopter as an engine entity with a box model.
  VisBaseEntity_cl* MakePlayer(const VisVector_cl& at) {
    W().player = Vision::Game.CreateEntity("VisBaseEntity_cl", at, nullptr, "models/player.v3o");
    EXPECT_NE(W().player, nullptr);
    EXPECT_NE(W().player->GetModel(), nullptr);
    return W().player;
  }

  // A vehicle placed as the terrain places it, at a position and heading.
  cTerrainObjectInstance* PlaceAt(const char* cls, const char* model, const VisVector_cl& at, float yaw = 0.0f,
                                  const char* params = "health=100;") {
    cTerrainObjectInstance* r = NewRecord(cls, params, model);
    r->SetPosition(at.x, at.y, at.z);
    r->SetOrientation(yaw, 0.0f, 0.0f);
    EXPECT_TRUE(r->Realize(true));
    EXPECT_TRUE(r->GetEntity()->AllocState());
    r->GetEntity()->Init();
    r->Release();
    return r;
  }

  static void Advance(double seconds) { W().clock += static_cast<int64_t>(seconds * 1000000.0); }
  // Frames with the game clock running along.
  static void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      Advance(0.05);
      g_App.m_Timer.Tick();
      Vision::Game.RunThinkFunctions();
    }
  }
  static VisVector_cl BonePosition(VisBaseEntity_cl* e, const char* bone) {
    VisMatrix4x4_cl m;
    EXPECT_TRUE(VisBone_cl(e, bone).GetNormalizedGlobalBoneMatrix(m)) << bone;
    return m.GetTranslation();
  }
};

}  // namespace vehicle_test
