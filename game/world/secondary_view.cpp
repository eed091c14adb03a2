/*
 * Shows a second camera's view in a rectangle of the screen. Create builds the camera, context and
 * loop, links them and only then enters the context in a free engine slot. Its failure paths go
 * through Remove, so the object holds either a whole view or none. The loop clears the viewport
 * before the base loop draws.
 */
#include "game/world/secondary_view.h"

#include "platform/engine/context.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"

namespace {
// A view of its own that clears its viewport before the engine draws it.
constexpr uint32_t kSecondaryRenderFlags = 0x500;
constexpr int kClearViewport = 6;

class cSecondaryViewLoop : public VisionRenderLoop_cl {
 public:
  void OnDoRenderLoop(void* userData) override {
    VisRenderContext_cl* ctx = VisRenderContext_cl::GetCurrentContext();
    // The flag byte is 1 only around the clear and back at 0 before the base loop draws.
    if (ctx) ctx->SetFlagByte(1);
    Vision::RenderLoopHelper.ClearScreen(kClearViewport);
    if (ctx) ctx->SetFlagByte(0);
    VisionRenderLoop_cl::OnDoRenderLoop(userData);
  }
};
}  // namespace

cSecondaryView::~cSecondaryView() { Remove(); }

bool cSecondaryView::Create(const VisVector_cl& eye, const VisVector_cl& target, const VisVector_cl& up, int x, int y,
                            int width, int height) {
  const int sw = Vision::Video.GetScreenWidth(), sh = Vision::Video.GetScreenHeight();
  if (m_pContext || m_pCamera || x < 0 || y < 0 || width < 0 || height < 0 || x + width >= sw ||
      y + height >= sh) {
    Remove();
    return false;
  }
  m_pCamera = std::make_unique<VisContextCamera_cl>();
  m_pCamera->Set(VisMath_cl::MatrixLookAt(eye, target, up), eye);
  float fovX = 0, fovY = 0;
  Vision::Renderer.GetFinalFOV(fovX, fovY);
  m_pContext = std::make_unique<VisRenderContext_cl>(m_pCamera.get(), fovX, fovY, width, height,
                                                     Vision::Renderer.GetNearClipPlane(),
                                                     Vision::Renderer.GetFarClipPlane(), kSecondaryRenderFlags);
  m_pContext->SetRenderTarget(nullptr);
  // Turns y from the top into a distance from the bottom: on a screen 720 high, y 100 gives 620.
  m_pContext->SetViewport(x, sh - y, width, height);
  m_pLoop = std::make_unique<cSecondaryViewLoop>();
  m_pContext->SetRenderLoop(m_pLoop.get());
  for (int i = 0; i < VisRenderContext_cl::kMasks; ++i) m_pContext->SetMask(i, 0xFFFFFFFFu);
  const int slot = Vision::Contexts.GetFirstFreeSlot();
  if (slot < 0) {
    Remove();
    return false;
  }
  // Entered last, when target, viewport, masks and loop are already set.
  Vision::Contexts.SetContext(slot, m_pContext.get());
  m_iSlot = slot;
  return true;
}

bool cSecondaryView::Remove() {
  if (m_iSlot >= 0) {
    // Only our own context is taken out of the slot.
    if (Vision::Contexts.GetContext(m_iSlot) == m_pContext.get()) Vision::Contexts.SetContext(m_iSlot, nullptr);
    m_iSlot = -1;
  }
  // The context was given raw pointers to the loop and the camera, so it is released before them.
  m_pContext.reset();
  m_pLoop.reset();
  m_pCamera.reset();
  return true;
}
