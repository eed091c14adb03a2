/*
 * Exposes the value type Object to scripts: a small handle that free functions turn into reads and
 * writes on a game object and its entity. RegisterScriptObject binds these functions to the
 * engine. Each bound call except the empty UseBigHealthBar looks its target up again through
 * Get(), so a handle that yields null gives zeros instead of a crash.
 */
#include "game/app/scripts/script_object.h"

#include <new>
#include <type_traits>

#include "game/app/scripts/script_registration.h"
#include "platform/engine/entity.h"

using namespace AngelScript;

// The type is registered as asOBJ_POD, so the engine copies it byte by byte and runs no
// destructor; a member with its own copy or cleanup logic would break that.
static_assert(std::is_trivially_copyable_v<cScriptObjectRef>);

namespace {
// The engine supplies the raw memory, so the object is constructed in place and nothing is
// allocated here.
void ConstructEmpty(void* memory) { new (memory) cScriptObjectRef(); }
float GetBarrierLeft(const cScriptObjectRef* self) { return self->Get() ? self->Get()->m_fBarrierLeft : 0.0f; }
float GetBarrierRight(const cScriptObjectRef* self) { return self->Get() ? self->Get()->m_fBarrierRight : 0.0f; }
void UseBigHealthBar(cScriptObjectRef*) {}

// The entity's placement; an Object without an entity reads zeros and
// moves nothing.
VisBaseEntity_cl* EntityOf(const cScriptObjectRef* self) { return self->Get() ? self->Get()->m_pEntity : nullptr; }
VisVector_cl GetPosition(const cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  return e ? e->GetPosition() : VisVector_cl(0, 0, 0);
}
VisVector_cl GetOrientation(const cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  return e ? e->GetOrientation() : VisVector_cl(0, 0, 0);
}
// Returns what the entity reports after the change, not the argument. The object comes last in the
// parameters to match asCALL_CDECL_OBJLAST in the registration; the two must change together.
VisVector_cl SetOrientation(const VisVector_cl& o, cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  if (!e) return VisVector_cl(0, 0, 0);
  e->SetOrientation(o);
  return e->GetOrientation();
}
// Adds per component without wrapping: 350 plus 20 is handed on as 370. Without an entity the sum
// is dropped and zeros come back.
VisVector_cl IncOrientation(const VisVector_cl& d, cScriptObjectRef* self) {
  return SetOrientation(GetOrientation(self) + d, self);
}
}  // namespace

bool RegisterScriptObject(asIScriptEngine* engine) {
  using script_registration::Check;
  if (!engine) return false;
  bool ok = true;
  // Check stands left of && so that it sees every result, even after a failure; results of -1 and
  // then 0 still leave ok false.
  auto check = [&](int r, const char* what) { ok = Check(r, what) >= 0 && ok; };
  check(engine->RegisterObjectType(
            "Object", sizeof(cScriptObjectRef),
            asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<cScriptObjectRef>() | asOBJ_APP_CLASS_ALLINTS),
        "Object");
  // A script-declared Object has no entity.
  check(engine->RegisterObjectBehaviour("Object", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructEmpty),
                                        asCALL_CDECL_OBJLAST),
        "Object: void f()");
  // The declarations name Vector, so that type must already be registered with the engine, or
  // these calls fail.
  check(engine->RegisterObjectMethod("Object", "Vector GetPosition()", asFUNCTION(GetPosition), asCALL_CDECL_OBJLAST),
        "Object: GetPosition");
  check(engine->RegisterObjectMethod("Object", "Vector GetOrientation()", asFUNCTION(GetOrientation),
                                     asCALL_CDECL_OBJLAST),
        "Object: GetOrientation");
  check(engine->RegisterObjectMethod("Object", "Vector IncOrientation(Vector &in)", asFUNCTION(IncOrientation),
                                     asCALL_CDECL_OBJLAST),
        "Object: IncOrientation");
  check(engine->RegisterObjectMethod("Object", "Vector SetOrientation(Vector &in)", asFUNCTION(SetOrientation),
                                     asCALL_CDECL_OBJLAST),
        "Object: SetOrientation");
  // From here on the object is passed first, matching the self parameter of the barrier functions.
  check(engine->RegisterObjectMethod("Object", "float\tGetBarrierLeft()", asFUNCTION(GetBarrierLeft),
                                     asCALL_CDECL_OBJFIRST),
        "Object: GetBarrierLeft");
  check(engine->RegisterObjectMethod("Object", "float\tGetBarrierRight()", asFUNCTION(GetBarrierRight),
                                     asCALL_CDECL_OBJFIRST),
        "Object: GetBarrierRight");
  check(engine->RegisterObjectMethod("Object", "void UseBigHealthBar()", asFUNCTION(UseBigHealthBar),
                                     asCALL_CDECL_OBJFIRST),
        "Object: UseBigHealthBar");
  return ok;
}
