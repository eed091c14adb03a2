#include <SDL.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/frame_pacer.h"
#include "platform/engine/sdl_events.h"
#include "platform/engine/video.h"
#include "platform/engine/video_renderer.h"
#include "platform/win32/diagnostics.h"
#include "platform/win32/environment.h"

namespace sdl_events {
namespace {
// Never destroyed: exit handlers run in any order (an X error ends the
// program from inside Xlib), and a window or device torn down by one of
// them still removes its listener.
std::map<int, Listener>& Listeners() {
  static auto* listeners = new std::map<int, Listener>;
  return *listeners;
}
int g_nextId = 1;
}  // namespace
int AddListener(Listener listener) {
  int id = g_nextId++;
  Listeners()[id] = std::move(listener);
  return id;
}
void RemoveListener(int id) { Listeners().erase(id); }
void Dispatch(const SDL_Event& event) {
  for (auto& [id, listener] : Listeners()) listener(event);
}
}  // namespace sdl_events

namespace video_renderer {
namespace {
Factory& TheFactory() {
  static Factory factory;
  return factory;
}
}  // namespace
void SetFactory(Factory factory) { TheFactory() = std::move(factory); }
}  // namespace video_renderer

namespace {
class SdlVideoBackend final : public VideoBackend {
 public:
  // Unbudgeted runs without a fixed frame rate are paced at the display's
  // rate: where the buffer swap does not wait for the display (a virtual
  // display, a driver without sync) the game would otherwise draw as many
  // frames as a core allows, in the menu too.
  SdlVideoBackend(long budget, bool paced) : m_Budget(budget), m_bPaced(paced) {}
  ~SdlVideoBackend() override {
    CloseWindow();
    if (m_SdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool Start() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    m_SdlStarted = true;
    return true;
  }
  const char* Name() const override { return "sdl"; }
  bool OpenWindow(const char* title) override {
    if (m_pWindow) return true;
    if (auto& factory = video_renderer::TheFactory()) {
      // A renderer that cannot start leaves the plain window below.
      if (auto drawer = factory()) {
        Uint32 flags = drawer->PrepareWindow();
        m_pWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768,
                                     SDL_WINDOW_HIDDEN | flags);
        if (m_pWindow && drawer->Attach(m_pWindow)) {
          m_pDrawer = std::move(drawer);
          return true;
        }
        diagnostics::Console(std::string("velmora: no renderer in the window: ") + SDL_GetError() + "\n");
        if (m_pWindow) SDL_DestroyWindow(m_pWindow);
        m_pWindow = nullptr;
      }
    }
    m_pWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768, SDL_WINDOW_HIDDEN);
    if (!m_pWindow) return false;
    m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, 0);
    return true;
  }
  bool SetMode(const VVideoConfig& config) override {
    if (!m_pWindow) return false;
    SDL_SetWindowSize(m_pWindow, config.m_iXRes, config.m_iYRes);
    // A desktop-sized window stands in for an exclusive mode so that a
    // failed mode change never leaves the desktop at another resolution.
    SDL_SetWindowFullscreen(m_pWindow, config.m_bFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowWindow(m_pWindow);
    if (m_pDrawer) m_pDrawer->SetMode(config.m_iXRes, config.m_iYRes, config.m_bWaitVRetrace);
    m_bWaitRetrace = config.m_bWaitVRetrace;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(m_pWindow);
    m_Pacer.SetRate(display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 60);
    return true;
  }
  bool Resize(int width, int height) override {
    if (!m_pWindow) return false;
    SDL_SetWindowSize(m_pWindow, width, height);
    if (m_pDrawer) m_pDrawer->SetMode(width, height, m_bWaitRetrace);
    return true;
  }
  void Present() override {
    ++m_Presented;
    if (m_pDrawer) {
      m_pDrawer->Present();
    } else if (m_pRenderer) {
      SDL_SetRenderDrawColor(m_pRenderer, 0, 0, 0, 255);
      SDL_RenderClear(m_pRenderer);
      SDL_RenderPresent(m_pRenderer);
    }
    if (m_bPaced && m_pWindow) m_Pacer.Wait();
  }
  void PumpMessages() override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) m_Closed = true;
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) m_Closed = true;
      sdl_events::Dispatch(e);
    }
  }
  bool CloseRequested() const override { return m_Closed || (m_Budget >= 0 && m_Presented >= m_Budget); }
  bool ReadFrame(int x, int y, int width, int height, std::uint8_t* rgb) override {
    return m_pDrawer && m_pDrawer->ReadFrame(x, y, width, height, rgb);
  }
  void CloseWindow() override {
    if (m_pDrawer) m_pDrawer->Detach();
    m_pDrawer.reset();
    if (m_pRenderer) SDL_DestroyRenderer(m_pRenderer);
    if (m_pWindow) SDL_DestroyWindow(m_pWindow);
    m_pRenderer = nullptr;
    m_pWindow = nullptr;
  }
  HWND WindowHandle() const override { return m_pWindow; }
  void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

 private:
  long m_Budget;
  bool m_bPaced;
  FramePacer m_Pacer;
  long m_Presented = 0;
  bool m_Closed = false;
  bool m_SdlStarted = false;
  SDL_Window* m_pWindow = nullptr;
  SDL_Renderer* m_pRenderer = nullptr;
  std::unique_ptr<VideoRenderer> m_pDrawer;
  bool m_bWaitRetrace = true;
};
}  // namespace

std::unique_ptr<VideoBackend> CreateSdlVideoBackend(long frameBudget) {
  auto backend = std::make_unique<SdlVideoBackend>(frameBudget, frameBudget < 0 && platform_env::FixedFrameRate() == 0);
  if (!backend->Start()) {
    diagnostics::Console(std::string("velmora: SDL video: ") + SDL_GetError() + "\n");
    return nullptr;
  }
  return backend;
}
