#include "platform/engine/vis_file.h"

#include <sys/stat.h>

#include "platform/base/path_text.h"
#include "platform/win32/path_resolve.h"

namespace {
bool IsRegularFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
  std::string direct = path_resolve::Resolve(n);
  if (IsRegularFile(direct)) return direct;
  if (n[0] == '/') return {};
  for (const auto& folder : m_Folders) {
    std::string candidate = path_resolve::Resolve(folder + n);
    if (IsRegularFile(candidate)) return candidate;
  }
  return {};
}

std::string VisFile_cl::WritePath(const char* name) const {
  if (!name || !*name) return {};
  std::string n = path_text::ToSlashes(name);
  if (n[0] == '/' || m_Folders.empty()) return path_resolve::Resolve(n);
  return path_resolve::Resolve(m_Folders.front() + n);
}
