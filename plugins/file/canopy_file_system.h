#pragma once
// cCanopyFileSystem: the file-system plug-in's interface object over the host
// file system. Names may use '\' and are found without regard to case when
// the exact spelling is missing. Handles index a table of open files; every
// handle carries a serial number, so a stale or repeated handle never reaches
// a file opened later in its place.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/api/file_interface.h"

class cCanopyFileSystem : public cFileInterface {
 public:
  cCanopyFileSystem();
  virtual ~cCanopyFileSystem();
  cCanopyFileSystem(const cCanopyFileSystem&) = delete;
  cCanopyFileSystem& operator=(const cCanopyFileSystem&) = delete;

  int GetVersion() override;
  bool CreateFolder(const char* path) override;
  bool FolderExists(const char* path) override;
  bool FindFile(const char* pattern, int index, char* name, int nameSize) override;
  bool FileExists(const char* path) override;
  bool DeleteFile(const char* path) override;
  bool RenameFile(const char* from, const char* to) override;
  int GetFileSize(const char* path) override;
  int GetSize(FileHandle file) override;
  bool IsEndOfFile(FileHandle file) override;
  FileHandle Open(const char* path, int access, int disposition) override;
  bool Read(FileHandle file, void* buffer, int* count) override;
  bool Write(FileHandle file, const void* buffer, int* count) override;
  int Tell(FileHandle file) override;
  bool Seek(FileHandle file, int origin, int offset) override;
  void Close(FileHandle file) override;
  bool FlushFile(FileHandle file) override;
  bool ReplaceFile(const char* from, const char* to) override;

  // True when name matches pattern ('*' any run, '?' one byte), without
  // regard to ASCII case; "*.*" matches every name.
  static bool MatchPattern(const char* pattern, const char* name);

 private:
  struct OpenFile;
  std::shared_ptr<OpenFile> Find(FileHandle file);

  std::mutex m_Lock;  // guards the table, the serial and the listing
  std::unordered_map<FileHandle, std::shared_ptr<OpenFile>> m_Files;
  FileHandle m_NextHandle = 1;

  // The last FindFile listing, so a loop over the indices reads its folder
  // once: index 0 always reads the folder again.
  std::string m_ListedPattern;
  int m_ListedSize = 0;
  std::vector<std::string> m_Listing;
};
