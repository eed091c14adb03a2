#pragma once
// Start-up's wiring of the in-game screen's services
// (game/screens/ingame_env.h): the installation folder, the effect pools,
// the engine's render hooks, the world manager's set-up steps and the
// player helicopter's gun barrels; and the kill line of a destroyed target.
void ConnectIngameWiring();
