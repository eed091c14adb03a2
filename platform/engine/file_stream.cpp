#include "platform/engine/file_stream.h"
#include "platform/engine/file_stream_testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/base/file_write.h"
#include "platform/base/path_text.h"
#include "platform/base/load_phases.h"
#include "platform/engine/vision.h"
#include "platform/win32/name_gate.h"

namespace {
bool g_failOpen = false;
bool g_failCreate = false;
bool g_syncOnClose = true;
// Opens and reads that a test makes fail, each with its error.
std::atomic<int> g_failingOpens{0}, g_failingReads{0};
std::atomic<int> g_openError{0}, g_readError{0};
std::atomic<size_t> g_readCutAt{0};

// Takes one of the failures a test asked for; true (errno set) when there
// was one left.
bool TakeFailure(std::atomic<int>& left, const std::atomic<int>& error) {
  int n = left.load();
  while (n > 0)
    if (left.compare_exchange_weak(n, n - 1)) {
      errno = error.load();
      return true;
    }
  return false;
}

// A file opened for reading, read straight from its descriptor: a load
// takes the whole file in one read, with no buffer of the C library's in
// between.
class HostInStream final : public IVFileInStream {
 public:
  HostInStream(int fd, int64_t size, std::string name) : m_Fd(fd), m_Size(size), m_Name(std::move(name)) {}
  ~HostInStream() override {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  size_t Read(void* buffer, size_t size) override {
    // A failing read delivers what it was told to before its error.
    const bool failing = TakeFailure(g_failingReads, g_readError);
    const int error = errno;
    if (failing) size = std::min(size, g_readCutAt.load());
    // No further than the size judged at the open: a file that grows while
    // it is read ends where it ended then.
    const int64_t left = std::max<int64_t>(m_Size - m_Pos, 0);
    if (static_cast<uint64_t>(left) < size) size = static_cast<size_t>(left);
    size_t done = 0;
    while (m_Fd >= 0 && done < size) {
      const ssize_t got = ::read(m_Fd, static_cast<char*>(buffer) + done, size - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    m_Pos += static_cast<int64_t>(done);
    if (failing) errno = error;
    return done;
  }
  int64_t GetSize() override { return m_Size; }
  bool SetPos(int64_t position) override {
    if (m_Fd < 0 || position < 0 || ::lseek(m_Fd, static_cast<off_t>(position), SEEK_SET) != position) return false;
    m_Pos = position;
    return true;
  }
  int64_t GetPos() override { return m_Fd >= 0 ? m_Pos : -1; }
  void Close() override { delete this; }
  const char* GetFileName() override { return m_Name.c_str(); }

  // The stream of the regular file a look just found at that path, or
  // null: the gate opens nothing else, and nothing there can make the open
  // wait.
  static HostInStream* OpenRegular(const std::string& path) {
    struct stat st;
    const int fd = name_gate::OpenLooked(path, name_gate::Kind::kFile, O_RDONLY, 0, &st);
    if (fd < 0) return nullptr;
    load_phases::FileOpened(path, static_cast<int64_t>(st.st_size));
    return new HostInStream(fd, static_cast<int64_t>(st.st_size), path);
  }

 private:
  int m_Fd;
  int64_t m_Size;  // as judged at the open
  int64_t m_Pos = 0;
  std::string m_Name;
};

// Writes into a new file beside the target and moves it over the target only
// once every byte is on disk: a crash or a full disk during the save leaves
// the old file as it was. The new file keeps the target's permissions when
// it exists (else rw-r--r--).
class HostOutStream final : public IVFileOutStream {
 public:
  explicit HostOutStream(std::string name) : m_Name(std::move(name)) {}
  bool Begin() {
    file_write::Options options;
    options.flush = g_syncOnClose;
    if (!m_File.Begin(m_Name.c_str(), options)) return false;
    struct stat st;
    ::fchmod(m_File.Fd(), ::stat(m_Name.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    return true;
  }
  size_t Write(const void* buffer, size_t size) override {
    // A document is printed a few bytes at a time: they are gathered, and
    // written in large pieces.
    m_Pending.append(static_cast<const char*>(buffer), size);
    return m_Pending.size() < kGathered || Drain() ? size : 0;
  }
  bool Close() override {
    const bool ok = Drain() && m_File.Commit();
    delete this;
    return ok;
  }
  const char* GetFileName() override { return m_Name.c_str(); }

 private:
  static constexpr size_t kGathered = 64 << 10;
  bool Drain() {
    const bool ok = m_File.Write(m_Pending.data(), m_Pending.size());
    m_Pending.clear();
    return ok;
  }

  std::string m_Name;
  std::string m_Pending;
  file_write::WholeFile m_File;
};

class HostStreamManager final : public IVFileStreamManager {
 public:
  IVFileInStream* Open(const char* name) override {
    if (g_failOpen || !name || !*name) return nullptr;
    if (TakeFailure(g_failingOpens, g_openError)) return nullptr;
    // A name that is the path of a regular file as it stands is opened
    // without looking it up first; any other goes through the data folders
    // and the case repair. Once the install's roots are known every name
    // goes through the lookup, which holds it inside them.
    int direct = 0;
    if (!Vision::File.HasRootDirectories()) {
      // Only a file is taken as it stands: anything else there is judged
      // (and named) by the lookup, which may find the file elsewhere.
      const std::string slashed = path_text::ToSlashes(name);
      if (name_gate::KindOf(slashed) == name_gate::Kind::kFile) {
        if (HostInStream* stream = HostInStream::OpenRegular(slashed)) return stream;
        direct = errno;
      }
    }
    errno = 0;
    std::string path = Vision::File.FindExisting(name);
    if (path.empty()) {
      // A file that is there but refused its open (or something that is no
      // file) is not a missing one.
      const int found = errno;
      errno = direct && direct != ENOENT ? direct : found ? found : ENOENT;
      return nullptr;
    }
    return HostInStream::OpenRegular(path);
  }
  IVFileOutStream* Create(const char* name) override {
    if (g_failCreate || !name || !*name) return nullptr;
    auto* stream = new HostOutStream(Vision::File.WritePath(name));
    if (stream->Begin()) return stream;
    delete stream;
    return nullptr;
  }
};
}  // namespace

IVFileStreamManager* VBase_GetFileStreamManager() {
  static HostStreamManager manager;
  return &manager;
}

namespace file_streams {
void SetFailOpen(bool fail) { g_failOpen = fail; }
void SetFailCreate(bool fail) { g_failCreate = fail; }
void SetSyncOnClose(bool sync) { g_syncOnClose = sync; }
void FailNextOpens(int count, int error) {
  g_openError = error;
  g_failingOpens = count;
}
void FailNextReads(int count, int error, size_t cutAt) {
  g_readError = error;
  g_readCutAt = cutAt;
  g_failingReads = count;
}
}  // namespace file_streams
