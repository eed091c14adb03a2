#pragma once
// A fresh folder in the temp folder (TMPDIR, else /tmp) for one test, made
// by mkdtemp under a name nobody else holds and removed with everything in
// it when the test is done.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

class TempDir {
 public:
  explicit TempDir(const char* prefix = "velmora-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    path = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path / name).string(); }
  // Puts the bytes (any contiguous container of them) in the named file,
  // making the folders on its way; answers the file's path.
  template <class Bytes>
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::filesystem::path file = path / name;
    std::filesystem::create_directories(file.parent_path());
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size() * sizeof bytes[0], f);
      std::fclose(f);
    }
    return file.string();
  }

  std::filesystem::path path;
};
