#pragma once
// Test controls of the in-game screen.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/math.h"

class cGameScreen;

namespace IngameWorld {
// The gun's barrel pairs as a test places them, instead of the player
// helicopter's bones; none goes back to the helicopter's.
using GunBarrels = std::function<bool(int n, VisVector_cl& muzzle, VisVector_cl& direction)>;
void InstallGunBarrels(GunBarrels barrels);
// Back to the helicopter's barrels (tests' reset table).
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
