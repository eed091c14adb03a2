/*
 * Ties each enemy class name to a function that creates an entity of that class.
 * ProvideEnemyClasses passes the pairs to the class registration, which can then build an enemy
 * from its name without including the enemy headers.
 */
#include "game/actors/enemy_classes.h"

#include "game/actors/enemy_convoys.h"
#include "game/actors/enemy_helicopters.h"
#include "game/actors/enemy_hummers.h"
#include "game/actors/enemy_rebels.h"
#include "game/actors/enemy_rocket_launcher.h"
#include "game/actors/enemy_stingers.h"
#include "game/actors/enemy_tanks.h"
#include "game/entities/entity_classes.h"

namespace {
// Each instantiation is an ordinary function with the same signature, so its address fits the
// factory slot whatever T is. T must derive from VisBaseEntity_cl and have a default constructor.
template <class T>
VisBaseEntity_cl* Make() {
  // The new object leaves as a raw pointer; nothing here keeps it or deletes it.
  return new T();
}
}  // namespace

// Name and type are paired by hand and the compiler can't tell when they disagree, so a new or
// renamed class needs both halves of its line changed.
void ProvideEnemyClasses() {
  SetEntityClassFactory("cEnemyRebelEntity", &Make<cEnemyRebelEntity>);
  SetEntityClassFactory("cEnemyGuardEntity", &Make<cEnemyGuardEntity>);
  SetEntityClassFactory("cEnemyBoatEntity", &Make<cEnemyBoatEntity>);
  SetEntityClassFactory("cEnemyRebelRoofEntity", &Make<cEnemyRebelRoofEntity>);
  SetEntityClassFactory("cEnemyBossMgEntity", &Make<cEnemyBossMgEntity>);
  SetEntityClassFactory("cEnemyRebelStingerEntity", &Make<cEnemyRebelStingerEntity>);
  SetEntityClassFactory("cEnemyRebelStingerGuardEntity", &Make<cEnemyRebelStingerGuardEntity>);
  SetEntityClassFactory("cEnemyRebelStingerRoofEntity", &Make<cEnemyRebelStingerRoofEntity>);
  SetEntityClassFactory("cEnemyHelicopterEntity", &Make<cEnemyHelicopterEntity>);
  SetEntityClassFactory("cEnemyBossHelicopterEntity", &Make<cEnemyBossHelicopterEntity>);
  SetEntityClassFactory("cEnemyTankEntity", &Make<cEnemyTankEntity>);
  SetEntityClassFactory("cEnemyBossTankEntity", &Make<cEnemyBossTankEntity>);
  SetEntityClassFactory("cEnemyConvoyEntity", &Make<cEnemyConvoyEntity>);
  SetEntityClassFactory("cWaterConvoyEntity", &Make<cWaterConvoyEntity>);
  SetEntityClassFactory("cEnemyWaterBigConvoyEntity", &Make<cEnemyWaterBigConvoyEntity>);
  SetEntityClassFactory("cEnemySubmarineEntity", &Make<cEnemySubmarineEntity>);
  SetEntityClassFactory("cEnemyBossSubmarineEntity", &Make<cEnemyBossSubmarineEntity>);
  SetEntityClassFactory("cEnemyRocketLauncherEntity", &Make<cEnemyRocketLauncherEntity>);
  SetEntityClassFactory("cEnemyHummerEntity", &Make<cEnemyHummerEntity>);
  SetEntityClassFactory("cEnemyHummerRocket4Entity", &Make<cEnemyHummerRocket4Entity>);
  SetEntityClassFactory("cEnemyHummerRocket8Entity", &Make<cEnemyHummerRocket8Entity>);
}
