#pragma once
// Path names as text. The game's data and settings write folders with '\',
// the host wants '/'; this is the one place that turns one into the other,
// and that tells by the text alone where a name leads.
#include <string>
#include <string_view>

namespace path_text {

// Every '\' becomes '/'; nothing else changes.
std::string ToSlashes(std::string_view path);
// The same on a terminated buffer, in place (nullptr is left alone).
void ToSlashesInPlace(char* path);

// An absolute path ('/'-separated, leading '/') by its text alone: empty and
// "." components dropped, each ".." taking back the component before it (at
// the top it stays at the top, as the host does), no trailing '/' but for
// "/" itself. Links are not followed, so what it names is what the host
// opens when the result is handed to it.
std::string Normalise(std::string_view absolutePath);
// True when the normalised path is the normalised folder or lies below it,
// compared component by component ("/a/bc" is not below "/a/b").
bool IsWithin(std::string_view path, std::string_view folder);

}  // namespace path_text
