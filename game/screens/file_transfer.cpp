#include "game/screens/file_transfer.h"

#include <climits>

bool ReadExactly(cFileInterface& files, FileHandle file, void* buffer, std::size_t size) {
  if (size > INT_MAX) return false;
  int count = static_cast<int>(size);
  return files.Read(file, buffer, &count) && count == static_cast<int>(size);
}

bool WriteExactly(cFileInterface& files, FileHandle file, const void* buffer, std::size_t size) {
  if (size > INT_MAX) return false;
  int count = static_cast<int>(size);
  return files.Write(file, buffer, &count) && count == static_cast<int>(size);
}

bool CommitReplacement(cFileInterface& files, const char* temp, const char* path, bool written) {
  if (!written) {
    files.DeleteFile(temp);
    return false;
  }
  // The plug-in's rename does not replace an existing target.
  if (files.FileExists(path) && !files.DeleteFile(path)) {
    files.DeleteFile(temp);
    return false;
  }
  return files.RenameFile(temp, path);
}
