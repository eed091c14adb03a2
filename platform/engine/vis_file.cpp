#include "platform/engine/vis_file.h"
#include "platform/engine/vis_file_testing.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/base/path_text.h"
#include "platform/engine/vision.h"
#include "platform/win32/path_resolve.h"

namespace {
// The host path of name when it resolves to an existing regular file.
bool ResolveFile(const std::string& name, std::string& path) {
  struct stat st;
  return path_resolve::ResolveExisting(name, path, st) && S_ISREG(st.st_mode);
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// A slashed name as an absolute path in its normal form, a relative one
// taken from base.
std::string Place(const std::string& base, const std::string& slashed) {
  return path_text::Normalise(slashed[0] == '/' ? slashed : base + "/" + slashed);
}

// A hostile name may be long; the log keeps its head.
std::string ForLog(const char* text) {
  constexpr std::size_t kShown = 300;
  std::string s(text);
  if (s.size() > kShown) s = s.substr(0, kShown) + "...";
  return s;
}

thread_local const char* t_namingFile = nullptr;
}  // namespace

void VisFile_cl::AddDataDirectory(const char* folder) {
  if (!folder) return;
  std::string f = path_text::ToSlashes(folder);
  if (!f.empty() && f.back() != '/') f += '/';
  m_Folders.push_back(f);
}

void VisFile_cl::RemoveAllDataDirectories() { m_Folders.clear(); }

void VisFile_cl::AddRootDirectory(const char* folder) {
  if (!folder || !*folder) return;
  const auto add = [this](const std::string& root) {
    if (std::find(m_Roots.begin(), m_Roots.end(), root) == m_Roots.end()) m_Roots.push_back(root);
  };
  const std::string root = Place(CurrentFolder(), path_text::ToSlashes(folder));
  add(root);
  // The program builds its names from the spelling it was given, but a name
  // may also come spelled as the host resolves the folder (through a link
  // above it); the folder itself is the program's own, so its links are
  // followed once here.
  char resolved[PATH_MAX];
  if (::realpath(root.c_str(), resolved)) add(resolved);
}

void VisFile_cl::RemoveAllRootDirectories() { m_Roots.clear(); }

std::vector<std::string> VisFile_cl::Places(const std::string& slashed) const {
  std::vector<std::string> places;
  // The engine's names mostly come absolute, built on the install folder:
  // those need no current folder, which is a call into the system.
  if (slashed[0] == '/') {
    places.push_back(path_text::Normalise(slashed));
    return places;
  }
  const std::string current = CurrentFolder();
  places.push_back(Place(current, slashed));
  for (const std::string& folder : m_Folders)
    places.push_back(Place(current, folder.empty() ? slashed : folder + slashed));
  return places;
}

bool VisFile_cl::InsideRoots(const std::string& place) const {
  for (const std::string& root : m_Roots)
    if (path_text::IsWithin(place, root)) return true;
  return false;
}

void VisFile_cl::Refuse(const char* name) const {
  const char* file = VisFileNamingScope::Current();
  std::string line = "Name \"" + ForLog(name) + "\"";
  if (file) line += " in \"" + ForLog(file) + "\"";
  line += " is refused: it leads outside the install and data folders";
  Vision::Error.Log(line.c_str());
}

bool VisFile_cl::IsInside(const char* name) const {
  if (m_Roots.empty()) return true;
  if (!name || !*name) return false;
  for (const std::string& place : Places(path_text::ToSlashes(name)))
    if (InsideRoots(place)) return true;
  return false;
}

bool VisFile_cl::Admit(const char* name) const {
  if (IsInside(name)) return true;
  if (name && *name) Refuse(name);
  return false;
}

std::string VisFile_cl::FindExisting(const char* name) const {
  if (!name || !*name) return {};
  std::string n = path_text::ToSlashes(name);
  std::string path;
  if (m_Roots.empty()) {
    if (ResolveFile(n, path)) return path;
    if (n[0] == '/') return {};
    for (const auto& folder : m_Folders)
      if (ResolveFile(folder + n, path)) return path;
    return {};
  }
  // Each place is looked at in its normal form, so what is opened is what
  // was checked: a link inside the install is followed by the host, but a
  // ".." after it cannot lead back out.
  bool inside = false;
  for (const std::string& place : Places(n)) {
    if (!InsideRoots(place)) continue;
    inside = true;
    if (ResolveFile(place, path)) return path;
  }
  if (!inside) Refuse(name);
  return {};
}

std::string VisFile_cl::WritePath(const char* name) const {
  if (!name || !*name) return {};
  std::string n = path_text::ToSlashes(name);
  if (n[0] == '/' || m_Folders.empty()) return path_resolve::Resolve(n);
  return path_resolve::Resolve(m_Folders.front() + n);
}

VisFileNamingScope::VisFileNamingScope(const char* file) : m_pOuter(t_namingFile), m_File(file ? file : "") {
  t_namingFile = m_File.c_str();
}

VisFileNamingScope::~VisFileNamingScope() { t_namingFile = m_pOuter; }

const char* VisFileNamingScope::Current() { return t_namingFile && *t_namingFile ? t_namingFile : nullptr; }

namespace vis_file {
void ResetForTests() { Vision::File.RemoveAllRootDirectories(); }
}  // namespace vis_file
