#include <memory>

#include "platform/engine/frame_pacer.h"
#include "platform/engine/video.h"
#include "platform/win32/environment.h"

namespace {
// Headless: no window, frames are only counted. With a frame budget the
// window reports itself closed once that many frames were presented, and
// frames go as fast as they can, as they do with a fixed frame rate (each
// frame then is a set span of game time); otherwise the run is paced like a
// 60 Hz display, so an open-ended headless run does not spin a core.
class NullVideoBackend final : public VideoBackend {
 public:
  NullVideoBackend(long budget, bool paced) : m_Budget(budget), m_bPaced(paced) {}
  const char* Name() const override { return "null"; }
  bool OpenWindow(const char*) override {
    m_Open = true;
    return true;
  }
  bool SetMode(const VVideoConfig&) override { return m_Open; }
  bool Resize(int, int) override { return m_Open; }
  void Present() override {
    ++m_Presented;
    if (m_bPaced) m_Pacer.Wait();
  }
  void PumpMessages() override {}
  bool CloseRequested() const override { return m_Budget >= 0 && m_Presented >= m_Budget; }
  void CloseWindow() override { m_Open = false; }
  HWND WindowHandle() const override { return m_Open ? const_cast<NullVideoBackend*>(this) : nullptr; }
  void SetCursorVisible(bool) override {}

 private:
  long m_Budget;
  bool m_bPaced;
  long m_Presented = 0;
  FramePacer m_Pacer;
  bool m_Open = false;
};
}  // namespace

std::unique_ptr<VideoBackend> CreateNullVideoBackend(long frameBudget) {
  return std::make_unique<NullVideoBackend>(frameBudget, frameBudget < 0 && platform_env::FixedFrameRate() == 0);
}
