// The player library wired to the running game as start-up wires it: the
// helicopter reads and changes the in-game screen's mission blocks, its
// power-up state and the gun's bullet impact, and its rockets fly from the
// mission's effects.
#include "game/actors/combat_log.h"
#include "game/main/mission_services.h"
#include "game/main/player_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game/app/app_globals.h"
#include "game/app/screen.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entity_messages.h"
#include "game/main/world_queries_service.h"
#include "game/player/cable_winch.h"
#include "game/player/helicopter_rocket_entity.h"
#include "game/player/rocket_entity.h"
#include "game/screens/ingame_local.h"
#include "game/world/terrain_collision.h"
#include "game/world/terrain_object_lists.h"
#include "game/world/world_manager.h"
#include "game/player/player_weapon_classes.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_description.h"
#include "game/screens/mission_state.h"
#include "tests/game/player/player_test_support.h"

namespace {

using player_test::HeliSpec;

// The mission's services as start-up installs them, with the muzzle
// flashes the helicopter asks for recorded as the tests' effects record
// them (the mission's pools are not made here).
class cFlashRecordingMission final : public MissionEnv::Services {
 public:
  bool HasPool(MissionEnv::ePool pool) override { return pool == MissionEnv::POOL_MUZZLE_FLASH || M().HasPool(pool); }
  void MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, float value, int flag) override {
    PlayerEffects::Recording().Record("flash", muzzle, aim, size, flag, static_cast<int>(value));
  }
  void Explosion(const VisVector_cl& p, bool big) override { M().Explosion(p, big); }
  void ExplosionBurst(const VisVector_cl& p, float s, int n, bool mark) override { M().ExplosionBurst(p, s, n, mark); }
  void ExplosionInBox(const VisBoundingBox_cl& b, int bursts, int n) override { M().ExplosionInBox(b, bursts, n); }
  void FireBurst(const VisVector_cl& p, float s, int n) override { M().FireBurst(p, s, n); }
  void Sparkle(const VisVector_cl& p, const VisVector_cl& d) override { M().Sparkle(p, d); }
  void DamageSmoke(const VisVector_cl& p, float s) override { M().DamageSmoke(p, s); }
  void Dust(const VisVector_cl& p, float s) override { M().Dust(p, s); }
  void Spray(const VisVector_cl& p, const VisVector_cl& v, float s) override { M().Spray(p, v, s); }
  float CameraShake() override { return M().CameraShake(); }
  void SetCameraShake(float a) override { M().SetCameraShake(a); }
  int GetEffect(const char* n, std::uint32_t g, int v) override { return M().GetEffect(n, g, v); }
  void RegisterHandle(int* slot) override { M().RegisterHandle(slot); }
  void Play(int slot, bool loop) override { M().Play(slot, loop); }
  void Stop(int slot) override { M().Stop(slot); }
  void RequestRadio(int slot, float d, int p) override { M().RequestRadio(slot, d, p); }
  bool GetGauge(MissionEnv::eGauge g, double& v, double& m) override { return M().GetGauge(g, v, m); }
  void SetGauge(MissionEnv::eGauge g, double v) override { M().SetGauge(g, v); }
  void DamagePlayer(double a) override { M().DamagePlayer(a); }
  bool Score(std::int32_t& s) override { return M().Score(s); }
  void SetScore(std::int32_t s) override { M().SetScore(s); }
  void AddScore(int p) override { M().AddScore(p); }
  bool HostagesOnBoard(int& n) override { return M().HostagesOnBoard(n); }
  void SetHostagesOnBoard(int n) override { M().SetHostagesOnBoard(n); }
  void AddHostageRescued() override { M().AddHostageRescued(); }
  void AddMissionTime(float s) override { M().AddMissionTime(s); }
  void SetPrimaryFailed() override { M().SetPrimaryFailed(); }
  void SetSecondaryFailed() override { M().SetSecondaryFailed(); }
  void Killed(const char* className) override { M().Killed(className); }

