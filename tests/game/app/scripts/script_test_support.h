#pragma once
// Shared pieces of the script tests: the file-system plug-in over the host
// file system, and a fixture with temporary install and data folders that
// holds the script engine like start-up does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/app/app_globals.h"
#include "game/app/file_interface.h"
#include "game/app/paths.h"
#include "game/app/script_host.h"
#include "game/app/script_registration.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/files.h"
#include "platform/win32/files_testing.h"

namespace script_test {
namespace fs = std::filesystem;

// Enough of the file plug-in for the script host: open, size, read, write,
// close over stdio. Counts what it was asked.
class HostFiles final : public cFileInterface {
 public:
  int GetVersion() override { return 1; }
  bool CreateFolder(const char* path) override { return fs::create_directories(path) || fs::is_directory(path); }
  bool FolderExists(const char* path) override { return fs::is_directory(path); }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char* path) override { return fs::is_regular_file(path); }
  bool DeleteFile(const char* path) override { return fs::remove(path); }
  bool RenameFile(const char*, const char*) override { return false; }
  int GetFileSize(const char* path) override {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int>(size);
  }
  int GetSize(FileHandle file) override {
    FILE* f = reinterpret_cast<FILE*>(file);
    long at = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, at, SEEK_SET);
    return static_cast<int>(reportedSizeExtra + size);
  }
  bool IsEndOfFile(FileHandle file) override { return std::feof(reinterpret_cast<FILE*>(file)) != 0; }
  FileHandle Open(const char* path, int access, int disposition) override {
    lastOpenPath = path;
    lastAccess = access;
    lastDisposition = disposition;
    const char* mode = "rb";
    if (access & FILE_ACCESS_WRITE) mode = disposition == FILE_OPEN_REWRITE && fs::exists(path) ? "r+b" : "wb";
    if ((access & FILE_ACCESS_READ) && disposition == FILE_OPEN_EXISTING && !fs::is_regular_file(path)) return 0;
    FILE* f = std::fopen(path, mode);
    if (f) ++opens;
    return reinterpret_cast<FileHandle>(f);
  }
  bool Read(FileHandle file, void* buffer, int* count) override {
    *count = static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(*count), reinterpret_cast<FILE*>(file)));
    return true;
  }
  bool Write(FileHandle file, const void* buffer, int* count) override {
    ++writes;
    *count = static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(*count), reinterpret_cast<FILE*>(file)));
    return true;
  }
  int Tell(FileHandle file) override { return static_cast<int>(std::ftell(reinterpret_cast<FILE*>(file))); }
  bool Seek(FileHandle, int, int) override { return false; }
  void Close(FileHandle file) override {
    ++closes;
    std::fclose(reinterpret_cast<FILE*>(file));
  }

  int opens = 0, closes = 0, writes = 0;
  int reportedSizeExtra = 0;  // a file that claims to be longer than it is
  std::string lastOpenPath;
  int lastAccess = 0, lastDisposition = 0;
};

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Temporary install and data folders (with cache/), the host files as the
// plug-in, and start-up's engine reference.
class ScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-scripts-XXXXXX";
    root = mkdtemp(tmpl);
    char cwd[4096];
    oldCwd = getcwd(cwd, sizeof cwd);
    fs::create_directories(root / "install" / "bin");
    win32_files::SetModuleFileName((root / "install" / "bin" / "velmora").string());
    setenv("XDG_DATA_HOME", (root / "appdata").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (root / "pictures").c_str(), 1);
    app_paths::ResetForTests();
    dataFolder = fs::path(DataPath());
    fs::create_directories(dataFolder / "cache");
    g_App.m_pFileInterface = &files;
    script_registration::Clear();
    render_journal::Clear();
    debug_output::Clear();
    if (holdEngine) AcquireScriptEngine();
  }
  void TearDown() override {
    if (holdEngine) ReleaseScriptEngine();
    g_App.m_pFileInterface = nullptr;
    if (chdir(oldCwd.c_str()) != 0) {
    }
    win32_files::SetModuleFileName("");
    app_paths::ResetForTests();
    fs::remove_all(root);
  }

  fs::path root;
  fs::path dataFolder;
  std::string oldCwd;
  HostFiles files;
  bool holdEngine = true;
};
}  // namespace script_test
