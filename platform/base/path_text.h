#pragma once
// Path names as text. The game's data and settings write folders with '\',
// the host wants '/'; this is the one place that turns one into the other.
#include <string>
#include <string_view>

namespace path_text {

// Every '\' becomes '/'; nothing else changes.
std::string ToSlashes(std::string_view path);
// The same on a terminated buffer, in place (nullptr is left alone).
void ToSlashesInPlace(char* path);

}  // namespace path_text
