// Throwaway plug-ins for the plug-in host's failure paths. One source, built
// as several libraries: FAKE_SOUND or FAKE_INPUT choose the interface,
// FAKE_INIT_RESULT what its Init answers, FAKE_NO_EXPORT leaves the export
// out. Every call is appended to the file named by VELMORA_FAKE_PLUGIN_LOG.
#include <cstdio>
#include <cstdlib>

#include "plugins/api/input_interface.h"
#include "plugins/api/sound_interface.h"
#include "tests/support/null_sound_interface.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
void Log(const char* what) {
  const char* path = std::getenv("VELMORA_FAKE_PLUGIN_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %s\n", FAKE_NAME, what);
    std::fclose(f);
  }
}

#ifdef FAKE_SOUND
class FakeSound final : public cNullSoundInterface {
 public:
  const char* GetName() override { return FAKE_NAME; }
  bool Init(void*, bool threaded) override {
    Log(threaded ? "Init threaded" : "Init");
    return FAKE_INIT_RESULT;
  }
  bool Shutdown() override {
    Log("Shutdown");
    return true;
  }
};
FakeSound g_interface;
#endif

#ifdef FAKE_INPUT
class FakeInput final : public cInputInterface {
 public:
  bool IsAvailable(HINSTANCE) override { return true; }
  const char* GetName() override { return FAKE_NAME; }
  bool Init(HINSTANCE, HWND) override {
    Log("Init");
    return FAKE_INIT_RESULT;
  }
  bool Shutdown() override {
    Log("Shutdown");
    return true;
  }
  bool EnumerateDevices() override { return true; }
  bool IsDeviceAttached(const InputDeviceId*) override { return false; }
  bool GetDevice(int, int, InputDeviceId*, char*) override { return false; }
  cInputDevice* CreateDevice(const InputDeviceId*, int) override { return nullptr; }
  bool DestroyDevice(cInputDevice*) override { return false; }
};
FakeInput g_interface;
#endif
}  // namespace

#ifndef FAKE_NO_EXPORT
EXPORT void* GetInterface() {
  Log("GetInterface");
  return &g_interface;
}
#else
EXPORT void* SomethingElse() { return &g_interface; }
#endif
