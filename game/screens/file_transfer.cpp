/*
 * Moves a whole buffer or fails: the count goes in as the wanted size and comes back as the bytes
 * moved, and sizes above INT_MAX are refused before the cast could change them.
 */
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
