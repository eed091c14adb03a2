#pragma once
// What the actor classes take from the layers above them besides the world
// queries (game/entities/world_queries.h): the player helicopter's controls,
// guns and armour, the running mission's effect pools, camera shake, gauges
// and in-game counters, the effect library's sounds, the radio, the enemy
// rocket and the directional light.
//
// One services object answers them all. Start-up installs the running
// game's (game/main/actor_wiring.cpp); tests install the recording double
// of actors_env_testing.h. Until one is installed an unconnected default
// answers the empty value written beside each call (no player, no pool, no
// sound, no mission), so the classes still run alone.
#include <cstdint>

#include "platform/engine/collision_mesh.h"
#include "platform/engine/math.h"

class VisBaseEntity_cl;
class VisEffect_cl;

namespace ActorsEnv {

// The mission gauges the rescue platform and the hostages read and refill.
enum eGauge { GAUGE_ARMOR, GAUGE_AMMO, GAUGE_FUEL, GAUGE_COUNT };

class Services {
 public:
  virtual ~Services() = default;

  // ---- The player helicopter ----------------------------------------------
  // (The world, the player and its winch are asked of the world queries.)
  // Its current control values (horizontal, vertical); false without a
  // player. Default: no player.
  virtual bool PlayerControls(float& horizontal, float& vertical) = 0;
  // How many gun barrels its model has. Default: none.
  virtual int PlayerBarrelCount() = 0;
  // Lowers the armour gauge of the running mission. Default: no damage.
  virtual void DamagePlayer(double amount) = 0;

  // ---- The running mission's effect pools ---------------------------------
  // A pool that does not exist spawns nothing. Default: no pools.
  virtual void MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, std::uint32_t colour,
                           int flag) = 0;
  virtual void FireBurst(const VisVector_cl& position, float speed, int count) = 0;
  virtual void ExplosionBurst(const VisVector_cl& position, float speed, int count, bool mark) = 0;
  virtual void ExplosionInBox(const VisBoundingBox_cl& box, int bursts, int count) = 0;
  virtual void Sparkle(const VisVector_cl& position, const VisVector_cl& direction) = 0;
  virtual void DamageSmoke(const VisVector_cl& position, float scale) = 0;

  // ---- Camera shake -------------------------------------------------------
  // The camera shake amount of the running mission, which explosions raise.
  // Default: it reads 0 and setting it does nothing.
  virtual float CameraShake() = 0;
  virtual void SetCameraShake(float amount) = 0;

  // ---- The effect library -------------------------------------------------
  // A sound slot by name (-1 when it did not load), the slot's registration
  // (released effects reset it to -1), playing and stopping a slot.
  // Default: no slot (-1), nothing registered, nothing sounds.
  virtual int GetEffect(const char* name, std::uint32_t groupFlags, int voices) = 0;
  virtual void RegisterHandle(int* slot) = 0;
  virtual void PlayEffect(int slot, bool loop) = 0;
  virtual void StopEffect(int slot) = 0;

  // ---- Radio --------------------------------------------------------------
  // A radio call by the index of its sound in the radio table (0..2 the
  // armoured-enemy calls, 19..23 target grabbed, ...). Out-of-range indices
  // are ignored. Default: nothing is said.
  virtual void RequestRadio(int radioSlot, float delay, int priority) = 0;

  // ---- The enemy rocket and the light -------------------------------------
  // Points an enemy rocket made by class name ("cRocketEntity") along the
  // direction and scales its damage. Default: the rocket keeps the
  // direction it was made with and its full damage.
  virtual void AimRocket(VisBaseEntity_cl* rocket, const VisVector_cl& direction, float damageFactor) = 0;
  // The directional light's shading effect for models: without alpha or
  // alpha-tested, plain or object variant; none without the light.
  // Default: none, so models are drawn unlit.
  virtual VisEffect_cl* LightEffect(bool withoutAlpha, bool objectVariant) = 0;

  // ---- The in-game screen -------------------------------------------------
  // The gauges of the running mission; false while none runs.
  // Default: no mission.
  virtual bool GetGauge(eGauge gauge, double& value, double& maximum) = 0;
  virtual void SetGauge(eGauge gauge, double value) = 0;
  // The in-game screen's counters; the reads are false while none runs.
  // Default: no screen, nothing counts.
  virtual bool HostagesOnBoard(int& onBoard) = 0;
  virtual void SetHostagesOnBoard(int onBoard) = 0;
  virtual void AddHostageRescued() = 0;
  virtual void AddMissionTime(float seconds) = 0;
  virtual bool Score(std::int32_t& score) = 0;
  virtual void SetScore(std::int32_t score) = 0;
  virtual void SetPrimaryFailed() = 0;
  virtual void SetSecondaryFailed() = 0;
};

// Installs the services (the caller keeps them alive); none goes back to
// the unconnected default, whose every call counts as one of the
// unconnected hook "ActorsEnv.Services" (game/app/hook_defaults.h).
void Install(Services* services);
Services& Get();
// Whether services other than the unconnected default are installed.
bool Installed();
// Back to the unconnected default (tests' reset table).
void Reset();

}  // namespace ActorsEnv
