#pragma once
// Test controls of the file services.
#include <string>

#include "platform/win32/files.h"

namespace win32_files {
// Tests make the shell-folder query fail to reach the install-folder
// fallbacks; the environment VELMORA_FAIL_SHELL_FOLDERS=1 does the same.
void SetShellFolderFailure(bool fail);
// Tests point the program path somewhere else ("" restores /proc/self/exe).
void SetModuleFileName(const std::string& path);
}  // namespace win32_files
