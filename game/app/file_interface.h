#pragma once
// The game's view of its file-system plug-in. The plug-in owns the object
// (created when its library loads, destroyed when it unloads); the game only
// calls it. Paths are absolute or relative to the current folder, use '/' or
// '\', and are found without regard to case where the exact spelling is
// missing. The order of the operations is the contract with the plug-in.
#include <cstdint>

// An open file; 0 means none.
using FileHandle = std::uintptr_t;

// Open access bits.
constexpr int FILE_ACCESS_READ = 1;
constexpr int FILE_ACCESS_WRITE = 2;
// Open dispositions.
constexpr int FILE_OPEN_REWRITE = 1;    // existing or new file, written from its start, not truncated
constexpr int FILE_OPEN_EXISTING = 2;   // the file must exist
constexpr int FILE_CREATE = 4;          // created or truncated
constexpr int FILE_CREATE_FOLDERS = 8;  // with FILE_CREATE: make missing parent folders too
// Seek origins.
constexpr int FILE_SEEK_CURRENT = 0;
constexpr int FILE_SEEK_BEGIN = 1;

class cFileInterface {
 public:
  virtual int GetVersion() = 0;
  virtual bool CreateFolder(const char* path) = 0;
  virtual bool FolderExists(const char* path) = 0;
  // The index-th name (no folder) matching a pattern with '*' and '?' in its
  // last component, in name order; false when there is none.
  virtual bool FindFile(const char* pattern, int index, char* name, int nameSize) = 0;
  virtual bool FileExists(const char* path) = 0;
  virtual bool DeleteFile(const char* path) = 0;
  virtual bool RenameFile(const char* from, const char* to) = 0;
  virtual int GetFileSize(const char* path) = 0;  // -1 when missing
  virtual int GetSize(FileHandle file) = 0;
  virtual bool IsEndOfFile(FileHandle file) = 0;
  virtual FileHandle Open(const char* path, int access, int disposition) = 0;
  // *count: bytes asked in, bytes done out. A read at the end succeeds with 0.
  virtual bool Read(FileHandle file, void* buffer, int* count) = 0;
  virtual bool Write(FileHandle file, const void* buffer, int* count) = 0;
  virtual int Tell(FileHandle file) = 0;
  virtual bool Seek(FileHandle file, int origin, int offset) = 0;
  virtual void Close(FileHandle file) = 0;

 protected:
  ~cFileInterface() = default;
};

// The export every plug-in library has.
using GetInterfaceFn = void* (*)();
