#include "game/actors/actors_env.h"

#include <limits>
#include <utility>

namespace ActorsEnv {
namespace {
WorldYExtentFn g_WorldYExtent = nullptr;
BorderFlagsFn g_BorderFlags = nullptr;
}  // namespace

void SetWorldYExtentFn(WorldYExtentFn fn) { g_WorldYExtent = fn; }

void WorldYExtent(float& minY, float& maxY) {
  if (g_WorldYExtent && g_WorldYExtent(minY, maxY)) return;
  minY = std::numeric_limits<float>::lowest();
  maxY = std::numeric_limits<float>::max();
}

void SetBorderFlagsFn(BorderFlagsFn fn) { g_BorderFlags = fn; }
const std::uint8_t* BorderFlags() { return g_BorderFlags ? g_BorderFlags() : nullptr; }

namespace {
TraceLineFn& TraceHook() {
  static TraceLineFn fn;
  return fn;
}
}  // namespace
void SetTraceLineFn(TraceLineFn fn) { TraceHook() = std::move(fn); }
bool TraceLine(const VisVector_cl& start, const VisVector_cl& end) {
  return TraceHook() ? TraceHook()(start, end) : false;
}

cRescueHooks& Rescue() {
  static cRescueHooks hooks;
  return hooks;
}

void ResetForTesting() {
  g_WorldYExtent = nullptr;
  g_BorderFlags = nullptr;
  Rescue() = cRescueHooks();
  Get() = Hooks{};
  SetVehicleHooks(cVehicleHooks());
}

Hooks& Get() {
  static Hooks hooks;
  return hooks;
}

}  // namespace ActorsEnv

namespace ActorsEnv {
namespace {
cVehicleHooks& VehicleHookStore() {
  static cVehicleHooks hooks;
  return hooks;
}
}  // namespace
void SetVehicleHooks(const cVehicleHooks& hooks) { VehicleHookStore() = hooks; }
const cVehicleHooks& VehicleHooks() { return VehicleHookStore(); }
}  // namespace ActorsEnv

// --- allies, bridge and scenery ----------------------------------------------
namespace ActorsEnv {
namespace {
PlayerWinchFn g_PlayerWinch;
TerrainHeightFn g_TerrainHeight;
DamageSmokeFn g_DamageSmoke;
ExplosionBurstFn g_ExplosionBurst;
GetShakeFn g_GetShake;
SetShakeFn g_SetShake;
float g_LocalShake = 0.0f;
LightEntityFn g_LightEntity;
}  // namespace

void SetPlayerWinchFn(PlayerWinchFn fn) { g_PlayerWinch = std::move(fn); }
void PlayerWinch(VisVector_cl& hook, VisBaseEntity_cl*& held) {
  held = nullptr;
  if (g_PlayerWinch && g_PlayerWinch(hook, held)) return;
  hook = VisVector_cl(0.0f, 0.0f, 1000000.0f);
  held = nullptr;
}

void SetTerrainHeightFn(TerrainHeightFn fn) { g_TerrainHeight = std::move(fn); }
float TerrainHeight(float x, float y) { return g_TerrainHeight ? g_TerrainHeight(x, y) : 0.0f; }

void SetDamageSmokeFn(DamageSmokeFn fn) { g_DamageSmoke = std::move(fn); }
void SpawnDamageSmoke(const VisVector_cl& position, float scale) {
  if (g_DamageSmoke) g_DamageSmoke(position, scale);
}

void SetExplosionBurstFn(ExplosionBurstFn fn) { g_ExplosionBurst = std::move(fn); }
void SpawnExplosionBurst(const VisVector_cl& position, float speed, int count, bool mark) {
  if (g_ExplosionBurst) g_ExplosionBurst(position, speed, count, mark);
}

void SetCameraShakeFns(GetShakeFn get, SetShakeFn set) {
  g_GetShake = std::move(get);
  g_SetShake = std::move(set);
}
float CameraShake() { return g_GetShake ? g_GetShake() : g_LocalShake; }
void SetCameraShake(float amount) {
  if (g_SetShake)
    g_SetShake(amount);
  else
    g_LocalShake = amount;
}

void SetLightEntityFn(LightEntityFn fn) { g_LightEntity = std::move(fn); }
void LightEntity(VisBaseEntity_cl* entity) {
  if (g_LightEntity && entity) g_LightEntity(entity);
}

void ResetAlliesForTesting() {
  g_PlayerWinch = nullptr;
  g_TerrainHeight = nullptr;
  g_DamageSmoke = nullptr;
  g_ExplosionBurst = nullptr;
  g_GetShake = nullptr;
  g_SetShake = nullptr;
  g_LocalShake = 0.0f;
  g_LightEntity = nullptr;
}

}  // namespace ActorsEnv
