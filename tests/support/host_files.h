#pragma once
// The file-system plug-in over the host file system, as the game runs it,
// with counters of what it was asked and switches that make it fail, so
// tests can check that every open file is closed again and how callers take
// a refused open, a short write or a wrong size. The steps of a save can
// be refused one by one, and watched: beforeStep sees the disk as a program
// killed at that moment would leave it.
#include <errno.h>

#include <algorithm>
#include <functional>
#include <string>

#include "plugins/file/canopy_file_system.h"

class cHostFiles final : public cCanopyFileSystem {
 public:
  bool failOpen = false;      // every Open fails, as on a read-only disk
  long writeBudget = -1;      // >= 0: that many bytes get through, then writes come up short
  long readBudget = -1;       // >= 0: that many bytes are read, then reads fail (EIO)
  int failReadOpens = 0;      // that many opens for reading fail (EIO), as a disk that errs for a moment
  int reportedSizeExtra = 0;  // GetSize claims this many bytes more than the file has
  bool failWrite = false;     // every Write fails, as on a full disk
  bool failFlush = false;     // every FlushFile fails, as on a disk that reports an error
  bool failReplace = false;   // every ReplaceFile fails, as in a folder that refuses renames
  int opens = 0, closes = 0, writes = 0, reads = 0;
  // Called before every operation that changes what the disk holds:
  // "open", "write", "flush", "close", "replace", "delete".
  std::function<void(const char* step)> beforeStep;
  std::string lastOpenPath;
  int lastAccess = 0, lastDisposition = 0;

  FileHandle Open(const char* path, int access, int disposition) override {
    lastOpenPath = path ? path : "";
    lastAccess = access;
    lastDisposition = disposition;
    if (failOpen) {
      errno = EROFS;
      return 0;
    }
    if (failReadOpens > 0 && access == FILE_ACCESS_READ) {
      --failReadOpens;
      errno = EIO;
      return 0;
    }
    if ((access & FILE_ACCESS_WRITE) != 0) Step("open");
    const FileHandle file = cCanopyFileSystem::Open(path, access, disposition);
    if (file) ++opens;
    return file;
  }
  void Close(FileHandle file) override {
    if (file) ++closes;
    Step("close");
    cCanopyFileSystem::Close(file);
  }
  int GetSize(FileHandle file) override {
    const int size = cCanopyFileSystem::GetSize(file);
    return size < 0 ? size : size + reportedSizeExtra;
  }
  bool Read(FileHandle file, void* buffer, int* count) override {
    ++reads;
    if (readBudget < 0 || !count) return cCanopyFileSystem::Read(file, buffer, count);
    if (readBudget == 0) {
      *count = 0;
      errno = EIO;
      return false;
    }
    int allowed = static_cast<int>(std::min<long>(*count, readBudget));
    const bool ok = cCanopyFileSystem::Read(file, buffer, &allowed);
    if (ok) readBudget -= allowed;
    *count = allowed;
    return ok;
  }
  bool Write(FileHandle file, const void* buffer, int* count) override {
    ++writes;
    Step("write");
    if (failWrite) {
      if (count) *count = 0;
      errno = ENOSPC;
      return false;
    }
    if (writeBudget < 0 || !count) return cCanopyFileSystem::Write(file, buffer, count);
    int allowed = static_cast<int>(std::min<long>(*count, writeBudget));
    const bool ok = cCanopyFileSystem::Write(file, buffer, &allowed);
    if (ok) writeBudget -= allowed;
    *count = allowed;
    return ok;
  }
  bool FlushFile(FileHandle file) override {
    Step("flush");
    if (failFlush) {
      errno = EIO;
      return false;
    }
    return cCanopyFileSystem::FlushFile(file);
  }
  bool ReplaceFile(const char* from, const char* to) override {
    Step("replace");
    if (failReplace) {
      errno = EACCES;
      return false;
    }
    return cCanopyFileSystem::ReplaceFile(from, to);
  }
  bool DeleteFile(const char* path) override {
    Step("delete");
    return cCanopyFileSystem::DeleteFile(path);
  }

 private:
  void Step(const char* step) {
    if (beforeStep) beforeStep(step);
  }
};
