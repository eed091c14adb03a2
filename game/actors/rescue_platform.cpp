/*
 * Runs the landing platforms: each frame a platform checks the player's distance and controls, and
 * only when they pass does it top up the gauges and move the unloading clock on. Init enters the
 * platform in the global platform list and DeInit takes it out again. The clock and the sound
 * handles are shared by all platforms, while the mission's numbers are read and written through
 * MissionEnv.
 */
#include "game/actors/rescue_platform.h"

#include <algorithm>
#include <cstdint>

#include "game/entities/mission_env.h"
#include "game/actors/actor_services.h"
#include "game/actors/actors_env.h"
#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/entities/entity_state.h"
#include "game/entities/terrain_object_instance.h"
#include "game/entities/world_queries.h"
#include "platform/win32/crt_rand.h"

namespace {
float g_UnloadingClock = 0.0f;
int g_RescuedSounds[2] = {-1, -1};
const char* const kRescuedSoundNames[2] = {"hostagerescued01", "hostagerescued02"};

// value := min(value + amount, maximum) on one gauge; nothing while no
// mission runs.
void Refill(MissionEnv::Services& mission, MissionEnv::eGauge gauge, double amount) {
  double value = 0.0, maximum = 0.0;
  if (!mission.GetGauge(gauge, value, maximum)) return;
  // At 98 of 100 with 5 to add, min(103, 100) stores 100.
  mission.SetGauge(gauge, std::min(value + amount, maximum));
}
}  // namespace

float cSupportPlatformEntity::UnloadingClock() { return g_UnloadingClock; }

void cSupportPlatformEntity::ResetClassState() {
  g_UnloadingClock = 0.0f;
  g_RescuedSounds[0] = g_RescuedSounds[1] = -1;
}

void cSupportPlatformEntity::Init() {
  cBaseEntity::Init();
  if (!GetState()) return;
  ReadProperties(m_pState);
  AddToList(g_App.m_EntityLists.m_PlatformList.m_List);
  for (int i = 0; i < 2; ++i) ActorServices::LoadEffect(g_RescuedSounds[i], kRescuedSoundNames[i], 0, 1);
}

// The base Init can return early without state, so the record pointer is tested here on its own
// before its position is published.
void cStartPlatformEntity::Init() {
  cSupportPlatformEntity::Init();
  if (m_pInstance) g_StartPlatformPosition = m_pInstance->GetPosition();
}

void cSupportPlatformEntity::DeInit() {
  if (!GetState()) return;
  // Read before the base DeInit and used after it, so that unregistering does not depend on the
  // member still being set.
  cEntityState* block = m_pState;
  cBaseEntity::DeInit();
  UnregisterFromLists(block);
  RemoveFromList(g_App.m_EntityLists.m_PlatformList);
}

void cSupportPlatformEntity::PreThinkFunction() {
  if (!GetState()) return;
  const float ft = static_cast<float>(g_App.m_Timer.GetFrameTime());
  ActorsEnv::Services& env = ActorsEnv::Get();
  MissionEnv::Services& mission = MissionEnv::Get();

  // The helicopter near the platform, its horizontal control at rest and
  // its vertical control not pushing down.
  const VisBaseEntity_cl* player = WorldQueries::Get().Player();
  float horizontal = 0.0f, vertical = 0.0f;
  if (!player || !env.PlayerControls(horizontal, vertical)) return;
  const VisVector_cl d = player->GetPosition() - GetPosition();
  // This test and the two below are negated comparisons, so a NaN distance or control value also
  // ends the service for this frame.
  if (!(d.GetLength() < kServiceDistance)) return;
  if (!(horizontal > -kControlRest && horizontal < kControlRest)) return;
  if (!(vertical > -kControlRest)) return;

  // The rates are per second: a frame of 0.02 s adds 20 ammunition and 0.1 fuel.
  if (env.PlayerBarrelCount() > 0) Refill(mission, MissionEnv::GAUGE_AMMO, kAmmoPerSecond * ft);
  Refill(mission, MissionEnv::GAUGE_FUEL, kFuelPerSecond * ft);

  int onBoard = 0;
  if (!mission.HostagesOnBoard(onBoard) || onBoard == 0) return;
  g_UnloadingClock += ft;
  if (!(g_UnloadingClock > kUnloadSeconds)) return;
  // The time past the limit is dropped, so at most one hostage leaves per call: 0.98 + 0.05 gives
  // 1.03, one goes and the clock starts again at 0.
  g_UnloadingClock = 0.0f;
  mission.SetHostagesOnBoard(onBoard - 1);
  ActorServices::PlayEffect(g_RescuedSounds[crt_rand() % 2]);
  mission.AddHostageRescued();
  mission.AddMissionTime(kTimePerHostage);
  std::int32_t score = 0;
  // The sum is made unsigned because signed overflow would be undefined behaviour.
  if (mission.Score(score)) mission.SetScore(static_cast<std::int32_t>(static_cast<std::uint32_t>(score) + kScorePerHostage));

  double armor = 0.0, armorMax = 0.0;
  if (mission.GetGauge(MissionEnv::GAUGE_ARMOR, armor, armorMax) && armorMax > armor) {
    const float gap = static_cast<float>(armorMax - armor);
    // One hostage repairs a fortieth of the maximum, but no more than is missing: at 197 of 200
    // that is min(3, 5) = 3.
    float repair = std::min(gap, static_cast<float>(armorMax / 40.0));
    if (repair < 0.0f) repair = 0.0f;
    mission.SetGauge(MissionEnv::GAUGE_ARMOR, armor + repair);
  }
}
