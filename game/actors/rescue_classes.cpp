/*
 * Hands the class registration a factory for each of the hostage and platform classes; a factory
 * allocates with new and returns the object as a base entity pointer.
 */
#include "game/actors/hostage.h"
#include "game/actors/rescue_platform.h"
#include "game/entities/entity_classes.h"

namespace {
template <class T>
VisBaseEntity_cl* Make() {
  return new T();
}
}  // namespace

void ProvideRescueClasses() {
  SetEntityClassFactory("cHostageEntity", &Make<cHostageEntity>);
  SetEntityClassFactory("cHostageRoofEntity", &Make<cHostageRoofEntity>);
  SetEntityClassFactory("cSupportPlatformEntity", &Make<cSupportPlatformEntity>);
  SetEntityClassFactory("cStartPlatformEntity", &Make<cStartPlatformEntity>);
}
