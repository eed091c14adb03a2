#pragma once
// The host file system behind the game's file interface, counting opens and
// closes so tests can check that every open file is closed again.
#include "plugins/file/canopy_file_system.h"

class cHostFiles final : public cCanopyFileSystem {
 public:
  FileHandle Open(const char* path, int access, int disposition) override {
    FileHandle file = cCanopyFileSystem::Open(path, access, disposition);
    if (file) ++opens;
    return file;
  }
  void Close(FileHandle file) override {
    if (file) ++closes;
    cCanopyFileSystem::Close(file);
  }

  int opens = 0;
  int closes = 0;
};
