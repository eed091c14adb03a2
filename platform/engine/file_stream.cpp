#include "platform/engine/file_stream.h"
#include "platform/engine/file_stream_testing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/engine/vision.h"

namespace {
bool g_failOpen = false;
bool g_failCreate = false;

class HostInStream final : public IVFileInStream {
 public:
  HostInStream(FILE* f, std::string name) : m_File(f), m_Name(std::move(name)) {}
  ~HostInStream() override {
    if (m_File) std::fclose(m_File);
  }
  size_t Read(void* buffer, size_t size) override { return m_File ? std::fread(buffer, 1, size, m_File) : 0; }
  int64_t GetSize() override {
    struct stat st;
    if (!m_File || ::fstat(fileno(m_File), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
  }
  bool SetPos(int64_t position) override { return m_File && std::fseek(m_File, static_cast<long>(position), SEEK_SET) == 0; }
  int64_t GetPos() override { return m_File ? static_cast<int64_t>(std::ftell(m_File)) : -1; }
  void Close() override { delete this; }
  const char* GetFileName() override { return m_Name.c_str(); }

 private:
  FILE* m_File;
  std::string m_Name;
};

// Writes into a new file beside the target and moves it over the target only
// once every byte is on disk: a crash or a full disk during the save leaves
// the old file as it was.
class HostOutStream final : public IVFileOutStream {
 public:
  HostOutStream(FILE* f, std::string tempPath, std::string name)
      : m_File(f), m_TempPath(std::move(tempPath)), m_Name(std::move(name)) {}
  ~HostOutStream() override {
    if (m_File) {
      std::fclose(m_File);
      ::unlink(m_TempPath.c_str());
    }
  }
  size_t Write(const void* buffer, size_t size) override {
    size_t done = m_File ? std::fwrite(buffer, 1, size, m_File) : 0;
    if (done != size) m_Failed = true;
    return done;
  }
  bool Close() override {
    bool ok = !m_Failed && m_File && std::fflush(m_File) == 0 && ::fsync(fileno(m_File)) == 0;
    ok = m_File && std::fclose(m_File) == 0 && ok;
    m_File = nullptr;
    ok = ok && std::rename(m_TempPath.c_str(), m_Name.c_str()) == 0;
    if (!ok) ::unlink(m_TempPath.c_str());
    delete this;
    return ok;
  }
  const char* GetFileName() override { return m_Name.c_str(); }

 private:
  FILE* m_File;
  std::string m_TempPath;
  std::string m_Name;
  bool m_Failed = false;
};

// A new, empty file in the target's folder, with the target's permissions
// when it exists (else rw-r--r--).
FILE* CreateTempBeside(const std::string& path, std::string* tempPath) {
  std::string pattern = path + ".XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  struct stat st;
  ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return nullptr;
  }
  *tempPath = pattern;
  return f;
}

class HostStreamManager final : public IVFileStreamManager {
 public:
  IVFileInStream* Open(const char* name) override {
    if (g_failOpen || !name) return nullptr;
    std::string path = Vision::File.FindExisting(name);
    if (path.empty()) return nullptr;
    FILE* f = std::fopen(path.c_str(), "rb");
    return f ? new HostInStream(f, path) : nullptr;
  }
  IVFileOutStream* Create(const char* name) override {
    if (g_failCreate || !name || !*name) return nullptr;
    std::string path = Vision::File.WritePath(name);
    std::string tempPath;
    FILE* f = CreateTempBeside(path, &tempPath);
    return f ? new HostOutStream(f, std::move(tempPath), path) : nullptr;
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
}  // namespace file_streams
