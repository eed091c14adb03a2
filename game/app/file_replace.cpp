#include "game/app/file_replace.h"
#include "game/app/file_replace_testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/base/aside_name.h"
#include "platform/base/path_text.h"
#include "platform/engine/vision.h"

namespace {

std::mutex g_lock;  // saves run on the loader's thread too
std::set<std::string>& UnreadFiles() {
  static std::set<std::string> paths;
  return paths;
}
std::set<std::string>& RefusedFolders() {
  static std::set<std::string> folders;
  return folders;
}

std::string Key(const char* path) { return path_text::ToSlashes(path); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Reason(int error, const char* otherwise) { return error ? std::strerror(error) : otherwise; }

// A folder that refuses new files refuses every save into it: it is
// explained at the first, and the saves after it only name their file.
bool FolderRefuses(int error) { return error == EROFS || error == EACCES || error == EPERM; }

}  // namespace

bool ReplaceUserFile(cFileInterface* files, const char* path, const UserFileWriter& write,
                     const std::function<bool()>& withoutFiles) {
  if (!path || !*path || !write) return false;
  const std::string name = Key(path);
  const auto fail = [&name](const std::string& why) {
    Vision::Error.Log((name + " was not saved: " + why).c_str());
    return false;
  };
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (UnreadFiles().count(name)) return fail("it could not be read at start, so it is left as it is this run");
  }
  if (!files && withoutFiles) return withoutFiles() || fail("the engine's file stream could not replace it");
  if (!files) return fail("there is no file plug-in to write it");

  const std::string temp = name + ".tmp";
  const bool hadOld = files->FileExists(path);
  const std::string kept = hadOld ? "; the old file is kept" : "";
  errno = 0;
  const FileHandle file = files->Open(temp.c_str(), FILE_ACCESS_WRITE, FILE_CREATE | FILE_CREATE_FOLDERS);
  if (!file) {
    const int error = errno;
    const std::string folder = FolderOf(name);
    if (FolderRefuses(error)) {
      std::lock_guard<std::mutex> guard(g_lock);
      if (!RefusedFolders().insert(folder).second) return fail("its folder cannot be written" + kept);
      return fail("its folder " + folder + " cannot be written (" + Reason(error, "") +
                  "): nothing is saved there this run" + kept);
    }
    return fail("the temporary file " + temp + " cannot be created (" + Reason(error, "refused") + ")" + kept);
  }

  // Each step's reason is taken before the clean-up can change it.
  std::string failure;
  errno = 0;
  if (!write(*files, file)) {
    failure = "writing " + temp + " failed (" + Reason(errno, "it came up short") + ")";
  } else {
    errno = 0;
    if (!files->FlushFile(file)) failure = temp + " cannot be flushed to the disk (" + Reason(errno, "refused") + ")";
  }
  files->Close(file);
  if (failure.empty()) {
    errno = 0;
    if (files->ReplaceFile(temp.c_str(), path)) return true;
    failure = temp + " cannot be moved over it (" + Reason(errno, "refused") + ")";
  }
  files->DeleteFile(temp.c_str());
  return fail(failure + kept);
}

std::string WhyUnreadable(const char* path) {
  if (!path || !*path) return {};
  struct stat st;
  if (::stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? std::string() : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  // Without waiting, in case it turned into a pipe since.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return {};
}

FailedLoad JudgeFailedLoad(const char* path, const std::string& notRead) {
  struct stat st;
  if (!path || !*path || (::stat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR)))
    return {FailedLoad::kMissing, {}};
  // A lasting reason (a folder, a refused open) before the load's own,
  // which may have passed since.
  std::string why = WhyUnreadable(path);
  if (why.empty()) why = notRead;
  if (why.empty()) return {FailedLoad::kDamaged, {}};
  return {FailedLoad::kUnread, why};
}

void LeaveUnread(const char* path) {
  if (!path || !*path) return;
  std::lock_guard<std::mutex> guard(g_lock);
  UnreadFiles().insert(Key(path));
}

bool IsLeftUnread(const char* path) {
  if (!path || !*path) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  return UnreadFiles().count(Key(path)) != 0;
}

namespace user_files {
void ResetForTests() {
  std::lock_guard<std::mutex> guard(g_lock);
  UnreadFiles().clear();
  RefusedFolders().clear();
}
}  // namespace user_files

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
