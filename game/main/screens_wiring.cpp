/*
 * Lets the screens code create the in-game screen through an installed service, so it never names
 * cGameScreen itself; without a campaign name it gets null.
 */
#include "game/main/screens_wiring.h"

#include "game/screens/ingame_screen.h"
#include "game/screens/screens_env.h"

namespace {

class cGameScreensServices final : public ScreensEnv::Services {
 public:
  cScreen* CreateGameScreen(const char* campaignName) override {
    return campaignName ? new cGameScreen(campaignName) : nullptr;
  }
};

}  // namespace

void ConnectScreensEnvServices() {
  static cGameScreensServices services;
  ScreensEnv::Install(&services);
}
