#pragma once
// The tanks: the battle tank and the boss tank, a marked boss with its own
// script.
#include "game/actors/enemy_entity.h"

class cEnemyTankEntity : public cEnemyEntity {
 public:
  void Init() override;

 protected:
  // The tank's steps from the enemy base's Init on, with the class's script.
  void TankInit(const char* script);
};

class cEnemyBossTankEntity : public cEnemyTankEntity {
 public:
  void Init() override;
};