 private:
  static MissionEnv::Services& M() { return GameMissionServices(); }
};

class PlayerServices : public player_test::PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    ConnectPlayerServices();
    MissionEnv::Install(&m_Mission);
    // The effects the helicopter asks for are recorded unless a test wants
    // the mission's own.
    PlayerEffects::InstallRecording();
    screen = new cGameScreen("");
    ActiveScreen = screen;
    SetArmour(5200.0, 5200.0, 5200.0);
    cMissionObjects& objects = *g_App.m_MissionState;
    objects.m_fCameraShake = 0.0f;
    objects.m_ForceFeedback = cForceFeedback{};
    objects.m_Radio.Clear();
  }
  void TearDown() override {
    Vision::Game.RemoveAllEntities();
    ActiveScreen = nullptr;
    delete screen;
    PlayerEffects::Install(nullptr);
    PlayerFixture::TearDown();
  }

  static void SetArmour(double value, double shown, double maximum) {
    cGauge& armour = g_App.m_GameState->m_PlayerEnergy;
    armour.m_Value.Set(value);
    armour.m_fShown = shown;
    armour.m_Max.Set(maximum);
  }
  static double Armour() { return g_App.m_GameState->m_PlayerEnergy.m_Value.Get(); }

  cGameScreen* screen = nullptr;
  cFlashRecordingMission m_Mission;
};

int RadioIndex(const char* name) {
  for (int i = 0; i < cRadioMessages::kSlotCount; ++i)
    if (std::strcmp(cRadioMessages::SlotName(i), name) == 0) return i;
  return -1;
}

TEST_F(PlayerServices, HitsLowerTheArmourGaugeAndItsFallShowsDamageFrames) {
  cMissionObjects& objects = *g_App.m_MissionState;
  const int line = RadioIndex("radio/taking_damage_01");
  ASSERT_GE(line, 0);
  for (int i = 0; i < 6; ++i) objects.m_Radio.m_Slots[line + i] = 100 + i;

  cPlayerHelicopterEntity* h = Heli();
  Frame(h);
  EXPECT_EQ(h->GetDamageFrameShown(0), 0);

  // Half the armour gone: frame 2 of 4, with the camera shaken, the push
  // felt through the force-feedback accumulator and the radio call queued.
  h->MessageFunction(OBJ_MSG_HIT, 2600, 0);
  EXPECT_DOUBLE_EQ(Armour(), 2600.0);
  Frame(h);
  EXPECT_EQ(h->GetDamageFrameShown(0), 2);
  EXPECT_STREQ(h->GetModel()->GetSurface(0)->GetBaseTexture(), "gfx/helicopter/testheli_skin03.png");
  EXPECT_GT(VisVector_cl(objects.m_ForceFeedback.x, objects.m_ForceFeedback.y, objects.m_ForceFeedback.z).GetLength(),
            0.0f);
  EXPECT_FLOAT_EQ(objects.m_fCameraShake, 2.5f);
  EXPECT_GE(objects.m_Radio.m_iPendingSlot, 100);
  EXPECT_LE(objects.m_Radio.m_iPendingSlot, 105);
  EXPECT_EQ(objects.m_Radio.m_iPendingPriority, 1);
  // A damaged helicopter answers the controls more slowly.
  h->PlayerArmorScale(1.0f, 0.0f);
  EXPECT_FLOAT_EQ(h->GetTargetX(), 0.95f);

  // The gauge at 0 would need frame 4 of 4: the frame stays.
  h->MessageFunction(OBJ_MSG_HIT, 2600, 0);
  EXPECT_DOUBLE_EQ(Armour(), 0.0);
  Frame(h);
  EXPECT_EQ(h->GetDamageFrameShown(0), 2);

  // A HUD that has caught up (shown = value) shows no new frame.
  SetArmour(1000.0, 1000.0, 5200.0);
  Frame(h);
  EXPECT_EQ(h->GetDamageFrameShown(0), 2);

  // Without a running game screen a hit takes nothing.
  ActiveScreen = nullptr;
  h->MessageFunction(OBJ_MSG_HIT, 500, 0);
  EXPECT_DOUBLE_EQ(Armour(), 1000.0);
}

