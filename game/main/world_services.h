#pragma once
// Start-up's wiring of the world to the layers that reach it through hooks:
// the terrain's streaming steps under the world manager, the placed objects
// of shown tiles and the in-game screen's effect pools.
void ConnectWorldServices();
