#pragma once
// The engine's data folders: names that engine loaders (streams, textures,
// models) take are looked up as given, then below each data folder in the
// order added, with '\' mapped to '/' and a case-blind match of each
// component.
#include <string>
#include <vector>

class VisFile_cl {
 public:
  // Adds a folder to the search list; a trailing '/' is optional.
  void AddDataDirectory(const char* folder);
  void RemoveAllDataDirectories();
  const std::vector<std::string>& GetDataDirectories() const { return m_Folders; }

  // The host path of an existing file for a name, or empty when none of the
  // places holds it.
  std::string FindExisting(const char* name) const;
  // Where a file of that name is to be written: an absolute name as it is,
  // else below the first data folder (or the current folder without any).
  std::string WritePath(const char* name) const;

 private:
  std::vector<std::string> m_Folders;
};