TEST_F(PlayerServices, PowerUpStateAndHelicopterNameComeFromTheRunningScreen) {
  PlayerEnv::Services& env = GamePlayerServices();
  const struct {
    int kind;
    float timeLeft;
    int multiplier;
    int tracerKind;
  } kCases[] = {{1, 30.0f, 3, 1}, {2, 15.0f, 6, 2}, {3, 5.0f, 0, 0}, {2, 0.0f, 6, 0}};
  // An older impact stands elsewhere; the last bullet went to the aim.
  g_App.m_MissionState->m_vBulletImpactPos = VisVector_cl(-500, 4000, 0);
  g_App.m_MissionState->m_vBulletAimPos = VisVector_cl(-500, -3000, 40);
  cPlayerHelicopterEntity* h = Heli(HeliSpec(), VisVector_cl(-480, 0, 500));
  Frame(h);
  h->SetMachineGun(true);
  for (const auto& c : kCases) {
    cGameScreen::Counters().m_iPowerUpKind = c.kind;
    cGameScreen::Counters().m_fPowerUpTimeLeft = c.timeLeft;
    cGameScreen::Counters().m_iDamageMultiplier = c.multiplier;
    const PlayerEnv::cPowerUpState s = env.PowerUp();
    EXPECT_EQ(s.m_iKind, c.kind);
    EXPECT_FLOAT_EQ(s.m_fTimeLeft, c.timeLeft);
    EXPECT_EQ(s.m_iExtra, c.multiplier);
    // The tracer takes the power-up's colour and aims where the gun's last
    // bullet went.
    Fx().m_Calls.clear();
    h->ThinkFunction();
    const auto* flash = Fx().Last("flash");
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->m_iValue, c.tracerKind) << c.kind << " " << c.timeLeft;
    EXPECT_FLOAT_EQ(flash->m_vB.y, -3000.0f);
    EXPECT_FLOAT_EQ(flash->m_vB.z, 40.0f);
  }

  // Another screen running: no power-up at all.
  ActiveScreen = nullptr;
  const PlayerEnv::cPowerUpState none = env.PowerUp();
  EXPECT_EQ(none.m_iKind, 0);
  EXPECT_EQ(none.m_iExtra, 0);
  Fx().m_Calls.clear();
  h->ThinkFunction();
  ASSERT_NE(Fx().Last("flash"), nullptr);
  EXPECT_EQ(Fx().Last("flash")->m_iValue, 0);

  // The current submission's helicopter, a full-length name kept whole.
  cMissionState& state = *g_App.m_GameState;
  ASSERT_NE(state.m_pMissionDescription, nullptr);
  cSubMission* subs = state.m_pMissionDescription->m_SubMissions;
  std::snprintf(subs[0].m_szHelicopter, sizeof subs[0].m_szHelicopter, "huey");
  std::memset(subs[1].m_szHelicopter, 'b', sizeof subs[1].m_szHelicopter);
  state.m_iCurrentSubMission = 0;
  EXPECT_EQ(env.HelicopterName(), "huey");
  state.m_iCurrentSubMission = 1;
  EXPECT_EQ(env.HelicopterName(), std::string(sizeof subs[1].m_szHelicopter, 'b'));
  state.m_iCurrentSubMission = 7;
  EXPECT_EQ(env.HelicopterName(), "");
}

