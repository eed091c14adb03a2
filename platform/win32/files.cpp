/*
 * Carries out Win32 file calls with POSIX ones, reporting failure by FALSE or the call's own error
 * value. Names go through path_resolve, or through name_gate when a file is opened. An open file
 * is a heap FileObject and a search a heap FindListing; the pointer itself is the handle, and the
 * caller owns it until CloseHandle or FindClose. The functions cast a handle straight to their own
 * type, so each kind must go back to its own family of calls.
 */
#include "platform/win32/files.h"
#include "platform/win32/files_testing.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/environment.h"
#include "platform/win32/name_roots.h"
#include "platform/win32/name_gate.h"
#include "platform/win32/path_resolve.h"

namespace {
bool g_shellFolderFailure = false;
// Empty means the path is asked of the system.
std::string g_moduleFileName;

// Either source forces the failure. The environment is read once, and SetShellFolderFailure(false)
// does not undo it.
bool ShellFolderFailure() {
  static const bool fromEnv = platform_env::FailureSwitch("SHELL_FOLDERS");
  return g_shellFolderFailure || fromEnv;
}

struct FileObject {
  int fd;
};
}  // namespace

BOOL CreateDirectoryA(const char* path, void*) {
  if (!path || !*path) return FALSE;
  std::string p = path_resolve::Resolve(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Makes the last folder alone, so the parent must exist. FALSE also comes back when the folder
  // is already there.
  return ::mkdir(p.c_str(), 0755) == 0 ? TRUE : FALSE;
}

DWORD GetFileAttributesA(const char* path) {
  if (!path || !*path) return INVALID_FILE_ATTRIBUTES;
  std::string p = path_resolve::Resolve(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // Looks at the owner's write bit, not at whether this process may write.
  return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL SetCurrentDirectoryA(const char* path) {
  if (!path) return FALSE;
  if (::chdir(path_resolve::Resolve(path).c_str()) != 0) return FALSE;
  // Announced after chdir has succeeded, so a failed change is not reported.
  name_roots::WorkingFolderChanged();
  return TRUE;
}

HANDLE CreateFileA(const char* path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE) {
  if (!path || !*path) return INVALID_HANDLE_VALUE;
  int flags = 0;
  bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
  // Access with neither bit set opens for reading.
  flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  // CREATE_ALWAYS empties an existing file while OPEN_ALWAYS keeps its contents. Other
  // dispositions add no flag, so they do not ask for a file to be created.
  if (disposition == CREATE_ALWAYS) flags |= O_CREAT | O_TRUNC;
  if (disposition == OPEN_ALWAYS) flags |= O_CREAT;
  // Through the gate: only a regular file, or a new one, and no wait.
  int fd = name_gate::OpenName(path, flags, 0644);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return new FileObject{fd};
}

BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void*) {
  if (written) *written = 0;
  if (!file || file == INVALID_HANDLE_VALUE) return FALSE;
  auto* f = static_cast<FileObject*>(file);
  const char* p = static_cast<const char*>(data);
  DWORD done = 0;
  // One write may take only part of the data, so it goes on from where the last stopped; an
  // interrupted call is repeated. On failure, written still tells how much went out.
  while (done < size) {
    ssize_t n = ::write(f->fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return done == size ? TRUE : FALSE;
}

BOOL ReadFile(HANDLE file, void* data, DWORD size, DWORD* read, void*) {
  if (read) *read = 0;
  if (!file || file == INVALID_HANDLE_VALUE) return FALSE;
  auto* f = static_cast<FileObject*>(file);
  char* p = static_cast<char*>(data);
  DWORD done = 0;
  while (done < size) {
    ssize_t n = ::read(f->fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FALSE;
    // The end of the file is a success with a smaller count: asking 16 bytes of a 10-byte file
    // gives TRUE and 10. An error returns FALSE and leaves the count at 0, even if some bytes have
    // reached the buffer.
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
  if (high) *high = 0;
  if (!file || file == INVALID_HANDLE_VALUE) return 0xFFFFFFFFu;
  struct stat st;
  if (::fstat(static_cast<FileObject*>(file)->fd, &st) != 0) return 0xFFFFFFFFu;
  // The size is split in two halves: 5 GiB gives high 1 and low 0x40000000. Without high, the
  // caller sees the low half alone.
  if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
  return static_cast<DWORD>(st.st_size);
}

BOOL CloseHandle(HANDLE file) {
  if (!file || file == INVALID_HANDLE_VALUE) return FALSE;
  auto* f = static_cast<FileObject*>(file);
  int rc = ::close(f->fd);
  // Freed even when close reports an error, so the handle must not be used again either way.
  delete f;
  return rc == 0 ? TRUE : FALSE;
}

DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string path = g_moduleFileName;
  if (path.empty()) {
    char tmp[4096];
    ssize_t n = ::readlink("/proc/self/exe", tmp, sizeof tmp - 1);
    if (n <= 0) return 0;
    // readlink does not terminate its result, so the length comes from n.
    path.assign(tmp, static_cast<size_t>(n));
  }
  // Like the original call: cut to the buffer, always terminated.
  DWORD len = static_cast<DWORD>(path.size());
  // A 10-character path in a buffer of 8 gives 7 characters, the terminator and a return value of
  // 7.
  if (len >= size) len = size - 1;
  std::memcpy(buffer, path.data(), len);
  buffer[len] = '\0';
  return len;
}

namespace {
// The XDG rule: a relative value is invalid and is ignored, as if unset. Taken
// as given it would resolve against whatever folder the game started from.
bool AbsoluteXdgPath(const char* value) { return value && value[0] == '/'; }
}  // namespace

long SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, char* path) {
  if (!path) return -1;
  // Set first, so that each failure below leaves an empty string.
  path[0] = '\0';
  if (ShellFolderFailure()) return -1;
  std::string result;
  const char* home = std::getenv("HOME");
  // The low byte names the folder; CSIDL_FLAG_CREATE is tested separately on the full value.
  switch (folder & 0xFF) {
    case CSIDL_COMMON_APPDATA: {
      const char* xdg = std::getenv("XDG_DATA_HOME");
      // The XDG variable wins, then a folder under HOME. With neither, result stays empty and the
      // call fails below.
      if (AbsoluteXdgPath(xdg))
        result = xdg;
      else if (home && *home)
        result = std::string(home) + "/.local/share";
      break;
    }
    case CSIDL_MYPICTURES: {
      const char* xdg = std::getenv("XDG_PICTURES_DIR");
      if (AbsoluteXdgPath(xdg))
        result = xdg;
      else if (home && *home)
        result = std::string(home) + "/Pictures";
      break;
    }
    default: return -1;
  }
  // Leaves room for the terminator, as path must hold MAX_PATH bytes. Checked before any folder is
  // made.
  if (result.empty() || result.size() >= static_cast<size_t>(MAX_PATH)) return -1;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  // For "/a/b" this makes "/a" and then "/a/b". Results are ignored because existing parents fail
  // too; the stat below decides.
  if (folder & CSIDL_FLAG_CREATE) {
    // Create the folder and its parents, as the shell does with the flag.
    for (size_t i = 1; i <= result.size(); ++i)
      if (i == result.size() || result[i] == '/') ::mkdir(result.substr(0, i).c_str(), 0755);
  }
  struct stat st;
  if (::stat(result.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  std::memcpy(path, result.c_str(), result.size() + 1);
  return 0;
}

namespace win32_files {
void SetShellFolderFailure(bool fail) { g_shellFolderFailure = fail; }
void SetModuleFileName(const std::string& path) { g_moduleFileName = path; }
}  // namespace win32_files

namespace {

// One listing: every matching entry, read when the listing starts.
struct FindListing {
  // A snapshot, so files added or removed during the search do not change what is returned.
  std::vector<WIN32_FIND_DATAA> entries;
  std::size_t next = 0;
};

constexpr int64_t kFileTimeUnixOffset = 11644473600LL;  // seconds from 1601 to 1970

}  // namespace

FILETIME UnixTimeToFileTime(int64_t seconds) {
  // A FILETIME counts 100 ns ticks from 1601, ten million a second: Unix time 0 becomes
  // 116444736000000000.
  const uint64_t ticks = static_cast<uint64_t>(seconds + kFileTimeUnixOffset) * 10000000ULL;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

int64_t FileTimeToUnixTime(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // The division drops fractions of a second.
  return static_cast<int64_t>(ticks / 10000000ULL) - kFileTimeUnixOffset;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
  if (!pattern || !data) return INVALID_HANDLE_VALUE;
  std::string text(pattern);
  for (char& c : text)
    if (c == '\\') c = '/';
  const std::size_t slash = text.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  // A pattern ending in a slash names no entry to look for.
  if (name.empty()) return INVALID_HANDLE_VALUE;
  DIR* dir = ::opendir(path_resolve::Resolve(folder).c_str());
  if (!dir) return INVALID_HANDLE_VALUE;
  auto listing = std::make_unique<FindListing>();
  const std::string base = path_resolve::Resolve(folder);
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // A name that would not fit cFileName with its terminator is left out, which keeps the memcpy
    // below in bounds.
    if (std::strlen(e->d_name) >= sizeof(WIN32_FIND_DATAA::cFileName)) continue;
    // Letter case is ignored. A leading dot must be written in the pattern, so "*" leaves out
    // hidden files.
    if (::fnmatch(name.c_str(), e->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
    // Files and folders are listed; a pipe, a device or a broken link is
    // neither, and is named where it stands in for one.
    struct stat st;
    const std::string entry = base + "/" + e->d_name;
    const name_gate::Kind kind = name_gate::KindOf(entry, &st);
    if (kind != name_gate::Kind::kFile && kind != name_gate::Kind::kFolder) {
      if (const char* why = name_gate::Refusal(kind)) name_gate::Say(entry.c_str(), why);
      continue;
    }
    WIN32_FIND_DATAA found{};
    found.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    found.ftLastWriteTime = UnixTimeToFileTime(static_cast<int64_t>(st.st_mtime));
    // The last write time stands in for the creation time.
    found.ftCreationTime = found.ftLastWriteTime;
    found.ftLastAccessTime = UnixTimeToFileTime(static_cast<int64_t>(st.st_atime));
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    found.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    found.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    std::memcpy(found.cFileName, e->d_name, std::strlen(e->d_name) + 1);
    listing->entries.push_back(found);
  }
  ::closedir(dir);
  // No match looks the same to the caller as a folder that cannot be opened.
  if (listing->entries.empty()) return INVALID_HANDLE_VALUE;
  // readdir gives no fixed order; sorting by bytes makes the result independent of the file
  // system, with "B" before "a".
  std::sort(listing->entries.begin(), listing->entries.end(), [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
    return std::strcmp(a.cFileName, b.cFileName) < 0;
  });
  *data = listing->entries[0];
  // Entry 0 has just been handed out, so FindNextFileA goes on at 1.
  listing->next = 1;
  // Ownership passes to the caller here; the earlier returns free the listing by themselves.
  return listing.release();
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) {
  if (!find || find == INVALID_HANDLE_VALUE || !data) return FALSE;
  auto* listing = static_cast<FindListing*>(find);
  // At the end data is left as it was, and further calls keep returning FALSE.
  if (listing->next >= listing->entries.size()) return FALSE;
  *data = listing->entries[listing->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) return FALSE;
  delete static_cast<FindListing*>(find);
  return TRUE;
}
