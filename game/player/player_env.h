#pragma once
// What the player's weapons, power-ups and effect pools take from outside
// this library: the terrain, the player helicopter and its winch, the
// running mission's gauges and camera effects, and sounds. Start-up hands
// in an object that answers from the real services; until then (and in
// tests that install nothing) the defaults describe an empty world with no
// player and no sound.
#include "platform/engine/math.h"

class VisBaseEntity_cl;

namespace PlayerEnv {

// The mission gauges a power-up refills.
enum eGauge { GAUGE_AMMO = 0, GAUGE_ROCKETS = 1, GAUGE_FUEL = 2 };

class Services {
 public:
  virtual ~Services() = default;

  // Terrain. Heights are interpolated; false while there is no terrain.
  virtual bool TerrainHeight(float /*x*/, float /*y*/, float& /*height*/) { return false; }
  virtual bool WaterHeight(float& /*height*/) { return false; }
  virtual bool TerrainNormal(float /*x*/, float /*y*/, VisVector_cl& /*normal*/) { return false; }
  // A trace against terrain and objects; true when something lies between.
  virtual bool TraceLine(const VisVector_cl& /*start*/, const VisVector_cl& /*end*/, int /*flags*/) {
    return false;
  }
  // Where the start platform put the player at mission start.
  virtual VisVector_cl StartPosition() { return VisVector_cl(); }

  // The player helicopter; none while there is none.
  virtual VisBaseEntity_cl* Player() { return nullptr; }
  virtual void SubtractPlayerEnergy(double /*amount*/) {}
  // Whether the helicopter's first muzzle slot is filled, and whether its
  // first rocket pair has a rack rocket.
  virtual bool PlayerHasMuzzle() { return false; }
  virtual bool PlayerHasRocketRack() { return false; }
  // The winch: what it carries (none when empty), hooking an entity, and
  // where its hook hangs (false without a winch).
  virtual VisBaseEntity_cl* WinchTarget() { return nullptr; }
  virtual void SetWinchTarget(VisBaseEntity_cl* /*entity*/) {}
  virtual bool WinchHookPosition(VisVector_cl& /*position*/) { return false; }

  // The running mission: gauges (false while no mission runs), the gun
  // kind, special weapons, camera shake, the push of a hit.
  virtual bool GetGauge(eGauge /*gauge*/, double& /*value*/, double& /*maximum*/) { return false; }
  virtual void SetGauge(eGauge /*gauge*/, double /*value*/) {}
  virtual void SetWeaponKind(int /*kind*/) {}
  virtual void ActivatePowerUp(int /*weapon*/) {}
  virtual void AddCameraShake(float /*amount*/) {}
  virtual float ExplosionShake() { return 0.0f; }
  virtual void SetExplosionShake(float /*amount*/) {}
  virtual void AddHitPush(const VisVector_cl& /*push*/) {}

  // Plays a sound of the effect library once ("properties/explosion_01");
  // a missing sound plays nothing.
  virtual void PlaySound(const char* /*name*/) {}
};

// Installs the services (the caller keeps them alive); none restores the
// defaults.
void Set(Services* services);
Services& Get();

}  // namespace PlayerEnv
