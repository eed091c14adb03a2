#pragma once
// The engine's data folders: names that engine loaders (streams, textures,
// models) take are looked up as given, then below each data folder in the
// order added, with '\' mapped to '/' and a case-blind match of each
// component.
#include <string>
#include <vector>

class IVFileInStream;
class IVFileOutStream;
class IVFileStreamManager;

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

  // A stream of a file, the name taken inside folder when one is given
  // (none: the data folders as for every engine name). None when missing.
  IVFileInStream* Open(const char* name, const char* folder = nullptr);
  // A new file inside folder (none: as WritePath); none when it cannot be
  // made.
  IVFileOutStream* Create(const char* name, const char* folder = nullptr, int flags = 0);
  IVFileStreamManager* GetManager();
  // The data folder at a position in the search list; none outside.
  const char* GetDataDirectory(int index) const;

 private:
  std::vector<std::string> m_Folders;
};
