#pragma once
// The enemy test world with the hostages and rescue platforms registered and
// a running mission made of plain values: a player helicopter with its
// controls, barrels and winch, the gauges, the in-game screen's counters,
// radio requests and sounds. The classes reach it through the same services
// start-up installs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/entities/world_queries_testing.h"
#include "game/actors/actors_env_testing.h"
#include "game/actors/hostage.h"
#include "game/actors/playfield.h"
#include "game/actors/rescue_platform.h"
#include "game/entities/script_object_world.h"
#include "platform/win32/crt_rand.h"
#include "tests/game/actors/enemy_test_support.h"

namespace rescue_test {

// The running mission: the actors' recording services (controls, barrels,
// gauges, counters, radio, sounds) and where the player and its winch are.
struct FakeMission : ActorsEnv::cRecordingServices {
  FakeMission() {
    barrels = 1;
    timeLeft = 300.0f;
  }
  VisVector_cl playerPos{0.0f, 0.0f, 0.0f};
  bool winch = true;
  VisVector_cl hook{0.0f, 0.0f, 1000000.0f};
  VisBaseEntity_cl* held = nullptr;
};

// The mission's winch as the world queries answer it: what hangs on it
// and where its hook is, while there is one.
class cMissionWorld : public cRecordingWorldQueries {
 public:
  explicit cMissionWorld(FakeMission& mission) : m(mission) {}
  VisBaseEntity_cl* WinchTarget() const override { return m.winch ? m.held : nullptr; }
  bool SetWinchTarget(VisBaseEntity_cl* entity) override {
    if (!m.winch) return false;
    m.held = entity;
    return true;
  }
  bool WinchHook(VisVector_cl& hook) const override {
    if (m.winch) hook = m.hook;
    return m.winch;
  }
  // The helicopter, standing where the mission puts it, while there is one.
  VisBaseEntity_cl* Player() const override {
    if (!m.player) return nullptr;
    m_Player.SetPosition(m.playerPos);
    return &m_Player;
  }

 private:
  FakeMission& m;
  mutable VisBaseEntity_cl m_Player;
};

inline FakeMission*& Current() {
  static FakeMission* mission = nullptr;
  return mission;
}

constexpr const char* kPerson = R"(<model version="1">
  <box min="-15 -15 0" max="15 15 190"/>
  <sequence name="idle" length="2" kind="2"/>
</model>)";

class RescueFixture : public enemy_test::EnemyFixture {
 protected:
  void SetUp() override {
    enemy_test::EnemyFixture::SetUp();
    ProvideRescueClasses();
    script_test::WriteAll(root / "models" / "hostage.v3o", kPerson);
    cSupportPlatformEntity::ResetClassState();
    g_StartPlatformPosition = VisVector_cl();
    crt_srand(1);
    Current() = &mission;
    ConnectMission();
  }
  void TearDown() override {
    ActorsEnv::Reset();
    MissionEnv::Reset();
    WorldQueries::Reset();
    cSupportPlatformEntity::ResetClassState();
    Current() = nullptr;
    enemy_test::EnemyFixture::TearDown();
  }

  void ConnectMission() {
    mission.Install();
    // The player and its winch as the actors and the scripts see them.
    WorldQueries::Install(&world);
  }

  // A record set up as the terrain sets it up at a position, left realised
  // so that it thinks every frame.
  cTerrainObjectInstance* PlaceAt(const char* cls, float x, float y, float z, const char* params = "",
                                  bool keepRealised = true) {
    cTerrainObjectInstance* r = NewRecord(cls, params, "models/hostage.v3o");
    r->SetPosition(x, y, z);
    EXPECT_TRUE(r->Realize(true));
    EXPECT_TRUE(r->GetEntity()->AllocState());
    r->GetEntity()->Init();
    if (!keepRealised) r->Release();
    return r;
  }
  static VisBaseEntity_cl* Engine(cTerrainObjectInstance* r) {
    return r->GetEntity() ? r->GetEntity()->GetEngineEntity() : nullptr;
  }
  static cHostageState* HostageState(cTerrainObjectInstance* r) {
    return dynamic_cast<cHostageState*>(r->GetEntityState());
  }
  static void Frames(int n, double frameTime) {
    g_App.m_Timer.SetFixedFrameTime(frameTime);
    EnemyFixture::Frames(n);
  }

  FakeMission mission;
  cMissionWorld world{mission};
};

}  // namespace rescue_test
