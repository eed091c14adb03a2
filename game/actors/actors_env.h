#pragma once
// What the actor classes take from the layers above: the world's extent
// along the playfield axis and the border flags of the running submission.
// Each is a replaceable hook with a default that lets the classes run alone
// in their tests; start-up wires the real services in.
#include <cstdint>

namespace ActorsEnv {

// The number of border flags a submission carries.
constexpr int kBorderFlagCount = 64;

using WorldYExtentFn = bool (*)(float& minY, float& maxY);
using BorderFlagsFn = const std::uint8_t* (*)();

// The minimum and maximum y of the world box; false while there is no
// world. Default: no world, so the extent is the whole float range.
void SetWorldYExtentFn(WorldYExtentFn fn);
void WorldYExtent(float& minY, float& maxY);

// The current submission's kBorderFlagCount border flags, or none while no
// mission description is loaded. Default: none.
void SetBorderFlagsFn(BorderFlagsFn fn);
const std::uint8_t* BorderFlags();

// Back to the defaults (tests).
void ResetForTesting();

}  // namespace ActorsEnv

// --- What the enemy weapons take from above ------------------------------
// The terrain trace, the player's armour, the muzzle-flash pool, the enemy
// rocket and the effect library's sounds. Each hook may be left empty: the
// defaults are a world with nothing in the way, a player that takes no
// damage, no flash pool, no rocket class and no sounds (slot -1).
#include <functional>

#include "platform/engine/math.h"

class VisBaseEntity_cl;

namespace ActorsEnv {

struct cWeaponHooks {
  // Whether the line from start to end hits the terrain or a traceable
  // placed object.
  std::function<bool(const VisVector_cl& start, const VisVector_cl& end)> m_TraceLine;
  // Lowers the armour gauge of the running mission.
  std::function<void(double amount)> m_DamagePlayer;
  // One muzzle flash from the muzzle towards the aim point; false when the
  // mission has no muzzle-flash pool.
  std::function<bool(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, uint32_t colour, int flag)>
      m_MuzzleFlash;
  // Creates an enemy rocket at the position with the parent entity and
  // points it along the direction; none when it cannot be created.
  std::function<VisBaseEntity_cl*(const VisVector_cl& position, const VisVector_cl& direction,
                                  VisBaseEntity_cl* parent)>
      m_LaunchRocket;
  // The effect library: a slot for "sfx/effects/<name>" (-1 when missing),
  // the registration that lets the library reset the holder to -1, and
  // playing a slot (-1 plays nothing).
  std::function<int(const char* name, uint32_t groupFlags, int voices)> m_LoadEffect;
  std::function<void(int* handle)> m_RegisterEffectHandle;
  std::function<void(int slot, bool loop)> m_PlayEffect;
};

void SetWeaponHooks(const cWeaponHooks& hooks);
const cWeaponHooks& WeaponHooks();

bool TraceLine(const VisVector_cl& start, const VisVector_cl& end);
void DamagePlayer(double amount);
bool SpawnMuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, uint32_t colour, int flag);
VisBaseEntity_cl* LaunchRocket(const VisVector_cl& position, const VisVector_cl& direction, VisBaseEntity_cl* parent);
// Loads the effect into the handle unless it holds a slot already, and
// registers the handle either way.
void LoadEffect(int& handle, const char* name, uint32_t groupFlags, int voices);
void PlayEffect(int slot, bool loop);

}  // namespace ActorsEnv
