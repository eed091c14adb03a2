#pragma once
// The depth shadow pass: the scene's shadow casters seen from the sun,
// rendered into an off-screen depth texture "shadow", and the projection
// the shadow-receiving shaders need to look that texture up (the render
// scene callback "DepthTestUpdate").
#include <memory>

#include "platform/engine/math.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/resource.h"
#include "platform/engine/resource_manager.h"

class VisContextCamera_cl;
class VisRenderContext_cl;
class VisShaderPass_cl;
class VisTextureObject_cl;
class VisionRenderLoop_cl;

class cDepthShadowPass {
 public:
  // Registers the "DepthTestUpdate" callback.
  cDepthShadowPass();
  // A pass still set up is destroyed (its slot emptied) first.
  ~cDepthShadowPass();
  cDepthShadowPass(const cDepthShadowPass&) = delete;
  cDepthShadowPass& operator=(const cDepthShadowPass&) = delete;

  // smallTexture: 256 x 256 instead of 512 x 512; updatesPerSecond 0: every
  // frame; worldGeometry: the opaque world is drawn into the texture too.
  // False when the texture cannot be made or no context slot is free.
  bool Create(int smallTexture, int updatesPerSecond, int worldGeometry);
  void Destroy();
  void SetPosition(const VisVector_cl& position);
  void SetTarget(const VisVector_cl& target);
  void SetRange(float nearPlane, float farPlane, float fov);
  // Decides whether the pass renders this frame (its slot's active bit).
  void Update(float dt);
  void SetChanged() { m_bChanged = true; }

  // The shader callback (public for the renderer's tests).
  static void DepthTestUpdate(VisShaderPass_cl* pass, VisRenderContext_cl* context);

  bool IsChanged() const { return m_bChanged; }
  int GetSlot() const { return m_iSlot; }
  VisTextureObject_cl* GetTexture() const { return m_Texture.Get(); }
  VisRenderContext_cl* GetContext() const { return m_pContext.get(); }
  VisContextCamera_cl* GetCamera() const { return m_pCamera.get(); }
  VisShaderPass_cl* GetSolidShader() const { return m_Solid.Get(); }
  VisShaderPass_cl* GetTransparentShader() const { return m_Transparent.Get(); }
  float GetAccumulator() const { return m_fAccumulator; }
  float GetInterval() const { return m_fInterval; }
  const VisVector_cl& GetPosition() const { return m_vPosition; }
  const VisVector_cl& GetTarget() const { return m_vTarget; }
  const VisMatrix3x3_cl& GetOrientation() const { return m_Orientation; }
  float GetNear() const { return m_fNear; }
  float GetFar() const { return m_fFar; }
  float GetFOV() const { return m_fFov; }
  bool DrawsWorldGeometry() const { return m_iWorldGeometry != 0; }

  // Draws the casters (the render loop of the pass's context calls it).
  void Render();

 private:
  // What the context's user data holds: the pass it belongs to.
  class Owner : public VRefCounter {
   public:
    explicit Owner(cDepthShadowPass* pass) : m_pPass(pass) {}
    cDepthShadowPass* m_pPass;
  };
  void LookAt();

  bool m_bChanged = true;
  int m_iSlot = -1;
  int m_iSmallTexture = 0, m_iUpdatesPerSecond = 0, m_iWorldGeometry = 0;
  VSmartPtr<VisTextureObject_cl> m_Texture;
  std::unique_ptr<VisRenderContext_cl> m_pContext;
  std::unique_ptr<VisContextCamera_cl> m_pCamera;
  std::unique_ptr<VisionRenderLoop_cl> m_pLoop;
  float m_fAccumulator = 1.0f, m_fInterval = 0.0f;
  VisVector_cl m_vPosition, m_vTarget;
  VisMatrix3x3_cl m_Orientation;
  float m_fNear = 17000.0f, m_fFar = 24000.0f, m_fFov = 12.0f;
  VSmartPtr<VisShaderPass_cl> m_Solid, m_Transparent;
  // The entities seen and the shadow casters among them, kept from one
  // render to the next so a frame builds no new lists.
  VisEntityCollection_cl m_Visible{0, 1024}, m_Casters{0, 1024};
};

// The pass of the running mission while depth shadows are on; the
// terrain's switch makes and deletes it.
extern cDepthShadowPass* g_pDepthShadowPass;
