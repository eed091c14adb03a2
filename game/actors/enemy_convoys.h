#pragma once
// Script-driven vehicles: the land convoy, the convoy ships, and the
// submarines. The convoys and the submarine answer to the record name
// "CONVOY"; a convoy that is deactivated counts as destroyed, a living one
// turns back when a bridge falls, and a convoy whose record holds a block of
// another type is dropped.
#include "game/actors/enemy_entity.h"

// The convoy classes' own message: 1400 (a bridge fell) turns a living
// vehicle half round and writes the new heading into its record. False
// for every other id.
bool ConvoyMessage(cEnemyEntity* self, cEnemyState* block, int id);

#define VELMORA_CONVOY_CLASS_BODY(lists)                       \
 protected:                                                    \
  unsigned ClassLists() const override { return lists; }       \
  bool RemovesOnForeignState() const override { return true; } \
  void OnDeactivated(cEnemyState* /*block*/) override { OnDestroyed(); } \
  bool ClassMessage(cEnemyState* block, int id, intptr_t, intptr_t) override { \
    return ConvoyMessage(this, block, id);                                      \
  }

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

// Submarines never turn and ignore the weapon and animation messages.
class cEnemySubmarineEntity : public cEnemyEntity {
 public:
  void Init() override;

 protected:
  unsigned ClassLists() const override { return kEnemyList | kConvoyList; }
  bool ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) override;
};

// A marked boss; it joins the enemy list only while its record lies inside
// the world, and neither takes the convoy name nor joins the convoy list.
// When it explodes it gathers the records linked to its own at its
// position.
class cEnemyBossSubmarineEntity : public cEnemySubmarineEntity {
 public:
  void Init() override;

 protected:
  bool ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) override;
};
