/*
 * Serves a fuzz input to code that reads through cFileInterface and collects what it writes.
 * Reads, seeks and the end test share one position, which each Open puts back to the start; names
 * and handles are ignored, so two open files would move the same position. Writes append to output
 * and leave that position alone.
 */
#pragma once
// A cFileInterface over one buffer of fuzzer bytes, opened as any name for
// reading; what is written goes into one output buffer, emptied by each
// opening for writing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugins/api/file_interface.h"

class cFuzzFile final : public cFileInterface {
 public:
  // The bytes are borrowed, not copied, so they must outlive the reads.
  cFuzzFile(const uint8_t* data = nullptr, size_t size = 0) : m_Data(data), m_Size(size) {}
  void SetInput(const uint8_t* data, size_t size) {
    m_Data = data;
    m_Size = size;
    m_Pos = 0;
  }
  std::vector<uint8_t> output;

  int GetVersion() override { return 1; }
  bool CreateFolder(const char*) override { return false; }
  bool FolderExists(const char*) override { return false; }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char*) override { return true; }
  bool DeleteFile(const char*) override { return false; }
  bool RenameFile(const char*, const char*) override { return false; }
  int GetFileSize(const char*) override { return static_cast<int>(m_Size); }
  int GetSize(FileHandle) override { return static_cast<int>(m_Size); }
  bool IsEndOfFile(FileHandle) override { return m_Pos >= m_Size; }
  FileHandle Open(const char*, int access, int) override {
    m_Pos = 0;
    if (access & FILE_ACCESS_WRITE) output.clear();
    return 1;
  }
  bool Read(FileHandle, void* buffer, int* count) override {
    if (!count || *count < 0) return false;
    // With 10 bytes and the position at 8, a request for 4 gives 2, and the call still succeeds. A
    // position past the end gives 0 instead of a wrapped difference.
    size_t n = m_Pos < m_Size ? std::min(m_Size - m_Pos, static_cast<size_t>(*count)) : 0;
    if (n) std::memcpy(buffer, m_Data + m_Pos, n);
    m_Pos += n;
    *count = static_cast<int>(n);
    return true;
  }
  bool Write(FileHandle, const void* buffer, int* count) override {
    if (!count || *count < 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    output.insert(output.end(), bytes, bytes + *count);
    return true;
  }
  int Tell(FileHandle) override { return static_cast<int>(m_Pos); }
  bool Seek(FileHandle, int origin, int offset) override {
    // Summed in 64 bits with a sign: position 4 and offset -6 give -2, which is refused with the
    // position unchanged.
    int64_t at = (origin == FILE_SEEK_BEGIN ? 0 : static_cast<int64_t>(m_Pos)) + offset;
    if (at < 0) return false;
    m_Pos = static_cast<size_t>(at);
    return true;
  }
  void Close(FileHandle) override {}

 private:
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Pos = 0;
};
