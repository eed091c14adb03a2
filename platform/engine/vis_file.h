#pragma once
// The engine's data folders: names that engine loaders (streams, textures,
// models) take are looked up as given, then below each data folder in the
// order added, with '\' mapped to '/' and a case-blind match of each
// component.
//
// Names read from data files must stay inside the install and data
// folders. Once the program names those roots (AddRootDirectory, kept in
// platform/win32/name_roots.h, whose check the file plug-in shares), this
// lookup is where every name it takes is held to them: a name is taken
// where, by its text in normal form, it lies inside a root; one that climbs
// out with ".." or is an absolute path elsewhere is refused and named in the
// engine log, with the data file that named it when a reader said so
// (VisFileNamingScope). A link that a root holds is the root's and is
// followed wherever it leads; what is opened is the place that was checked,
// so a ".." after a link cannot climb back out. Without roots (tools, and
// tests over folders of their own) names are taken as they stand.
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

  // Adds a folder that names may lead into (the install folder, the data
  // folder); a relative one is taken from the current folder.
  void AddRootDirectory(const char* folder);
  void RemoveAllRootDirectories();
  bool HasRootDirectories() const;

  // The host path of an existing regular file for a name, or empty when
  // none of the places holds it or the name leads outside the roots (then
  // named in the log). Where no place holds the file but one holds a pipe,
  // a device, a folder or a broken link, that is named in the log once (see
  // name_gate.h) and errno says what it is (EISDIR, EINVAL, ELOOP; ENOENT
  // for a missing or dangling name).
  std::string FindExisting(const char* name) const;
  // True when the name, taken as FindExisting takes it, has a place inside
  // the roots (always without roots). Logs nothing.
  bool IsInside(const char* name) const;
  // IsInside, and a name that is not is named in the log as refused. For
  // readers that must ask another layer about a name (which extension
  // exists, whether it is there) before the engine opens it.
  bool Admit(const char* name) const;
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
  // The places a name may be found, in lookup order, each an absolute path
  // in its normal form.
  std::vector<std::string> Places(const std::string& slashed) const;
  void Refuse(const char* name) const;

  std::vector<std::string> m_Folders;
};

// While one lives, names the lookup refuses on this thread are named with
// the data file that holds them: a reader opens this around the names it
// takes from a file. Scopes nest; the innermost names the file.
//
// A file whose names are asked for again and again (a terrain's model
// table, once for every object placed with a model) is named in scopes
// that say each refused name once: kOncePerName scopes of one file share
// what they said, on any thread, until ForgetSaid(file), which the reader
// calls as it loads the file anew.
class VisFileNamingScope {
 public:
  enum Saying { kEveryTime, kOncePerName };
  explicit VisFileNamingScope(const char* file, Saying saying = kEveryTime);
  ~VisFileNamingScope();
  VisFileNamingScope(const VisFileNamingScope&) = delete;
  VisFileNamingScope& operator=(const VisFileNamingScope&) = delete;
  // The file of the innermost scope; none outside every scope.
  static const char* Current();
  // Whether a refusal of name is to be said in the innermost scope: always,
  // unless that scope says each name once and this one was said for its
  // file already (then it counts as said from now on).
  static bool FirstSaying(const char* name);
  // The names said once for file are forgotten: each is said again.
  static void ForgetSaid(const char* file);

 private:
  const VisFileNamingScope* m_pOuter;
  std::string m_File;
  Saying m_Saying;
};
