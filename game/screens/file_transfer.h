#pragma once
// Whole-buffer reads and writes through the file plug-in, and the
// write-then-rename step every user file of the screens goes through.
#include <cstddef>
#include <string>

#include "plugins/api/file_interface.h"

// True when the plug-in reported success and moved exactly size bytes.
bool ReadExactly(cFileInterface& files, FileHandle file, void* buffer, std::size_t size);
bool WriteExactly(cFileInterface& files, FileHandle file, const void* buffer, std::size_t size);

// Writes a file by letting write() fill "<path>.tmp" and renaming that over
// path when write() succeeded. On failure the temporary file is removed and
// path keeps what it held.
template <typename WriteFn>
bool ReplaceFile(cFileInterface& files, const char* path, WriteFn write);

// The second half of ReplaceFile: temp over path when written, else temp
// removed.
bool CommitReplacement(cFileInterface& files, const char* temp, const char* path, bool written);

template <typename WriteFn>
bool ReplaceFile(cFileInterface& files, const char* path, WriteFn write) {
  if (!path || !*path) return false;
  const std::string temp = std::string(path) + ".tmp";
  bool written = false;
  const FileHandle file = files.Open(temp.c_str(), FILE_ACCESS_WRITE, FILE_CREATE | FILE_CREATE_FOLDERS);
  if (file) {
    written = write(file);
    files.Close(file);
  }
  return CommitReplacement(files, temp.c_str(), path, file != 0 && written);
}
