#pragma once
// The few operating-system services the Updater needs beyond standard C++:
// starting programs (always with an argument vector, never through a shell),
// temporary files, reading files of the install and file times.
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
// A new file in folder that has no name: it is gone once its last
// descriptor closes, however the process ends. Returns a descriptor open for
// reading and writing, or -1.
int CreateNamelessFile(const std::string& folder);

// Opens path for reading only when it leads to a regular file. A folder, a
// pipe, a device, a socket, a link that leads nowhere or round in a loop is
// refused before it is opened, and the open never waits. The descriptor, or
// -1 with why saying what kept it from opening ("is a folder", "is not a
// regular file", "cannot be opened: ..."); missing is set when nothing at
// all goes by that name.
struct OpenedFile {
  int fd = -1;
  int64_t size = -1;  // as judged on the descriptor
  bool missing = false;
  std::string why;
};
OpenedFile OpenRegularFile(const std::string& path);

// Reads the regular file at path whole, as OpenRegularFile opens it. A file
// of more than limit bytes is refused ("is larger than ..."), and so is one
// that cannot be read through ("cannot be read: ..."); bytes then holds
// nothing. why says what was wrong, without the name.
enum class ReadResult { kRead, kMissing, kRefused };
ReadResult ReadRegularFile(const std::string& path, uint64_t limit, std::string* bytes, std::string* why);

// Sets a file's access and write times, given as seconds since 1970 with
// a fraction in nanoseconds.
bool SetFileTimes(const std::string& path, int64_t access_s, uint32_t access_ns, int64_t write_s, uint32_t write_ns);

// Waits up to timeout_ms for input (or its end) on fd.
bool WaitForInput(int fd, int timeout_ms);

}  // namespace ui::host
