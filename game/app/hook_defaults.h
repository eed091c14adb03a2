#pragma once
// The count of calls that reached a library's unconnected default (the
// services slot's, game/app/service_slot.h): each is counted by area and
// method, and the first of each is named in the engine's log, so a library
// runs safely alone while a connection that the game forgot shows up in its
// log and in the tests.
#include <string>
#include <vector>

namespace HookDefaults {

// A call of an unconnected hook of area (a library's hook set) and name.
void Called(const char* area, const char* name);
// Calls of one hook since start (or the last reset), and of all of them.
int Calls(const char* area, const char* name);
int TotalCalls();
// "area.name" of every hook called at its default, in the order first
// called.
std::vector<std::string> CalledHooks();
// The counts and the once-only reports back to program start (tests).
void ResetForTesting();

}  // namespace HookDefaults
