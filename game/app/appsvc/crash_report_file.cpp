#include "game/app/appsvc/crash_report_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/file_write.h"

namespace crash_report_file {
namespace {

// Where a report begins; a file cut to its newest reports starts at one.
constexpr char kReportStart[] = "\n--# FV ";

char g_Path[file_write::kMaxPath];
// The report being written: flushed and moved over the file in one step.
file_write::WholeFile g_File;
bool g_WasLink = false;
char g_LinkText[file_write::kMaxPath];
char g_Copy[64 * 1024];

void Say(const char* text) {
  if (text) file_write::WriteAll(STDERR_FILENO, text, std::strlen(text));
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
    if (g_File.Failed() != file_write::Step::kNone) return true;
  }
  return true;
}

}  // namespace

void Prepare(const char* reportPath) {
  g_File.Abandon();
  g_Path[0] = '\0';
  const std::size_t length = reportPath ? std::strlen(reportPath) : 0;
  if (length == 0 || length >= sizeof g_Path) return;
  std::memcpy(g_Path, reportPath, length + 1);
  file_write::RemoveLeftovers(g_Path);
}

bool Begin() {
  g_File.Abandon();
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

  file_write::Options options;
  options.mode = 0644;
  if (!g_File.Begin(g_Path, options)) {
    const int error = errno;
    if (old >= 0) ::close(old);
    Say(g_File.Temp());
    Say(" cannot be created (");
    Say(Reason(error));
    Say("): the crash report is not written\n");
    return false;
  }
  if (old >= 0) {
    ::fchmod(g_File.Fd(), oldStat.st_mode & 07777);  // the reports keep the old file's permissions
    const bool read = CopyOldReports(old, oldStat.st_size);
    const int error = errno;
    ::close(old);
    if (!read) {
      g_File.Abandon();
      return SayLost(" cannot be read to its end, so it is kept as it is", error), false;
    }
    if (g_File.Failed() != file_write::Step::kNone) {
      const int failed = g_File.Error();
      g_File.Abandon();
      return SayLost(" cannot take its old reports into the new file", failed), false;
    }
  }
  return true;
}

bool Open() { return g_File.Fd() >= 0; }

void Write(const char* text, std::size_t length) {
  if (g_File.Fd() < 0 || !text) return;
  g_File.Write(text, length);
}

bool Commit() {
  if (g_File.Fd() < 0) return false;
  if (!g_File.Commit()) {
    Say("writing ");
    Say(g_File.Temp());
    Say(" failed (");
    Say(Reason(g_File.Error()));
    Say("): the crash report is not written, ");
    Say(g_Path);
    Say(" is kept as it was\n");
    return false;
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
