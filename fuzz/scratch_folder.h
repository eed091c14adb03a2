#pragma once
// The folder for the files a fuzzer writes and reads back on every input:
// memory-backed where the system has one, as renames in a disk folder cost
// more than the parsing they surround.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string ScratchFolder() {
  struct stat st;
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm/";
  return "/tmp/";
}

// A folder of the fuzzer's own in the scratch folder, "<name>_<pid>/",
// made on the first call and removed when the fuzzer ends. One a process.
inline const std::string& ScratchRoot(const std::string& name) {
  static std::string root;
  if (root.empty()) {
    root = ScratchFolder() + name + "_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(root);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
  }
  return root;
}
