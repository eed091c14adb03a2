/*
 * Binds class names to factory functions, each an instance of one template that creates the entity
 * and returns it as the engine's base class. No entity is made here.
 */
#include "game/actors/friendly_classes.h"

#include "game/actors/bridge.h"
#include "game/actors/friendly_units.h"
#include "game/actors/scenery.h"
#include "game/entities/entity_classes.h"

namespace {
// T needs a default constructor and must convert to VisBaseEntity_cl, otherwise its registration
// below does not compile.
template <class T>
VisBaseEntity_cl* Make() {
  return new T();
}
}  // namespace

void ProvideFriendlyClasses() {
  SetEntityClassFactory("cFriendForceEntity", &Make<cFriendForceEntity>);
  SetEntityClassFactory("cFriendGuardEntity", &Make<cFriendGuardEntity>);
  SetEntityClassFactory("cFriendConvoyEntity", &Make<cFriendConvoyEntity>);
  SetEntityClassFactory("cFriendShipEntity", &Make<cFriendShipEntity>);
  SetEntityClassFactory("cFriendSwatEntity", &Make<cFriendSwatEntity>);
  SetEntityClassFactory("cBridgeEntity", &Make<cBridgeEntity>);
  SetEntityClassFactory("cBridgePartEntity", &Make<cBridgePartEntity>);
  SetEntityClassFactory("cBarrackEntity", &Make<cBarrackEntity>);
  SetEntityClassFactory("cCarEntity", &Make<cCarEntity>);
  SetEntityClassFactory("cDolphinEntity", &Make<cDolphinEntity>);
  SetEntityClassFactory("cIceFloeEntity", &Make<cIceFloeEntity>);
  SetEntityClassFactory("cRadarEntity", &Make<cRadarEntity>);
  SetEntityClassFactory("cSkyscraperEntity", &Make<cSkyscraperEntity>);
  // Differs from the line above in both name and type, by one missing letter, so merging the two
  // would drop a registration.
  SetEntityClassFactory("cSkysraperEntity", &Make<cSkysraperEntity>);
  SetEntityClassFactory("cCollisionBoxEntity", &Make<cCollisionBoxEntity>);
  SetEntityClassFactory("cCollisionEntity", &Make<cCollisionEntity>);
  SetEntityClassFactory("cWindEntity", &Make<cWindEntity>);
}
