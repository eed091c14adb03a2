#pragma once
// The file-system plug-in over the host file system, as the game runs it,
// with counters of what it was asked and switches that make it fail, so
// tests can check that every open file is closed again and how callers take
// a refused open, a short write or a wrong size.
#include <algorithm>
#include <string>

#include "plugins/file/canopy_file_system.h"

class cHostFiles final : public cCanopyFileSystem {
 public:
  bool failOpen = false;       // every Open fails
  long writeBudget = -1;       // >= 0: that many bytes get through, then writes come up short
  long readBudget = -1;        // >= 0: that many bytes are read, then reads fail
  int reportedSizeExtra = 0;   // GetSize claims this many bytes more than the file has
  int opens = 0, closes = 0, writes = 0;
  std::string lastOpenPath;
  int lastAccess = 0, lastDisposition = 0;

  FileHandle Open(const char* path, int access, int disposition) override {
    lastOpenPath = path ? path : "";
    lastAccess = access;
    lastDisposition = disposition;
    if (failOpen) return 0;
    const FileHandle file = cCanopyFileSystem::Open(path, access, disposition);
    if (file) ++opens;
    return file;
  }
  void Close(FileHandle file) override {
    if (file) ++closes;
    cCanopyFileSystem::Close(file);
  }
  int GetSize(FileHandle file) override {
    const int size = cCanopyFileSystem::GetSize(file);
    return size < 0 ? size : size + reportedSizeExtra;
  }
  bool Read(FileHandle file, void* buffer, int* count) override {
    if (readBudget < 0 || !count) return cCanopyFileSystem::Read(file, buffer, count);
    if (readBudget == 0) return false;
    int allowed = static_cast<int>(std::min<long>(*count, readBudget));
    const bool ok = cCanopyFileSystem::Read(file, buffer, &allowed);
    if (ok) readBudget -= allowed;
    *count = allowed;
    return ok;
  }
  bool Write(FileHandle file, const void* buffer, int* count) override {
    ++writes;
    if (writeBudget < 0 || !count) return cCanopyFileSystem::Write(file, buffer, count);
    int allowed = static_cast<int>(std::min<long>(*count, writeBudget));
    const bool ok = cCanopyFileSystem::Write(file, buffer, &allowed);
    if (ok) writeBudget -= allowed;
    *count = allowed;
    return ok;
  }
};
