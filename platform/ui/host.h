#pragma once
// The few operating-system services the Updater needs beyond standard C++:
// starting programs (always with an argument vector, never through a shell),
// temporary files and file times.
#include <cstdint>
#include <string>
#include <vector>

namespace ui::host {

// The full path of an executable found on PATH, or empty.
std::string FindOnPath(const std::string& name);

// Starts program (a path; no PATH search) with argv (argv[0] included).
// With wait, waits for it to end. Returns false when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& argv, bool wait);

// Runs argv[0] (searched on PATH) with input on its standard input; returns
// its exit status, or -1 when it could not be started.
int RunWithInput(const std::vector<std::string>& argv, const std::string& input);

// Creates a new, empty file named <folder>/<prefix>XXXXXX that did not exist
// before. Returns the path and an open descriptor, or an empty path.
struct TempFile {
  std::string path;
  int fd = -1;
};
TempFile CreateTempFile(const std::string& folder, const std::string& prefix);
std::string TempFolder();

// Sets a file's access and write times, given as seconds since 1970 with
// a fraction in nanoseconds.
bool SetFileTimes(const std::string& path, int64_t access_s, uint32_t access_ns, int64_t write_s, uint32_t write_ns);

// Waits up to timeout_ms for input (or its end) on fd.
bool WaitForInput(int fd, int timeout_ms);

}  // namespace ui::host
