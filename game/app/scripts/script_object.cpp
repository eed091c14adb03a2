#include "game/app/scripts/script_object.h"

#include <new>
#include <type_traits>

#include "game/app/scripts/script_registration.h"

using namespace AngelScript;

static_assert(std::is_trivially_copyable_v<cScriptObjectRef>);

namespace {
void ConstructEmpty(void* memory) { new (memory) cScriptObjectRef(); }
float GetBarrierLeft(const cScriptObjectRef* self) {
  return self->m_pObject ? self->m_pObject->m_fBarrierLeft : 0.0f;
}
float GetBarrierRight(const cScriptObjectRef* self) {
  return self->m_pObject ? self->m_pObject->m_fBarrierRight : 0.0f;
}
void UseBigHealthBar(cScriptObjectRef*) {}
}  // namespace

bool RegisterScriptObject(asIScriptEngine* engine) {
  using script_registration::Check;
  if (!engine) return false;
  bool ok = true;
  auto check = [&](int r, const char* what) { ok = Check(r, what) >= 0 && ok; };
  check(engine->RegisterObjectType("Object", sizeof(cScriptObjectRef),
                                   asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<cScriptObjectRef>()),
        "Object");
  // A script-declared Object has no entity.
  check(engine->RegisterObjectBehaviour("Object", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructEmpty),
                                        asCALL_CDECL_OBJLAST),
        "Object: void f()");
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
