#pragma once
// What the menus take from the layer above them, which they cannot link:
// the screen a chosen mission runs in (the in-game screen in the running
// game). Start-up installs the game's (game/main/screens_wiring.cpp); tests
// install the recording double of screens_env_testing.h. Until then the
// unconnected default reports itself (game/app/service_slot.h) and starts
// no mission.
class cScreen;

namespace ScreensEnv {

class Services {
 public:
  virtual ~Services() = default;
  // The screen for a mission made from its campaign name; none starts no
  // mission.
  virtual cScreen* CreateGameScreen(const char* campaignName) = 0;
};

void Install(Services* services);
Services& Get();
bool Installed();
// Back to the unconnected default (tests' reset table).
void Reset();

}  // namespace ScreensEnv
