#pragma once
// A cFileInterface over the host file system for the audio tests: plain
// stdio, read-only opens, the seek origins the decoders use.
#include <cstdio>
#include <sys/stat.h>

#include "game/app/file_interface.h"

class cHostFiles final : public cFileInterface {
 public:
  int GetVersion() override { return 1; }
  bool CreateFolder(const char*) override { return false; }
  bool FolderExists(const char*) override { return false; }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char* path) override {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
  }
  bool DeleteFile(const char*) override { return false; }
  bool RenameFile(const char*, const char*) override { return false; }
  int GetFileSize(const char*) override { return -1; }
  int GetSize(FileHandle) override { return -1; }
  bool IsEndOfFile(FileHandle file) override { return std::feof(F(file)) != 0; }
  FileHandle Open(const char* path, int access, int disposition) override {
    if (!path || access != FILE_ACCESS_READ || disposition != FILE_OPEN_EXISTING) return 0;
    ++opens;
    FILE* f = std::fopen(path, "rb");
    return reinterpret_cast<FileHandle>(f);
  }
  bool Read(FileHandle file, void* buffer, int* count) override {
    if (!file || !count || *count < 0) return false;
    *count = static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(*count), F(file)));
    return !std::ferror(F(file));
  }
  bool Write(FileHandle, const void*, int*) override { return false; }
  int Tell(FileHandle file) override { return file ? static_cast<int>(std::ftell(F(file))) : -1; }
  bool Seek(FileHandle file, int origin, int offset) override {
    if (!file) return false;
    return std::fseek(F(file), offset, origin == FILE_SEEK_BEGIN ? SEEK_SET : SEEK_CUR) == 0;
  }
  void Close(FileHandle file) override {
    if (file) {
      ++closes;
      std::fclose(F(file));
    }
  }

  int opens = 0;
  int closes = 0;

 private:
  static FILE* F(FileHandle file) { return reinterpret_cast<FILE*>(file); }
};
