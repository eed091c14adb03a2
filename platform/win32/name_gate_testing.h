#pragma once
// Test controls of the name gate.
#include "platform/win32/name_gate.h"

namespace name_gate {
// Every name counts as not said yet.
void ForgetSaid();
// The sink installed now (tests put theirs in and restore it).
Sink CurrentSink();
}  // namespace name_gate
