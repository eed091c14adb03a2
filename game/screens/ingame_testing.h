#pragma once
// Test controls of the in-game screen.
#include <functional>
#include <string>
#include <vector>

class cGameScreen;

namespace IngameWorld {
// A mission's terrain as the screen's tests stand it in, so a test places
// its own objects (or fails) without a terrain file: while installed it
// takes the place of the world manager's own load; the world manager's
// guard and its unload stay. None goes back to the world manager's load.
using TerrainLoad = std::function<bool(const std::string& path, std::string& error)>;
void InstallTerrainLoad(TerrainLoad load);
// Told the name of each world step as the screen asks for it (the step's
// function name, e.g. "UnloadTerrain"), before the step runs, whether or
// not a world manager is there, so a test reads the order of the steps.
using StepObserver = std::function<void(const char* step)>;
void InstallStepObserver(StepObserver observer);
// Back to the world manager's load, no step observer (tests' reset
// table).
void Reset();
}  // namespace IngameWorld

namespace ingame_testing {

// Starts a mission without the menu: a new game screen for the campaign
// name becomes the running screen's successor, or, with no screen
// running, the running screen itself, entered at once. Not a player's way
// into a mission; only tests link it (velmora_game_screens_testing).
cGameScreen* StartMission(const char* campaignName);

// The HUD's program-wide warning timers (fuel beep, hit sound, radar alarm)
// back to their state at program start.
void ResetHudTimers();

// The run-wide rule state back to program start: the low warning's latch
// armed, no cheat freeze, the target-count radio never played.
void ResetRuleStatics();
bool WarningLatch();

}  // namespace ingame_testing
