#pragma once
// Every registration on the script engine goes through Check, so a
// declaration the engine refuses is reported (debugger output) and kept for
// inspection instead of vanishing: scripts that use it would otherwise stop
// building without a word.
#include <string>
#include <vector>

namespace script_registration {
// Passes the engine's answer through; a negative one is recorded with what
// was being registered.
int Check(int result, const char* what);
// The refusals since the last Clear, as "what (code)".
const std::vector<std::string>& Failures();
void Clear();
}  // namespace script_registration
