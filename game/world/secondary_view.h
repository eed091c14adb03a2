#pragma once
// A second camera with its own render context and viewport in the first
// free engine context slot. Nothing in the game makes one yet.
#include <memory>

#include "platform/engine/math.h"

class VisContextCamera_cl;
class VisRenderContext_cl;
class VisionRenderLoop_cl;

class cSecondaryView {
 public:
  cSecondaryView() = default;
  ~cSecondaryView();
  cSecondaryView(const cSecondaryView&) = delete;
  cSecondaryView& operator=(const cSecondaryView&) = delete;

  // A view from eye towards target in the screen rectangle (pixels, y from
  // the top). False, with no view left, when the rectangle leaves the screen,
  // a view exists already, or no slot is free.
  bool Create(const VisVector_cl& eye, const VisVector_cl& target, const VisVector_cl& up, int x, int y, int width,
              int height);
  bool Remove();

  int GetSlot() const { return m_iSlot; }
  VisRenderContext_cl* GetContext() const { return m_pContext.get(); }
  VisContextCamera_cl* GetCamera() const { return m_pCamera.get(); }

 private:
  int m_iSlot = -1;
  std::unique_ptr<VisContextCamera_cl> m_pCamera;
  std::unique_ptr<VisRenderContext_cl> m_pContext;
  std::unique_ptr<VisionRenderLoop_cl> m_pLoop;
};
