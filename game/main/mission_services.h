#pragma once
// Start-up's wiring of what the entities, the actors and the player ask of
// the running mission (game/entities/mission_env.h).
#include "game/entities/mission_env.h"

// The services the game installs; tests may install them themselves.
MissionEnv::Services& GameMissionServices();

// Installs GameMissionServices() as the mission's services.
void ConnectMissionServices();
