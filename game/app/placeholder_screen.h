#pragma once
// The first screen until the front end's screens exist: draws nothing and
// stays until the window closes.
#include "game/app/screen.h"

class cPlaceholderScreen : public cScreen {
 public:
  bool Enter() override { return true; }
  bool Leave() override { return true; }
  bool Update(float) override { return false; }
};
