#pragma once
// What only the actor classes take from the layers above them, besides the
// world queries (game/entities/world_queries.h) and the running mission
// (game/entities/mission_env.h): the player helicopter's controls and guns,
// and the enemy rocket.
//
// One services object answers them all. Start-up installs the running
// game's (game/main/actor_wiring.cpp); tests install the recording double
// of actors_env_testing.h. Until one is installed an unconnected default
// answers the empty value written beside each call (no player), so the
// classes still run alone.
#include "platform/engine/math.h"

class VisBaseEntity_cl;

namespace ActorsEnv {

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

  // ---- The enemy rocket -----------------------------------------------------
  // Points an enemy rocket made by class name ("cRocketEntity") along the
  // direction and scales its damage. Default: the rocket keeps the
  // direction it was made with and its full damage.
  virtual void AimRocket(VisBaseEntity_cl* rocket, const VisVector_cl& direction, float damageFactor) = 0;
};

// Installs the services (the caller keeps them alive); none goes back to
// the unconnected default, whose every call counts under its own name
// ("ActorsEnv.PlayerControls", game/app/hook_defaults.h).
void Install(Services* services);
Services& Get();
// Whether services other than the unconnected default are installed.
bool Installed();
// Back to the unconnected default (tests' reset table).
void Reset();

}  // namespace ActorsEnv
