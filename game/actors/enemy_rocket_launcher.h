#pragma once
// The turning rocket launcher.
#include "game/actors/enemy_entity.h"

class cEnemyRocketLauncherEntity : public cEnemyEntity {
 public:
  void Init() override;
};
