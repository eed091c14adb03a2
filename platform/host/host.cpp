#include "platform/host/host.h"

#include <cstdlib>
#include <string>

#include "platform/dinput/dinput_host.h"
#include "platform/dinput/dinput_loader.h"
#include "platform/engine/frame_pacer.h"
#include "platform/engine/sdl_events.h"
#include "platform/engine/stop_signal.h"
#include "platform/win32/files.h"

namespace platform_host {
namespace {
int g_listener = -1;

// The device layer's library is taken at run time from the program's own
// folder through the name gate, the way the input plug-in takes it, never
// linked: a linked library is opened by the system's loader before main,
// where a pipe at its name would hold the start for ever. Taken once and
// kept for the whole run; null when there is none to take (then there are
// no devices, and the input plug-in finds none either).
const dinput_host::HostCalls* Calls() {
  static const dinput_host::HostCalls* const calls = [] {
    char program[4096] = {};
    std::string folder;
    const DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
    if (n > 0 && n < sizeof program) {
      const std::string self(program, n);
      const size_t slash = self.rfind('/');
      if (slash != std::string::npos) folder = self.substr(0, slash + 1);
    }
    auto table = reinterpret_cast<dinput_host::HostCallsFn>(
        dinput_loader::Find(dinput_loader::LoadFrom(folder), dinput_host::kHostCallsExport));
    return table ? table() : nullptr;
  }();
  return calls;
}

// VELMORA_HOLD_FRAME_RATE=N; 0 when unset or not a whole number in 1..1000.
int HeldFrameRate() {
  const char* v = std::getenv("VELMORA_HOLD_FRAME_RATE");
  if (!v || !*v) return 0;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return *end == '\0' && n >= 1 && n <= 1000 ? static_cast<int>(n) : 0;
}
}  // namespace

void Start() {
  if (g_listener >= 0 || !Calls()) return;
  SetAsyncKeyStateSource([](int vk) { return Calls()->asyncKeyState(vk); });
  g_listener = sdl_events::AddListener([](const SDL_Event& e) { Calls()->handleEvent(e); });
}

void CatchStopSignals() { stop_signal::Install(); }

void Step() {
  static const int held = HeldFrameRate();
  if (held > 0) {
    static FramePacer pacer(held);
    pacer.Wait();
  }
  if (Calls()) Calls()->nextFrame();
}

void Stop() {
  if (g_listener < 0) return;
  sdl_events::RemoveListener(g_listener);
  g_listener = -1;
}

int MouseButtons() { return Calls() ? Calls()->mouseButtons() : 0; }

int TakeKeyPresses(int* codes, int most) { return Calls() ? Calls()->takeKeyPresses(codes, most) : 0; }

}  // namespace platform_host
