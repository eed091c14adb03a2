#pragma once
// Start-up's wiring of the player library (game/player/player_env.h) to the
// running game: the start platform, the in-game screen's helicopter, its
// power-up state and mission blocks, and the
// effect library's sounds; and the helicopter's effects from the mission
// pools.
#include "game/player/player_env.h"

// The services the game installs; tests may install them themselves.
PlayerEnv::Services& GamePlayerServices();

// Installs GamePlayerServices() as the player library's services, and the
// mission pools as the helicopter's effects.
void ConnectPlayerServices();
