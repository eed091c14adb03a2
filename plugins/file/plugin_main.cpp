// The exports of the file-system plug-in: its interface object, created
// when the library loads and destroyed when it unloads, and the roots that
// names handed to it must stay inside.
#include "plugins/api/plugin_entry.h"
#include "plugins/file/canopy_file_system.h"
#include "platform/win32/name_gate.h"
#include "platform/win32/name_roots.h"

namespace {
cCanopyFileSystem g_FileSystem;
}

extern "C" __attribute__((visibility("default"))) void* GetInterface() {
  return static_cast<void*>(static_cast<cFileInterface*>(&g_FileSystem));
}

// The plug-in holds its own copy of the roots' registry; the host's copy is
// handed over here.
extern "C" __attribute__((visibility("default"))) void SetNameRoots(const char* const* roots, int count) {
  name_roots::Clear();
  for (int i = 0; roots && i < count; ++i)
    if (roots[i]) name_roots::Add(roots[i]);
}

// The plug-in names what it refuses through the host's gate, so that a name
// is said once in the program whichever side refused it.
extern "C" __attribute__((visibility("default"))) void SetNameReporter(NameReporterFn reporter) {
  name_gate::SetSink(reporter);
}
