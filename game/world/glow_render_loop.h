#pragma once
// The main view's render loop: the scene in the engine's pass order with
// its render hooks, then (unless switched off) a glow: the frame is copied
// into a texture, the glowing parts are rendered (or the scene is reused),
// shrunk to half size, blurred a number of times with a separable blur and
// added over the scene copy; the interface masks come last.
#include <memory>

#include "platform/engine/render_loop.h"
#include "platform/engine/resource.h"
#include "platform/engine/texture.h"

class VisScreenMask_cl;

class cGlowRenderLoop : public VisionRenderLoop_cl {
 public:
  // Glow modes: scene only; glow from a pass of the glowing parts; any
  // other value glows the scene itself.
  static constexpr int kModeSceneOnly = 0;
  static constexpr int kModeGlowSources = 1;

  cGlowRenderLoop();
  ~cGlowRenderLoop() override;
  cGlowRenderLoop(const cGlowRenderLoop&) = delete;
  cGlowRenderLoop& operator=(const cGlowRenderLoop&) = delete;

  void OnDoRenderLoop(void* userData) override;

  void SetMode(int mode) { m_iMode = mode; }
  int GetMode() const { return m_iMode; }
  void SetBlurPasses(int passes);
  int GetBlurPasses() const { return m_iBlurPasses; }
  // Blur step in pixels of the half-size image.
  void SetBlurStep(float step);
  float GetBlurStep() const { return m_fBlurStep; }
  void SetGlowParams(float a, float b, float c);
  void GetGlowParams(float& a, float& b, float& c) const;

  // The sizes the targets and masks were made for.
  int GetScreenWidth() const { return m_iWidth; }
  int GetScreenHeight() const { return m_iHeight; }
  enum Mask { SceneMask, DownsampleMask, HorizontalBlurMask, VerticalBlurMask, GlowMask, MaskCount };
  VisScreenMask_cl* GetMask(Mask which) const { return m_Masks[which].get(); }
  enum Target { SceneTexture, GlowTexture, BlurTexture, TargetCount };
  VisTextureObject_cl* GetTarget(Target which) const { return m_Targets[which].Get(); }

 private:
  // Sizes, targets and masks for the current screen size.
  void CreateTargets();
  void ScenePass(void* userData);
  void GlowSourcePass();
  void Glow();
  void RenderMasks(std::initializer_list<VisScreenMask_cl*> masks);

  VSmartPtr<VisTextureObject_cl> m_Targets[TargetCount];
  VisTextureUpload_t m_Records[TargetCount];
  std::unique_ptr<VisScreenMask_cl> m_Masks[MaskCount];
  int m_iWidth = 0, m_iHeight = 0;
  int m_iPow2Width = 0, m_iPow2Height = 0;
  int m_iHalfWidth = 0, m_iHalfHeight = 0;
  int m_iHalfPow2Width = 0, m_iHalfPow2Height = 0;
  int m_iMode = kModeGlowSources;
  float m_fBlurStep = 1.0f;
  float m_fGlowParams[3] = {0.0f, 4.0f, 4.0f};
  int m_iBlurPasses = 1;
  float m_fBlurPasses = 1.0f;
  std::unique_ptr<VisScreenMaskCollection_cl> m_pCollection;
};
