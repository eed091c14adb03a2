#pragma once
// What the entities, the actors and the player's side ask of the running
// mission: its effect pools and camera shake, the effect library's sounds,
// the radio, the gauges, the score and the hostage counters. Each question
// has one answer here; what only one area asks stays in that area's own
// services (actors_env.h, entities_env.h, player_env.h).
//
// Start-up installs the running game's (game/main/mission_services.cpp);
// tests install a recording double. Until one is installed an unconnected
// default answers the empty value written beside each call (no pool, no
// sound, no mission) and reports each call under its own name
// ("MissionEnv.RequestRadio", game/app/service_slot.h).
#include <cstdint>

#include "platform/engine/collision_mesh.h"
#include "platform/engine/math.h"

namespace MissionEnv {

// The mission gauges by what they measure.
enum eGauge { GAUGE_ARMOR, GAUGE_AMMO, GAUGE_ROCKETS, GAUGE_FUEL, GAUGE_COUNT };

// The pools whose absence a caller asks about before it spawns.
enum ePool { POOL_DAMAGE_SMOKE, POOL_EXPLOSION, POOL_MUZZLE_FLASH, POOL_DUST, POOL_SPRAY, POOL_COUNT };

// The first of the six taking-damage calls in the radio table.
constexpr int kRadioTakingDamage = 13;

class Services {
 public:
  virtual ~Services() = default;

  // ---- The effect pools -----------------------------------------------------
  // A pool the mission did not make spawns nothing. Default: no pools.
  virtual bool HasPool(ePool pool) = 0;
  // value is the flash's colour for the enemies' guns and the shot counter
  // for the helicopter's.
  virtual void MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, float value,
                           int flag) = 0;
  virtual void Explosion(const VisVector_cl& position, bool big) = 0;
  virtual void ExplosionBurst(const VisVector_cl& position, float speed, int count, bool mark) = 0;
  virtual void ExplosionInBox(const VisBoundingBox_cl& box, int bursts, int count) = 0;
  virtual void FireBurst(const VisVector_cl& position, float speed, int count) = 0;
  virtual void Sparkle(const VisVector_cl& position, const VisVector_cl& direction) = 0;
  virtual void DamageSmoke(const VisVector_cl& position, float scale) = 0;
  virtual void Dust(const VisVector_cl& position, float scale) = 0;
  virtual void Spray(const VisVector_cl& position, const VisVector_cl& velocity, float scale) = 0;

  // ---- Camera shake -----------------------------------------------------------
  // The amount the in-game screen turns into shake and lets decay; hits and
  // explosions raise it. Default: it reads 0 and setting it does nothing.
  virtual float CameraShake() = 0;
  virtual void SetCameraShake(float amount) = 0;

  // ---- The effect library's sounds ----------------------------------------------
  // A slot by name (-1 when it did not load), the slot's registration
  // (released effects reset it to -1), playing and stopping a slot (-1
  // does nothing). Default: no slot, nothing registered, nothing sounds.
  virtual int GetEffect(const char* name, std::uint32_t groupFlags, int voices) = 0;
  virtual void RegisterHandle(int* slot) = 0;
  virtual void Play(int slot, bool loop) = 0;
  virtual void Stop(int slot) = 0;

  // ---- Radio ------------------------------------------------------------------
  // A radio call by the index of its sound in the radio table (0..2 the
  // armoured-enemy calls, 13..18 taking damage, 19..23 target grabbed, ...)
  // while a mission runs. Out-of-range indices are ignored. Default:
  // nothing is said.
  virtual void RequestRadio(int radioSlot, float delay, int priority) = 0;

  // ---- Gauges -----------------------------------------------------------------
  // Value and maximum; false while no mission runs. A value set at or above
  // the maximum takes the maximum's own stored form. Default: no mission.
  virtual bool GetGauge(eGauge gauge, double& value, double& maximum) = 0;
  virtual void SetGauge(eGauge gauge, double value) = 0;
  // Lowers the armour while a mission runs; nothing clamps it.
  virtual void DamagePlayer(double amount) = 0;

  // ---- Score and hostages -------------------------------------------------------
  // The running mission's counters; the reads are false while none runs.
  // Default: no mission, nothing counts.
  virtual bool Score(std::int32_t& score) = 0;
  virtual void SetScore(std::int32_t score) = 0;
  // Adds points as a destroyed target scores them, held to the score's range.
  virtual void AddScore(int points) = 0;
  virtual bool HostagesOnBoard(int& onBoard) = 0;
  virtual void SetHostagesOnBoard(int onBoard) = 0;
  // Counted for the submission that runs.
  virtual void AddHostageRescued() = 0;
  virtual void AddMissionTime(float seconds) = 0;
  virtual void SetPrimaryFailed() = 0;
  virtual void SetSecondaryFailed() = 0;

  // ---- The fight ------------------------------------------------------------------
  // An entity of the class died in the fight (game/actors/combat_log.h),
  // told at once. Default: nobody hears it.
  virtual void Killed(const char* className) = 0;
};

// Installs the services (the caller keeps them alive); none goes back to
// the unconnected default.
void Install(Services* services);
Services& Get();
// Whether services other than the unconnected default are installed.
bool Installed();
// Back to the unconnected default (tests' reset table).
void Reset();

}  // namespace MissionEnv
