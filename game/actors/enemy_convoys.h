#pragma once
// Script-driven vehicles: the land convoy, the convoy ships, and the
// submarines. The convoys and the submarine answer to the record name
// "CONVOY"; a convoy that is deactivated counts as destroyed, and a convoy
// whose record holds a block of another type is dropped.
#include "game/actors/enemy_entity.h"

#define VELMORA_CONVOY_CLASS_BODY(lists)                       \
 protected:                                                    \
  unsigned ClassLists() const override { return lists; }       \
  bool RemovesOnForeignState() const override { return true; } \
  void OnDeactivated(cEnemyState* /*block*/) override { OnDestroyed(); }

class cEnemyConvoyEntity : public cEnemyEntity {
 public:
  void Init() override;
  VELMORA_CONVOY_CLASS_BODY(kConvoyList | kNamedList | kEnemyList)
};

class cWaterConvoyEntity : public cEnemyEntity {
 public:
  void Init() override;
  VELMORA_CONVOY_CLASS_BODY(kConvoyList | kNamedList | kEnemyList)
};

// Outside the enemy list and never hit by the terrain's object traces.
class cEnemyWaterBigConvoyEntity : public cEnemyEntity {
 public:
  void Init() override;
  VELMORA_CONVOY_CLASS_BODY(kConvoyList | kNamedList)
};

#undef VELMORA_CONVOY_CLASS_BODY

class cEnemySubmarineEntity : public cEnemyEntity {
 public:
  void Init() override;

 protected:
  unsigned ClassLists() const override { return kEnemyList | kConvoyList; }
};

// A marked boss; it joins the enemy list only while its record lies inside
// the world, and neither takes the convoy name nor joins the convoy list.
class cEnemyBossSubmarineEntity : public cEnemySubmarineEntity {
 public:
  void Init() override;
};
