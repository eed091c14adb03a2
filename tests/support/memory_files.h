/*
 * Lets code written for the plug-in's file interface run against a map from name to bytes that a
 * test can fill and inspect directly. Open checks the request and hands out a numbered handle
 * holding a pointer to the file's bytes, a position and the access allowed. Read, Write, Seek and
 * the other handle calls look it up through Find, and Close drops it. Handles keep no copy, so a
 * write shows at once in the map, whose entry must stay there while a handle on it is open.
 */
#pragma once
// The file interface over files held in memory, by exact name, with no
// folders. Opening follows the plug-in's dispositions (must exist, emptied,
// created); handles are checked, so a closed or unknown handle fails like
// the real plug-in's. Counts the handles still open.
#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugins/api/file_interface.h"

class cMemoryFiles final : public cFileInterface {
 public:
  using Bytes = std::vector<std::uint8_t>;
  std::map<std::string, Bytes> files;
  int openHandles = 0;

  int GetVersion() override { return 1; }
  bool CreateFolder(const char*) override { return false; }
  bool FolderExists(const char*) override { return false; }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char* path) override { return path && files.count(path) != 0; }
  bool DeleteFile(const char* path) override { return path && files.erase(path) != 0; }
  bool RenameFile(const char* from, const char* to) override {
    // A taken target name is refused here, whereas ReplaceFile overwrites it.
    if (!from || !to || files.count(to)) return false;
    auto it = files.find(from);
    if (it == files.end()) return false;
    Bytes bytes = std::move(it->second);
    files.erase(it);
    files[to] = std::move(bytes);
    return true;
  }
  int GetFileSize(const char* path) override {
    auto it = files.find(path ? path : "");
    return it == files.end() ? -1 : static_cast<int>(it->second.size());
  }
  int GetSize(FileHandle file) override {
    Handle* h = Find(file);
    return h ? static_cast<int>(h->data->size()) : -1;
  }
  bool IsEndOfFile(FileHandle file) override {
    Handle* h = Find(file);
    return !h || h->pos >= h->data->size();
  }
  FileHandle Open(const char* path, int access, int disposition) override {
    if (!path || (access & (FILE_ACCESS_READ | FILE_ACCESS_WRITE)) == 0) return 0;
    const bool writes = (access & FILE_ACCESS_WRITE) != 0;
    const bool empties = disposition & (FILE_OPEN_REWRITE | FILE_CREATE);
    if (empties && !writes) return 0;
    auto it = files.find(path);
    if (!empties && it == files.end()) return 0;
    // Checked before the entry is touched, so a refused open leaves the existing bytes as they
    // were.
    if ((disposition & FILE_CREATE_NEW) && it != files.end()) {
      errno = EEXIST;
      return 0;
    }
    // Adds an entry only for an emptying disposition; a missing file has already been refused for
    // the others.
    Bytes& data = files[path];
    if (empties) data.clear();
    const FileHandle file = m_NextHandle++;
    m_Open[file] = Handle{&data, 0, (access & FILE_ACCESS_READ) != 0, writes};
    ++openHandles;
    return file;
  }
  bool Read(FileHandle file, void* buffer, int* count) override {
    Handle* h = Find(file);
    if (!h || !h->reads || !count || *count < 0) return false;
    const std::size_t left = h->pos < h->data->size() ? h->data->size() - h->pos : 0;
    // A short read still succeeds: with 10 bytes, position 8 and a count of 5, it copies 2 and
    // sets the count to 2; at the end it gives 0.
    const std::size_t n = std::min(left, static_cast<std::size_t>(*count));
    if (n) std::memcpy(buffer, h->data->data() + h->pos, n);
    h->pos += n;
    *count = static_cast<int>(n);
    return true;
  }
  bool Write(FileHandle file, const void* buffer, int* count) override {
    Handle* h = Find(file);
    if (!h || !h->writes || !count || *count < 0) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const std::size_t n = static_cast<std::size_t>(*count);
    // Writing after a seek past the end fills the gap with zeros: size 4, position 6 and 2 bytes
    // give size 8, with bytes 4 and 5 zero.
    if (h->data->size() < h->pos + n) h->data->resize(h->pos + n);
    if (n) std::memcpy(h->data->data() + h->pos, bytes, n);
    h->pos += n;
    return true;
  }
  int Tell(FileHandle file) override {
    Handle* h = Find(file);
    return h ? static_cast<int>(h->pos) : -1;
  }
  bool Seek(FileHandle file, int origin, int offset) override {
    Handle* h = Find(file);
    if (!h) return false;
    // Summed in 64 bits so that the addition cannot overflow an int; a result below zero is
    // refused and the position stays put.
    const std::int64_t at = (origin == FILE_SEEK_BEGIN ? 0 : static_cast<std::int64_t>(h->pos)) + offset;
    if (at < 0) return false;
    h->pos = static_cast<std::size_t>(at);
    return true;
  }
  void Close(FileHandle file) override {
    if (m_Open.erase(file)) --openHandles;
    // The cached pointer refers to the entry just erased, so Find must not return it again.
    if (file == m_LastFile) m_LastFile = 0;
  }
  bool FlushFile(FileHandle file) override { return Find(file) != nullptr; }
  bool ReplaceFile(const char* from, const char* to) override {
    auto it = from && to ? files.find(from) : files.end();
    if (it == files.end()) return false;
    if (it->first == to) return true;
    Bytes bytes = std::move(it->second);
    files.erase(it);
    // Assigning into an existing entry keeps its place in the map, so handles open on the target
    // see the new bytes.
    files[to] = std::move(bytes);
    return true;
  }

 private:
  struct Handle {
    Bytes* data;
    std::size_t pos;
    bool reads, writes;
  };
  // Readers make tens of thousands of small reads on one handle: the last
  // handle found is kept (handles are never reused, and a map's entries
  // stay in place until erased).
  Handle* Find(FileHandle file) {
    if (file && file == m_LastFile) return m_LastHandle;
    auto it = m_Open.find(file);
    if (it == m_Open.end()) return nullptr;
    m_LastFile = file;
    m_LastHandle = &it->second;
    return m_LastHandle;
  }
  std::map<FileHandle, Handle> m_Open;
  // Starts at 1 because 0 is what Open returns on failure.
  FileHandle m_NextHandle = 1;
  FileHandle m_LastFile = 0;
  Handle* m_LastHandle = nullptr;
};
