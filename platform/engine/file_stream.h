#pragma once
// The engine's file streams. Names are resolved through the engine's data
// folders (Vision::File) with '\' mapped to '/' and case-blind lookup.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/whole_file.h"

class IVFileInStream {
 public:
  virtual ~IVFileInStream() = default;
  // Bytes actually read; 0 at the end or on error. Fewer than asked
  // before the end is a failed read, and errno says why.
  virtual size_t Read(void* buffer, size_t size) = 0;
  virtual int64_t GetSize() = 0;
  virtual bool SetPos(int64_t position) = 0;
  virtual int64_t GetPos() = 0;
  // Closes and deletes the stream.
  virtual void Close() = 0;
  virtual const char* GetFileName() = 0;
};

class IVFileOutStream {
 public:
  virtual ~IVFileOutStream() = default;
  // Bytes actually written.
  virtual size_t Write(const void* buffer, size_t size) = 0;
  // Closes and deletes the stream; false when the data did not reach the
  // file whole.
  virtual bool Close() = 0;
  virtual const char* GetFileName() = 0;
};

class IVFileStreamManager {
 public:
  virtual ~IVFileStreamManager() = default;
  // None when the file is not found or cannot be opened; errno says why
  // (ENOENT when it is not found).
  virtual IVFileInStream* Open(const char* name) = 0;
  // None when the file cannot be created. The host manager writes beside
  // the file and replaces it only when Close succeeds.
  virtual IVFileOutStream* Create(const char* name) = 0;
};

// The engine's default manager: host files found through Vision::File.
IVFileStreamManager* VBase_GetFileStreamManager();

// The stream's file whole from its current position, bounded (see
// platform/base/whole_file.h): at most the size GetSize says, which for a
// host file is the size it had when it was opened, and nothing at all when
// that is more than limit.
template <class Bytes>
whole_file::Result ReadWholeStream(IVFileInStream& in, int64_t limit, Bytes& bytes, size_t padding = 0) {
  // A stream's read delivers all it was asked for unless the file ends or
  // the read fails: a short count is the last one, and the next read
  // answers the end (0) or the error.
  int pending = 0;
  bool ended = false;
  const whole_file::ReadAt read = [&in, &pending, &ended](void* buffer, size_t size, int64_t) -> int64_t {
    if (pending) {
      errno = pending;
      return -1;
    }
    if (ended) return 0;
    errno = 0;
    const size_t got = in.Read(buffer, size);
    if (got < size) {
      if (errno != 0 && got == 0) return -1;
      pending = errno;
      ended = true;
    }
    return static_cast<int64_t>(got);
  };
  const int64_t at = in.GetPos();
  const int64_t size = in.GetSize();
  return whole_file::Read(read, size >= 0 && at > 0 && at <= size ? size - at : size, limit, bytes, padding);
}
