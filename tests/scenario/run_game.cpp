/*
 * Starts the staged game as a child process whose home, data and pictures folders lie in the
 * sandbox's own root, then turns its end into a GameRun. Run starts whatever m_Program names: the
 * staged binary at first, a private copy once one of the two install methods has been called, so
 * those calls must come before Run. UseInstallWith builds on UsePrivateInstall and fills in the
 * rest of the tree with links.
 */
#include "run_game.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

// m_Root is read from m_RootDir, which works because the header declares m_RootDir first.
GameSandbox::GameSandbox() : m_Root(m_RootDir.path), m_Program(std::string(VELMORA_STAGE_DIR) + "/bin/velmora") {}

void GameSandbox::UsePrivateInstall(const std::vector<std::string>& leaveOut) {
  namespace fs = std::filesystem;
  fs::path bin = m_Root / "install/bin";
  fs::create_directories(bin);
  for (const auto& entry : fs::directory_iterator(fs::path(VELMORA_STAGE_DIR) / "bin")) {
    std::string name = entry.path().filename();
    bool skip = false;
    for (const auto& l : leaveOut) skip = skip || l == name;
    if (!skip && entry.is_regular_file()) fs::copy_file(entry.path(), bin / name);
  }
  m_Program = (bin / "velmora").string();
}

void GameSandbox::UseInstallWith(const std::map<std::string, std::string>& files) {
  namespace fs = std::filesystem;
  // Comes first so that bin/ already exists and the mirror below passes over it, leaving real
  // copies there instead of links.
  UsePrivateInstall({});
  const fs::path stage = VELMORA_STAGE_DIR;
  const fs::path install = m_Root / "install";
  // A folder of the install shows each staged entry through a link, except
  // the ones on the way to a replaced file, which become folders of their
  // own, treated the same way one level down.
  std::function<void(const fs::path&)> mirror = [&](const fs::path& relative) {
    fs::create_directories(install / relative);
    for (const auto& entry : fs::directory_iterator(stage / relative)) {
      const fs::path name = relative / entry.path().filename();
      if (fs::exists(install / name)) continue;
      bool onTheWay = false;
      for (const auto& [file, text] : files) {
        const std::string f = fs::path(file).lexically_normal().string();
        // With gfx/terrain/a.PCTerrain to replace, "gfx" and then "gfx/terrain" match and become
        // real folders. The added slash keeps a sibling such as "gf" from matching.
        onTheWay = onTheWay || f.rfind(name.string() + "/", 0) == 0;
      }
      if (onTheWay && entry.is_directory())
        mirror(name);
      else if (!files.count(name.string()))
        fs::create_symlink(entry.path(), install / name);
    }
  };
  mirror("");
  for (const auto& [file, text] : files) {
    fs::create_directories((install / file).parent_path());
    std::ofstream(install / file, std::ios::binary | std::ios::trunc) << text;
  }
}

GameSandbox::~GameSandbox() = default;

// A file that can't be opened reads as an empty string, so RunReplay can poll for the state file
// before the game has created it.
std::string GameSandbox::ReadFile(const std::filesystem::path& p) const {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

GameRun GameSandbox::Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra,
                         int timeoutSeconds, const std::function<void(int pid)>& whileRunning) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["HOME"] = m_Root.string();
  env["XDG_DATA_HOME"] = (m_Root / "xdgdata").string();
  env["XDG_PICTURES_DIR"] = (m_Root / "pictures").string();
  env["VELMORA_VIDEO"] = "null";
  env["VELMORA_AUDIO"] = "null";
  env.erase("DISPLAY");
  env.erase("VELMORA_FRAMES");
  // Applied last, so a caller can override the sandbox's settings or put back a variable erased
  // above.
  for (const auto& [k, v] : extra) env[k] = v;

  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // Pointers are taken only once envStrings is complete, as a growing vector would move its
  // strings and leave them dangling.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  const std::string& program = m_Program;
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  std::string errPath = (m_Root / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  GameRun run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    // A failed start leaves exitCode at -1 and stdErr empty.
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  if (whileRunning) whileRunning(pid);
  int status = 0;
  // The time limit counts from the return of whileRunning, not from the start of the child.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.stdErr = ReadFile(errPath) + "\n[killed after timeout]";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Death by a signal becomes 128 plus its number, as in a shell: SIGTERM, 15, gives 143.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.stdErr = ReadFile(errPath);
  return run;
}
