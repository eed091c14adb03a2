#pragma once
// Loading the device layer's library at run time, the way a plug-in takes
// its system library by name. The library is looked for in the folder of the
// module that calls Load.
#include <string>

#include "platform/dinput/dinput.h"

namespace dinput_loader {
// The library handle, or null when it cannot be loaded.
void* Load();
// The same, looked for in `folder` (with or without its closing slash)
// rather than beside the calling module: the main program's module name is
// the name it was started by, which need not lead to its folder.
void* LoadFrom(const std::string& folder);
// The named export, or null.
void* Find(void* library, const char* name);
void Free(void* library);
}  // namespace dinput_loader
