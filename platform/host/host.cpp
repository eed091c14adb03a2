#include "platform/host/host.h"

#include "platform/dinput/dinput_host.h"
#include "platform/dinput/dinput_sdl.h"
#include "platform/engine/sdl_events.h"
#include "platform/engine/stop_signal.h"

namespace platform_host {
namespace {
int g_listener = -1;
}  // namespace

void Start() {
  if (g_listener >= 0) return;
  dinput_host::InstallAsyncKeyState();
  g_listener = sdl_events::AddListener([](const SDL_Event& e) { dinput_sdl::HandleEvent(e); });
}

void CatchStopSignals() { stop_signal::Install(); }

void Step() { dinput_host::NextFrame(); }

void Stop() {
  if (g_listener < 0) return;
  sdl_events::RemoveListener(g_listener);
  g_listener = -1;
}

int MouseButtons() { return dinput_host::MouseButtons(); }

}  // namespace platform_host
