/*
 * Defines the single instance of each engine service and the file-local state behind the functions
 * of Vision. Init copies the configuration and marks the engine as running; DeInit removes the
 * game's entities, forgets the world's name and clears that mark. Both note themselves in the
 * render journal, as do LoadWorld and RenderScreenMasks. The number of failures set through
 * engine_faults is looked at by Init alone.
 */
#include "platform/engine/vision.h"
#include "platform/engine/vision_testing.h"

#include "platform/engine/render_journal.h"
#include "platform/engine/screen_mask.h"
#include "platform/win32/keys.h"

// The top bit of the 16-bit result means the key is down now; the other bits are masked away.
bool VisKey_cl::IsPressed(int key) const { return (GetAsyncKeyState(key) & 0x8000) != 0; }

namespace Vision {
VisFile_cl File;
VisVideo_cl Video;
VisRenderer_cl Renderer;
VisError_cl Error;
VisTimer_cl Timer;
VisKey_cl Key;
VisProfiling_cl Profiling;
VisResourceSystem_cl ResourceSystem;
VisContextTable_cl Contexts;
VisGame_cl Game;

namespace {
bool g_initialized = false;
int g_initCount = 0;
int g_initFailures = 0;
VisConfig3_t g_config;
IVisApp_cl* g_app = nullptr;
std::string g_world;
int g_masksDrawn = 0;
}  // namespace

bool Init(const VisConfig3_t& config, const char*) {
  // Counted before the failure test, so GetInitCount includes the refused calls.
  ++g_initCount;
  render_journal::Record("Vision.Init");
  if (g_initFailures != 0) {
    // With 2 set, two calls fail and the third succeeds. A negative number is not lowered, so
    // calls fail until it is set anew. A refused call leaves the earlier configuration and running
    // state as they were.
    if (g_initFailures > 0) --g_initFailures;
    return false;
  }
  g_config = config;
  g_initialized = true;
  Error.Log("Engine initialised");
  return true;
}

void DeInit() {
  render_journal::Record("Vision.DeInit");
  Game.RemoveAllEntities();
  g_world.clear();
  g_initialized = false;
}

bool IsInitialized() { return g_initialized; }
const VisConfig3_t& GetConfig() { return g_config; }
int GetInitCount() { return g_initCount; }

void SetApplication(IVisApp_cl* app) { g_app = app; }
IVisApp_cl* GetApplication() { return g_app; }

bool LoadWorld(const char* name) {
  // A null name is kept as an empty one.
  g_world = name ? name : "";
  if (render_journal::Recording()) render_journal::Record("Vision.LoadWorld " + g_world);
  return true;
}

void RenderScreenMasks() {
  render_journal::Record("Vision.RenderScreenMasks");
  int drawn = 0;
  // Nothing reaches pixels yet, so only the count is kept: the draw order
  // does not matter for it.
  for (const VisScreenMask_cl* mask : VisScreenMask_cl::GetAll())
    if (mask->IsVisible()) ++drawn;
  g_masksDrawn = drawn;
}
int GetScreenMasksDrawn() { return g_masksDrawn; }
}  // namespace Vision

namespace engine_faults {
// The counter sits in an unnamed namespace, so its setter has to be defined in this file.
void SetInitFailures(int n) { Vision::g_initFailures = n; }
}  // namespace engine_faults
