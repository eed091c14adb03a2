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
