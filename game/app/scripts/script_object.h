#pragma once
// The native side of the script type Object: a scripted entity as its
// script sees it. Scripts hold an Object by value; the value is one pointer
// to the entity script's cScriptObject, so every copy a script makes (an
// Object passed on to its own helper functions) still reaches the same
// native record.
#include <angelscript.h>

#include <cstdint>
#include <cstring>

class VisBaseEntity_cl;
class cTerrainObjectInstance;

class cScriptObject {
 public:
  explicit cScriptObject(VisBaseEntity_cl* entity = nullptr) : m_pEntity(entity) {}

  // The lane limits for the entity's current y, as the world answers them
  // (UpdateScriptBarriers, game/entities/script_object_world.h): refreshed
  // when the Object is made or bound and after the script moves or grounds
  // it.
  float m_fBarrierLeft = 0.0f;
  float m_fBarrierRight = 0.0f;
  VisBaseEntity_cl* m_pEntity = nullptr;
  cTerrainObjectInstance* m_pTargetInstance = nullptr;
};

// What the script engine keeps for an Object value: the address of the
// native record; a script-declared Object has none. The engine places value
// types in its stack at 4-byte steps whatever alignment the type asks for,
// so the address is kept in 32-bit halves and the type needs no more than
// 4-byte alignment wherever a script puts it (a local copy, an argument of
// a helper function).
class cScriptObjectRef {
 public:
  cScriptObjectRef() = default;
  explicit cScriptObjectRef(cScriptObject* object) { Set(object); }
  cScriptObject* Get() const {
    cScriptObject* object = nullptr;
    std::memcpy(&object, m_Bits, sizeof object);
    return object;
  }
  void Set(cScriptObject* object) { std::memcpy(m_Bits, &object, sizeof object); }

 private:
  std::uint32_t m_Bits[sizeof(cScriptObject*) / sizeof(std::uint32_t)] = {};
};
static_assert(alignof(cScriptObjectRef) == 4 && sizeof(cScriptObjectRef) == sizeof(cScriptObject*));

// Registers the type Object and the methods that need nothing but the
// record (reading the placement, turning, the stored lane limits); false
// when the engine refused any of them. Moving the entity refreshes its lane
// limits from the world, so SetPosition and IncPosition are the world's
// (RegisterScriptObjectWorld).
bool RegisterScriptObject(AngelScript::asIScriptEngine* engine);
