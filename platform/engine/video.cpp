/*
 * Drives the window and video mode through one backend, and keeps the last error text and gamma
 * values that belong to no single video object. Init picks a backend and opens the window, SetMode
 * then needs that success, and resizing and reading the screen need a mode. UpdateScreen presents
 * a frame, handles window events and drops what was queued for that frame. Test controls can make
 * Init and SetMode fail by count or by a test's own condition.
 */
#include "platform/engine/video.h"
#include "platform/engine/stop_signal.h"
#include "platform/engine/video_testing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/engine/render_calls.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/vision.h"
#include "platform/win32/diagnostics.h"
#include "platform/win32/environment.h"

namespace {
std::string g_lastError;
float g_gamma[3] = {1.0f, 1.0f, 1.0f};
float g_savedGamma[3] = {1.0f, 1.0f, 1.0f};
bool g_gammaSaved = false;

// Failure counts and call counters shared by the video object and the test controls. The counts
// start from the environment, and accept, when set, can turn down a mode.
struct Faults {
  bool loadedEnv = false;
  int initFailures = 0;
  int modeFailures = 0;
  int initCalls = 0;
  int modeCalls = 0;
  std::function<bool(const VVideoConfig&)> accept;
};
Faults& F() {
  static Faults f;
  // The environment is read once, at the first use. The setters come through here too, so a later
  // first read cannot overwrite a count that a test has set.
  if (!f.loadedEnv) {
    f.loadedEnv = true;
    f.initFailures = platform_env::FailureCount("VIDEO_INIT");
    f.modeFailures = platform_env::FailureCount("VIDEO_MODE");
  }
  return f;
}
// Consumes one failure: -1 fails for ever, n > 0 counts down.
bool TakeFailure(int& count) {
  // A count of 2 fails two calls and lets the third through; a negative count is never used up.
  if (count < 0) return true;
  if (count > 0) {
    --count;
    return true;
  }
  return false;
}

std::unique_ptr<VideoBackend> ChooseBackend() {
  long budget = platform_env::FrameBudget();
  if (platform_env::WantSdlVideo()) {
    // If SDL cannot supply a backend, control falls through to the headless one with the same
    // frame budget.
    if (auto sdl = CreateSdlVideoBackend(budget)) return sdl;
    diagnostics::Console("velmora: no SDL video available, running headless\n");
  }
  return CreateNullVideoBackend(budget);
}
}  // namespace

VisVideo_cl::VisVideo_cl() = default;
VisVideo_cl::~VisVideo_cl() = default;

bool VisVideo_cl::Init(const char* /*windowClass*/, const char* title, void* /*messageCallback*/) {
  auto& f = F();
  ++f.initCalls;
  render_journal::Record("Video.Init");
  if (TakeFailure(f.initFailures)) {
    VVideo::SetLastError("Unable to create the rendering device.");
    return false;
  }
  // A backend set beforehand or kept from an earlier Init is reused. While the object is
  // initialized, another Init opens no second window.
  if (!m_pBackend) m_pBackend = ChooseBackend();
  if (!m_bInitialized && !m_pBackend->OpenWindow(title ? title : "")) {
    VVideo::SetLastError("Unable to create the main window.");
    return false;
  }
  m_bInitialized = true;
  return true;
}

bool VisVideo_cl::SetMode(const VVideoConfig& config) {
  auto& f = F();
  ++f.modeCalls;
  char entry[96];
  std::snprintf(entry, sizeof entry, "Video.SetMode %dx%dx%d", config.m_iXRes, config.m_iYRes, config.m_iColorBits);
  if (render_journal::Recording()) render_journal::Record(entry);
  // A counted failure is used up even when the window is not open yet, and accept is not asked for
  // that call.
  bool refused = TakeFailure(f.modeFailures) || (f.accept && !f.accept(config));
  // The initialized test guards the backend pointer, which may be null before Init.
  if (refused || !m_bInitialized || !m_pBackend->SetMode(config)) {
    char text[128];
    std::snprintf(text, sizeof text, "Unable to set the video mode %dx%d with %d bits.", config.m_iXRes, config.m_iYRes,
                  config.m_iColorBits);
    VVideo::SetLastError(text);
    return false;
  }
  // Stored after the backend has agreed, so a refused mode leaves the previous configuration and
  // size in place.
  m_Config = config;
  m_iWidth = config.m_iXRes;
  m_iHeight = config.m_iYRes;
  m_bModeSet = true;
  return true;
}

