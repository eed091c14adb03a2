#pragma once
// The engine's file streams. Names are resolved through the engine's data
// folders (Vision::File) with '\' mapped to '/' and case-blind lookup.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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
