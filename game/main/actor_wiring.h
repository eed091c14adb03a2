#pragma once
// Start-up's wiring of the actors (game/actors/actors_env.h).

// Installs the actors' services answered from the running game.
void ConnectActorServices();