TEST_F(PlayerServices, PowerUpsRefillTheMissionGaugesAndHandSpecialWeaponsToTheScreen) {
  PlayerEnv::Services& env = GamePlayerServices();
  MissionEnv::Services& mission = GameMissionServices();
  cMissionState& state = *g_App.m_GameState;
  state.m_Ammo.m_Value.Set(100.0);
  state.m_Ammo.m_Max.Set(400.0);
  double value = 0.0, maximum = 0.0;
  ASSERT_TRUE(mission.GetGauge(MissionEnv::GAUGE_AMMO, value, maximum));
  EXPECT_DOUBLE_EQ(value, 100.0);
  EXPECT_DOUBLE_EQ(maximum, 400.0);
  mission.SetGauge(MissionEnv::GAUGE_AMMO, 300.0);
  EXPECT_DOUBLE_EQ(state.m_Ammo.m_Value.Get(), 300.0);
  mission.SetGauge(MissionEnv::GAUGE_AMMO, 400.0);
  EXPECT_DOUBLE_EQ(state.m_Ammo.m_Value.Get(), 400.0);

  env.SetWeaponKind(WEAPON_VULCAN);
  EXPECT_EQ(state.m_iWeaponKind, WEAPON_VULCAN);
  env.ActivatePowerUp(2);
  EXPECT_EQ(cGameScreen::Counters().m_iPowerUpKind, 2);
  EXPECT_EQ(cGameScreen::Counters().m_iDamageMultiplier, 6);

  // Outside a mission nothing is there to refill.
  ActiveScreen = nullptr;
  EXPECT_FALSE(mission.GetGauge(MissionEnv::GAUGE_FUEL, value, maximum));
  mission.SetGauge(MissionEnv::GAUGE_AMMO, 5.0);
  EXPECT_DOUBLE_EQ(state.m_Ammo.m_Value.Get(), 400.0);
}

// An explosion (a destroyed power-up) and a hit on the helicopter both raise
// the camera shake that the screen decays and turns into camera motion and
// force feedback; a hit's push goes to the force-feedback accumulator.
TEST_F(PlayerServices, ExplosionsAndHitsShakeTheCamera) {
  PlayerEnv::Services& env = PlayerEnv::Get();
  MissionEnv::Services& mission = GameMissionServices();
  cMissionObjects& objects = *g_App.m_MissionState;
  for (const float before : {0.0f, 0.5f, 1.0f}) {
    objects.m_fCameraShake = before;
    mission.SetCameraShake(std::max(mission.CameraShake() * 1.25f, 1.0f));
    EXPECT_FLOAT_EQ(objects.m_fCameraShake, std::max(before * 1.25f, 1.0f)) << before;
  }
  objects.m_fCameraShake = 0.5f;
  mission.SetCameraShake(mission.CameraShake() + 3.0f);
  env.AddHitPush(VisVector_cl(0, 120, -40));
  env.AddHitPush(VisVector_cl(10, 0, 0));
  EXPECT_FLOAT_EQ(objects.m_fCameraShake, 3.5f);
  EXPECT_FLOAT_EQ(objects.m_ForceFeedback.magnitude, 0.0f);
  EXPECT_FLOAT_EQ(objects.m_ForceFeedback.x, 10.0f);
  EXPECT_FLOAT_EQ(objects.m_ForceFeedback.y, 120.0f);
  EXPECT_FLOAT_EQ(objects.m_ForceFeedback.z, -40.0f);
}

// A hit no enemy fired (a power-up's blast) goes into the fight's tally
// under the class of what struck, inside or outside an enemy's turn.
TEST_F(PlayerServices, AHitByAnObjectCountsForItsClassInTheTally) {
  CombatLog::Clear();
  PlayerEnv::Get().NoteHitBy("cPowerUpEntity");
  {
    CombatLog::ShooterScope enemy("cEnemyRebelEntity");
    PlayerEnv::Get().NoteHitBy("cPowerUpEntity");
    CombatLog::NoteHit();
  }
  EXPECT_EQ(CombatLog::Summary(), "cEnemyRebelEntity:1/0/0,cPowerUpEntity:2/0/0");
  CombatLog::Clear();
}

