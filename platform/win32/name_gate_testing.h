#pragma once
// Test controls of the name gate.
#include "platform/win32/name_gate.h"

namespace name_gate {
// Every name counts as not said yet.
void ForgetSaid();
// The sink installed now (tests put theirs in and restore it).
Sink CurrentSink();
// Called with the path between the gate's look at a name and its open, so
// a test can put something else there; null for none.
using BeforeOpen = void (*)(const std::string& path);
void SetBeforeOpen(BeforeOpen hook);
}  // namespace name_gate
