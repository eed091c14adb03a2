#include "game/actors/actors_env.h"

#include <limits>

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

void ResetForTesting() {
  g_WorldYExtent = nullptr;
  g_BorderFlags = nullptr;
  SetWeaponHooks(cWeaponHooks());
}

}  // namespace ActorsEnv

namespace ActorsEnv {
namespace {
cWeaponHooks& Weapons() {
  static cWeaponHooks hooks;
  return hooks;
}
}  // namespace

void SetWeaponHooks(const cWeaponHooks& hooks) { Weapons() = hooks; }
const cWeaponHooks& WeaponHooks() { return Weapons(); }

bool TraceLine(const VisVector_cl& start, const VisVector_cl& end) {
  return Weapons().m_TraceLine ? Weapons().m_TraceLine(start, end) : false;
}
void DamagePlayer(double amount) {
  if (Weapons().m_DamagePlayer) Weapons().m_DamagePlayer(amount);
}
bool SpawnMuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, uint32_t colour, int flag) {
  return Weapons().m_MuzzleFlash ? Weapons().m_MuzzleFlash(muzzle, aim, size, colour, flag) : false;
}
VisBaseEntity_cl* LaunchRocket(const VisVector_cl& position, const VisVector_cl& direction, VisBaseEntity_cl* parent) {
  return Weapons().m_LaunchRocket ? Weapons().m_LaunchRocket(position, direction, parent) : nullptr;
}
void LoadEffect(int& handle, const char* name, uint32_t groupFlags, int voices) {
  if (handle == -1 && Weapons().m_LoadEffect) handle = Weapons().m_LoadEffect(name, groupFlags, voices);
  if (Weapons().m_RegisterEffectHandle) Weapons().m_RegisterEffectHandle(&handle);
}
void PlayEffect(int slot, bool loop) {
  if (slot != -1 && Weapons().m_PlayEffect) Weapons().m_PlayEffect(slot, loop);
}

}  // namespace ActorsEnv
