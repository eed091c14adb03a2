#pragma once
// Test controls of the shader system: effect creation that fails.
#include "platform/engine/render_calls.h"

namespace shader_faults {
// CreateEffect of this technique name (case-blind) fails until cleared;
// "*" makes every creation fail.
void FailEffect(const char* name);
void ClearEffectFailures();
// Back to no libraries, effects, callbacks or exclusion tags.
void ResetShaders();
}  // namespace shader_faults
