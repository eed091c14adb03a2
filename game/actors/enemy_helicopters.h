#pragma once
// The enemy helicopters: the gunship and the boss helicopter.
#include "game/actors/enemy_entity.h"

class cEnemyHelicopterEntity : public cEnemyEntity {
 public:
  void Init() override;
};

class cEnemyBossHelicopterEntity : public cEnemyEntity {
 public:
  void Init() override;
};
