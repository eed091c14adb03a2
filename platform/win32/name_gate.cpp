#include "platform/win32/name_gate.h"
#include "platform/win32/name_gate_testing.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>

#include "platform/win32/path_resolve.h"

namespace name_gate {

namespace {
std::atomic<Sink> g_sink{nullptr};

struct SaidPaths {
  std::mutex lock;
  std::set<std::string> paths;
};
SaidPaths& Said() {
  static SaidPaths said;
  return said;
}

int ErrorOf(Kind kind) {
  switch (kind) {
    case Kind::kFolder: return EISDIR;
    case Kind::kLoop: return ELOOP;
    case Kind::kMissing:
    case Kind::kDangling: return ENOENT;
    default: return EINVAL;
  }
}

bool Find(std::string_view name, std::string* resolved, struct stat* status, bool folder) {
  std::string path;
  struct stat st {};
  const Kind kind = Look(name, &path, &st);
  if (resolved) *resolved = path;
  if (status) *status = st;
  if (kind == (folder ? Kind::kFolder : Kind::kFile)) return true;
  if (const char* why = Refusal(kind, folder)) Say(path.c_str(), why);
  errno = ErrorOf(kind);
  return false;
}
}  // namespace

Kind Look(std::string_view name, std::string* resolved, struct stat* status) {
  std::string path;
  struct stat st {};
  Kind kind = Kind::kMissing;
  if (path_resolve::ResolveExisting(name, path, st)) {
    kind = S_ISREG(st.st_mode) ? Kind::kFile : S_ISDIR(st.st_mode) ? Kind::kFolder : Kind::kOther;
  } else if (!path.empty()) {
    // Not found, or found only as a link whose end is not there: the
    // lookup follows links, so ask about the name itself.
    kind = KindOf(path, &st);
  }
  if (resolved) *resolved = std::move(path);
  if (status) *status = st;
  return kind;
}

Kind KindOf(const std::string& path, struct stat* status) {
  struct stat st {};
  if (path.empty()) return Kind::kMissing;
  // The name itself first: a load asks for many names that are not there
  // (each folder of the search path in turn), and one look tells those,
  // where following first would need a second to tell a dangling link.
  // A loop in a folder on the way fails the look at the name itself.
  if (::lstat(path.c_str(), &st) != 0) return errno == ELOOP ? Kind::kLoop : Kind::kMissing;
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
    return errno == ELOOP ? Kind::kLoop : errno == ENOENT ? Kind::kDangling : Kind::kMissing;
  if (status) *status = st;
  return S_ISREG(st.st_mode) ? Kind::kFile : S_ISDIR(st.st_mode) ? Kind::kFolder : Kind::kOther;
}

const char* Refusal(Kind kind, bool folder) {
  switch (kind) {
    case Kind::kMissing: return nullptr;
    case Kind::kFile: return folder ? "is not a folder" : nullptr;
    case Kind::kFolder: return folder ? nullptr : "is a folder";
    case Kind::kOther: return folder ? "is not a folder" : "is not a regular file";
    case Kind::kDangling: return "is a link that leads nowhere";
    case Kind::kLoop: return "is a link that leads round in a loop";
  }
  return nullptr;
}

bool FindFile(std::string_view name, std::string* resolved, struct stat* status) {
  return Find(name, resolved, status, false);
}

bool FindFolder(std::string_view name, std::string* resolved, struct stat* status) {
  return Find(name, resolved, status, true);
}

bool Check(const std::string& resolved) {
  const Kind kind = KindOf(resolved);
  if (kind == Kind::kFile) return true;
  if (const char* why = Refusal(kind)) Say(resolved.c_str(), why);
  errno = ErrorOf(kind);
  return false;
}

int Open(const std::string& resolved, int flags, mode_t mode, struct stat* status) {
  if (resolved.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Judged first, so that nothing but a regular file (or a name about to
  // be made) reaches open(2); judged again on the descriptor, as the name
  // may have changed in between.
  // A name made new (O_EXCL) is never followed nor opened when it is
  // there, whatever it is.
  const Kind before = (flags & O_EXCL) ? Kind::kMissing : KindOf(resolved);
  if (before != Kind::kFile && (before != Kind::kMissing || !(flags & O_CREAT))) {
    if (const char* why = Refusal(before)) Say(resolved.c_str(), why);
    errno = ErrorOf(before);
    return -1;
  }
  // Without waiting: a pipe put in its place meanwhile would otherwise hold
  // the open until some writer came.
  int fd;
  do {
    fd = ::open(resolved.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    const Kind kind = S_ISDIR(st.st_mode) ? Kind::kFolder : Kind::kOther;
    ::close(fd);
    Say(resolved.c_str(), Refusal(kind));
    errno = ErrorOf(kind);
    return -1;
  }
  if (::fcntl(fd, F_SETFL, flags & O_ACCMODE) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (status) *status = st;
  return fd;
}

void SetSink(Sink sink) { g_sink = sink; }

bool Say(const char* path, const char* reason) {
  if (!path || !reason) return false;
  SaidPaths& said = Said();
  {
    const std::lock_guard<std::mutex> hold(said.lock);
    if (said.paths.count(path)) return true;
  }
  const Sink sink = g_sink.load();
  if (!sink || !sink(path, reason)) return false;
  const std::lock_guard<std::mutex> hold(said.lock);
  said.paths.insert(path);
  return true;
}

void ForgetSaid() {
  SaidPaths& said = Said();
  const std::lock_guard<std::mutex> hold(said.lock);
  said.paths.clear();
}

Sink CurrentSink() { return g_sink.load(); }

}  // namespace name_gate
