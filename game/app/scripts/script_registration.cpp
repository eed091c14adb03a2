/*
 * Reports refusals to the debugger and keeps them in one process-wide list until Clear empties it.
 */
#include "game/app/scripts/script_registration.h"

#include "platform/win32/debug_output.h"

namespace script_registration {
namespace {
std::vector<std::string>& FailureList() {
  static std::vector<std::string> failures;
  return failures;
}
}  // namespace

int Check(int result, const char* what) {
  // Only negative results are refusals: "Vector" refused with -10 is kept as "Vector (-10)", a
  // null name as " (-10)".
  if (result < 0) {
    std::string line = std::string("script registration refused: ") + (what ? what : "") + " (" +
                       std::to_string(result) + ")";
    OutputDebugStringA(line.c_str());
    OutputDebugStringA("\n");
    FailureList().push_back(std::string(what ? what : "") + " (" + std::to_string(result) + ")");
  }
  return result;
}

const std::vector<std::string>& Failures() { return FailureList(); }
void Clear() { FailureList().clear(); }
}  // namespace script_registration
