#pragma once
// The rebels with a ground-to-air launcher instead of the machine gun. None
// of them runs the enemy base's Init, so none calls out when in range, and
// each joins the enemy list only while its record lies inside the world.
#include "game/actors/enemy_rebels.h"

class cEnemyRebelStingerEntity : public cEnemyRebelEntity {
 public:
  void Init() override;

 protected:
  void StingerInit(const char* script);
};

class cEnemyRebelStingerGuardEntity : public cEnemyRebelStingerEntity {
 public:
  void Init() override;
};

class cEnemyRebelStingerRoofEntity : public cEnemyRebelEntity {
 public:
  void Init() override;
};
