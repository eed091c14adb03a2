// The one export of the file-system plug-in: its interface object, created
// when the library loads and destroyed when it unloads.
#include "plugins/file/canopy_file_system.h"

namespace {
cCanopyFileSystem g_FileSystem;
}

extern "C" __attribute__((visibility("default"))) void* GetInterface() {
  return static_cast<void*>(static_cast<cFileInterface*>(&g_FileSystem));
}
