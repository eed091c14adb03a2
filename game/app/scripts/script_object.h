#pragma once
// The native side of the script type Object: a scripted entity as its
// script sees it. Scripts hold an Object by value; the value is one pointer
// to the entity script's cScriptObject, so every copy a script makes (an
// Object passed on to its own helper functions) still reaches the same
// native record.
#include <angelscript.h>

class VisBaseEntity_cl;
class cTerrainObjectInstance;

class cScriptObject {
 public:
  explicit cScriptObject(VisBaseEntity_cl* entity = nullptr) : m_pEntity(entity) {}

  float m_fBarrierLeft = 0.0f;
  float m_fBarrierRight = 0.0f;
  VisBaseEntity_cl* m_pEntity = nullptr;
  cTerrainObjectInstance* m_pTargetInstance = nullptr;
};

// What the script engine keeps for an Object value. A script-declared
// Object has none.
struct cScriptObjectRef {
  cScriptObject* m_pObject = nullptr;
};

// Registers the type Object and the methods that need nothing but the
// record; false when the engine refused any of them.
bool RegisterScriptObject(AngelScript::asIScriptEngine* engine);
