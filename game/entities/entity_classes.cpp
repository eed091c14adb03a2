#include "game/entities/entity_classes.h"

#include <utility>

#include "platform/base/case_fold.h"
#include "platform/engine/game.h"

namespace {

const cEntityClassInfo kClasses[] = {
    {"cBaseEntity", "DecorationEntity_cl", "Scriptable Base Entity Class"},
    {"cRocketEntity", "VisBaseEntity_cl", "Rocket Entity Class"},
    {"VisBindEntity_cl", "VisBaseEntity_cl", "VisBindEntity_cl"},
    {"cBaseEnemyEntity", "cBaseEntity", "Base Enemy Entity Class"},
    {"cEnemyBoatEntity", "cEnemyRebelEntity", "Enemy Boat Entity Class"},
    {"cEnemyConvoyEntity", "cBaseEnemyEntity", "Enemy Convoy Entity Class"},
    {"cEnemyHelicopterEntity", "cBaseEnemyEntity", "Enemy Helicopter Entity Class"},
    {"cEnemyRocketLauncherEntity", "cBaseEnemyEntity", "Enemy Water Convoy Entity Class"},
    {"cEnemySubmarineEntity", "cBaseEnemyEntity", "Enemy Submarine Entity Class"},
    {"cEnemyTankEntity", "cBaseEnemyEntity", "Enemy Tank Entity Class"},
    {"cEnemyWaterBigConvoyEntity", "cBaseEnemyEntity", "Enemy Water Convoy Entity Class"},
    {"cWaterConvoyEntity", "cBaseEnemyEntity", "Enemy Water Convoy Entity Class"},
    {"cEnemyBossHelicopterEntity", "cBaseEnemyEntity", "Boss Helicopter Entity Class"},
    {"cEnemyBossMgEntity", "cEnemyGuardEntity", "Enemy Boss Mg Entity Class"},
    {"cEnemyBossSubmarineEntity", "cEnemySubmarineEntity", "Boss Submarine Entity Class"},
    {"cEnemyBossTankEntity", "cEnemyTankEntity", "Boss Tank Entity Class"},
    {"cEnemyGuardEntity", "cEnemyRebelEntity", "Guarding Rebel Entity Class"},
    {"cEnemyRebelEntity", "cBaseEnemyEntity", "Enemy Rebel Entity Class"},
    {"cEnemyRebelRoofEntity", "cBaseEnemyEntity", "Enemy Rebel RoofEntity Class"},
    {"cEnemyRebelStingerEntity", "cEnemyRebelEntity", "RebelStingering Rebel Entity Class"},
    {"cEnemyRebelStingerGuardEntity", "cEnemyRebelStingerEntity", "Guarding Stinger Rebel Entity Class"},
    {"cEnemyRebelStingerRoofEntity", "cEnemyRebelEntity", "RebelStingering Rebel RoofEntity Class"},
    {"cEnemyHummerEntity", "cBaseEnemyEntity", "Enemy Hummer Entity Class"},
    {"cEnemyHummerRocket4Entity", "cBaseEnemyEntity", "Enemy Hummer Rocket4 Entity Class"},
    {"cEnemyHummerRocket8Entity", "cBaseEnemyEntity", "Enemy Hummer Rocket8 Entity Class"},
    {"cBarrackEntity", "cBaseEntity", "Barrack Entity Class"},
    {"cBridgePartEntity", "VisBaseEntity_cl", "Bridge Part Entity Class"},
    {"cBridgeEntity", "cBaseEntity", "Bridge Entity Class"},
    {"cCarEntity", "cBaseEntity", "Car Entity Class"},
    {"cDolphinEntity", "cBaseEntity", "Dolphin Entity Class"},
    {"cIceFloeEntity", "cBaseEntity", "IceFloe Entity Class"},
    {"cPowerUpEntity", "cBaseEntity", "PowerUp Entity Class"},
    {"cRadarEntity", "cBaseEntity", "Radar Entity Class"},
    {"cSkyscraperEntity", "cBaseEntity", "Skyscraper Entity Class"},
    {"cSkysraperEntity", "cBaseEntity", "Skysraper Entity Class"},
    {"cStartPlatformEntity", "cSupportPlatformEntity", "Start Platform Entity Class"},
    {"cSupportPlatformEntity", "cBaseEntity", "Support Platform Entity Class"},
    {"cWindEntity", "cBaseEntity", "Wind Entity Class"},
    {"cCableWinchEntity", "VisBindEntity_cl", "Cable Winch Entity"},
    {"cHelicopterRocketEntity", "VisBindEntity_cl", "Helicopter Rocket Entity"},
    {"cPlayerHelicopterEntity", "VisBaseEntity_cl", "Player Helicopter Entity"},
    {"cBarrierEntity", "cBaseEntity", "Barrier Entity Class"},
    {"cBorderEntity", "cBaseEntity", "Border Entity Class"},
    {"cCarBarrierEntity", "cBaseEntity", "CarBarrier Entity Class"},
    {"cCollisionBoxEntity", "cBaseEntity", "CollisionBox Entity Class"},
    {"cCollisionEntity", "cBaseEntity", "Collision Entity Class"},
    {"cHostageEntity", "cBaseEntity", "Hostage Entity Class"},
    {"cHostageRoofEntity", "cBaseEntity", "Hostage Entity Class"},
    {"cFriendForceEntity", "cBaseEntity", "Friendly Forces Entity Class"},
    {"cFriendGuardEntity", "cBaseEntity", "Friendly Guards Entity Class"},
    {"cFriendConvoyEntity", "cBaseEntity", "FriendConvoy Entity Class"},
    {"cFriendShipEntity", "cBaseEntity", "Friendly Ship Entity Class"},
    {"cFriendSwatEntity", "cBaseEntity", "FriendlyConvoy Entity Class"},
    {"DecorationEntity_cl", "cEntityInterface and VisBaseEntity_cl", "DecorationEntity_cl"},
};
constexpr int kClassCount = static_cast<int>(sizeof kClasses / sizeof kClasses[0]);

// Stands in for an engine entity class whose body lives above the
// framework until that library hands in its factory: it switches its own
// pre-think off after one call.
class PendingEngineEntity : public VisBaseEntity_cl {
 public:
  void PreThinkFunction() override { SetPreThinkFunctionStatus(false); }
};

template <class T>
VisBaseEntity_cl* Make() {
  return new T();
}

using FactoryFn = VisBaseEntity_cl* (*)();

// Factories in the table's order.
const FactoryFn kFactories[] = {
    &Make<cBaseEntity>,
    &Make<PendingEngineEntity>,  // cRocketEntity: the player library provides the real factory
    &Make<VisBindEntity_cl>,
    &Make<cBaseEnemyEntity>,
    &Make<cBaseEnemyEntity>,  // cEnemyBoatEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyConvoyEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyHelicopterEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyRocketLauncherEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemySubmarineEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyTankEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyWaterBigConvoyEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cWaterConvoyEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyBossHelicopterEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyBossMgEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyBossSubmarineEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyBossTankEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyGuardEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyRebelEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyRebelRoofEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyRebelStingerEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyRebelStingerGuardEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyRebelStingerRoofEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyHummerEntity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyHummerRocket4Entity: its library provides the real factory
    &Make<cBaseEnemyEntity>,  // cEnemyHummerRocket8Entity: its library provides the real factory
    &Make<cBaseEntity>,  // cBarrackEntity: the actors library provides the real factory
    &Make<PendingEngineEntity>,  // cBridgePartEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cBridgeEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cCarEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cDolphinEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cIceFloeEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cPowerUpEntity: the player library provides the real factory
    &Make<cBaseEntity>,  // cRadarEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cSkyscraperEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cSkysraperEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cStartPlatformEntity: its library provides the real factory
    &Make<cBaseEntity>,  // cSupportPlatformEntity: its library provides the real factory
    &Make<cBaseEntity>,  // cWindEntity: the actors library provides the real factory
    &Make<VisBindEntity_cl>,      // cCableWinchEntity: the player library provides the real factory
    &Make<VisBindEntity_cl>,      // cHelicopterRocketEntity: the player library provides the real factory
    &Make<PendingEngineEntity>,   // cPlayerHelicopterEntity: the player library provides the real factory
    &Make<cBaseEntity>,  // cBarrierEntity: its library provides the real factory
    &Make<cBaseEntity>,  // cBorderEntity: its library provides the real factory
    &Make<cBaseEntity>,  // cCarBarrierEntity: its library provides the real factory
    &Make<cBaseEntity>,  // cCollisionBoxEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cCollisionEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cHostageEntity: its library provides the real factory
    &Make<cBaseEntity>,  // cHostageRoofEntity: its library provides the real factory
    &Make<cBaseEntity>,  // cFriendForceEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cFriendGuardEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cFriendConvoyEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cFriendShipEntity: the actors library provides the real factory
    &Make<cBaseEntity>,  // cFriendSwatEntity: the actors library provides the real factory
    &Make<DecorationEntity_cl>,
};
static_assert(sizeof kFactories / sizeof kFactories[0] == sizeof kClasses / sizeof kClasses[0]);

// Factories handed in from above, by table index; empty where none was.
VisEntityFactory g_Provided[kClassCount];

int IndexOf(const char* className) {
  if (!className) return -1;
  for (int i = 0; i < kClassCount; ++i)
    if (case_fold::CompareCp1252NoCase(kClasses[i].m_szName, className) == 0) return i;
  return -1;
}

VisEntityFactory FactoryAt(int i) {
  if (g_Provided[i]) return g_Provided[i];
  return kFactories[i];
}

}  // namespace

void RegisterEntityClasses() {
  for (int i = 0; i < kClassCount; ++i) VisGame_cl::RegisterEntityClass(kClasses[i].m_szName, FactoryAt(i));
}

void SetEntityClassFactory(const char* className, VisEntityFactory factory) {
  const int i = IndexOf(className);
  if (i < 0) return;
  g_Provided[i] = std::move(factory);
  if (VisGame_cl::GetClassID(kClasses[i].m_szName) >= 0)
    VisGame_cl::RegisterEntityClass(kClasses[i].m_szName, FactoryAt(i));
}

const cEntityClassInfo* GetEntityClassTable(int& count) {
  count = kClassCount;
  return kClasses;
}

const char* GetEntityClassDescription(const char* className) {
  if (!className) return nullptr;
  for (const cEntityClassInfo& c : kClasses)
    if (case_fold::CompareCp1252NoCase(c.m_szName, className) == 0) return c.m_szDescription;
  return nullptr;
}
