#pragma once
// Loading the device layer's library at run time, the way a plug-in takes
// its system library by name. The library is looked for in the folder of the
// module that calls Load.
#include "platform/dinput/dinput.h"

namespace dinput_loader {
// The library handle, or null when it cannot be loaded.
void* Load();
// The named export, or null.
void* Find(void* library, const char* name);
void Free(void* library);
}  // namespace dinput_loader
