#pragma once
// The machine-gun infantry: the rebel and the classes built on it (guard,
// boat gunner, boss gunner) and the rebel on a roof, which keeps its own
// copy of the rebel's shape.
#include "game/actors/enemy_entity.h"

class cEnemyRebelEntity : public cEnemyEntity {
 public:
  void Init() override;

 protected:
  bool DeInitScriptFirst() const override { return true; }
};

class cEnemyGuardEntity : public cEnemyRebelEntity {
 public:
  // Only a record inside the world joins the enemy list and runs a script;
  // the script depends on whether the model is the machine-gun variant.
  void Init() override;
};

class cEnemyBoatEntity : public cEnemyRebelEntity {
 public:
  // The patrol boat model gets its own script.
  void Init() override;
};

class cEnemyRebelRoofEntity : public cEnemyEntity {
 public:
  // As the rebel, and the record is marked as standing on a roof.
  void Init() override;
};

class cEnemyBossMgEntity : public cEnemyGuardEntity {
 public:
  // A boss: marked on the record, callout on without the enemy base's Init.
  void Init() override;
};
