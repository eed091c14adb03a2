#pragma once
// The crash report's file (exception.txt), replaced one way whatever the
// crash does: each report goes to a temporary file that the report alone
// creates beside it ("<file>.<8 letters or digits>.tmp", made new, never
// through a link), which takes the old reports first and then the new one,
// is flushed, and is moved over the file in one step. A crash or a kill at
// any moment leaves the old reports or the new file whole, never a report
// cut short; a temporary file left by a report that was killed before its
// move is removed by a later start once it is an hour old.
//
// Only a regular file under the name is read back: a link at the name is
// neither read nor written through (the new file takes its place, and the
// file it led to keeps its bytes); a folder, a pipe or a device under the
// name, or a file that cannot be read, stays as it is and the report is
// lost. The old reports are read back up to kKeptBytes: of a longer file
// only the newest reports that fit are kept. Every refusal is said on the
// standard error, the one place a crashing program can still write to.
//
// Begin, Write and Commit are async-signal-safe: they work from the name
// Prepare took and fixed buffers, and call nothing but the system.
#include <cstddef>

namespace crash_report_file {

constexpr std::size_t kKeptBytes = 8u << 20;

// Takes the report file's name (null or empty: no report file) and removes
// the leftovers of killed reports. Not for a signal handler.
void Prepare(const char* reportPath);
// Starts a new version of the report file holding the old reports. False
// (and said) when the report cannot be written.
bool Begin();
// True between a Begin that succeeded and its Commit.
bool Open();
// Adds text to the report begun.
void Write(const char* text, std::size_t length);
// Flushes the new version and moves it over the file; a failed write
// leaves the old file as it was. True when the new version is in place.
bool Commit();

}  // namespace crash_report_file