void VisVideo_cl::UpdateScreen() {
  render_journal::Record("Video.UpdateScreen");
  ++m_iFrames;
  if (m_pBackend) {
    m_pBackend->Present();
    m_pBackend->PumpMessages();
  }
  // Lines and texts are asked for per frame.
  Vision::Game.ClearPendingLines();
  // Cleared after Present, so whatever was asked for during this frame could still be drawn by it;
  // otherwise it would carry over into the next one.
  Vision::Message.ClearPendingTexts3D();
  Vision::Message.ClearPendingTexts2D();
  render_steps::Clear();
}

bool VisVideo_cl::ChangeScreenResolution(int width, int height) {
  // A set mode implies a backend, because SetMode needs Init and SetBackend clears the mark; the
  // pointer therefore needs no test of its own.
  if (!m_bModeSet || width <= 0 || height <= 0 || !m_pBackend->Resize(width, height)) return false;
  m_iWidth = m_Config.m_iXRes = width;
  m_iHeight = m_Config.m_iYRes = height;
  return true;
}

void VisVideo_cl::DeInit() {
  render_journal::Record("Video.DeInit");
  // The window closes but the backend object stays, so a later Init opens a window on the same
  // one.
  if (m_pBackend) m_pBackend->CloseWindow();
  m_bInitialized = false;
  m_bModeSet = false;
  m_iWidth = m_iHeight = 0;
}

HWND VisVideo_cl::GetWindowHandle() const { return m_pBackend ? m_pBackend->WindowHandle() : nullptr; }
bool VisVideo_cl::IsWindowClosed() const {
  // Without a backend this is false even after a stop signal.
  return m_pBackend && (stop_signal::Requested() || m_pBackend->CloseRequested());
}
void VisVideo_cl::PumpMessages() {
  if (m_pBackend) m_pBackend->PumpMessages();
}
void VisVideo_cl::SetCursorVisible(bool visible) {
  if (m_pBackend) m_pBackend->SetCursorVisible(visible);
}
bool VisVideo_cl::ReadScreen(int x, int y, int width, int height, std::uint8_t* rgb) {
  // Subtracting the size from the screen's avoids overflow in x + width; a rectangle touching the
  // right or bottom edge is still allowed.
  if (!m_pBackend || !m_bModeSet || !rgb || width <= 0 || height <= 0 || x < 0 || y < 0 || x > m_iWidth - width ||
      y > m_iHeight - height)
    return false;
  return m_pBackend->ReadFrame(x, y, width, height, rgb);
}
void VisVideo_cl::SetBackend(std::unique_ptr<VideoBackend> backend) {
  // Replacing the backend destroys the old one. Init and SetMode must run again before the new one
  // has a window and a mode.
  m_pBackend = std::move(backend);
  m_bInitialized = false;
  m_bModeSet = false;
  m_iWidth = m_iHeight = 0;
}

// The pointer is into the shared string, so use or copy it before the next SetLastError.
// Successful calls do not clear the text.
const char* VVideo::GetLastError() { return g_lastError.c_str(); }
void VVideo::SetLastError(const char* text) { g_lastError = text ? text : ""; }
void VVideo::SaveGamma() {
  for (int i = 0; i < 3; ++i) g_savedGamma[i] = g_gamma[i];
  g_gammaSaved = true;
}
void VVideo::SetGamma(float red, float green, float blue) {
  g_gamma[0] = red;
  g_gamma[1] = green;
  g_gamma[2] = blue;
}
void VVideo::RestoreGamma() {
  // A save is good for one restore; a second call without a new SaveGamma changes nothing.
  if (!g_gammaSaved) return;
  for (int i = 0; i < 3; ++i) g_gamma[i] = g_savedGamma[i];
  g_gammaSaved = false;
}
float VVideo::GetGamma(int channel) { return (channel >= 0 && channel < 3) ? g_gamma[channel] : 0.0f; }
bool VVideo::HasSavedGamma() { return g_gammaSaved; }

namespace video_faults {
void SetInitFailures(int n) { F().initFailures = n; }
void SetModeFailures(int n) { F().modeFailures = n; }
void SetModeAccepts(std::function<bool(const VVideoConfig&)> accept) { F().accept = std::move(accept); }
int InitCalls() { return F().initCalls; }
int ModeCalls() { return F().modeCalls; }
void Reset() {
  // F() loads the environment's counts first if nobody has yet, so they are zeroed here and do not
  // come back later.
  auto& f = F();
  f.initFailures = f.modeFailures = 0;
  f.initCalls = f.modeCalls = 0;
  f.accept = nullptr;
}
}  // namespace video_faults
