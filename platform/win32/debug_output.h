#pragma once
// The debugger output channel. Lines go to stderr when VELMORA_DEBUG_OUTPUT
// is set, and always to the capture that tests can read back.
#include <string>
#include <vector>

void OutputDebugStringA(const char* text);

namespace debug_output {
// Everything written since the last Clear, in order, one entry per call.
const std::vector<std::string>& Captured();
void Clear();
}  // namespace debug_output
