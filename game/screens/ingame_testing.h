#pragma once
// Test controls of the in-game screen.

class cGameScreen;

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
