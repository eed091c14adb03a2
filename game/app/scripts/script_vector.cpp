/*
 * Gives scripts a vector value type by binding plain C++ functions to the script engine. Operators
 * and methods work on x, y and z alone, and the script's GetLength and Normalize go through the
 * same Vector functions that native code can call. RegisterScriptVector ties them together and
 * must run before scripts that use the type are built; one refusal makes its result false, yet the
 * remaining registrations still go ahead.
 */
#include "game/app/scripts/script_vector.h"

#include <cmath>
#include <cstddef>
#include <new>

#include "game/app/scripts/script_registration.h"

using namespace AngelScript;

namespace Vector {
float GetLength(const VisVector_cl& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void Normalize(VisVector_cl& v) {
  const float length = GetLength(v);
  // Guards the division below. Otherwise (3, 0, 4) has length 5 and scale 0.2, which gives (0.6,
  // 0, 0.8).
  if (length == 0.0f) return;
  const float scale = 1.0f / length;
  // Skipping zeros matters when another component is NaN: the scale is then NaN too, and
  // multiplying would spread it to the zero components.
  if (v.x != 0.0f) v.x *= scale;
  if (v.y != 0.0f) v.y *= scale;
  if (v.z != 0.0f) v.z *= scale;
}
}  // namespace Vector

namespace {
// A script-declared Vector starts at zero rather than with whatever the
// memory held, so scripts never compute with stale values.
void ConstructDefault(void* memory) { new (memory) VisVector_cl(); }
// The object's memory comes last because the constructors are registered as asCALL_CDECL_OBJLAST;
// parameter order and calling convention must change together.
void ConstructXYZ(float x, float y, float z, void* memory) { new (memory) VisVector_cl(x, y, z); }
VisVector_cl& Assign(const VisVector_cl& from, VisVector_cl* self) {
  self->x = from.x;
  self->y = from.y;
  self->z = from.z;
  return *self;
}
VisVector_cl Subtract(const VisVector_cl* self, const VisVector_cl& other) {
  return VisVector_cl(self->x - other.x, self->y - other.y, self->z - other.z);
}
VisVector_cl Add(const VisVector_cl* self, const VisVector_cl& other) {
  return VisVector_cl(self->x + other.x, self->y + other.y, self->z + other.z);
}
float Dot(const VisVector_cl* self, const VisVector_cl& other) {
  return self->x * other.x + self->y * other.y + self->z * other.z;
}
VisVector_cl Scale(const VisVector_cl* self, float s) { return VisVector_cl(self->x * s, self->y * s, self->z * s); }
// Exact comparison without tolerance: 0 equals -0, a vector holding NaN does not equal itself, and
// rounding can make computed vectors differ.
bool Equals(const VisVector_cl* self, const VisVector_cl& other) {
  return self->x == other.x && self->y == other.y && self->z == other.z;
}
float Length(const VisVector_cl* self) { return Vector::GetLength(*self); }
void NormalizeSelf(VisVector_cl* self) { Vector::Normalize(*self); }
}  // namespace

bool RegisterScriptVector(asIScriptEngine* engine) {
  using script_registration::Check;
  if (!engine) return false;
  bool ok = true;
  // Check stands before "&& ok" so that it still runs, and records its refusal, after an earlier
  // one has failed.
  auto check = [&](int r, const char* what) { ok = Check(r, what) >= 0 && ok; };
  // The type goes first because the later calls refer to it by name. As asOBJ_POD it needs no
  // destructor behaviour, so a member that owns something would break this registration.
  check(engine->RegisterObjectType("Vector", sizeof(VisVector_cl),
                                   asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<VisVector_cl>()),
        "Vector");
  check(engine->RegisterObjectBehaviour("Vector", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructDefault),
                                        asCALL_CDECL_OBJLAST),
        "Vector: void f()");
  check(engine->RegisterObjectBehaviour("Vector", asBEHAVE_CONSTRUCT, "void f(float,float,float)",
                                        asFUNCTION(ConstructXYZ), asCALL_CDECL_OBJLAST),
        "Vector: void f(float,float,float)");
  check(engine->RegisterObjectMethod("Vector", "Vector& opAssign(const Vector &in)", asFUNCTION(Assign),
                                     asCALL_CDECL_OBJLAST),
        "Vector: Vector& opAssign(const Vector &in)");
  // From here on the functions take self first, hence asCALL_CDECL_OBJFIRST where opAssign has
  // OBJLAST.
  check(engine->RegisterObjectMethod("Vector", "Vector opSub(const Vector &in) const", asFUNCTION(Subtract),
                                     asCALL_CDECL_OBJFIRST),
        "Vector: opSub");
  check(engine->RegisterObjectMethod("Vector", "Vector opAdd(const Vector &in) const", asFUNCTION(Add),
                                     asCALL_CDECL_OBJFIRST),
        "Vector: opAdd");
  // The right operand picks the overload: a Vector gives the dot product, (1, 2, 3) * (4, 5, 6) =
  // 32, and a float scales.
  check(engine->RegisterObjectMethod("Vector", "float  opMul(const Vector &in) const", asFUNCTION(Dot),
                                     asCALL_CDECL_OBJFIRST),
        "Vector: opMul(Vector)");
  check(engine->RegisterObjectMethod("Vector", "Vector  opMul(float) const", asFUNCTION(Scale), asCALL_CDECL_OBJFIRST),
        "Vector: opMul(float)");
  check(engine->RegisterObjectMethod("Vector", "bool   opEquals(const Vector &in) const", asFUNCTION(Equals),
                                     asCALL_CDECL_OBJFIRST),
        "Vector: opEquals");
  check(engine->RegisterObjectMethod("Vector", "float\tGetLength()", asFUNCTION(Length), asCALL_CDECL_OBJFIRST),
        "Vector: GetLength");
  check(engine->RegisterObjectMethod("Vector", "void\tNormalize()", asFUNCTION(NormalizeSelf), asCALL_CDECL_OBJFIRST),
        "Vector: Normalize");
  // fX and x share one offset, so a write through either name shows in the other.
  check(engine->RegisterObjectProperty("Vector", "float fX", offsetof(VisVector_cl, x)), "Vector: fX");
  check(engine->RegisterObjectProperty("Vector", "float fY", offsetof(VisVector_cl, y)), "Vector: fY");
  check(engine->RegisterObjectProperty("Vector", "float fZ", offsetof(VisVector_cl, z)), "Vector: fZ");
  check(engine->RegisterObjectProperty("Vector", "float x", offsetof(VisVector_cl, x)), "Vector: x");
  check(engine->RegisterObjectProperty("Vector", "float y", offsetof(VisVector_cl, y)), "Vector: y");
  check(engine->RegisterObjectProperty("Vector", "float z", offsetof(VisVector_cl, z)), "Vector: z");
  return ok;
}
