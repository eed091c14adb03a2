#pragma once
// Start-up's wiring of the entity framework (game/entities/entities_env.h)
// to the running game: the game's entity classes, the install folder and
// file plug-in, the in-game screen's score, tally, submission, radio,
// markers and effect pools, the directional light, the entity scripts and
// the terrain's tile grid.
void ConnectEntityServices();
