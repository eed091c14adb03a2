#pragma once
// The folder for the files a fuzzer writes and reads back on every input:
// memory-backed where the system has one, as renames in a disk folder cost
// more than the parsing they surround.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

inline std::string ScratchFolder() {
  struct stat st;
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm/";
  return "/tmp/";
}
