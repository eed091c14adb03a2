// Every test program runs headless unless its environment says otherwise,
// and keeps the game's data and picture folders in the build tree, so no
// test writes into the user's home. Tests that look at those folders point
// them at folders of their own.
#include <stdlib.h>

#include <string>

namespace {
struct HeadlessEnvironment {
  HeadlessEnvironment() {
    setenv("VELMORA_VIDEO", "null", 0);
    setenv("VELMORA_AUDIO", "null", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string home = std::string(VELMORA_BINARY_DIR) + "/test-home";
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (home + "/pictures").c_str(), 1);
  }
} g_headlessEnvironment;
}  // namespace
