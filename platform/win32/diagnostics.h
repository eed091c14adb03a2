#pragma once
// The one way diagnostics leave the program: the engine's log file, the
// debugger output, prints on stderr and message boxes. Every entry is kept
// in order in a journal that tests read back (diagnostics_testing.h).
//
// Game text is Windows-1252; whatever leaves the process (stderr, the log
// file) is converted to UTF-8 here, so ASCII goes out unchanged. The journal
// keeps each entry's text as the program gave it.
#include <cstdio>
#include <string>
#include <string_view>

namespace diagnostics {

enum class Channel { Log, Debugger, Console, MessageBox };

// Windows-1252 to UTF-8. The five unassigned bytes map to the C1 controls
// of the same value, so nothing is lost.
std::string ToUtf8(std::string_view text);

// text, as it stands, to stderr.
void Console(std::string_view text);
// One line of debugger output; echoed to stderr when VELMORA_DEBUG_OUTPUT
// is set.
void Debugger(std::string_view text);
// line and a newline into an open log file, flushed at once. A null file
// still journals the line. False when the file did not take it.
bool LogLine(std::FILE* file, std::string_view line);
// A message box shown as "[caption] text" on stderr.
void MessageBox(std::string_view caption, std::string_view text);

}  // namespace diagnostics
