#pragma once
// Start-up's wiring of the actors (game/actors/actors_env.h) and of what the
// base entity shows of targets on the running in-game screen
// (game/entities/entities_env.h).

// Installs the actors' services answered from the running game.
void ConnectActorServices();
// The base entity's radio call, marker brackets and bursts, and the lanes
// the script Object keeps to.
void ConnectEntityEffects();
