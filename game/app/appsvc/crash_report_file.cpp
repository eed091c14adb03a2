#include "game/app/appsvc/crash_report_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>

namespace crash_report_file {
namespace {

constexpr std::size_t kPathSize = 4096;
constexpr std::size_t kTempLetters = 8;
constexpr char kTempEnd[] = ".tmp";
constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
// Names tried before a report gives up on its temporary file.
constexpr int kTempTries = 8;
// A leftover this old is no report in progress, of this run or another.
constexpr std::time_t kLeftoverAge = 60 * 60;
// Where a report begins; a file cut to its newest reports starts at one.
constexpr char kReportStart[] = "\n--# FV ";

char g_Path[kPathSize];
char g_Folder[kPathSize];
char g_Temp[kPathSize + kTempLetters + sizeof kTempEnd + 1];
std::size_t g_TempLetters = 0;  // where the letters start in g_Temp
std::uint64_t g_Random = 0;

int g_Fd = -1;
bool g_Failed = false;
int g_Error = 0;
bool g_WasLink = false;
char g_LinkText[kPathSize];
char g_Copy[64 * 1024];

void Say(const char* text) {
  std::size_t length = text ? std::strlen(text) : 0;
  while (length > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

// The system's reason, from glibc's own table: no locale, no allocation.
const char* Reason(int error) {
  const char* text = ::strerrordesc_np(error);
  return text ? text : "unknown error";
}

void SayLost(const char* what, int error) {
  Say(g_Path);
  Say(what);
  if (error) {
    Say(" (");
    Say(Reason(error));
    Say(")");
  }
  Say(": the crash report is not written\n");
}

bool WriteAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    text += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

void NextTempName() {
  for (std::size_t i = 0; i < kTempLetters; ++i) {
    // xorshift64: arithmetic only, so a signal handler may draw.
    g_Random ^= g_Random << 13;
    g_Random ^= g_Random >> 7;
    g_Random ^= g_Random << 17;
    g_Temp[g_TempLetters + i] = kLetters[g_Random % (sizeof kLetters - 1)];
  }
}

bool IsLeftover(const char* entry, const char* file) {
  const std::size_t length = std::strlen(entry), fileLength = std::strlen(file), end = sizeof kTempEnd - 1;
  if (length != fileLength + 1 + kTempLetters + end || std::strncmp(entry, file, fileLength) != 0 ||
      entry[fileLength] != '.' || std::strcmp(entry + length - end, kTempEnd) != 0)
    return false;
  for (std::size_t i = fileLength + 1; i < fileLength + 1 + kTempLetters; ++i)
    if (!((entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'a' && entry[i] <= 'z'))) return false;
  return true;
}

// Only regular files of this user with one name, never a link, and only
// those no report has touched for kLeftoverAge.
void RemoveLeftovers() {
  DIR* dir = ::opendir(g_Folder);
  if (!dir) return;
  const char* slash = std::strrchr(g_Path, '/');
  const char* file = slash ? slash + 1 : g_Path;
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(dir)) {
    if (!IsLeftover(e->d_name, file)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1 || now - st.st_mtime < kLeftoverAge)
      continue;
    ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

// Copies the old reports, of a long file the newest kKeptBytes from the
// first report that begins in them. False when the old file could not be
// read to its end; a failed write marks the report failed.
bool CopyOldReports(int from, off_t size) {
  off_t left = size;
  bool seeking = false;
  if (size > static_cast<off_t>(kKeptBytes)) {
    if (::lseek(from, size - static_cast<off_t>(kKeptBytes), SEEK_SET) < 0) return false;
    left = static_cast<off_t>(kKeptBytes);
    seeking = true;
  }
  constexpr std::size_t kMark = sizeof kReportStart - 1;
  std::size_t matched = 0;
  while (left > 0) {
    const std::size_t want = left < static_cast<off_t>(sizeof g_Copy) ? static_cast<std::size_t>(left) : sizeof g_Copy;
    const ssize_t n = ::read(from, g_Copy, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // it was cut short meanwhile: what is there is kept
    left -= n;
    std::size_t at = 0;
    while (seeking && at < static_cast<std::size_t>(n)) {
      const char c = g_Copy[at++];
      matched = c == kReportStart[matched] ? matched + 1 : c == kReportStart[0] ? 1 : 0;
      if (matched == kMark) {
        seeking = false;
        Write(kReportStart, kMark);
      }
    }
    if (!seeking && at < static_cast<std::size_t>(n)) Write(g_Copy + at, static_cast<std::size_t>(n) - at);
    if (g_Failed) return true;
  }
  return true;
}

void Abandon() {
  if (g_Fd >= 0) ::close(g_Fd);
  g_Fd = -1;
  ::unlink(g_Temp);
}

}  // namespace

void Prepare(const char* reportPath) {
  if (g_Fd >= 0) Abandon();
  g_Path[0] = g_Folder[0] = g_Temp[0] = '\0';
  const std::size_t length = reportPath ? std::strlen(reportPath) : 0;
  if (length == 0 || length >= kPathSize) return;
  std::memcpy(g_Path, reportPath, length + 1);
  const char* slash = std::strrchr(g_Path, '/');
  if (!slash) {
    std::strcpy(g_Folder, ".");
  } else {
    const std::size_t folder = slash == g_Path ? 1 : static_cast<std::size_t>(slash - g_Path);
    std::memcpy(g_Folder, g_Path, folder);
    g_Folder[folder] = '\0';
  }
  std::memcpy(g_Temp, g_Path, length);
  g_Temp[length] = '.';
  g_TempLetters = length + 1;
  std::memcpy(g_Temp + g_TempLetters + kTempLetters, kTempEnd, sizeof kTempEnd);
  g_Random = static_cast<std::uint64_t>(std::time(nullptr)) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
  try {
    std::random_device device;
    g_Random ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    // No entropy source: the clock and the process id, and O_EXCL, do.
  }
  if (g_Random == 0) g_Random = 0x9e3779b97f4a7c15ull;
  NextTempName();
  RemoveLeftovers();
}

bool Begin() {
  if (g_Fd >= 0) Abandon();
  g_Failed = false;
  g_Error = 0;
  g_WasLink = false;
  if (!g_Path[0]) return false;

  int old = -1;
  struct stat oldStat;
  if (::lstat(g_Path, &oldStat) != 0) {
    if (errno != ENOENT) return SayLost(" cannot be looked at", errno), false;
  } else if (S_ISLNK(oldStat.st_mode)) {
    // Neither read nor followed: the new file takes its place.
    const ssize_t n = ::readlink(g_Path, g_LinkText, sizeof g_LinkText - 1);
    g_LinkText[n > 0 ? n : 0] = '\0';
    g_WasLink = true;
  } else if (S_ISDIR(oldStat.st_mode)) {
    return SayLost(" is a folder", 0), false;
  } else if (!S_ISREG(oldStat.st_mode)) {
    return SayLost(" is not a regular file", 0), false;
  } else {
    // Without waiting and without a link, in case it changed since.
    do {
      old = ::open(g_Path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (old < 0 && errno == EINTR);
    if (old < 0) return SayLost(" cannot be read, so it is kept as it is", errno), false;
    if (::fstat(old, &oldStat) != 0 || !S_ISREG(oldStat.st_mode)) {
      ::close(old);
      return SayLost(" is not a regular file", 0), false;
    }
  }

  for (int tries = 0; g_Fd < 0 && tries < kTempTries; ++tries) {
    if (tries) NextTempName();
    do {
      g_Fd = ::open(g_Temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (g_Fd < 0 && errno == EINTR);
    if (g_Fd < 0 && errno != EEXIST) break;
  }
  if (g_Fd < 0) {
    const int error = errno;
    if (old >= 0) ::close(old);
    Say(g_Temp);
    Say(" cannot be created (");
    Say(Reason(error));
    Say("): the crash report is not written\n");
    return false;
  }
  if (old >= 0) {
    ::fchmod(g_Fd, oldStat.st_mode & 07777);  // the reports keep the old file's permissions
    const bool read = CopyOldReports(old, oldStat.st_size);
    const int error = errno;
    ::close(old);
    if (!read) {
      Abandon();
      return SayLost(" cannot be read to its end, so it is kept as it is", error), false;
    }
    if (g_Failed) {
      Abandon();
      return SayLost(" cannot take its old reports into the new file", g_Error), false;
    }
  }
  return true;
}

bool Open() { return g_Fd >= 0; }

void Write(const char* text, std::size_t length) {
  if (g_Fd < 0 || g_Failed || !text) return;
  if (!WriteAll(g_Fd, text, length)) {
    g_Failed = true;
    g_Error = errno;
  }
}

bool Commit() {
  if (g_Fd < 0) return false;
  if (!g_Failed && ::fsync(g_Fd) != 0) {
    g_Failed = true;
    g_Error = errno;
  }
  ::close(g_Fd);
  g_Fd = -1;
  if (!g_Failed && ::rename(g_Temp, g_Path) != 0) {
    g_Failed = true;
    g_Error = errno;
  }
  if (g_Failed) {
    ::unlink(g_Temp);
    Say("writing ");
    Say(g_Temp);
    Say(" failed (");
    Say(Reason(g_Error));
    Say("): the crash report is not written, ");
    Say(g_Path);
    Say(" is kept as it was\n");
    return false;
  }
  const int folder = ::open(g_Folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  if (g_WasLink) {
    Say(g_Path);
    Say(" was a link to ");
    Say(g_LinkText);
    Say(": it is not written through, the crash report takes its place and ");
    Say(g_LinkText);
    Say(" keeps its bytes\n");
  }
  return true;
}

}  // namespace crash_report_file
