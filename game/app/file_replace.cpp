#include "game/app/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/base/aside_name.h"

bool SaveReplacing(const char* path, const std::function<bool(const char* tempPath)>& writer) {
  if (!path || !*path || !writer) return false;
  std::string temp = std::string(path) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat st;
  ::fchmod(fd, ::stat(path, &st) == 0 ? (st.st_mode & 07777) : 0644);
  ::close(fd);
  bool ok = writer(temp.c_str());
  if (ok) {
    // The bytes reach the disk before the name does.
    const int sync = ::open(temp.c_str(), O_RDONLY);
    ok = sync >= 0 && ::fsync(sync) == 0;
    if (sync >= 0) ::close(sync);
  }
  ok = ok && std::rename(temp.c_str(), path) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::string KeepAside(const char* path) {
  if (!path || !*path) return {};
  return aside_name::PlaceAside(path, [path](const std::string& name) {
    using aside_name::Placing;
    if (::renameat2(AT_FDCWD, path, AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return Placing::kPlaced;
    if (errno == EEXIST) return Placing::kTaken;
    if (errno != EINVAL && errno != ENOSYS) return Placing::kFailed;
    // A file system without the no-replace rename: a second link cannot
    // replace a name either.
    if (::link(path, name.c_str()) != 0) return errno == EEXIST ? Placing::kTaken : Placing::kFailed;
    ::unlink(path);
    return Placing::kPlaced;
  });
}
