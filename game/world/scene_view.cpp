#include "game/world/scene_view.h"

#include "game/app/app_globals.h"
#include "game/world/glow_render_loop.h"
#include "platform/engine/context.h"
#include "platform/engine/vision.h"

namespace {
// Full-screen view with the scene's visibility and shading.
constexpr uint32_t kSceneRenderFlags = 0x3D08;
}  // namespace

cSceneView::cSceneView() {
  m_pPrevious = Vision::Contexts.GetContext(0);
  m_iPreviousLeadingFlag = Vision::Contexts.GetLeadingFlag();
  Vision::Contexts.SetLeadingFlag(1);
  m_pContext = std::make_unique<VisRenderContext_cl>("scene");
  m_pContext->SetCamera(g_App.m_pCamera);
  m_pContext->SetRenderTarget(nullptr);
  m_pContext->SetViewport(0, 0, Vision::Video.GetScreenWidth(), Vision::Video.GetScreenHeight());
  float fovX = 0, fovY = 0;
  Vision::Renderer.GetFinalFOV(fovX, fovY);
  m_pContext->SetFOV(fovX, fovY);
  m_pContext->SetClipPlanes(Vision::Renderer.GetNearClipPlane(), Vision::Renderer.GetFarClipPlane());
  m_pContext->SetRenderFlags(kSceneRenderFlags);
  for (int i = 0; i < VisRenderContext_cl::kMasks; ++i) m_pContext->SetMask(i, 0xFFFFFFFFu);
  m_pLoop = std::make_unique<cGlowRenderLoop>();
  m_pContext->SetRenderLoop(m_pLoop.get());
  Vision::Contexts.SetContext(0, m_pContext.get());
}

cSceneView::~cSceneView() {
  // The slots go first so no slot points at the context while it dies.
  // Other slots (the shadow pass) belong to their own owners.
  for (int i = 0; i < VisContextTable_cl::kSlots; ++i)
    if (Vision::Contexts.GetContext(i) == m_pContext.get()) Vision::Contexts.SetContext(i, nullptr);
  if (!Vision::Contexts.GetContext(0)) Vision::Contexts.SetContext(0, m_pPrevious);
  Vision::Contexts.SetLeadingFlag(m_iPreviousLeadingFlag);
  m_pLoop.reset();
  m_pContext.reset();
}
