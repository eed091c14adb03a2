#pragma once
// The files a menu page lists from a folder by a pattern.
#include <string>
#include <vector>

// Names of the regular files matching pattern (a folder and a mask, as
// FindFirstFileA takes them), in listing order. A folder that matches
// stands where a file of that kind was looked for (a mission, a savegame):
// it is left out and named, once, in the log.
std::vector<std::string> ListFiles(const char* pattern);
