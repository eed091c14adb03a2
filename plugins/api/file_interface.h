#pragma once
// The game's view of its file-system plug-in. The plug-in owns the object
// (created when its library loads, destroyed when it unloads); the game only
// calls it. Paths are absolute or relative to the current folder, use '/' or
// '\', and are found without regard to case where the exact spelling is
// missing. The order of the operations is the contract with the plug-in.
#include <cstdint>

// An open file; 0 means none.
using FileHandle = std::uintptr_t;

// Open access bits (1, 2 or both).
constexpr int FILE_ACCESS_READ = 1;
constexpr int FILE_ACCESS_WRITE = 2;
// Open dispositions. 1 and 4 need write access; 8 and 16 are modifiers of
// them.
constexpr int FILE_OPEN_REWRITE = 1;    // existing or new file, emptied and written from its start
constexpr int FILE_OPEN_EXISTING = 2;   // the file must exist; nothing is created or emptied
constexpr int FILE_CREATE = 4;          // created, or emptied when it exists
constexpr int FILE_CREATE_FOLDERS = 8;  // with 1 or 4: make missing parent folders too
// With 4 (version 3): the file is made new, or the open fails with errno
// EEXIST. Whatever holds the name already, a file, a folder, a pipe or a
// link (even one that leads nowhere), is neither opened nor followed.
constexpr int FILE_CREATE_NEW = 16;
// Seek origins.
constexpr int FILE_SEEK_CURRENT = 0;
constexpr int FILE_SEEK_BEGIN = 1;

// Handles are checked: a closed, unknown or 0 handle makes every operation
// fail (Close does nothing), so a double close is harmless. Operations may be
// called from several threads; one handle's operations are serialised.
class cFileInterface {
 public:
  virtual int GetVersion() = 0;
  // Makes the folder and any missing parents; true when it exists afterwards.
  virtual bool CreateFolder(const char* path) = 0;
  virtual bool FolderExists(const char* path) = 0;
  // The index-th regular file (name only, no folder) matching a pattern with
  // '*' and '?' in its last component, matched without regard to case, in
  // byte order of the names; "*.*" matches every name. Names that do not fit
  // nameSize (with the terminator) are not counted. False when there is none.
  virtual bool FindFile(const char* pattern, int index, char* name, int nameSize) = 0;
  virtual bool FileExists(const char* path) = 0;  // a regular file
  virtual bool DeleteFile(const char* path) = 0;
  // Fails when the target exists.
  virtual bool RenameFile(const char* from, const char* to) = 0;
  virtual int GetFileSize(const char* path) = 0;  // -1 when missing or beyond 2 GiB
  virtual int GetSize(FileHandle file) = 0;       // -1 for a bad handle or beyond 2 GiB
  virtual bool IsEndOfFile(FileHandle file) = 0;
  virtual FileHandle Open(const char* path, int access, int disposition) = 0;
  // *count: bytes asked in, bytes done out. A read at the end succeeds with 0.
  virtual bool Read(FileHandle file, void* buffer, int* count) = 0;
  virtual bool Write(FileHandle file, const void* buffer, int* count) = 0;
  virtual int Tell(FileHandle file) = 0;  // -1 for a bad handle
  // Origin FILE_SEEK_CURRENT or FILE_SEEK_BEGIN; a position before the start
  // fails and leaves the position as it was.
  virtual bool Seek(FileHandle file, int origin, int offset) = 0;
  virtual void Close(FileHandle file) = 0;

  // Added in version 2, after the operations above, which keep their places.
  // What a save needs to replace a file whole: errno says why either failed.
  //
  // The bytes written so far reach the disk before it returns true.
  virtual bool FlushFile(FileHandle file) = 0;
  // Moves from over to in one step: an existing to is replaced, never
  // removed first, so the name holds the old file or the new one at every
  // moment. A link at to is itself replaced, not followed; from must be a
  // regular file. On failure both stay as they were.
  virtual bool ReplaceFile(const char* from, const char* to) = 0;

 protected:
  ~cFileInterface() = default;
};
