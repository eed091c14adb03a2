#pragma once
// The main view of a mission: a render context in engine slot 0 with the
// main camera, the whole screen, the renderer's field of view and clip
// planes, drawn by the glow render loop.
#include <memory>

class VisRenderContext_cl;
class cGlowRenderLoop;

class cSceneView {
 public:
  // Sets up the context and loop and puts the context into slot 0.
  cSceneView();
  // Releases loop and context and empties every engine context slot.
  ~cSceneView();
  cSceneView(const cSceneView&) = delete;
  cSceneView& operator=(const cSceneView&) = delete;

  VisRenderContext_cl* GetContext() const { return m_pContext.get(); }
  cGlowRenderLoop* GetRenderLoop() const { return m_pLoop.get(); }

 private:
  std::unique_ptr<VisRenderContext_cl> m_pContext;
  std::unique_ptr<cGlowRenderLoop> m_pLoop;
};
