#pragma once
// What tests read back of the debugger output channel.
#include <string>
#include <vector>

#include "platform/win32/debug_output.h"

namespace debug_output {
// Everything written since the last Clear, in order, one entry per call.
const std::vector<std::string>& Captured();
void Clear();
}  // namespace debug_output
