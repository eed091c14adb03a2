#pragma once
// Test controls of the in-game screen.
class cGameScreen;

namespace ingame_testing {

// Starts a mission without the menu: a new game screen for the campaign
// name becomes the running screen's successor, or, with no screen
// running, the running screen itself, entered at once. Not a player's way
// into a mission.
cGameScreen* StartMission(const char* campaignName);

}  // namespace ingame_testing
