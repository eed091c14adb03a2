/*
 * Hooks a new game screen into ActiveScreen's chain, or starts the chain with it.
 */
#include "game/screens/ingame_testing.h"

#include "game/app/app_globals.h"
#include "game/screens/ingame_screen.h"

namespace ingame_testing {

cGameScreen* StartMission(const char* campaignName) {
  auto* screen = new cGameScreen(campaignName);
  if (ActiveScreen) {
    // Only the successor is named here; Enter is not called.
    ActiveScreen->SetNext(screen);
  } else {
    ActiveScreen = screen;
    screen->Enter();
  }
  return screen;
}

}  // namespace ingame_testing
