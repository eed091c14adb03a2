#include <memory>

#include "platform/engine/video.h"

namespace {
// Headless: no window, frames are only counted. With a frame budget the
// window reports itself closed once that many frames were presented.
class NullVideoBackend final : public VideoBackend {
 public:
  explicit NullVideoBackend(long budget) : m_Budget(budget) {}
  const char* Name() const override { return "null"; }
  bool OpenWindow(const char*) override {
    m_Open = true;
    return true;
  }
  bool SetMode(const VVideoConfig&) override { return m_Open; }
  bool Resize(int, int) override { return m_Open; }
  void Present() override { ++m_Presented; }
  void PumpMessages() override {}
  bool CloseRequested() const override { return m_Budget >= 0 && m_Presented >= m_Budget; }
  void CloseWindow() override { m_Open = false; }
  HWND WindowHandle() const override { return m_Open ? const_cast<NullVideoBackend*>(this) : nullptr; }
  void SetCursorVisible(bool) override {}

 private:
  long m_Budget;
  long m_Presented = 0;
  bool m_Open = false;
};
}  // namespace

std::unique_ptr<VideoBackend> CreateNullVideoBackend(long frameBudget) {
  return std::make_unique<NullVideoBackend>(frameBudget);
}
