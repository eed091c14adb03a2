#pragma once
// What only the player's side of a mission takes from the layers above,
// besides the world queries (game/entities/world_queries.h: the terrain,
// water, traces, playfield borders, the player helicopter and its winch)
// and the running mission (game/entities/mission_env.h: pools, sounds,
// radio, gauges, camera shake): the mission start, the helicopter's guns,
// the armour as the HUD shows it, the power-up state, the hit push, the
// gun's bullet impact, the submission's helicopter name and the sound
// mixing. Start-up installs an object that answers from the running game
// (game/main/player_services.cpp); tests install the stand-alone services
// of player_env_testing.h. Until one is installed an unconnected default
// answers the empty value, so the classes still run alone.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/math.h"

class VisBaseEntity_cl;

namespace PlayerEnv {

// The running game screen's power-up: kind (0 none, 1 to 4), the seconds
// left and the extra count (3 for kind 1, 6 for kind 2, else 0). All zero
// while no game screen runs.
struct cPowerUpState {
  int m_iKind = 0;
  float m_fTimeLeft = 0.0f;
  int m_iExtra = 0;
};

class Services {
 public:
  virtual ~Services() = default;

  // ---- The mission start --------------------------------------------------
  // Where the start platform put the player at mission start.
  virtual VisVector_cl StartPosition() = 0;

  // ---- The player helicopter ------------------------------------------------
  // Whether the helicopter's first muzzle slot is filled, and whether its
  // first rocket pair has a rack rocket.
  virtual bool PlayerHasMuzzle() = 0;
  virtual bool PlayerHasRocketRack() = 0;

  // ---- The running mission ------------------------------------------------
  // The armour gauge: value, the value the HUD shows and the maximum.
  virtual void GetEnergy(double& value, double& shown, double& maximum) = 0;
  // A hit on the helicopter by an object of the class that no enemy fired
  // (a power-up's blast), for the fight's tally. Default: not counted.
  virtual void NoteHitBy(const std::string& /*className*/) {}
  // The gun kind (1 machine gun, 2 vulcan) and the special weapons.
  virtual void SetWeaponKind(int kind) = 0;
  virtual void ActivatePowerUp(int weapon) = 0;
  virtual cPowerUpState PowerUp() = 0;
  // The current submission's helicopter name ("huey", "blackhawk", ...).
  virtual std::string HelicopterName() = 0;
  // Where the gun's last traced bullet struck (the scripts ask for it).
  virtual VisVector_cl BulletImpact() = 0;
  // Where the gun's last traced bullet went: where it struck, or the end
  // of its reach when it struck nothing. The tracer aims there.
  virtual VisVector_cl BulletAim() = 0;
  virtual void AddHitPush(const VisVector_cl& push) = 0;

  // ---- Sound mixing ----------------------------------------------------------
  // A loaded slot's volume and pan and a group's volume (-1 = none).
  virtual void SetVolume(int slot, float volume) = 0;
  virtual void SetPan(int slot, float pan) = 0;
  virtual void SetGroupVolume(uint32_t mask, float volume) = 0;
  // Plays a sound of the effect library once ("properties/explosion_01");
  // a missing sound plays nothing.
  virtual void PlaySound(const char* name) = 0;
};

// Installs the services (the caller keeps them alive); none goes back to
// the unconnected default, whose every call counts under its own name
// ("PlayerEnv.StartPosition", game/app/hook_defaults.h).
void Install(Services* services);
Services& Get();
// Whether services other than the unconnected default are installed.
bool Installed();
// Back to the unconnected default (tests' reset table).
void Reset();

}  // namespace PlayerEnv
