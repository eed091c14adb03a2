#pragma once
// What the actor classes take from the layers above: the world's extent
// along the playfield axis and the border flags of the running submission.
// Each is a replaceable hook with a default that lets the classes run alone
// in their tests; start-up wires the real services in.
#include <cstdint>
#include <functional>

#include "platform/engine/math.h"

class VisBaseEntity_cl;
class VisEffect_cl;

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

// The line-of-fire test of the infantry and the stingers: whether the
// line from start to end hits the terrain or a traceable placed object (the
// world manager's trace). Default, and after SetTraceLineFn(nullptr):
// nothing is in the way; ResetForTesting leaves it to its user.
using TraceLineFn = std::function<bool(const VisVector_cl& start, const VisVector_cl& end)>;
void SetTraceLineFn(TraceLineFn fn);
bool TraceLine(const VisVector_cl& start, const VisVector_cl& end);

// Back to the defaults (tests).
void ResetForTesting();

}  // namespace ActorsEnv

// What the enemies' weapons, wrecks and voices reach: the player helicopter
// and its armour, the mission's effect pools and camera shake, the terrain,
// the effect library's sounds, the radio and the enemy rocket. A hook left
// empty is the safe default: no player, no pool, flat ground at 0, no sound.
namespace ActorsEnv {

struct Hooks {
  // The player helicopter; none while there is none.
  std::function<VisBaseEntity_cl*()> player;
  // Lowers the armour gauge of the running mission.
  std::function<void(float amount)> damagePlayer;
  // Effect pools; a pool that does not exist spawns nothing.
  std::function<void(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, uint32_t colour, int flag)>
      muzzleFlash;
  std::function<void(const VisVector_cl& position, float speed, int count)> fireBurst;
  std::function<void(const VisVector_cl& position, float speed, int count, bool mark)> explosionBurst;
  std::function<void(const VisBoundingBox_cl& box, int bursts, int count)> explosionInBox;
  std::function<void(const VisVector_cl& position, const VisVector_cl& direction)> sparkle;
  // The camera shake amount of the running mission.
  std::function<float()> cameraShake;
  std::function<void(float amount)> setCameraShake;
  // The interpolated terrain height under (x, y).
  std::function<float(float x, float y)> terrainHeight;
  // The effect library: a slot (-1 when missing), its reset registration,
  // playing and stopping a slot.
  std::function<int(const char* name, uint32_t groupMask, int voices)> getEffect;
  std::function<void(int* slot)> registerHandle;
  std::function<void(int slot, bool loop)> playEffect;
  std::function<void(int slot)> stopEffect;
  // A radio message by its sound name ("radio/armored_enemy_01").
  std::function<void(const char* name, float delay, int priority)> requestRadio;
  // Points an enemy rocket made by class name along the direction and
  // scales its damage.
  std::function<void(VisBaseEntity_cl* rocket, const VisVector_cl& direction, float damageFactor)> aimRocket;
  // The directional light's effect for models, plain or alpha-tested; none
  // without the light.
  std::function<VisEffect_cl*(bool alphaTested)> lightEffect;
};

// The hooks in use; ResetForTesting empties them.
Hooks& Get();

}  // namespace ActorsEnv

// --- Armed vehicles (convoys, rocket launchers, hummers) --------------------
// What the vehicles reach above the actors: the player helicopter and its
// armour, line traces, the effect pools of the running mission, the camera
// shake, sounds of the effect library, radio calls and the enemy rocket's
// aim. Every hook may be empty: then there is no player, nothing is hit,
// drawn or heard, and a rocket keeps the direction it was made with.
#include <functional>

#include "platform/engine/collision_mesh.h"
#include "platform/engine/math.h"

class VisBaseEntity_cl;

struct cVehicleHooks {
  // The player helicopter; none while none flies.
  std::function<VisBaseEntity_cl*()> m_Player;
  // Lowers the armour gauge.
  std::function<void(double amount)> m_SubtractPlayerEnergy;
  // A line against the world and the entities; true with a hit.
  std::function<bool(const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t& hit)> m_TraceLine;
  // The pools; a pool that does not exist ignores the call.
  std::function<void(const VisVector_cl& at, float speed, int count, bool mark)> m_ExplosionBurst;
  std::function<void(const VisBoundingBox_cl& box, int bursts, int count)> m_ExplosionInBox;
  std::function<void(const VisVector_cl& at, float speed, int count)> m_FireBurst;
  std::function<void(const VisVector_cl& at, const VisVector_cl& direction)> m_Sparkle;
  // False when the mission has no muzzle-flash pool.
  std::function<bool(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, uint32_t colour, int flag)>
      m_MuzzleFlash;
  std::function<float()> m_GetCameraShake;
  std::function<void(float amount)> m_SetCameraShake;
  // The effect library: a sound-bank slot (-1 when missing), the slot's
  // registration (released effects reset it to -1) and playing a slot.
  std::function<int(const char* name, uint32_t groupFlags, int voices)> m_GetEffect;
  std::function<void(int* slot)> m_RegisterHandle;
  std::function<void(int slot, bool loop)> m_PlaySound;
  // A radio message by slot of the radio table.
  std::function<void(int slot, float delay, int priority)> m_RadioRequest;
  // Points an enemy rocket made by name ("cRocketEntity") along a direction.
  std::function<void(VisBaseEntity_cl* rocket, const VisVector_cl& direction)> m_RocketLookAt;
};

