#pragma once
// Start-up's wiring of the in-game screen's services
// (game/screens/ingame_env.h): the installation folder, the effect pools
// and the engine's render hooks.
void ConnectIngameWiring();
