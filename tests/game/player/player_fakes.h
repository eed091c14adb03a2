#pragma once
// A scripted world for the player library's tests: flat terrain, optional
// water, a player entity, a winch, gauges, and a log of every sound and
// mission effect, installed as the library's services and the world
// queries (what it leaves alone answers as the stand-alone default does).
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/entities/world_queries.h"
#include "game/player/particle_pools.h"
#include "game/player/player_env.h"
#include "platform/engine/entity.h"
#include "game/player/rocket_entity.h"
#include "game/player/player_env_testing.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"
#include "platform/win32/time_testing.h"

struct FakeWorld : cStandalonePlayerServices {
  bool hasTerrain = false;
  float ground = 0.0f;
  bool hasWater = false;
  float water = 0.0f;
  // Traces hit when the segment crosses this plane of x (none: never).
  bool hasWall = false;
  float wallX = 0.0f;
  VisVector_cl start;
  VisBaseEntity_cl* player = nullptr;
  double energyTaken = 0.0;
  std::vector<std::string> hitsBy;  // classes whose hit the tally was told of
  bool muzzle = true;
  bool rack = true;
  VisBaseEntity_cl* winchTarget = nullptr;
  bool hasHook = false;
  VisVector_cl hook;
  std::map<int, double> gauges;
  std::map<int, double> maxima;
  std::vector<int> weaponKinds;
  std::vector<int> powerUps;
  float cameraShake = 0.0f;
  VisVector_cl push;
  std::vector<std::string> sounds;

  VisVector_cl StartPosition() override { return start; }
  void DamagePlayer(double amount) override { energyTaken += amount; }
  void NoteHitBy(const std::string& className) override { hitsBy.push_back(className); }
  bool PlayerHasMuzzle() override { return muzzle; }
  bool PlayerHasRocketRack() override { return rack; }
  bool GetGauge(MissionEnv::eGauge g, double& v, double& m) override {
    if (!maxima.count(g)) return false;
    v = gauges[g];
    m = maxima[g];
    return true;
  }
  void SetGauge(MissionEnv::eGauge g, double v) override { gauges[g] = v; }
  void SetWeaponKind(int k) override { weaponKinds.push_back(k); }
  void ActivatePowerUp(int w) override { powerUps.push_back(w); }
  float CameraShake() override { return cameraShake; }
  void SetCameraShake(float a) override { cameraShake = a; }
  void AddHitPush(const VisVector_cl& p) override { push += p; }
  void PlaySound(const char* name) override { sounds.emplace_back(name); }

  // The world queries, answered from the fields above.
  class cQueries : public cWorldQueries {
   public:
    explicit cQueries(FakeWorld& world) : w(world) {}
    bool HasWorld() const override { return w.hasTerrain; }
    bool TerrainHeight(float, float, float& h) const override {
      h = w.ground;
      return w.hasTerrain;
    }
    bool TerrainNormal(float, float, VisVector_cl& n) const override {
      n = VisVector_cl(0, 0, 1);
      return w.hasTerrain;
    }
    bool WaterHeight(float& h) const override {
      h = w.water;
      return w.hasWater;
    }
    bool WorldBox(VisBoundingBox_cl&) const override { return false; }
    bool TraceLine(const VisVector_cl& a, const VisVector_cl& b, int flags, VisTraceLineInfo_t* hit,
                   cTerrainObjectInstance** object) override {
      if (object) *object = nullptr;
      // The ground alone (a record set on the ground): the flat terrain.
      if (flags == kTraceGround) {
        if (!w.hasTerrain || a.z < w.ground || b.z > w.ground || a.z == b.z) return false;
        if (hit) {
          hit->detected = true;
          hit->touchPoint = a + (b - a) * ((a.z - w.ground) / (a.z - b.z));
          hit->touchPoint.z = w.ground;
        }
        return true;
      }
      EXPECT_EQ(flags, 0x300);
      return w.hasWall && ((a.x - w.wallX) * (b.x - w.wallX) <= 0.0f);
    }
    const std::uint8_t* BorderFlags() const override { return nullptr; }
    void BorderLimits(float& minY, float& maxY) const override {
      minY = std::numeric_limits<float>::lowest();
      maxY = std::numeric_limits<float>::max();
    }
    void LaneLimits(const VisBaseEntity_cl*, float, float&, float&) const override {}
    VisBaseEntity_cl* Player() const override { return w.player; }
    VisBaseEntity_cl* WinchTarget() const override { return w.winchTarget; }
    bool SetWinchTarget(VisBaseEntity_cl* e) override {
      w.winchTarget = e;
      return true;
    }
    bool WinchHook(VisVector_cl& p) const override {
      p = w.hook;
      return w.hasHook;
    }

   private:
    FakeWorld& w;
  } queries{*this};
};

// A game clock that moves only when told.
inline int64_t& FakeCounter() {
  static int64_t counter = 0;
  return counter;
}
inline void AdvanceClock(double seconds) { FakeCounter() += static_cast<int64_t>(seconds * 1000000.0); }

// Detail, clock, generators, services and the mission pools set for one
// test and put back after it.
class PlayerEnvScope {
 public:
  explicit PlayerEnvScope(FakeWorld& world) {
    m_iSavedDetail = g_App.m_iGraphicDetailObjects;
    g_App.m_iGraphicDetailObjects = 1;
    FakeCounter() = 1000000;
    win32_time::SetCounterSource([] { return FakeCounter(); }, 1000000);
    g_App.m_Timer.Reset();
    g_App.m_Timer.SetFixedFrameTime(0.01);
    g_App.m_Random.SetSeed(12345);
    crt_srand(1);
    PlayerEnv::Install(&world);
    MissionEnv::Install(&world);
    WorldQueries::Install(&world.queries);
    cRocketEntity::ClearRocketList();
  }
  ~PlayerEnvScope() {
    DeleteMissionPools();
    PlayerEnv::Install(nullptr);
    MissionEnv::Reset();
    WorldQueries::Reset();
    win32_time::ResetSources();
    g_App.m_Timer.Reset();
    g_App.m_Timer.SetFixedFrameTime(0.0);
    g_App.m_iGraphicDetailObjects = m_iSavedDetail;
    cRocketEntity::ClearRocketList();
  }

 private:
  int m_iSavedDetail = 0;
};

// One frame of the game as the frame loop runs it: the clock moves by the
// frame time, entities think, removed ones are freed, particles tick.
inline void RunFrame(double dt = 0.01) {
  AdvanceClock(dt);
  Vision::Game.RunThinkFunctions();
  Vision::Game.FreeRemovedEntities();
  particle_groups::TickAll();
}

class PlayerLibTest : public ::testing::Test {
 protected:
  FakeWorld world;
  PlayerEnvScope scope{world};
};
