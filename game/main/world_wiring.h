#pragma once
// Start-up's wiring of the world's services (game/world/world_env.h): the
// entities' decoration models and the placed objects of the tiles shown.
void ConnectWorldEnv();