TEST_F(PlayerServices, RocketsFlyAndCasingsFallFromTheMissionsEffects) {
  RegisterPlayerWeaponClasses();
  ConnectPlayerServices();
  cPlayerHelicopterEntity* h = Heli(HeliSpec(), VisVector_cl(-480, 0, 500));
  Frame(h);
  h->AddRockets(1);
  h->FireRocket();
  auto* rocket = dynamic_cast<cHelicopterRocketEntity*>(h->GetFlyingRocket(0));
  ASSERT_NE(rocket, nullptr);
  EXPECT_TRUE(rocket->IsFlying());
  EXPECT_NE(rocket->GetVisibleBitmask(), 0u);
  const VisVector_cl start = rocket->GetPosition();
  rocket->PreThinkFunction();
  EXPECT_GT((rocket->GetPosition() - start).GetLength(), 0.0f);
  // No recording stood in for the launch.
  EXPECT_EQ(Fx().Count("launch"), 0);

  // The gun's casings go to a pool of the helicopter's own, freed with it.
  h->SetMachineGun(true);
  Frame(h, 2);
  EXPECT_EQ(Fx().Count("bullet"), 0);
  h->Remove();
  Vision::Game.FreeRemovedEntities();
}

// The running world's traces answer from the world manager's terrain: the
// ground alone for the helicopter's clearance traces, the placed objects as
// well when the nearest-object flag is given, as the rockets give it, and
// the first object found for the actors' lines of sight. Over the staged
// demo terrain a level line at the demo skyscraper's middle (its box is 300
// wide, centred on (1800, -5100), 1200 high) meets its wall only when
// objects are traced.
TEST(RunningWorldTrace, TheFlagsChooseTheGroundAloneOrThePlacedObjectsAsWell) {
  // The models come from the stage, not from what an earlier test cached.
  g_TerrainModels.Clear();
  Vision::ModelManager.EvictAll();
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory(VELMORA_STAGE_DIR "/gfx/terrain/");
  cWorldManager world;
  ASSERT_TRUE(world.Init(true));
  std::string error;
  ASSERT_TRUE(world.LoadTerrain(VELMORA_STAGE_DIR "/gfx/terrain/demo", error)) << error;
  g_App.m_pWorldManager = &world;
  cWorldQueries& env = RunningWorldQueries();

  // The skyscraper's entity makes its record traceable when its tile is
  // shown; no tile is shown here.
  cTerrainObjects& objects = world.GetTerrain().GetObjects();
  for (int i = 0; i < objects.GetCount(); ++i) {
    cTerrainObjectInstance* r = objects.GetInstance(i);
    if (r->GetPosition().x == 1800.0f && r->GetPosition().y == -5100.0f) r->SetTraceable(true);
  }
  const float base = world.GetTerrainHeight(1800, -5100, false);
  const float z = base + 600.0f;
  const VisVector_cl before(1800, -6100, z), beyond(1800, -4100, z);
  const struct {
    const char* what;
    VisVector_cl start, end;
    int flags;
    bool hit;
    VisVector_cl at;
    bool object;
  } cases[] = {
      {"objects: the near wall", before, beyond, 0x300, true, {1800, -5250, z}, true},
      {"objects from the far side: the far wall", beyond, before, 0x300, true, {1800, -4950, z}, true},
      {"objects without the ground", before, beyond, 0x100, true, {1800, -5250, z}, true},
      {"a line of sight: any object", before, beyond, 0x600, true, {1800, -5250, z}, true},
      {"the ground alone passes through", before, beyond, 0x200, false, {}, false},
      {"down through the roof to the ground",
       {1800, -5100, base + 2000},
       {1800, -5100, base - 100},
       0x200,
       true,
       {1800, -5100, base},
       false},
      {"down onto the roof",
       {1800, -5100, base + 2000},
       {1800, -5100, base - 100},
       0x300,
       true,
       {1800, -5100, base + 1200},
       true},
  };
  for (const auto& c : cases) {
    VisTraceLineInfo_t hit;
    cTerrainObjectInstance* object = nullptr;
    EXPECT_EQ(env.TraceLine(c.start, c.end, c.flags, &hit, &object), c.hit) << c.what;
    if (!c.hit) continue;
    EXPECT_NEAR(hit.touchPoint.x, c.at.x, 1.0f) << c.what;
    EXPECT_NEAR(hit.touchPoint.y, c.at.y, 1.0f) << c.what;
    EXPECT_NEAR(hit.touchPoint.z, c.at.z, 1.0f) << c.what;
    EXPECT_EQ(object != nullptr, c.object) << c.what;
  }
  // Without a hit point wanted the answer is the same.
  EXPECT_TRUE(env.TraceLine(before, beyond, 0x300, nullptr, nullptr));

  g_App.m_pWorldManager = nullptr;
  world.UnloadTerrain();
  world.DeInit();
  g_TerrainModels.Clear();
  Vision::File.RemoveAllDataDirectories();
  // No world: nothing is hit.
  EXPECT_FALSE(env.TraceLine(before, beyond, 0x300, nullptr, nullptr));
}

