#pragma once
// Start-up's wiring of the in-game screen's effect pools (the world's own
// services are wired in world_wiring.h).
void ConnectWorldServices();
