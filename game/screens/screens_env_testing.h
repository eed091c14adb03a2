#pragma once
// The menus' services for tests: the campaign names of the missions the
// menus started, and the screen made for them, none unless the test gives
// a maker.
#include <functional>
#include <string>
#include <vector>

#include "game/screens/screens_env.h"

namespace ScreensEnv {

class cTestServices final : public Services {
 public:
  std::vector<std::string> started;
  std::function<cScreen*(const char* campaignName)> gameScreen;

  cScreen* CreateGameScreen(const char* campaignName) override {
    if (!campaignName) return nullptr;
    started.emplace_back(campaignName);
    return gameScreen ? gameScreen(campaignName) : nullptr;
  }
};

}  // namespace ScreensEnv
