#pragma once
// Runs the staged game program as a child process in a fresh home folder,
// headless, and collects what it leaves behind.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

struct GameRun {
  int exitCode = -1;
  std::string stdErr;
};

class GameSandbox {
 public:
  GameSandbox();
  ~GameSandbox();
  // Runs bin/velmora with the arguments; env adds to (or replaces) the
  // sandbox's environment. Ends the child after a time limit. whileRunning,
  // when given, is called with the child's process id once it started.
  GameRun Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
              int timeoutSeconds = 60, const std::function<void(int pid)>& whileRunning = {});
  std::filesystem::path DataFolder() const { return m_Root / "xdgdata/Tumblewick/KAVEN"; }
  std::filesystem::path ImagesFolder() const { return m_Root / "pictures/KAVEN"; }
  std::filesystem::path Root() const { return m_Root; }
  std::string ReadFile(const std::filesystem::path& p) const;
  // From now on runs a copy of the staged program in an install tree of the
  // sandbox's own, whose bin/ lacks the files named.
  void UsePrivateInstall(const std::vector<std::string>& leaveOut);
  // From now on runs a copy of the staged program in an install tree of the
  // sandbox's own that shows the staged data everywhere except for the
  // files given (install-relative path to contents), which it holds instead.
  void UseInstallWith(const std::map<std::string, std::string>& files);

 private:
  TempDir m_RootDir{"velmora-run"};
  std::filesystem::path m_Root;
  std::string m_Program;
};
