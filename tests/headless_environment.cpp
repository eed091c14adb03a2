// Every test program runs headless unless its environment says otherwise,
// and keeps the game's data and picture folders in the build tree, so no
// test writes into the user's home. Tests that look at those folders point
// them at folders of their own.
//
// Before every test the global state that tests change (captured output,
// the simulated desktop and clocks, the fake devices, failure switches,
// cached folders, the file lookup's roots, the GUI toolkit's caret and log,
// the menus' and the entities' services, the actors' hooks, the world
// queries, the player's services and effects, the scripts' services) is put
// back to its start, so no test sees what an earlier one left behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/global_state.h"

// LeakSanitizer's built-in suppressions for every test program, whatever
// the environment says: the session bus client that the system libraries
// behind a real window start keeps its buffers for the process's life, so
// a test run under a display would otherwise report them as ours.
// (tests/sanitizers/lsan.supp holds the same line for programs the tests
// start.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// Declared weak: each test program resets what it links, and a reset whose
// library is not linked stays null.
#define VELMORA_WEAK __attribute__((weak))
namespace debug_output { VELMORA_WEAK void Clear(); }
namespace render_journal { VELMORA_WEAK void Clear(); }
namespace win32_system {
VELMORA_WEAK void ResetDesktop();
VELMORA_WEAK void ClearMessageBoxes();
}  // namespace win32_system
namespace win32_time { VELMORA_WEAK void ResetSources(); }
namespace name_gate { VELMORA_WEAK void ForgetSaid(); }
namespace dinput_fake { VELMORA_WEAK void Reset(); }
namespace dsound_test {
VELMORA_WEAK void ClearFailures();
VELMORA_WEAK void ResetCaps();
}  // namespace dsound_test
namespace video_faults { VELMORA_WEAK void Reset(); }
namespace shader_faults { VELMORA_WEAK void ClearEffectFailures(); }
namespace app_paths { VELMORA_WEAK void ResetForTests(); }
namespace vis_file { VELMORA_WEAK void ResetForTests(); }
namespace user_files { VELMORA_WEAK void ResetForTests(); }
namespace script_registration { VELMORA_WEAK void Clear(); }
namespace GuiToolkit { VELMORA_WEAK void Reset(); }
namespace ScreensEnv {
VELMORA_WEAK void Reset();
}
namespace EntitiesEnv {
VELMORA_WEAK void Reset();
}
namespace ActorsEnv { VELMORA_WEAK void Reset(); }
namespace MissionEnv { VELMORA_WEAK void Reset(); }
namespace WorldQueries { VELMORA_WEAK void Reset(); }
namespace PlayerEnv { VELMORA_WEAK void Reset(); }
namespace PlayerEffects { VELMORA_WEAK void Reset(); }
namespace ScriptObjectWorld { VELMORA_WEAK void Reset(); }
#undef VELMORA_WEAK

namespace {
struct NamedReset {
  const char* name;
  void (*reset)();
};
const NamedReset kResets[] = {
    {"debug_output::Clear", debug_output::Clear},
    {"render_journal::Clear", render_journal::Clear},
    {"win32_system::ResetDesktop", win32_system::ResetDesktop},
    {"win32_system::ClearMessageBoxes", win32_system::ClearMessageBoxes},
    {"win32_time::ResetSources", win32_time::ResetSources},
    {"name_gate::ForgetSaid", name_gate::ForgetSaid},
    {"dinput_fake::Reset", dinput_fake::Reset},
    {"dsound_test::ClearFailures", dsound_test::ClearFailures},
    {"dsound_test::ResetCaps", dsound_test::ResetCaps},
    {"video_faults::Reset", video_faults::Reset},
    {"shader_faults::ClearEffectFailures", shader_faults::ClearEffectFailures},
    {"app_paths::ResetForTests", app_paths::ResetForTests},
    {"vis_file::ResetForTests", vis_file::ResetForTests},
    {"user_files::ResetForTests", user_files::ResetForTests},
    {"script_registration::Clear", script_registration::Clear},
    {"GuiToolkit::Reset", GuiToolkit::Reset},
    {"ScreensEnv::Reset", ScreensEnv::Reset},
    {"EntitiesEnv::Reset", EntitiesEnv::Reset},
    {"ActorsEnv::Reset", ActorsEnv::Reset},
    {"MissionEnv::Reset", MissionEnv::Reset},
    {"WorldQueries::Reset", WorldQueries::Reset},
    {"PlayerEnv::Reset", PlayerEnv::Reset},
    {"PlayerEffects::Reset", PlayerEffects::Reset},
    {"ScriptObjectWorld::Reset", ScriptObjectWorld::Reset},
};
}  // namespace

void ResetGlobalTestState() {
  for (const NamedReset& r : kResets)
    if (r.reset) r.reset();
}

std::vector<std::string> UnresolvedGlobalStateResets() {
  std::vector<std::string> missing;
  for (const NamedReset& r : kResets)
    if (!r.reset) missing.push_back(r.name);
  return missing;
}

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

class GlobalStateReset final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { ResetGlobalTestState(); }
};

const bool g_resetListed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new GlobalStateReset);
  return true;
}();
}  // namespace
