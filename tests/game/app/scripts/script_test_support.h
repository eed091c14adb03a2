#pragma once
// Shared pieces of the script tests: a fixture with temporary install and
// data folders, the file plug-in over the host file system (counting what it
// was asked), holding the script engine like start-up does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/app/app_globals.h"
#include "plugins/api/file_interface.h"
#include "game/app/paths.h"
#include "game/app/scripts/script_host.h"
#include "game/app/scripts/script_registration.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/files.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"
#include "platform/win32/files_testing.h"

namespace script_test {
namespace fs = std::filesystem;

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
    if (holdEngine) AcquireScriptEngine();
  }
  void TearDown() override {
    if (holdEngine) ReleaseScriptEngine();
    g_App.m_pFileInterface = nullptr;
    if (chdir(oldCwd.c_str()) != 0) {
    }
    win32_files::SetModuleFileName("");
    app_paths::ResetForTests();
  }

  TempDir rootDir{"velmora-scripts"};  // removed after TearDown
  fs::path root = rootDir.path;
  fs::path dataFolder;
  std::string oldCwd;
  cHostFiles files;
  bool holdEngine = true;
};
}  // namespace script_test
