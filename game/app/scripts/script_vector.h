#pragma once
// The script type Vector: the engine's vector by value, with x, y and z
// seen by scripts (also as fX, fY, fZ) and its fourth word left alone.
#include <angelscript.h>

#include "platform/engine/math.h"

namespace Vector {
// Square root of x² + y² + z².
float GetLength(const VisVector_cl& v);
// Scales to length 1; a zero vector stays as it is, and zero components
// stay exactly zero.
void Normalize(VisVector_cl& v);
}  // namespace Vector

// Registers the type with its constructors, operators, methods and
// properties; false when the engine refused any of them.
bool RegisterScriptVector(AngelScript::asIScriptEngine* engine);
