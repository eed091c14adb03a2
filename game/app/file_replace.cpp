#include "game/app/file_replace.h"
#include "game/app/file_replace_testing.h"
#include "game/app/file_replace_steps.h"
#include "game/app/settings_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/base/aside_name.h"
#include "platform/base/file_write.h"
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

// Settings written in place, and damaged settings copied aside, are read
// whole into memory first; no options.dat or controls.map comes near this.
constexpr off_t kMaxCopiedBytes = 64 << 20;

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

// The bytes over a file in place, from its start.
bool PWriteAll(int fd, const std::string& bytes) { return file_write::WriteAll(fd, bytes.data(), bytes.size(), 0); }

// The test hook, asked before each file of the game's own is created
// beside a linked settings file.
int BeforeCreate(const char* temp) {
  std::function<int(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    hook = BeforeTempCreate();
  }
  return hook ? hook(temp) : 0;
}

// A file of the game's own beside a linked settings file: flushed, never
// over what holds a name there.
file_write::Options OwnFileBeside() {
  file_write::Options options;
  options.beforeCreate = BeforeCreate;
  return options;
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
// the kept file itself is written over, flushed, with a record beside the
// link that lets the next start finish or undo a write a kill cut short.
// A failure leaves what was there. Empty when the new bytes are in place.
std::string WriteInPlace(const std::string& link, const std::string& target, const struct stat& old,
                         const std::string& bytes) {
  return settings_record::WriteInPlace(link, target, old, bytes);
}

// Replaces target (a regular file a link leads to) with bytes the same way
// a save through the plug-in does: a new file of its own beside it, flushed,
// moved over it. When its folder takes no new file it is written in place
// (inPlace says why). Empty when it is in place, else why not.
std::string ReplaceLinkTarget(const std::string& link, const std::string& target, const struct stat& old,
                              const std::string& bytes, std::string& inPlace) {
  file_write::RemoveLeftovers(target.c_str());
  file_write::WholeFile file;
  if (!file.Begin(target.c_str(), OwnFileBeside())) {
    const int error = errno;
    if (!FolderRefuses(error))
      return std::string("the temporary file ") + file.Temp() + " cannot be created (" + std::strerror(error) + ")";
    inPlace = "its folder takes no new file (" + std::string(std::strerror(error)) + ")";
    const std::string failure = WriteInPlace(link, target, old, bytes);
    return failure.empty() ? failure : inPlace + " and " + failure;
  }
  const std::string temp = file.Temp();
  if (!file.Write(bytes.data(), bytes.size())) return "writing " + temp + " failed (" + std::strerror(errno) + ")";
  if (::fchmod(file.Fd(), old.st_mode & 07777) == 0 && file.Commit()) return {};
  const char* step = file.Failed() == file_write::Step::kMove ? " cannot be moved over it (" : " cannot be flushed to the disk (";
  return temp + step + std::strerror(errno) + ")";
}

// The log's line for a link at a file's name that a save replaced.
void SayLinkReplaced(const std::string& name, const std::string& linkText) {
  Vision::Error.Log((name + " was a link to " + linkText +
                     ": it is not written through, a file of the game's own takes its place and " + linkText +
                     " keeps its bytes")
                        .c_str());
}

// What a save through the file plug-in came to when it failed.
struct PluginSave {
  std::string temp;     // the temporary file's name, the last one tried
  int createError = 0;  // why no temporary file could be made
  std::string failure;  // why the save failed after it was made
};

// Writes path whole through the file plug-in: a temporary file of the
// save's own beside it (a fresh name each time, made new: a link, a folder
// or a pipe that holds a name beside the file is never opened and never in
// the way), filled by write, and moved over the name. A durable save
// flushes the file and has the plug-in move it, which flushes the folder
// too; any other is renamed alone and flushes nothing. True when the new
// file is in place; a failure leaves no temporary file and says why in
// save, each step's reason taken before the clean-up can change it.
bool SaveThroughPlugin(cFileInterface& files, const std::string& name, const char* path, const UserFileWriter& write,
                       bool durable, int disposition, PluginSave& save) {
  file_write::TempName temp;
  if (!temp.Beside(name.c_str())) {
    save.createError = errno;
    return false;
  }
  FileHandle file = 0;
  for (int tries = 0; !file && tries < file_write::kTempTries; ++tries) {
    if (tries) temp.Draw();
    errno = 0;
    file = files.Open(temp.Path(), FILE_ACCESS_WRITE, FILE_CREATE | FILE_CREATE_NEW | disposition);
    save.createError = errno;
    if (!file && save.createError != EEXIST) break;
  }
  save.temp = temp.Path();
  if (!file) return false;
  errno = 0;
  if (!write(files, file)) {
    save.failure = "writing " + save.temp + " failed (" + Reason(errno, "it came up short") + ")";
  } else if (durable) {
    errno = 0;
    if (!files.FlushFile(file))
      save.failure = save.temp + " cannot be flushed to the disk (" + Reason(errno, "refused") + ")";
  }
  files.Close(file);
  if (save.failure.empty()) {
    errno = 0;
    if (durable ? files.ReplaceFile(save.temp.c_str(), path)
                : file_write::MoveOver(save.temp.c_str(), name.c_str(), false))
      return true;
    save.failure = save.temp + " cannot be moved over it (" + Reason(errno, "refused") + ")";
  }
  files.DeleteFile(save.temp.c_str());
  return false;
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
  file_write::RemoveLeftovers(name.c_str());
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
    const std::string failure = ReplaceLinkTarget(name, target, old, collected.bytes, inPlace);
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
  PluginSave save;
  if (SaveThroughPlugin(*files, name, path, write, true, FILE_CREATE_FOLDERS, save)) {
    // The rename put a file of the game's own in the link's place.
    if (linked) SayLinkReplaced(name, linkText);
    return true;
  }
  if (!save.failure.empty()) return fail(save.failure + kept);
  if (FolderRefuses(save.createError)) {
    const std::string folder = FolderOf(name);
    std::lock_guard<std::mutex> guard(g_lock);
    if (!RefusedFolders().insert(folder).second) return fail("its folder cannot be written" + kept);
    return fail("its folder " + folder + " cannot be written (" + Reason(save.createError, "") +
                "): nothing is saved there this run" + kept);
  }
  return fail("the temporary file " + save.temp + " cannot be created (" + Reason(save.createError, "refused") + ")" +
              kept);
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
  return file_write::MoveToFreeName(from.c_str(), name.c_str());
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
  file_write::RemoveLeftovers(path.c_str());
  file_write::WholeFile out;
  if (!out.Begin(path.c_str(), OwnFileBeside()) || !out.Write(bytes.data(), bytes.size()) ||
      ::fchmod(out.Fd(), st.st_mode & 0666) != 0 || !out.Seal())
    return {};
  const std::string temp = out.Temp();
  const std::string aside =
      aside_name::PlaceAside(path, [&temp](const std::string& name) { return MoveTo(temp, name); });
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
  if (first) file_write::RemoveLeftovers(name.c_str());
  struct stat at;
  const bool linked = ::lstat(name.c_str(), &at) == 0 && S_ISLNK(at.st_mode);
  const std::string linkText = linked ? LinkText(name) : std::string();
  // Its folder is not made here: the game's own folders are made at
  // start-up. rename(2) replaces a link at the name itself, never what it
  // leads to.
  PluginSave save;
  if (!SaveThroughPlugin(*files, name, path, write, false, 0, save)) return false;
  if (linked) SayLinkReplaced(name, linkText);
  return true;
}

namespace user_file_steps {
file_write::Options OwnFileBeside() { return ::OwnFileBeside(); }
bool PWriteAll(int fd, const std::string& bytes) { return ::PWriteAll(fd, bytes); }
bool ReadWhole(int fd, std::string& bytes) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && ::ReadWhole(fd, st, bytes);
}
void RemoveOwnLeftovers(const std::string& path) { file_write::RemoveLeftovers(path.c_str()); }
aside_name::Placing MoveTo(const std::string& from, const std::string& name) { return ::MoveTo(from, name); }
}  // namespace user_file_steps
