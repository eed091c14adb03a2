/*
 * Replaces a file as a whole by writing a new one beside it and renaming that over the old name.
 * WholeFile::Begin draws a name through TempName and creates the file exclusively, Write appends
 * through WriteAll, and Commit runs Seal (flush, then close) before MoveOver, so the name changes
 * only once the bytes are complete. The first failure is kept and reported again by later Write
 * and Seal calls until the next Begin. The random state and the flush counter are atomics shared
 * by the whole process.
 */
#include "platform/base/file_write.h"

#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/base/file_write_testing.h"

namespace file_write {
namespace {

constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The letters' source, shared by every thread and a signal handler: a
// lock-free atomic, seeded at the first draw from the clocks and the
// process id (O_EXCL, not the draw, keeps two writers apart).
std::atomic<std::uint64_t> g_Random{0};
std::atomic<long> g_Flushes{0};

std::uint64_t Seed() {
  timespec real{}, steady{};
  ::clock_gettime(CLOCK_REALTIME, &real);
  ::clock_gettime(CLOCK_MONOTONIC, &steady);
  std::uint64_t seed = static_cast<std::uint64_t>(real.tv_sec) * 1000000007u ^
                       static_cast<std::uint64_t>(real.tv_nsec) ^
                       (static_cast<std::uint64_t>(steady.tv_nsec) << 20) ^
                       (static_cast<std::uint64_t>(::getpid()) << 40);
  // Zero is the one state xorshift never leaves, and g_Random uses it for "not seeded yet", so it
  // must not be returned.
  return seed ? seed : 0x9e3779b97f4a7c15ull;
}

// xorshift64: arithmetic only.
std::uint64_t Shuffle(std::uint64_t x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

bool Retried(int result) { return result < 0 && errno == EINTR; }

// The folder that holds path's entry, in a buffer of kMaxPath.
void FolderOf(const char* path, char* folder) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    std::strcpy(folder, ".");
    return;
  }
  // For "/a" the slash itself is kept, giving "/"; "dir/a" gives "dir".
  const std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(folder, path, length);
  folder[length] = '\0';
}


}  // namespace

bool FlushFolderOf(const char* path) {
  char folder[kMaxPath];
  FolderOf(path, folder);
  const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  g_Flushes.fetch_add(1, std::memory_order_relaxed);
  int result;
  while (Retried(result = ::fsync(dir))) {
  }
  // close may change errno, and the caller is to see the error of fsync.
  const int error = errno;
  ::close(dir);
  errno = error;
  return result == 0;
}

