#pragma once
// The entity classes that can be created by name, registered in a fixed
// order with their descriptions, and the classes whose behaviour later
// parts of the game fill in: each has its real name and base already, so
// placed objects of every class realise, take damage and run scripts as
// the base entity does.
#include "game/entities/base_enemy_entity.h"
#include "game/entities/base_entity.h"
#include "game/entities/bind_entity.h"
#include "platform/engine/game.h"

// Engine entities that switch their own pre-think off after one call.
class cBridgePartEntity : public VisBaseEntity_cl {
 public:
  void PreThinkFunction() override { SetPreThinkFunctionStatus(false); }
};

#define VELMORA_ENTITY_CLASS(name, base) \
  class name : public base {};

VELMORA_ENTITY_CLASS(cEnemyHummerEntity, cBaseEnemyEntity)
VELMORA_ENTITY_CLASS(cEnemyHummerRocket4Entity, cBaseEnemyEntity)
VELMORA_ENTITY_CLASS(cEnemyHummerRocket8Entity, cBaseEnemyEntity)
VELMORA_ENTITY_CLASS(cBarrackEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cBridgeEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cCarEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cDolphinEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cIceFloeEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cRadarEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cSkyscraperEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cSkysraperEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cWindEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cCollisionBoxEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cCollisionEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cFriendForceEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cFriendGuardEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cFriendConvoyEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cFriendShipEntity, cBaseEntity)
VELMORA_ENTITY_CLASS(cFriendSwatEntity, cBaseEntity)

#undef VELMORA_ENTITY_CLASS

struct cEntityClassInfo {
  const char* m_szName;
  const char* m_szBase;
  const char* m_szDescription;
};

// Registers every class with the engine, in order (again: nothing new).
void RegisterEntityClasses();
// Classes whose bodies live in a library above the framework (the playfield
// markers cBarrierEntity, cBorderEntity, cCarBarrierEntity, the eighteen
// enemy classes, the hostages and rescue platforms, the player's
// cPlayerHelicopterEntity, cCableWinchEntity and
// rockets) keep their place and description in the table; that library hands
// in the factory here. Until it does, such a class is made as a plain
// cBaseEntity (a marker) or cBaseEnemyEntity (an enemy). A class that
// is already registered takes the new factory at once, keeping its id.
// Unknown names are ignored.
void SetEntityClassFactory(const char* className, VisEntityFactory factory);
// The registration table in its order.
const cEntityClassInfo* GetEntityClassTable(int& count);
// The description of a registered class; none for an unknown name.
const char* GetEntityClassDescription(const char* className);
