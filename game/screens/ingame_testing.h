#pragma once
// Test controls of the in-game screen.
#include <string>
#include <vector>

class cGameScreen;

namespace IngameEnv {
struct Hooks;
// Hooks that record their calls, as "name" or "name:argument", and succeed.
Hooks JournalHooks();
void Record(const std::string& entry);
const std::vector<std::string>& Journal();
void ClearJournal();
}  // namespace IngameEnv

namespace ingame_testing {

// Every in-game hook at its recording stand-in (IngameEnv::JournalHooks),
// the journal emptied.
void UseJournalHooks();

// Starts a mission without the menu: a new game screen for the campaign
// name becomes the running screen's successor, or, with no screen
// running, the running screen itself, entered at once. Not a player's way
// into a mission.
cGameScreen* StartMission(const char* campaignName);

// The HUD's program-wide warning timers (fuel beep, hit sound, radar alarm)
// back to their state at program start.
void ResetHudTimers();

// The run-wide rule state back to program start: the low warning's latch
// armed, no cheat freeze, the target-count radio never played.
void ResetRuleStatics();
bool WarningLatch();

}  // namespace ingame_testing
