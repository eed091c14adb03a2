#pragma once
// What the actor classes take from the layers above them: the world and its
// terrain, the player helicopter and its winch, the running mission's
// effect pools, camera shake, gauges and in-game counters, the effect
// library's sounds, the radio, the enemy rocket and the directional light.
//
// Every service is one hook of ActorsEnv::Hooks. A hook left empty is the
// safe default written beside it (no world, no player, nothing hit, flat
// ground at 0, no pool, no sound), so the classes run alone in their tests;
// start-up fills the hooks in with the real services.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/collision_mesh.h"
#include "platform/engine/math.h"

class VisBaseEntity_cl;
class VisEffect_cl;

namespace ActorsEnv {

// The number of border flags a submission carries.
constexpr int kBorderFlagCount = 64;

// The mission gauges the rescue platform and the hostages read and refill.
enum eGauge { GAUGE_ARMOR, GAUGE_AMMO, GAUGE_FUEL };

struct Hooks {
  // --- The world ----------------------------------------------------------
  // The minimum and maximum y of the world box; false while there is no
  // world. Empty: no world, so the extent is the whole float range.
  std::function<bool(float& minY, float& maxY)> worldYExtent;
  // The current submission's kBorderFlagCount border flags, or none while
  // no mission description is loaded. Empty: none.
  std::function<const std::uint8_t*()> borderFlags;
  // Whether the line from start to end hits the terrain or a traceable
  // placed object of the world. When hit is given and the line hits, it
  // receives the hit flag, the distance and the hit point. Entities are not
  // part of the world: a class that wants them traces them through the
  // engine itself. Empty: nothing is in the way.
  std::function<bool(const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t* hit)> traceLine;
  // The interpolated terrain height under (x, y). Empty: flat ground at 0.
  std::function<float(float x, float y)> terrainHeight;

  // --- The player helicopter --------------------------------------------
  // The player helicopter; none while none flies. Empty: none.
  std::function<VisBaseEntity_cl*()> player;
  // Its current control values (horizontal, vertical); false without a
  // player. Empty: no player.
  std::function<bool(float& horizontal, float& vertical)> playerControls;
  // How many gun barrels its model has. Empty: none.
  std::function<int()> playerBarrelCount;
  // Lowers the armour gauge of the running mission. Empty: no damage.
  std::function<void(double amount)> damagePlayer;
  // What its winch holds; none when it holds nothing or there is no winch.
  // Empty: nothing is held.
  std::function<VisBaseEntity_cl*()> winchTarget;
  // Where the winch's hook hangs; false without a winch. Empty: no winch.
  std::function<bool(VisVector_cl& hook)> winchHook;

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
