#include "game/app/file_replace.h"
#include "game/app/file_replace_testing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "platform/base/aside_name.h"
#include "platform/base/whole_file.h"
#include "platform/base/path_text.h"
#include "platform/engine/vision.h"
#include "platform/win32/diagnostics.h"

namespace {

std::mutex g_lock;  // saves run on the loader's thread too
// The files no save replaces this run, each with why.
std::map<std::string, std::string>& UnreadFiles() {
  static std::map<std::string, std::string> paths;
  return paths;
}
std::function<int(const std::string&)>& BeforeTempCreate() {
  static std::function<int(const std::string&)> hook;
  return hook;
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

// The temporary files of a save: "<file>.<kTempLetters letters or digits>.tmp".
constexpr size_t kTempLetters = 8;
constexpr const char kTempEnd[] = ".tmp";
// A leftover this old is no save in progress, of this run or another.
constexpr std::time_t kLeftoverAge = 60 * 60;
// Names tried before a save gives up on its temporary file.
constexpr int kTempTries = 8;
// Settings written in place, and damaged settings copied aside, are read
// whole into memory first; no options.dat or controls.map comes near this.
constexpr off_t kMaxCopiedBytes = 64 << 20;

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FreshTempName(const std::string& path) {
  static const char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  static std::mt19937_64 random{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
                                static_cast<std::uint64_t>(std::time(nullptr))};
  std::string name = path + '.';
  std::lock_guard<std::mutex> guard(g_lock);
  for (size_t i = 0; i < kTempLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name + kTempEnd;
}

bool IsTempNameOf(const char* entry, const std::string& file) {
  const size_t length = std::strlen(entry), end = sizeof kTempEnd - 1;
  if (length != file.size() + 1 + kTempLetters + end || std::strncmp(entry, file.c_str(), file.size()) != 0 ||
      entry[file.size()] != '.' || std::strcmp(entry + length - end, kTempEnd) != 0)
    return false;
  for (size_t i = file.size() + 1; i < file.size() + 1 + kTempLetters; ++i)
    if (!((entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'a' && entry[i] <= 'z'))) return false;
  return true;
}

// Removes the temporary files that saves of path killed before their move
// left behind: only names of the save's own pattern that are regular files
// (a link is never followed nor removed) of this user, with one name, not
// changed for kLeftoverAge.
void RemoveOwnLeftovers(const std::string& path) {
  DIR* dir = ::opendir(FolderOf(path).c_str());
  if (!dir) return;
  const std::string file = NameOf(path);
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(dir)) {
    if (!IsTempNameOf(e->d_name, file)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1 || now - st.st_mtime < kLeftoverAge)
      continue;
    ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

// What a link at path says, as the log names it.
std::string LinkText(const std::string& path) {
  char text[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), text, sizeof text - 1);
  return n < 0 ? std::string("?") : std::string(text, static_cast<size_t>(n));
}

// The writer's bytes, kept in memory: a save through a link replaces a
// file outside the folders the plug-in takes names in.
class cCollectedFile final : public cFileInterface {
 public:
  static constexpr FileHandle kHandle = 1;
  std::string bytes;

  int GetVersion() override { return 3; }
  bool CreateFolder(const char*) override { return false; }
  bool FolderExists(const char*) override { return false; }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char*) override { return false; }
  bool DeleteFile(const char*) override { return false; }
  bool RenameFile(const char*, const char*) override { return false; }
  int GetFileSize(const char*) override { return -1; }
  int GetSize(FileHandle file) override { return file == kHandle ? static_cast<int>(bytes.size()) : -1; }
  bool IsEndOfFile(FileHandle file) override { return file != kHandle || m_At >= bytes.size(); }
  FileHandle Open(const char*, int, int) override { return 0; }
  bool Read(FileHandle, void*, int* count) override {
    if (count) *count = 0;
    return false;
  }
  bool Write(FileHandle file, const void* buffer, int* count) override {
    if (file != kHandle || !count || *count < 0 || (*count > 0 && !buffer)) return false;
    const size_t n = static_cast<size_t>(*count);
    if (m_At + n > static_cast<size_t>(INT_MAX)) {
      *count = 0;
      errno = EFBIG;
      return false;
    }
    if (bytes.size() < m_At + n) bytes.resize(m_At + n);
    bytes.replace(m_At, n, static_cast<const char*>(buffer), n);
    m_At += n;
    return true;
  }
  int Tell(FileHandle file) override { return file == kHandle ? static_cast<int>(m_At) : -1; }
  bool Seek(FileHandle file, int origin, int offset) override {
    if (file != kHandle || (origin != FILE_SEEK_BEGIN && origin != FILE_SEEK_CURRENT)) return false;
    const long long at = (origin == FILE_SEEK_BEGIN ? 0LL : static_cast<long long>(m_At)) + offset;
    if (at < 0) return false;
    m_At = static_cast<size_t>(at);
    return true;
  }
  void Close(FileHandle) override {}
  bool FlushFile(FileHandle file) override { return file == kHandle; }
  bool ReplaceFile(const char*, const char*) override { return false; }

 private:
  size_t m_At = 0;
};

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a new file of the game's own at a fresh temporary name beside
// path, never opening what is there: a descriptor, or -1 with errno set.
int CreateTempBeside(const std::string& path, mode_t mode, std::string& temp) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < kTempTries; ++tries) {
    temp = FreshTempName(path);
    std::function<int(const std::string&)> hook;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      hook = BeforeTempCreate();
    }
    if (const int refused = hook ? hook(temp) : 0) {
      errno = refused;
      return -1;
    }
    do {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

bool PWriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The whole of an open regular file of at most kMaxCopiedBytes, as large as
// it was judged (st); false with errno set when it cannot be read. A file
// that shrank meanwhile holds what is there.
bool ReadWhole(int fd, const struct stat& st, std::string& bytes) {
  const whole_file::Result read = whole_file::ReadDescriptor(fd, st.st_size, kMaxCopiedBytes, bytes);
  if (read.outcome == whole_file::Outcome::kTooLarge) errno = EFBIG;
  if (read.outcome == whole_file::Outcome::kFailed) errno = read.error;
  return read.Whole() || read.outcome == whole_file::Outcome::kCutShort;
}

// The last resort for settings kept in a folder that takes no new file:
// the kept file itself is written over, flushed. Its old bytes are read
// first and put back when the write does not go through, so a failure
// leaves what was there. Empty when the new bytes are in place.
std::string WriteInPlace(const std::string& target, const struct stat& old, const std::string& bytes) {
  int fd;
  do {
    fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::string("it cannot be written in place either (") + std::strerror(errno) + ")";
  struct stat now;
  std::string before;
  std::string failure;
  if (::fstat(fd, &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino)
    failure = "it changed while it was saved";
  else if (!ReadWhole(fd, now, before))
    failure = std::string("its bytes cannot be read to be put back if need be (") + std::strerror(errno) + ")";
  if (!failure.empty()) {
    ::close(fd);
    return failure;
  }
  if (PWriteAll(fd, bytes) && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0) {
    ::close(fd);
    return {};
  }
  failure = std::string("writing it in place failed (") + std::strerror(errno) + ")";
  if (PWriteAll(fd, before) && ::ftruncate(fd, static_cast<off_t>(before.size())) == 0 && ::fsync(fd) == 0)
    failure += ": its old bytes are put back";
  else
    failure += std::string(" and its old bytes could not be put back (") + std::strerror(errno) + ")";
  ::close(fd);
  return failure;
}

// Replaces target (a regular file a link leads to) with bytes the same way
// a save through the plug-in does: a new file of its own beside it, flushed,
// moved over it. When its folder takes no new file it is written in place
// (inPlace says why). Empty when it is in place, else why not.
std::string ReplaceLinkTarget(const std::string& target, const struct stat& old, const std::string& bytes,
                              std::string& inPlace) {
  RemoveOwnLeftovers(target);
  std::string temp;
  const int fd = CreateTempBeside(target, 0600, temp);
  if (fd < 0) {
    const int error = errno;
    if (!FolderRefuses(error))
      return "the temporary file " + temp + " cannot be created (" + std::strerror(error) + ")";
    inPlace = "its folder takes no new file (" + std::string(std::strerror(error)) + ")";
    const std::string failure = WriteInPlace(target, old, bytes);
    return failure.empty() ? failure : inPlace + " and " + failure;
  }
  std::string failure;
  if (!WriteAll(fd, bytes))
    failure = "writing " + temp + " failed (" + std::strerror(errno) + ")";
  else if (::fchmod(fd, old.st_mode & 07777) != 0 || ::fsync(fd) != 0)
    failure = temp + " cannot be flushed to the disk (" + std::strerror(errno) + ")";
  ::close(fd);
  if (failure.empty() && ::rename(temp.c_str(), target.c_str()) != 0)
    failure = temp + " cannot be moved over it (" + std::strerror(errno) + ")";
  if (!failure.empty()) {
    ::unlink(temp.c_str());
    return failure;
  }
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// A failed save is said in vision.log, or on the standard error when the
// log cannot take the line (a read-only data folder): it is never lost.
bool SayNotSaved(const std::string& name, const std::string& why) {
  const std::string line = name + " was not saved: " + why;
  if (!Vision::Error.Log(line.c_str())) diagnostics::Console(line + "\n");
  return false;
}

}  // namespace

bool ReplaceUserFile(cFileInterface* files, const char* path, const UserFileWriter& write,
                     const std::function<bool()>& withoutFiles, LinkAtName link) {
  if (!path || !*path || !write) return false;
  const std::string name = Key(path);
  const auto fail = [&name](const std::string& why) { return SayNotSaved(name, why); };
  {
    std::lock_guard<std::mutex> guard(g_lock);
    const auto unread = UnreadFiles().find(name);
    if (unread != UnreadFiles().end()) return fail(unread->second + ", so it is left as it is this run");
  }
  RemoveOwnLeftovers(name);
  struct stat at;
  const bool linked = ::lstat(name.c_str(), &at) == 0 && S_ISLNK(at.st_mode);
  const std::string linkText = linked ? LinkText(name) : std::string();
  if (linked && link == LinkAtName::kWrittenThrough) {
    // Settings kept elsewhere: the file the link leads to is replaced
    // beside itself, and the link stays. The writer fills memory, so this
    // needs no file plug-in.
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (!resolved)
      return fail("it is a link to " + linkText + ", which leads nowhere (" + std::strerror(errno) +
                  "); the link is left as it is");
    const std::string target = resolved;
    std::free(resolved);
    struct stat old;
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
      return fail("it is a link to " + linkText + ", which is not a regular file; the link is left as it is");
    cCollectedFile collected;
    errno = 0;
    if (!write(collected, cCollectedFile::kHandle))
      return fail("its contents could not be made (" + Reason(errno, "the writer came up short") + ")");
    std::string inPlace;
    const std::string failure = ReplaceLinkTarget(target, old, collected.bytes, inPlace);
    if (!failure.empty()) return fail("the file its link leads to, " + target + ", is kept: " + failure);
    if (!inPlace.empty())
      Vision::Error.Log(
          (name + ": the file its link leads to, " + target + ", is written in place: " + inPlace).c_str());
    return true;
  }

  if (!files && withoutFiles) return withoutFiles() || fail("the engine's file stream could not replace it");
  if (!files) return fail("there is no file plug-in to write it");

  const bool hadOld = files->FileExists(path);
  const std::string kept = hadOld ? "; the old file is kept" : "";
  // A fresh name each time, made new: a link, a folder or a pipe that
  // holds a name beside the file is never opened and never in the way.
  std::string temp;
  FileHandle file = 0;
  int error = 0;
  for (int tries = 0; !file && tries < kTempTries; ++tries) {
    temp = FreshTempName(name);
    errno = 0;
    file = files->Open(temp.c_str(), FILE_ACCESS_WRITE, FILE_CREATE | FILE_CREATE_NEW | FILE_CREATE_FOLDERS);
    error = errno;
    if (!file && error != EEXIST) break;
  }
  if (!file) {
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
    if (files->ReplaceFile(temp.c_str(), path)) {
      // The rename put a file of the game's own in the link's place.
      if (linked)
        Vision::Error.Log((name + " was a link to " + linkText +
                           ": it is not written through, a file of the game's own takes its place and " + linkText +
                           " keeps its bytes")
                              .c_str());
      return true;
    }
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

void LeaveUnread(const char* path, const char* why) {
  if (!path || !*path) return;
  std::lock_guard<std::mutex> guard(g_lock);
  UnreadFiles()[Key(path)] = why && *why ? why : "it could not be read at start";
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
  BeforeTempCreate() = nullptr;
}

void SetBeforeTempCreate(std::function<int(const std::string& temp)> hook) {
  std::lock_guard<std::mutex> guard(g_lock);
  BeforeTempCreate() = std::move(hook);
}
}  // namespace user_files

namespace {
// Takes the name for a damaged copy without replacing anything there.
aside_name::Placing MoveTo(const std::string& from, const std::string& name) {
  using aside_name::Placing;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return Placing::kPlaced;
  if (errno == EEXIST) return Placing::kTaken;
  if (errno != EINVAL && errno != ENOSYS) return Placing::kFailed;
  // A file system without the no-replace rename: a second link cannot
  // replace a name either.
  if (::link(from.c_str(), name.c_str()) != 0) return errno == EEXIST ? Placing::kTaken : Placing::kFailed;
  ::unlink(from.c_str());
  return Placing::kPlaced;
}

// A damaged file reached through a link (settings kept elsewhere): the link
// is the user's and stays, leading to the kept file. A copy of the bytes it
// leads to is kept aside as a plain file of the game's own beside the link's
// name, made whole under a temporary name before it takes its ".bad" name.
std::string KeepCopyAside(const std::string& path) {
  int in;
  do {
    in = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (in < 0 && errno == EINTR);
  if (in < 0) return {};
  struct stat st;
  std::string bytes;
  const bool read = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && ReadWhole(in, st, bytes);
  ::close(in);
  if (!read) return {};
  RemoveOwnLeftovers(path);
  std::string temp;
  const int out = CreateTempBeside(path, 0600, temp);
  if (out < 0) return {};
  const bool written = WriteAll(out, bytes) && ::fchmod(out, st.st_mode & 0666) == 0 && ::fsync(out) == 0;
  ::close(out);
  std::string aside;
  if (written) aside = aside_name::PlaceAside(path, [&temp](const std::string& name) { return MoveTo(temp, name); });
  if (aside.empty()) ::unlink(temp.c_str());
  return aside;
}
}  // namespace

std::string KeepAside(const char* path) {
  if (!path || !*path) return {};
  struct stat at;
  if (::lstat(path, &at) == 0 && S_ISLNK(at.st_mode)) return KeepCopyAside(path);
  const std::string from = path;
  return aside_name::PlaceAside(path, [&from](const std::string& name) { return MoveTo(from, name); });
}

bool ReplaceUnreadFile(cFileInterface* files, const char* path, const UserFileWriter& write) {
  if (!files || !path || !*path || !write) return false;
  const std::string name = Key(path);
  // Such a file is saved many times a run (the cache once for every
  // scripted entity built): the leftovers of saves killed before their
  // move are looked for at its first save of the run only.
  static std::set<std::string> cleared;
  bool first;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    first = cleared.insert(name).second;
  }
  if (first) RemoveOwnLeftovers(name);
  // A fresh name each time, made new, as for a user file: nothing that
  // holds a name beside the file is opened. Its folder is not made here:
  // the game's own folders are made at start-up.
  std::string temp;
  FileHandle file = 0;
  for (int tries = 0; !file && tries < kTempTries; ++tries) {
    temp = FreshTempName(name);
    errno = 0;
    file = files->Open(temp.c_str(), FILE_ACCESS_WRITE, FILE_CREATE | FILE_CREATE_NEW);
    if (!file && errno != EEXIST) break;
  }
  if (!file) return false;
  const bool written = write(*files, file);
  files->Close(file);
  if (written) {
    struct stat at;
    const bool linked = ::lstat(name.c_str(), &at) == 0 && S_ISLNK(at.st_mode);
    const std::string linkText = linked ? LinkText(name) : std::string();
    // A plain rename: the plug-in's replace would also flush the folder.
    // rename(2) replaces a link at the name itself, never what it leads to.
    if (::rename(temp.c_str(), name.c_str()) == 0) {
      if (linked)
        Vision::Error.Log((name + " was a link to " + linkText +
                           ": it is not written through, a file of the game's own takes its place and " + linkText +
                           " keeps its bytes")
                              .c_str());
      return true;
    }
  }
  files->DeleteFile(temp.c_str());
  return false;
}
