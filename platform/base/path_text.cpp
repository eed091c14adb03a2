#include "platform/base/path_text.h"

#include <vector>

namespace path_text {

std::string ToSlashes(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

void ToSlashesInPlace(char* path) {
  if (!path) return;
  for (char* p = path; *p; ++p)
    if (*p == '\\') *p = '/';
}

std::string Normalise(std::string_view absolutePath) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= absolutePath.size()) {
    std::size_t next = absolutePath.find('/', pos);
    if (next == std::string_view::npos) next = absolutePath.size();
    const std::string_view part = absolutePath.substr(pos, next - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

bool IsWithin(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

}  // namespace path_text
