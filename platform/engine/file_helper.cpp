/*
 * Answers questions about host files and folders, changes them, and opens streams for the engine's
 * file object. Paths pass through ToSlashes before they reach the system or the stream manager.
 * The helpers report failure through their return value: filesystem calls get an error code
 * instead of throwing, and null or empty paths are turned down first. One wildcard matcher serves
 * both the pattern test and the folder search.
 */
#include "platform/engine/file_helper.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/base/path_text.h"
#include "platform/engine/file_stream.h"
#include "platform/engine/vis_file.h"

namespace fs = std::filesystem;

namespace {
std::string Host(const char* path) { return path ? path_text::ToSlashes(path) : std::string(); }

bool Match(const char* n, const char* p) {
  // Iterative wildcard match with one backtrack point: linear enough for
  // any name and never recursive.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    // Tested before the literal comparison, so a star in the pattern stays a wildcard even when
    // the name holds a star at that place.
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p && (*p == '?' || std::tolower(static_cast<unsigned char>(*p)) ==
                                       std::tolower(static_cast<unsigned char>(*n)))) {
      ++p;
      ++n;
    } else if (star) {
      // Lets the last star swallow one more character and tries again. With "a*bc" on "abbc" the
      // first b matches, the second fails against c, so the star takes the first b and "bc" then
      // matches the rest.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}
}  // namespace

bool VFileHelper::Exists(const char* path) {
  struct stat st;
  return path && *path && ::stat(Host(path).c_str(), &st) == 0;
}

bool VFileHelper::ExistsDir(const char* path) {
  struct stat st;
  return path && *path && ::stat(Host(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool VFileHelper::MkDir(const char* path) {
  if (!path || !*path) return false;
  std::error_code ec;
  fs::create_directories(Host(path), ec);
  // Asks the disk instead of using the call's result, because create_directories returns false for
  // a folder that already exists, which counts as success here.
  return ExistsDir(path);
}

bool VFileHelper::Delete(const char* path, int /*flags*/) {
  if (!path || !*path) return false;
  std::error_code ec;
  fs::path p(Host(path));
  // Needed because remove would also delete an empty folder. The status is that of a link itself,
  // so a link to a folder passes and only the link is removed.
  if (fs::is_directory(fs::symlink_status(p, ec))) return false;
  return fs::remove(p, ec);
}

std::string VFileHelper::AddExtension(const char* name, const char* ext) {
  std::string n = name ? name : "";
  std::string e = ext ? ext : "";
  if (e.empty()) return n;
  if (e[0] != '.') e.insert(e.begin(), '.');
  size_t slash = n.find_last_of("/\\");
  size_t dot = n.find_last_of('.');
  // The dot must come after the last slash: "maps.v2/town" still gets the extension, while
  // "maps/town.bin" stays as it is.
  bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                dot + 1 < n.size();
  return hasExt ? n : n + e;
}

bool VFileHelper::MatchesPattern(const char* name, const char* pattern) {
  return name && pattern && Match(name, pattern);
}

std::vector<std::string> VFileHelper::FindFiles(const char* folder, const char* pattern) {
  std::vector<std::string> found;
  if (!folder || !*folder || !pattern || !*pattern) return found;
  std::string pat = pattern;
  // The pattern is matched against bare file names, so one containing a separator could not match
  // anything.
  if (pat.find_first_of("/\\") != std::string::npos || pat == "." || pat == "..") return found;
  std::string dir = Host(folder);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // Links are skipped, so deleting what was found never reaches through
    // them to files elsewhere.
    if (!fs::is_regular_file(it->symlink_status(sec))) continue;
    std::string name = it->path().filename().string();
    if (Match(name.c_str(), pat.c_str())) found.push_back(dir + "/" + name);
  }
  // Directory iteration has no specified order; sorting makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

// The engine's file object, placed here with the other host-file calls.
namespace {
std::string InFolder(const char* name, const char* folder) {
  std::string n = path_text::ToSlashes(name);
  // A name that starts at the root ignores the folder.
  if (!folder || !*folder || n.empty() || n[0] == '/') return n;
  std::string f = path_text::ToSlashes(folder);
  if (f.back() != '/') f += '/';
  return f + n;
}
}  // namespace

IVFileInStream* VisFile_cl::Open(const char* name, const char* folder) {
  if (!name || !*name) return nullptr;
  return GetManager()->Open(InFolder(name, folder).c_str());
}

IVFileOutStream* VisFile_cl::Create(const char* name, const char* folder, int /*flags*/) {
  if (!name || !*name) return nullptr;
  return GetManager()->Create(InFolder(name, folder).c_str());
}

IVFileStreamManager* VisFile_cl::GetManager() { return VBase_GetFileStreamManager(); }

const char* VisFile_cl::GetDataDirectory(int index) const {
  return index >= 0 && index < static_cast<int>(m_Folders.size()) ? m_Folders[static_cast<size_t>(index)].c_str()
                                                                   : nullptr;
}