namespace ActorsEnv {
void SetVehicleHooks(const cVehicleHooks& hooks);
const cVehicleHooks& VehicleHooks();
}  // namespace ActorsEnv

// --- allies, bridge and scenery ----------------------------------------------
#include <functional>

#include "platform/engine/math.h"

class VisBaseEntity_cl;

namespace ActorsEnv {

// The player's winch: the hook's position and what hangs on it (none when
// nothing does). False while the player has no winch. Default: no winch.
using PlayerWinchFn = std::function<bool(VisVector_cl& hook, VisBaseEntity_cl*& held)>;
void SetPlayerWinchFn(PlayerWinchFn fn);
// Without a winch the hook is far above the world and nothing is held.
void PlayerWinch(VisVector_cl& hook, VisBaseEntity_cl*& held);

// The interpolated terrain height under (x, y). Default: flat ground at 0.
using TerrainHeightFn = std::function<float(float x, float y)>;
void SetTerrainHeightFn(TerrainHeightFn fn);
float TerrainHeight(float x, float y);

// A puff of the damage-smoke pool. Default: none.
using DamageSmokeFn = std::function<void(const VisVector_cl& position, float scale)>;
void SetDamageSmokeFn(DamageSmokeFn fn);
void SpawnDamageSmoke(const VisVector_cl& position, float scale);

// A burst of the explosion pool. Default: none.
using ExplosionBurstFn = std::function<void(const VisVector_cl& position, float speed, int count, bool mark)>;
void SetExplosionBurstFn(ExplosionBurstFn fn);
void SpawnExplosionBurst(const VisVector_cl& position, float speed, int count, bool mark);

// The running mission's explosion camera shake. Default: a value kept here.
using GetShakeFn = std::function<float()>;
using SetShakeFn = std::function<void(float)>;
void SetCameraShakeFns(GetShakeFn get, SetShakeFn set);
float CameraShake();
void SetCameraShake(float amount);

// Gives an engine entity the sun's lighting effect. Default: nothing.
using LightEntityFn = std::function<void(VisBaseEntity_cl* entity)>;
void SetLightEntityFn(LightEntityFn fn);
void LightEntity(VisBaseEntity_cl* entity);

// Back to the defaults of the hooks above (tests).
void ResetAlliesForTesting();

}  // namespace ActorsEnv

// What hostages and rescue platforms read and change of the running
// mission: the player helicopter and its winch, the mission gauges, the
// in-game screen's counters, radio requests and sounds. Every hook may be
// left empty: then there is no player, no winch, no gauge, nothing counts
// and nothing sounds, so the classes run alone in their tests.
class VisBaseEntity_cl;

struct cRescueHooks {
  enum eGauge { GAUGE_ARMOR, GAUGE_AMMO, GAUGE_FUEL };

  // The player helicopter's current control values (horizontal, vertical)
  // and how many gun barrels its model has; false without a player.
  std::function<bool(float& horizontal, float& vertical)> playerControls;
  std::function<int()> playerBarrelCount;
  // What the winch holds (none when it holds nothing or there is no winch)
  // and where its hook hangs (false without a winch).
  std::function<VisBaseEntity_cl*()> winchTarget;
  std::function<bool(VisVector_cl& hook)> winchHook;
  // The running mission's gauges; false while no mission runs.
  std::function<bool(int gauge, double& value, double& maximum)> getGauge;
  std::function<void(int gauge, double value)> setGauge;
  // The in-game screen's counters; false from the reads while none runs.
  std::function<bool(int& onBoard)> hostagesOnBoard;
  std::function<void(int onBoard)> setHostagesOnBoard;
  std::function<void()> addHostageRescued;
  std::function<void(float seconds)> addMissionTime;
  std::function<bool(std::int32_t& score)> score;
  std::function<void(std::int32_t score)> setScore;
  std::function<void()> setPrimaryFailed;
  std::function<void()> setSecondaryFailed;
  // A radio call by the index of its sound among the radio slots.
  std::function<void(int radioSlot, float delay, int priority)> requestRadio;
  // Sound effects in the effect library's manner: a slot per name (-1 when
  // it did not load), the slot's registration, and playing a slot.
  std::function<int(const char* name, std::uint32_t groupFlags, int voices)> getEffect;
  std::function<void(int* slot)> registerHandle;
  std::function<void(int slot, bool loop)> playSound;
};

namespace ActorsEnv {
// The hooks of the running mission (start-up fills them in).
cRescueHooks& Rescue();
}  // namespace ActorsEnv