// The in-game screen's own steps on the player's side, over the services
// start-up installs.
class IngameServices : public PlayerServices {
 protected:
  void SetUp() override {
    PlayerServices::SetUp();
    RegisterPlayerWeaponClasses();
  }
};

// At a submission switch the old helicopter's winch lets go: what hung on
// it is told it was set down, and the winch holds nothing.
TEST_F(IngameServices, TheWinchReleaseSetsDownWhatHangsOnTheHook) {
  cPlayerHelicopterEntity* h = Heli();
  Frame(h);
  auto* hooked = static_cast<player_test::cListener*>(Vision::Game.CreateEntity("TestListener", VisVector_cl()));
  h->SetWinchTarget(hooked);
  ASSERT_EQ(h->GetWinchTarget(), hooked);
  ASSERT_EQ(hooked->Count(OBJ_MSG_PLACED), 0);

  ingame_local::ReleaseWinch(h);
  EXPECT_EQ(hooked->Count(OBJ_MSG_PLACED), 1);
  EXPECT_EQ(hooked->Count(OBJ_MSG_COLLECTED), 0);
  EXPECT_EQ(h->GetWinchTarget(), nullptr);
  // An empty winch, an entity that is no helicopter and none at all are
  // let go of quietly.
  ingame_local::ReleaseWinch(h);
  ingame_local::ReleaseWinch(hooked);
  ingame_local::ReleaseWinch(nullptr);
  EXPECT_EQ(hooked->Count(OBJ_MSG_PLACED), 1);
}

// The radar stations' rocket flies at the helicopter from where it was
// spawned, with the screen's damage factor: it does not hang still at the
// origin with the rocket's own defaults.
TEST_F(IngameServices, TheRadarRocketFliesFromItsSpawnAtTheHelicopterWithItsDamageFactor) {
  const VisVector_cl spawn(-500, 4000, 1400), target(-500, -500, 400);
  VisVector_cl direction = target - spawn;
  direction.Normalize();
  ingame_local::FireEnemyRocket(spawn, direction * 4.5f, 4.5f);
  cRocketEntity* rocket = nullptr;
  for (VisBaseEntity_cl* e : Vision::Game.GetEntities())
    if (auto* r = dynamic_cast<cRocketEntity*>(e)) rocket = r;
  ASSERT_NE(rocket, nullptr);
  EXPECT_FLOAT_EQ(rocket->GetPosition().x, spawn.x);
  EXPECT_FLOAT_EQ(rocket->GetPosition().y, spawn.y);
  EXPECT_FLOAT_EQ(rocket->GetPosition().z, spawn.z);
  EXPECT_FLOAT_EQ(rocket->GetDamageScale(), 4.5f);
  const VisVector_cl flight = rocket->GetFlightVector();
  EXPECT_NEAR(flight.GetLength(), 4.5f * 2.6f, 1e-3f);
  EXPECT_GT(flight.Dot(direction), 0.999f * flight.GetLength());
  // One frame on it has closed in on the target.
  const float gap = (target - spawn).GetLength();
  rocket->ThinkFunction();
  EXPECT_LT((target - rocket->GetPosition()).GetLength(), gap - 100.0f);
}

}  // namespace
