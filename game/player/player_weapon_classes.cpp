/*
 * Registers one factory per class name; each news a default-constructed object and casts it to
 * VisBaseEntity_cl*, so all three lambdas return the same type and the caller receives the new
 * object.
 */
#include "game/player/player_weapon_classes.h"

#include "game/entities/entity_classes.h"
#include "game/player/helicopter_rocket_entity.h"
#include "game/player/power_up_entity.h"
#include "game/player/rocket_entity.h"

void RegisterPlayerWeaponClasses() {
  SetEntityClassFactory("cRocketEntity", [] { return static_cast<VisBaseEntity_cl*>(new cRocketEntity()); });
  SetEntityClassFactory("cHelicopterRocketEntity",
                        [] { return static_cast<VisBaseEntity_cl*>(new cHelicopterRocketEntity()); });
  SetEntityClassFactory("cPowerUpEntity", [] { return static_cast<VisBaseEntity_cl*>(new cPowerUpEntity()); });
}
