#pragma once
// The running game's answers to the world queries (game/entities/
// world_queries.h): the world manager's loaded terrain, the running
// submission's playfield, and the in-game screen's helicopter with its
// winch.
#include "game/entities/world_queries.h"

// The answers start-up installs; tests may ask them directly.
cWorldQueries& RunningWorldQueries();

// Installs RunningWorldQueries() as the world queries.
void ConnectWorldQueries();
