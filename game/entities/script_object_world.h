#pragma once
// The script Object's operations that reach beyond its own record: the
// lane limits, the terrain, animations, messages, the player and its winch,
// and the entity lists. The lanes, the terrain, the player and its winch
// are the world queries' (game/entities/world_queries.h); the one answer
// only the running mission has, where the player's gun last struck, comes
// from the services below.
#include <angelscript.h>

#include "game/entities/terrain_object_instance.h"
#include "platform/engine/math.h"

class cScriptObject;

namespace ScriptObjectWorld {

class Services {
 public:
  virtual ~Services() = default;
  // Where the player's machine-gun trace last hit.
  virtual VisVector_cl BulletImpact() = 0;
};

// Installs the services (the caller keeps them alive); none goes back to
// the unconnected default, which answers the origin and reports itself
// (game/app/service_slot.h).
void Install(Services* services);
Services& Get();
// Whether services other than the unconnected default are installed.
bool Installed();
// Back to the unconnected default (tests' reset table).
void Reset();

}  // namespace ScriptObjectWorld

// The Object's lane limits for its entity's current y, as the world
// answers them; an Object without an entity keeps them. Called when an
// entity script's Object is made or bound, and after its script moves the
// entity (SetPosition, IncPosition) or puts it on the ground.
void UpdateScriptBarriers(cScriptObject& object);

// Adds the operations to the registered type Object; false when the engine
// refused any of them.
bool RegisterScriptObjectWorld(AngelScript::asIScriptEngine* engine);
