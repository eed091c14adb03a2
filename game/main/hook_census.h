#pragma once
// Every hook the libraries expose to start-up, asked whether it is still at
// its default: the in-game screen's, the actors', the entities', the GUI's
// and the screens' hook sets, the player's services and effects, the
// scripts' view of the world and the world's services.
#include <string>
#include <vector>

// "Area.name" of each hook left at its default.
std::vector<std::string> UnconnectedHooks();

// Names in the engine's log (vision.log, echoed on the debugger output)
// each hook start-up left at its default, one line each.
void ReportUnconnectedHooks();