bool WriteAll(int fd, const void* bytes, std::size_t length, off_t at) {
  const char* data = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < length) {
    // After a short write the rest follows: if 4 of 10 bytes were taken, the next call asks for 6,
    // at offset at + 4 when an offset is given.
    const ssize_t n = at == kAtPosition ? ::write(fd, data + done, length - done)
                                        : ::pwrite(fd, data + done, length - done, at + static_cast<off_t>(done));
    if (Retried(static_cast<int>(n))) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FlushFile(int fd) {
  g_Flushes.fetch_add(1, std::memory_order_relaxed);
  int result;
  do {
    result = ::fsync(fd);
  } while (Retried(result));
  return result == 0;
}

bool MoveOver(const char* temp, const char* path, bool flush) {
  if (::rename(temp, path) != 0) return false;
  if (flush) {
    const int error = errno;
    FlushFolderOf(path);
    errno = error;
  }
  return true;
}

aside_name::Placing MoveToFreeName(const char* temp, const char* path) {
  using aside_name::Placing;
  if (::renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return Placing::kPlaced;
  if (errno == EEXIST) return Placing::kTaken;
  if (errno != EINVAL && errno != ENOSYS) return Placing::kFailed;
  // A file system without the no-replace rename: a second link cannot
  // replace a name either.
  if (::link(temp, path) != 0) return errno == EEXIST ? Placing::kTaken : Placing::kFailed;
  ::unlink(temp);
  return Placing::kPlaced;
}

bool IsTempNameOf(const char* entry, const char* file) {
  const std::size_t length = std::strlen(entry), fileLength = std::strlen(file), end = sizeof kTempEnd - 1;
  // The length is compared first, which keeps the offsets below inside entry. For "a.cfg" it must
  // be 5 + 1 + 8 + 4 = 18, as in "a.cfg.0a1b2c3d.tmp".
  if (length != fileLength + 1 + kTempLetters + end || std::strncmp(entry, file, fileLength) != 0 ||
      entry[fileLength] != '.' || std::strcmp(entry + length - end, kTempEnd) != 0)
    return false;
  for (std::size_t i = fileLength + 1; i < fileLength + 1 + kTempLetters; ++i)
    if (!((entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'a' && entry[i] <= 'z'))) return false;
  return true;
}

void RemoveLeftovers(const char* path) {
  if (!path || !*path || std::strlen(path) >= kMaxPath) return;
  char folder[kMaxPath];
  FolderOf(path, folder);
  DIR* dir = ::opendir(folder);
  if (!dir) return;
  const char* slash = std::strrchr(path, '/');
  const char* file = slash ? slash + 1 : path;
  const std::time_t now = std::time(nullptr);
  while (const dirent* e = ::readdir(dir)) {
    if (!IsTempNameOf(e->d_name, file)) continue;
    struct stat st;
    // One failed test is enough to leave the entry alone. A file changed 30 minutes ago stays,
    // 1800 seconds being less than 3600, and so does one with a time in the future, where the
    // difference is negative.
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1 || now - st.st_mtime < kLeftoverAge)
      continue;
    ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

bool TempName::Beside(const char* path) {
  const std::size_t length = path ? std::strlen(path) : 0;
  if (length == 0 || length >= kMaxPath) {
    m_Text[0] = '\0';
    m_Letters = 0;
    errno = length == 0 ? ENOENT : ENAMETOOLONG;
    return false;
  }
  std::memcpy(m_Text, path, length);
  m_Text[length] = '.';
  m_Letters = length + 1;
  // The size includes the terminator, so this also ends the string; Draw fills only the eight
  // bytes left open before it.
  std::memcpy(m_Text + m_Letters + kTempLetters, kTempEnd, sizeof kTempEnd);
  Draw();
  return true;
}

void TempName::Draw() {
  if (m_Letters == 0) return;
  std::uint64_t was = g_Random.load(std::memory_order_relaxed), x;
  char letters[kTempLetters];
  do {
    // The advanced state is published only if no other thread changed it meanwhile; otherwise the
    // exchange loads the current state into was and the letters are drawn anew.
    x = was ? was : Seed();
    for (std::size_t i = 0; i < kTempLetters; ++i) {
      x = Shuffle(x);
      letters[i] = kLetters[x % (sizeof kLetters - 1)];
    }
  } while (!g_Random.compare_exchange_weak(was, x, std::memory_order_relaxed));
  std::memcpy(m_Text + m_Letters, letters, kTempLetters);
}

bool WholeFile::Fail(Step step, int error) {
  // Only the first failure is kept, so an error at the close does not hide the flush error before
  // it.
  if (m_Failed == Step::kNone) {
    m_Failed = step;
    m_Error = error;
  }
  errno = m_Error;
  return false;
}

bool WholeFile::Begin(const char* path, const Options& options) {
  // Drops a write still open on this object before its failure is cleared, so one WholeFile can
  // serve several writes in turn.
  Abandon();
  m_Failed = Step::kNone;
  m_Error = 0;
  m_Options = options;
  if (!m_Temp.Beside(path)) return Fail(Step::kCreate, errno);
  std::memcpy(m_Path, path, std::strlen(path) + 1);
  for (int tries = 0; m_Fd < 0 && tries < kTempTries; ++tries) {
    if (tries) m_Temp.Draw();
    if (const int refused = options.beforeCreate ? options.beforeCreate(m_Temp.Path()) : 0)
      return Fail(Step::kCreate, refused);
    do {
      m_Fd = ::open(m_Temp.Path(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode);
    } while (Retried(m_Fd));
    // Only a taken name is worth another draw; any other error ends the loop with errno kept for
    // Fail.
    if (m_Fd < 0 && errno != EEXIST) break;
  }
  if (m_Fd < 0) return Fail(Step::kCreate, errno);
  // Set only after the exclusive create succeeded, so Abandon never unlinks a file that this
  // object did not make.
  m_Made = true;
  return true;
}

bool WholeFile::Write(const void* bytes, std::size_t length) {
  if (m_Failed != Step::kNone) return Fail(m_Failed, m_Error);
  // Before Begin, or after Seal or Abandon, no file is open; that counts as a write failure.
  if (m_Fd < 0) return Fail(Step::kWrite, EBADF);
  return WriteAll(m_Fd, bytes, length) || Fail(Step::kWrite, errno);
}

bool WholeFile::Seal() {
  if (m_Failed != Step::kNone) return Fail(m_Failed, m_Error);
  if (m_Fd < 0) return Fail(Step::kWrite, EBADF);
  // A failed flush is recorded without returning, so the descriptor is still closed below.
  if (m_Options.flush && !FlushFile(m_Fd)) Fail(Step::kFlush, errno);
  // An error at the close is the write's: the bytes may not all be there.
  // An interrupted close has closed the file all the same.
  if (::close(m_Fd) != 0 && errno != EINTR) Fail(Step::kWrite, errno);
  m_Fd = -1;
  if (m_Failed != Step::kNone) return false;
  // From here Abandon and the destructor no longer remove the temporary file.
  m_Made = false;
  return true;
}

bool WholeFile::Commit() {
  if (!Seal()) {
    Abandon();
    errno = m_Error;
    return false;
  }
  if (MoveOver(m_Temp.Path(), m_Path, m_Options.flush)) return true;
  // Seal has cleared m_Made, so Abandon would leave the file behind; it is unlinked here directly.
  Fail(Step::kMove, errno);
  ::unlink(m_Temp.Path());
  errno = m_Error;
  return false;
}

void WholeFile::Abandon() {
  // The destructor and Begin come through here too, so the cleanup leaves errno as it found it.
  const int error = errno;
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
  if (m_Made) ::unlink(m_Temp.Path());
  m_Made = false;
  errno = error;
}

long testing::Flushes() { return g_Flushes.load(std::memory_order_relaxed); }

}  // namespace file_write
