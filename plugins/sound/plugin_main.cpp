// The library's entry: the driver exists from the moment the library is
// loaded until it is unloaded, and GetInterface hands it to the game.
#include <new>

#include "plugins/sound/sound_driver.h"

namespace {
cDirectSoundDriver* g_pDriver = nullptr;

__attribute__((constructor)) void OnLoad() { g_pDriver = new (std::nothrow) cDirectSoundDriver(); }

__attribute__((destructor)) void OnUnload() {
  delete g_pDriver;
  g_pDriver = nullptr;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void* GetInterface() {
  return g_pDriver ? static_cast<cSoundInterface*>(g_pDriver) : nullptr;
}
