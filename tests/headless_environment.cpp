// Every test program runs headless unless its environment says otherwise:
// the defaults are set before main, without replacing what is already set.
#include <cstdlib>

namespace {
struct HeadlessEnvironment {
  HeadlessEnvironment() {
    setenv("VELMORA_VIDEO", "null", 0);
    setenv("VELMORA_AUDIO", "null", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
} g_headlessEnvironment;
}  // namespace
