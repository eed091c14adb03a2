#include "platform/win32/name_gate.h"
#include "platform/win32/name_gate_testing.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/win32/path_resolve.h"

namespace name_gate {

namespace {
std::atomic<Sink> g_sink{nullptr};
std::atomic<BeforeOpen> g_beforeOpen{nullptr};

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

Kind KindOfFound(path_resolve::Found found, const struct stat& st) {
  switch (found) {
    case path_resolve::Found::kNothing: return Kind::kMissing;
    case path_resolve::Found::kDangling: return Kind::kDangling;
    case path_resolve::Found::kLoop: return Kind::kLoop;
    case path_resolve::Found::kEntry: break;
  }
  return S_ISREG(st.st_mode) ? Kind::kFile : S_ISDIR(st.st_mode) ? Kind::kFolder : Kind::kOther;
}

// Refuses kind at path: said (a missing name is not) and errno set.
int Refuse(const std::string& path, Kind kind, std::string* why) {
  const char* reason = Refusal(kind);
  if (reason) Say(path.c_str(), reason);
  if (why) *why = reason ? reason : "";
  errno = ErrorOf(kind);
  return -1;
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
  // The lookup's own look at the name tells every kind, broken links too.
  const Kind kind = KindOfFound(path_resolve::Lookup(name, path, st), st);
  if (resolved) *resolved = std::move(path);
  if (status) *status = st;
  return kind;
}

Kind KindOf(const std::string& path, struct stat* status) {
  struct stat st {};
  // The name itself first (see path_resolve::LookAt): a load asks for many
  // names that are not there, and one look tells those.
  const Kind kind = KindOfFound(path_resolve::LookAt(path, st), st);
  if (status && kind != Kind::kMissing && kind != Kind::kDangling && kind != Kind::kLoop) *status = st;
  return kind;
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

int Open(const std::string& resolved, int flags, mode_t mode, struct stat* status, std::string* why) {
  // A name made new (O_EXCL) is never followed nor opened when it is
  // there, whatever it is: the open itself refuses it, with no look first.
  Kind looked = (flags & O_EXCL) ? Kind::kMissing : KindOf(resolved);
  // A look that failed for another reason than the name not being there
  // (no permission on a folder, a name too long, a disk error) tells
  // nothing; the open is tried, safely, and says why it fails.
  if (looked == Kind::kMissing && !(flags & O_EXCL) && errno != ENOENT && errno != ENOTDIR) looked = Kind::kFile;
  return OpenLooked(resolved, looked, flags, mode, status, why);
}

int OpenName(std::string_view name, int flags, mode_t mode, std::string* resolved, struct stat* status,
             std::string* why) {
  std::string path;
  const Kind looked = Look(name, &path);
  const int fd = OpenLooked(path, looked, flags, mode, status, why);
  if (resolved) *resolved = std::move(path);
  return fd;
}

int OpenLooked(const std::string& resolved, Kind looked, int flags, mode_t mode, struct stat* status,
               std::string* why) {
  if (why) why->clear();
  if (resolved.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Nothing but a regular file (or a name about to be made) reaches
  // open(2): a device may act on being opened.
  const bool made = (flags & O_CREAT) && (looked == Kind::kMissing || (flags & O_EXCL));
  if (looked != Kind::kFile && !made) return Refuse(resolved, looked, why);
  // A name that was not there is made new: a link put there meanwhile is
  // not followed to make a file where it leads.
  if (made) flags |= O_NOFOLLOW;
  if (const BeforeOpen hook = g_beforeOpen.load()) hook(resolved);
  // Without waiting: a pipe put in the name's place since the look would
  // otherwise hold the open until some writer came. For a regular file
  // the flag changes nothing, so it stays.
  int fd;
  do {
    fd = ::open(resolved.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    // Not there (any more) is the caller's to judge, and so is a name made
    // new that is taken; every other failure is said here, whichever
    // reader asked.
    const bool silent = error == ENOENT || error == ENOTDIR || (error == EEXIST && (flags & O_EXCL));
    if (silent) {
      errno = error;
      return -1;
    }
    // What the name has become since the look, where the failure tells.
    if (made && error == ELOOP) {
      const char* reason = "is a link, and a new file is not made through one";
      Say(resolved.c_str(), reason);
      if (why) *why = reason;
      errno = ELOOP;
      return -1;
    }
    if (error == EISDIR) return Refuse(resolved, Kind::kFolder, why);
    if (error == ELOOP) return Refuse(resolved, Kind::kLoop, why);
    if (error == ENXIO) return Refuse(resolved, Kind::kOther, why);  // a pipe with no reader, a socket
    const std::string reason = std::string("cannot be opened: ") + std::strerror(error);
    Say(resolved.c_str(), reason.c_str());
    if (why) *why = reason;
    errno = error;
    return -1;
  }
  // Judged again on what was opened: the name may have changed since the
  // look.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    const std::string reason = std::string("cannot be opened: ") + std::strerror(error);
    Say(resolved.c_str(), reason.c_str());
    if (why) *why = reason;
    errno = error;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Refuse(resolved, S_ISDIR(st.st_mode) ? Kind::kFolder : Kind::kOther, why);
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

void SetBeforeOpen(BeforeOpen hook) { g_beforeOpen = hook; }

}  // namespace name_gate
