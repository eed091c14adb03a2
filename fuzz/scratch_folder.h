#pragma once
// The folder for the files a fuzzer writes and reads back on every input.
// Fuzzers run on developers' machines: everything one makes goes into one
// folder of its own, made under a name nobody else holds and removed when
// the fuzzer ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace scratch_folder_detail {
// The folder the user named for temporary files (TMPDIR), as every other
// program and test here takes it; without one, memory-backed where the
// system has one, as renames in a disk folder cost more than the parsing
// they surround.
inline std::string Parent() {
  if (const char* named = std::getenv("TMPDIR"); named && *named) {
    std::string parent = named;
    if (parent.back() != '/') parent += '/';
    return parent;
  }
  struct stat st;
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm/";
  return "/tmp/";
}

inline std::string& Root() {
  static std::string root;
  return root;
}

inline void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(Root(), ec);
}
}  // namespace scratch_folder_detail

// The fuzzer's own folder, "velmora_fuzz_<name>_XXXXXX/" made by mkdtemp
// (so no other process, nor a link planted beforehand, holds it) on the
// first call and removed with all it holds when the fuzzer exits. One a
// process: later calls return the same folder whatever name they give.
inline const std::string& ScratchRoot(const std::string& name) {
  std::string& root = scratch_folder_detail::Root();
  if (root.empty()) {
    std::string pattern = scratch_folder_detail::Parent() + "velmora_fuzz_" + name + "_XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    root = pattern + "/";
    std::atexit(&scratch_folder_detail::RemoveRoot);
  }
  return root;
}
