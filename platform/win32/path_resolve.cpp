#include "platform/win32/path_resolve.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

#include "platform/base/path_text.h"

namespace path_resolve {

namespace {
bool PathExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case; empty
// when there is none.
std::string FindCaseBlind(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* e = ::readdir(dir)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}
}  // namespace

std::string Resolve(std::string_view path) {
  std::string p = path_text::ToSlashes(path);
  if (p.empty() || PathExists(p)) return p;

  // Walk the components; keep exact ones, repair those that differ in case.
  std::string out;
  size_t pos = 0;
  if (p[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool resolving = true;
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    std::string part = p.substr(pos, next - pos);
    if (!part.empty()) {
      std::string candidate = out + part;
      if (resolving && !PathExists(candidate)) {
        std::string folder = out.empty() ? std::string(".") : out;
        std::string match = (part == "." || part == "..") ? std::string() : FindCaseBlind(folder, part);
        if (!match.empty())
          candidate = out + match;
        else
          resolving = false;  // the rest does not exist; keep it as given
      }
      out = candidate;
    }
    if (next < p.size()) out += '/';
    pos = next + 1;
  }
  return out;
}

bool Exists(std::string_view path) {
  std::string r = Resolve(path);
  return !r.empty() && PathExists(r);
}

}  // namespace path_resolve
