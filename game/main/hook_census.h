#pragma once
// Every services slot the libraries expose to start-up, asked whether it
// still holds its default: the actors', the entities' and the menus'
// services, the player's services and effects, the scripts' view of the
// world and the world queries.
#include <string>
#include <vector>

// "Area.name" of each hook left at its default.
std::vector<std::string> UnconnectedHooks();

// Names in the engine's log (vision.log, echoed on the debugger output)
// each hook start-up left at its default, one line each.
void ReportUnconnectedHooks();
