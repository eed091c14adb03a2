#pragma once
// Host file-system helpers for the engine's own files (caches and the
// like): folder tests, making folders, deleting files and listing the files
// of one folder that match a name pattern.
#include <string>
#include <vector>

class VFileHelper {
 public:
  static bool Exists(const char* path);
  static bool ExistsDir(const char* path);
  // Makes the folder and any missing parents; true when it exists after.
  static bool MkDir(const char* path);
  // Deletes one file (never a folder); true when it was deleted.
  static bool Delete(const char* path, int flags = 0);
  // The name with ext appended when it has no extension yet; ext may come
  // with or without its dot.
  static std::string AddExtension(const char* name, const char* ext);
  // The regular files directly inside folder whose names match pattern
  // ('*' any run of characters, '?' one; letters without regard to case),
  // as folder + '/' + name, sorted. A pattern that names a folder (holds
  // '/' or '\') or is "." or ".." matches nothing, so a search never leaves
  // its folder.
  static std::vector<std::string> FindFiles(const char* folder, const char* pattern);
  static bool MatchesPattern(const char* name, const char* pattern);
};
