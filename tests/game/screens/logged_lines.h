#pragma once
// What the engine's log (vision.log) was given since the debugger capture
// was last cleared (debug_output::Clear): the lines that start with prefix
// ("Savegame", "Mission file"), in order. Every log line is echoed there.
#include <string>
#include <vector>

#include "platform/win32/debug_output_testing.h"

inline std::vector<std::string> LoggedLines(const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : debug_output::Captured())
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}
