#pragma once
// Closes a file-interface handle when it goes out of scope, so every return
// path of a reader or writer closes what it opened.
#include "plugins/api/file_interface.h"

class cFileHandleGuard {
 public:
  cFileHandleGuard(cFileInterface* files, FileHandle file) : m_pFiles(files), m_hFile(file) {}
  // Opens path; Get() is 0 when that failed.
  cFileHandleGuard(cFileInterface& files, const char* path, int access, int disposition)
      : m_pFiles(&files), m_hFile(files.Open(path, access, disposition)) {}
  ~cFileHandleGuard() { Close(); }
  cFileHandleGuard(const cFileHandleGuard&) = delete;
  cFileHandleGuard& operator=(const cFileHandleGuard&) = delete;

  FileHandle Get() const { return m_hFile; }
  explicit operator bool() const { return m_hFile != 0; }
  // Closes now (once); later calls and the destructor do nothing.
  void Close() {
    if (m_hFile && m_pFiles) m_pFiles->Close(m_hFile);
    m_hFile = 0;
  }
  // Hands the handle back to the caller, who closes it.
  FileHandle Release() {
    const FileHandle file = m_hFile;
    m_hFile = 0;
    return file;
  }

 private:
  cFileInterface* m_pFiles;
  FileHandle m_hFile;
};
