#pragma once
// What the actor classes take from the layers above them besides the world
// queries (game/entities/world_queries.h): the player helicopter's controls,
// guns and armour, the running mission's effect pools, camera shake, gauges
// and in-game counters, the effect library's sounds, the radio, the enemy
// rocket and the directional light.
//
// Every service is one hook of ActorsEnv::Hooks. A hook left empty is the
// safe default written beside it (no pool, no sound, no mission), so the
// classes run alone in their tests; start-up fills the hooks in with the
// real services.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/collision_mesh.h"
#include "platform/engine/math.h"

class VisBaseEntity_cl;
class VisEffect_cl;

namespace ActorsEnv {

// The mission gauges the rescue platform and the hostages read and refill.
enum eGauge { GAUGE_ARMOR, GAUGE_AMMO, GAUGE_FUEL };

struct Hooks {
  // --- The player helicopter --------------------------------------------
  // (The world, the player and its winch are asked of the world queries,
  // game/entities/world_queries.h.)
  // Its current control values (horizontal, vertical); false without a
  // player. Empty: no player.
  std::function<bool(float& horizontal, float& vertical)> playerControls;
  // How many gun barrels its model has. Empty: none.
  std::function<int()> playerBarrelCount;
  // Lowers the armour gauge of the running mission. Empty: no damage.
  std::function<void(double amount)> damagePlayer;

  // --- The running mission's effect pools --------------------------------
  // A pool that does not exist spawns nothing; so does an empty hook.
  std::function<void(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, std::uint32_t colour, int flag)>
      muzzleFlash;
  std::function<void(const VisVector_cl& position, float speed, int count)> fireBurst;
  std::function<void(const VisVector_cl& position, float speed, int count, bool mark)> explosionBurst;
  std::function<void(const VisBoundingBox_cl& box, int bursts, int count)> explosionInBox;
  std::function<void(const VisVector_cl& position, const VisVector_cl& direction)> sparkle;
  std::function<void(const VisVector_cl& position, float scale)> damageSmoke;

  // --- Camera shake ---------------------------------------------------------
  // The camera shake amount of the running mission, which explosions raise.
  // Empty: it reads 0 and setting it does nothing.
  std::function<float()> cameraShake;
  std::function<void(float amount)> setCameraShake;

  // --- The effect library ---------------------------------------------------
  // A sound slot by name (-1 when it did not load), the slot's registration
  // (released effects reset it to -1), playing and stopping a slot.
  // Empty: no slot, nothing registered, nothing sounds.
  std::function<int(const char* name, std::uint32_t groupFlags, int voices)> getEffect;
  std::function<void(int* slot)> registerHandle;
  std::function<void(int slot, bool loop)> playEffect;
  std::function<void(int slot)> stopEffect;

  // --- Radio ------------------------------------------------------------------
  // A radio call by the index of its sound in the radio table (0..2 the
  // armoured-enemy calls, 19..23 target grabbed, ...). Out-of-range indices
  // are ignored. Empty: nothing is said.
  std::function<void(int radioSlot, float delay, int priority)> requestRadio;

  // --- The enemy rocket and the light --------------------------------------
  // Points an enemy rocket made by class name ("cRocketEntity") along the
  // direction and scales its damage. Empty: the rocket keeps the direction
  // it was made with and its full damage.
  std::function<void(VisBaseEntity_cl* rocket, const VisVector_cl& direction, float damageFactor)> aimRocket;
  // The directional light's shading effect for models: without alpha or
  // alpha-tested, plain or object variant; none without the light.
  // Empty: none, so models are drawn unlit.
  std::function<VisEffect_cl*(bool withoutAlpha, bool objectVariant)> lightEffect;

  // --- The in-game screen -----------------------------------------------------
  // The gauges of the running mission (eGauge); false while none runs.
  // Empty: no mission.
  std::function<bool(int gauge, double& value, double& maximum)> getGauge;
  std::function<void(int gauge, double value)> setGauge;
  // The in-game screen's counters; the reads are false while none runs.
  // Empty: no screen, nothing counts.
  std::function<bool(int& onBoard)> hostagesOnBoard;
  std::function<void(int onBoard)> setHostagesOnBoard;
  std::function<void()> addHostageRescued;
  std::function<void(float seconds)> addMissionTime;
  std::function<bool(std::int32_t& score)> score;
  std::function<void(std::int32_t score)> setScore;
  std::function<void()> setPrimaryFailed;
  std::function<void()> setSecondaryFailed;
};

// The hooks in use.
Hooks& Get();

// The hooks still empty. An empty hook is the caller's safe default; start-up
// reports each one it left empty (game/main/hook_census.h).
std::vector<std::string> UnconnectedHooks();

// Empties every hook (tests; run before each test).
void ResetForTesting();

}  // namespace ActorsEnv
