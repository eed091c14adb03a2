#include "platform/engine/vis_file.h"
#include "platform/engine/vis_file_testing.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "platform/base/path_text.h"
#include "platform/engine/vision.h"
#include "platform/win32/name_gate.h"
#include "platform/win32/name_roots.h"
#include "platform/win32/path_resolve.h"

namespace {
// A hostile name may be long; the log keeps its head.
std::string ForLog(const char* text) {
  constexpr std::size_t kShown = 300;
  std::string s(text);
  if (s.size() > kShown) s = s.substr(0, kShown) + "...";
  return s;
}

// What the gate refuses for its kind is said in the engine's log, with the
// data file that named it when a reader said so.
bool SayInLog(const char* path, const char* reason) {
  std::string line = "File \"" + ForLog(path) + "\"";
  if (const char* file = VisFileNamingScope::Current()) line += " (named in \"" + ForLog(file) + "\")";
  line += " is refused: it ";
  line += reason;  // "is a folder", "is not a regular file", ...
  return Vision::Error.Log(line.c_str());
}
[[maybe_unused]] const bool g_gateSaysInLog = (name_gate::SetSink(&SayInLog), true);

// Where a name that is nowhere a file was found as something else: the
// first such place, named once the lookup is over.
struct Refused {
  std::string path;
  const char* reason = nullptr;
  int error = ENOENT;  // what the open would have failed with
};

// The host path of name when it resolves to an existing regular file; the
// first place that holds something else is kept in *refused.
bool ResolveFile(const std::string& name, std::string& path, Refused* refused) {
  const name_gate::Kind kind = name_gate::Look(name, &path);
  if (kind == name_gate::Kind::kFile) return true;
  if (const char* why = name_gate::Refusal(kind); why && !refused->reason)
    *refused = Refused{path, why,
                       kind == name_gate::Kind::kFolder  ? EISDIR
                       : kind == name_gate::Kind::kLoop  ? ELOOP
                       : kind == name_gate::Kind::kOther ? EINVAL
                                                         : ENOENT};
  return false;
}

thread_local const VisFileNamingScope* t_namingScope = nullptr;

// The names said once, per file, by kOncePerName scopes of any thread.
struct SaidNames {
  std::mutex lock;
  std::set<std::pair<std::string, std::string>> said;  // (file, name)
};
SaidNames& Said() {
  static SaidNames names;
  return names;
}
}  // namespace

void VisFile_cl::AddDataDirectory(const char* folder) {
  if (!folder) return;
  std::string f = path_text::ToSlashes(folder);
  if (!f.empty() && f.back() != '/') f += '/';
  m_Folders.push_back(f);
}

void VisFile_cl::RemoveAllDataDirectories() { m_Folders.clear(); }

void VisFile_cl::AddRootDirectory(const char* folder) {
  if (folder) name_roots::Add(folder);
}

void VisFile_cl::RemoveAllRootDirectories() { name_roots::Clear(); }

bool VisFile_cl::HasRootDirectories() const { return name_roots::Any(); }

std::vector<std::string> VisFile_cl::Places(const std::string& slashed) const {
  std::vector<std::string> places;
  const std::string current = name_roots::WorkingFolder();
  places.push_back(name_roots::PlaceOf(current, slashed));
  if (slashed[0] == '/') return places;
  for (const std::string& folder : m_Folders)
    places.push_back(name_roots::PlaceOf(current, folder.empty() ? slashed : folder + slashed));
  return places;
}

void VisFile_cl::Refuse(const char* name) const {
  if (!VisFileNamingScope::FirstSaying(name)) return;
  const char* file = VisFileNamingScope::Current();
  std::string line = "Name \"" + ForLog(name) + "\"";
  if (file) line += " in \"" + ForLog(file) + "\"";
  line += " is refused: it leads outside the install and data folders";
  Vision::Error.Log(line.c_str());
}

bool VisFile_cl::IsInside(const char* name) const {
  if (!name || !*name) return !name_roots::Any();
  if (!name_roots::Any()) return true;
  for (const std::string& place : Places(path_text::ToSlashes(name)))
    if (name_roots::Holds(place)) return true;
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
  // A pipe, a device, a folder or a broken link where the name is looked
  // for is no file; it is named when no other place holds the file.
  Refused refused;
  const auto nowhere = [&refused]() {
    if (refused.reason) name_gate::Say(refused.path.c_str(), refused.reason);
    errno = refused.error;
    return std::string();
  };
  if (!name_roots::Any()) {
    if (ResolveFile(n, path, &refused)) return path;
    if (n[0] == '/') return nowhere();
    for (const auto& folder : m_Folders)
      if (ResolveFile(folder + n, path, &refused)) return path;
    return nowhere();
  }
  // Each place is looked at in its normal form, so what is opened is what
  // was checked: a link inside the install is followed by the host, but a
  // ".." after it cannot lead back out.
  bool inside = false;
  for (const std::string& place : Places(n)) {
    if (!name_roots::Holds(place)) continue;
    inside = true;
    if (ResolveFile(place, path, &refused)) return path;
  }
  if (!inside) Refuse(name);
  return nowhere();
}

std::string VisFile_cl::WritePath(const char* name) const {
  if (!name || !*name) return {};
  std::string n = path_text::ToSlashes(name);
  if (n[0] == '/' || m_Folders.empty()) return path_resolve::Resolve(n);
  return path_resolve::Resolve(m_Folders.front() + n);
}

VisFileNamingScope::VisFileNamingScope(const char* file, Saying saying)
    : m_pOuter(t_namingScope), m_File(file ? file : ""), m_Saying(saying) {
  t_namingScope = this;
}

VisFileNamingScope::~VisFileNamingScope() { t_namingScope = m_pOuter; }

const char* VisFileNamingScope::Current() {
  return t_namingScope && !t_namingScope->m_File.empty() ? t_namingScope->m_File.c_str() : nullptr;
}

bool VisFileNamingScope::FirstSaying(const char* name) {
  const VisFileNamingScope* scope = t_namingScope;
  if (!scope || scope->m_Saying != kOncePerName || scope->m_File.empty()) return true;
  SaidNames& names = Said();
  const std::lock_guard<std::mutex> hold(names.lock);
  return names.said.emplace(scope->m_File, name ? name : "").second;
}

void VisFileNamingScope::ForgetSaid(const char* file) {
  SaidNames& names = Said();
  const std::string key = file ? file : "";
  const std::lock_guard<std::mutex> hold(names.lock);
  auto it = names.said.lower_bound({key, std::string()});
  while (it != names.said.end() && it->first == key) it = names.said.erase(it);
}

namespace vis_file {
void ResetForTests() {
  Vision::File.RemoveAllRootDirectories();
  const std::lock_guard<std::mutex> hold(Said().lock);
  Said().said.clear();
}
}  // namespace vis_file
