#pragma once
// The script Object's operations that reach beyond its own record: the
// terrain, animations, messages, the player and its winch, and the entity
// lists. The player, its winch and the terrain come from the layers above
// through the hooks below; without them the player is missing (positions
// read as far away) and the ground is flat at height 0.
#include <angelscript.h>

#include <functional>

#include "game/entities/terrain_object_instance.h"
#include "platform/engine/math.h"

class VisBaseEntity_cl;

struct cScriptWorldHooks {
  // The player helicopter; none while no game screen runs.
  std::function<VisBaseEntity_cl*()> m_Player;
  // The player's winch: false when there is none.
  std::function<bool(VisVector_cl& hook)> m_WinchHook;
  std::function<bool(VisBaseEntity_cl*& hooked)> m_WinchTarget;
  std::function<bool(VisBaseEntity_cl* entity)> m_SetWinchTarget;
  // The terrain: interpolated height, water level, the ground for records.
  std::function<float(float x, float y)> m_TerrainHeight;
  std::function<float()> m_WaterHeight;
  std::function<cGroundQuery()> m_Ground;
  // Where the player's machine-gun trace last hit.
  std::function<VisVector_cl()> m_BulletImpact;
};

namespace ScriptObjectWorld {
void SetHooks(const cScriptWorldHooks& hooks);
const cScriptWorldHooks& Hooks();
void ResetForTesting();
}  // namespace ScriptObjectWorld

// Adds the operations to the registered type Object; false when the engine
// refused any of them.
bool RegisterScriptObjectWorld(AngelScript::asIScriptEngine* engine);
