#pragma once
// Start-up's wiring of the script Object's view of the running mission
// (game/entities/script_object_world.h).

// Installs the running mission's answers for the scripts.
void ConnectScriptWorldServices();
