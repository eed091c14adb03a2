#pragma once
// Start-up's wiring of the in-game screen's hooks (game/screens/ingame_env.h)
// that reach the world manager, the engine's entities, the player
// helicopter with its gun and winch, and the rockets: the enemy rocket of
// the radar stations, the air strike's rockets and the winch released at a
// submission switch.
void ConnectIngameServices();
