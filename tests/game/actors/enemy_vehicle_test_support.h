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
#include "game/actors/actors_env.h"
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

struct Effect {
  std::string what;  // "flash", "fire", "burst", "box", "sparkle"
  VisVector_cl a, b;
  float value = 0.0f;
  int count = 0;
  bool mark = false;
};

struct Radio {
  int slot;  // index in the radio table
  float delay;
  int priority;
};

struct Rocket {
  int entity;  // entity number
  VisVector_cl position, direction;
  float factor;
};

// What the hooks saw.
struct World {
  VisBaseEntity_cl* player = nullptr;
  double armour = 5200.0;
  std::vector<Effect> effects;
  float shake = 0.0f;
  float ground = 0.0f;
  std::vector<std::string> soundNames;                // by slot
  std::vector<std::pair<uint32_t, int>> soundGroups;  // group mask and voices, by slot
  std::vector<std::string> missingSounds;
  std::vector<int*> handles;
  std::vector<std::string> soundLog;  // "play <name> loop|once", "stop <name>"
  std::vector<Radio> radio;
  std::vector<Rocket> rockets;
  int64_t clock = 0;  // microseconds of game time
  uint32_t tick = 1;  // the millisecond tick

  int Count(const std::string& what) const {
    int n = 0;
    for (const Effect& e : effects) n += e.what == what;
    return n;
  }
  const Effect* Last(const std::string& what) const {
    for (auto it = effects.rbegin(); it != effects.rend(); ++it)
      if (it->what == what) return &*it;
    return nullptr;
  }
  int Played(const std::string& prefix) const {
    int n = 0;
    for (const std::string& s : soundLog) n += s.rfind("play " + prefix, 0) == 0;
    return n;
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

    ActorsEnv::ResetForTesting();
    ActorsEnv::Hooks& h = ActorsEnv::Get();
    h.damagePlayer = [](double amount) { W().armour -= amount; };
    h.muzzleFlash = [](const VisVector_cl& m, const VisVector_cl& aim, float size, uint32_t colour, int flag) {
      EXPECT_EQ(colour, 0xFFFFFFFFu);
      EXPECT_EQ(flag, 0);
      W().effects.push_back({"flash", m, aim, size, 0, false});
    };
    h.fireBurst = [](const VisVector_cl& p, float speed, int count) {
      W().effects.push_back({"fire", p, VisVector_cl(), speed, count, false});
    };
    h.explosionBurst = [](const VisVector_cl& p, float speed, int count, bool mark) {
      W().effects.push_back({"burst", p, VisVector_cl(), speed, count, mark});
    };
    h.explosionInBox = [](const VisBoundingBox_cl& box, int bursts, int count) {
      W().effects.push_back({"box", box.m_vMin, box.m_vMax, static_cast<float>(count), bursts, false});
    };
    h.sparkle = [](const VisVector_cl& p, const VisVector_cl& d) {
      W().effects.push_back({"sparkle", p, d, 0.0f, 0, false});
    };
    h.cameraShake = [] { return W().shake; };
    h.setCameraShake = [](float amount) { W().shake = amount; };
    h.getEffect = [](const char* name, uint32_t group, int voices) {
      for (const std::string& m : W().missingSounds)
        if (m == name) return -1;
      W().soundNames.push_back(name);
      W().soundGroups.emplace_back(group, voices);
      return static_cast<int>(W().soundNames.size()) - 1;
    };
    // Like the effect library: an address is registered once.
    h.registerHandle = [](int* slot) {
      std::vector<int*>& handles = W().handles;
      if (std::find(handles.begin(), handles.end(), slot) == handles.end()) handles.push_back(slot);
    };
    h.playEffect = [](int slot, bool loop) {
      W().soundLog.push_back("play " + W().soundNames.at(static_cast<size_t>(slot)) + (loop ? " loop" : " once"));
    };
    h.stopEffect = [](int slot) { W().soundLog.push_back("stop " + W().soundNames.at(static_cast<size_t>(slot))); };
    h.requestRadio = [](int slot, float delay, int priority) { W().radio.push_back({slot, delay, priority}); };
    WorldQueries::Install(&m_World);
    h.aimRocket = [](VisBaseEntity_cl* rocket, const VisVector_cl& d, float factor) {
      W().rockets.push_back({rocket->GetNumber(), rocket->GetPosition(), d, factor});
    };
  }

  void TearDown() override {
    W().player = nullptr;
    enemy_test::EnemyFixture::TearDown();
    ActorsEnv::ResetForTesting();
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
