/*
 * Collects bare file names through one Win32 find handle, closed after the last entry; a failed
 * search gives an empty list.
 */
#include "game/screens/listed_files.h"

#include "platform/win32/files.h"
#include "platform/win32/name_gate.h"
#include "platform/win32/path_resolve.h"

std::vector<std::string> ListFiles(const char* pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  const std::string text(pattern);
  const std::size_t slash = text.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.emplace_back(data.cFileName);
    else
      name_gate::Say(path_resolve::Resolve(folder + data.cFileName).c_str(), "is a folder");
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}
