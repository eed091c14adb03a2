#pragma once
// Test controls of the engine: failures of Vision::Init on demand.
#include "platform/engine/vision.h"

namespace engine_faults {
// The next n Vision::Init calls fail (-1: every call); 0 ends it.
void SetInitFailures(int n);
}
