// The plug-in's one export. The driver exists while the library is loaded.
#include <new>

#include "platform/win32/name_gate.h"
#include "plugins/api/plugin_entry.h"
#include "plugins/input/direct_input_driver.h"

namespace {
cDirectInputDriver* g_pDriver = nullptr;

__attribute__((constructor)) void OnLibraryLoad() { g_pDriver = new (std::nothrow) cDirectInputDriver; }
__attribute__((destructor)) void OnLibraryUnload() {
  delete g_pDriver;
  g_pDriver = nullptr;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void* GetInterface() {
  return g_pDriver ? static_cast<cInputInterface*>(g_pDriver) : nullptr;
}

// The device library is loaded by name; what stands there in its place is
// named through the host's gate, once for the program.
extern "C" __attribute__((visibility("default"))) void SetNameReporter(NameReporterFn reporter) {
  name_gate::SetSink(reporter);
}
