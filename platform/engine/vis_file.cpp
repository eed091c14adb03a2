#include "platform/engine/vis_file.h"

#include <sys/stat.h>

#include "platform/base/path_text.h"
#include "platform/win32/path_resolve.h"

namespace {
// The host path of name when it resolves to an existing regular file.
bool ResolveFile(const std::string& name, std::string& path) {
  struct stat st;
  return path_resolve::ResolveExisting(name, path, st) && S_ISREG(st.st_mode);
}
}  // namespace

void VisFile_cl::AddDataDirectory(const char* folder) {
  if (!folder) return;
  std::string f = path_text::ToSlashes(folder);
  if (!f.empty() && f.back() != '/') f += '/';
  m_Folders.push_back(f);
}

void VisFile_cl::RemoveAllDataDirectories() { m_Folders.clear(); }

std::string VisFile_cl::FindExisting(const char* name) const {
  if (!name || !*name) return {};
  std::string n = path_text::ToSlashes(name);
  std::string path;
  if (ResolveFile(n, path)) return path;
  if (n[0] == '/') return {};
  for (const auto& folder : m_Folders)
    if (ResolveFile(folder + n, path)) return path;
  return {};
}

std::string VisFile_cl::WritePath(const char* name) const {
  if (!name || !*name) return {};
  std::string n = path_text::ToSlashes(name);
  if (n[0] == '/' || m_Folders.empty()) return path_resolve::Resolve(n);
  return path_resolve::Resolve(m_Folders.front() + n);
}
