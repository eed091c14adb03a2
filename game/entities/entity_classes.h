#pragma once
// The entity classes that can be created by name, registered in a fixed
// order with their descriptions. Classes whose bodies live in the libraries
// above hand in their factories; until then placed objects of such a class
// realise, take damage and run scripts as the base entity does.
#include "game/entities/base_enemy_entity.h"
#include "game/entities/base_entity.h"
#include "game/entities/bind_entity.h"
#include "platform/engine/game.h"

struct cEntityClassInfo {
  const char* m_szName;
  const char* m_szBase;
  const char* m_szDescription;
};

// Registers every class with the engine, in order (again: nothing new).
void RegisterEntityClasses();
// Classes whose bodies live in a library above the framework (the playfield
// markers cBarrierEntity, cBorderEntity, cCarBarrierEntity, the hummers, the eighteen
// enemy classes, the hostages and rescue platforms, the player's
// cPlayerHelicopterEntity, cCableWinchEntity and
// rockets, the allies, the bridge with its parts and the scenery) keep their
// place and description in the table; that library hands in the factory
// here. Until it does, such a class is made as a plain cBaseEntity (a marker,
// an ally or scenery), a cBaseEnemyEntity (an enemy) or an engine entity that
// switches its own pre-think off (the bridge part). A class that
// is already registered takes the new factory at once, keeping its id.
// Unknown names are ignored.
void SetEntityClassFactory(const char* className, VisEntityFactory factory);
// The registration table in its order.
const cEntityClassInfo* GetEntityClassTable(int& count);
// The description of a registered class; none for an unknown name.
const char* GetEntityClassDescription(const char* className);
