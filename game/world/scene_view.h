#pragma once
// The main view of a mission: a render context in engine slot 0 with the
// main camera, the whole screen, the renderer's field of view and clip
// planes, drawn by the glow render loop.
#include <cstdint>
#include <memory>

class VisRenderContext_cl;
class cGlowRenderLoop;

class cSceneView {
 public:
  // Sets up the context and loop and puts the context into slot 0.
  cSceneView();
  // Empties the slots that hold the view's context, gives slot 0 back to
  // the context it held before (start-up's main context, so the scene is
  // still drawn without the view) and releases loop and context.
  ~cSceneView();
  cSceneView(const cSceneView&) = delete;
  cSceneView& operator=(const cSceneView&) = delete;

  VisRenderContext_cl* GetContext() const { return m_pContext.get(); }
  cGlowRenderLoop* GetRenderLoop() const { return m_pLoop.get(); }

 private:
  std::unique_ptr<VisRenderContext_cl> m_pContext;
  std::unique_ptr<cGlowRenderLoop> m_pLoop;
  VisRenderContext_cl* m_pPrevious = nullptr;  // slot 0's context before the view
  uint8_t m_iPreviousLeadingFlag = 0;
};
