#pragma once
// A file of the file interface read whole, bounded: the size the plug-in
// judged at the open, the caller's limit, never more than that size (see
// platform/base/whole_file.h, which holds the rules).
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/base/whole_file.h"
#include "plugins/api/file_interface.h"

// The handle's file from its current position (the start, for a file just
// opened). A size the interface cannot say (beyond 2 GiB) is more than any
// limit it can be read under.
template <class Bytes>
whole_file::Result ReadWholeFile(cFileInterface& files, FileHandle file, std::int64_t limit, Bytes& bytes,
                                 std::size_t padding = 0) {
  std::int64_t size = files.GetSize(file);
  if (const int at = files.Tell(file); size >= 0 && at > 0) size = at < size ? size - at : 0;
  if (size < 0) {
    bytes.clear();
    whole_file::Result beyond;
    beyond.outcome = whole_file::Outcome::kTooLarge;
    beyond.size = -1;
    beyond.limit = limit;
    return beyond;
  }
  const whole_file::ReadAt read = [&files, file](void* buffer, std::size_t want, std::int64_t) -> std::int64_t {
    int count = want > INT_MAX ? INT_MAX : static_cast<int>(want);
    errno = 0;
    if (!files.Read(file, buffer, &count)) {
      if (errno == 0) errno = EIO;
      return -1;
    }
    return count;
  };
  return whole_file::Read(read, size, limit, bytes, padding);
}
