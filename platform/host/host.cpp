#include "platform/host/host.h"

#include <cstdlib>

#include "platform/dinput/dinput_host.h"
#include "platform/dinput/dinput_sdl.h"
#include "platform/engine/frame_pacer.h"
#include "platform/engine/sdl_events.h"
#include "platform/engine/stop_signal.h"

namespace platform_host {
namespace {
int g_listener = -1;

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
  if (g_listener >= 0) return;
  dinput_host::InstallAsyncKeyState();
  g_listener = sdl_events::AddListener([](const SDL_Event& e) { dinput_sdl::HandleEvent(e); });
}

void CatchStopSignals() { stop_signal::Install(); }

void Step() {
  static const int held = HeldFrameRate();
  if (held > 0) {
    static FramePacer pacer(held);
    pacer.Wait();
  }
  dinput_host::NextFrame();
}

void Stop() {
  if (g_listener < 0) return;
  sdl_events::RemoveListener(g_listener);
  g_listener = -1;
}

int MouseButtons() { return dinput_host::MouseButtons(); }

}  // namespace platform_host
