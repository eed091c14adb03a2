#include "platform/base/path_text.h"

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
  // One pass into one buffer: every name the engine's lookup takes passes
  // here, hundreds of them while a mission loads. A ".." cuts the output
  // back to its last '/', which at the top leaves it at the top.
  std::string out;
  out.reserve(absolutePath.size() + 1);
  std::size_t pos = 0;
  while (pos <= absolutePath.size()) {
    std::size_t next = absolutePath.find('/', pos);
    if (next == std::string_view::npos) next = absolutePath.size();
    const std::string_view part = absolutePath.substr(pos, next - pos);
    if (part == "..") {
      out.resize(out.empty() ? 0 : out.rfind('/'));
    } else if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    pos = next + 1;
  }
  if (out.empty()) out = "/";
  return out;
}

bool IsWithin(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

}  // namespace path_text
