#pragma once
// Start-up's wiring of the actors (game/actors/actors_env.h) and of the
// lanes the script Object keeps to.

// Installs the actors' services answered from the running game.
void ConnectActorServices();
// The lanes the script Object keeps to.
void ConnectEntityEffects();
