/*
 * Renders the shadow casters into an off-screen texture from a fixed viewpoint and hands the
 * matching projection to the receiving shaders. Create builds the texture, a render context with
 * its camera and loop, and the two fill shaders, then puts the context into an engine slot. From
 * then on Update switches that slot on or off for the frame, and an active slot leads through the
 * loop object to Render. DepthTestUpdate runs separately, per shader pass, and finds its way back
 * to the pass through the context's user data. The setters may be called before Create, which
 * applies the stored values again.
 */
#include "game/world/depth_shadow_pass.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/model.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/texture.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"

cDepthShadowPass* g_pDepthShadowPass = nullptr;

namespace {
// Camera view into the target texture, no shared screen pass.
constexpr uint32_t kDepthRenderFlags = 0x108;
// A render target whose contents the engine never reloads.
constexpr int kRenderTargetFlag = 0x200;
// Stage kinds and coordinate sources of the receiving shaders.
constexpr int kStageEyeLinear = 4;
constexpr int kCoordProjectiveShadow = 10;
// The four taps of the filter, in texels of 1/1024.
constexpr float kTapOffsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
// The offset is fixed and does not follow the texture size: 1/1024 is half a texel of the 512
// texture and a quarter of a texel of the 256 one.
constexpr float kTexel = 1.0f / 1024.0f;

class cDepthLoop : public VisionRenderLoop_cl {
 public:
  explicit cDepthLoop(cDepthShadowPass* pass) : m_pPass(pass) {}
  void OnDoRenderLoop(void*) override { m_pPass->Render(); }

 private:
  // Not owned. The pass owns this loop and deletes it in Destroy, so the pointer does not outlive
  // its target.
  cDepthShadowPass* m_pPass;
};

// An entity without a model counts as opaque and gets the solid shader.
bool IsTranslucent(const VisBaseEntity_cl* e) {
  const VisModelInterface_cl* m = e->GetModel();
  return m && m->HasTranslucentSurfaces();
}
// Without a model the number is -1, which the descending sort in Render places behind the
// non-negative numbers of the same group.
int ModelNumber(const VisBaseEntity_cl* e) {
  const VisModelInterface_cl* m = e->GetModel();
  return m ? m->GetNumber() : -1;
}
}  // namespace

cDepthShadowPass::cDepthShadowPass() {
  Vision::Shaders.RegisterShaderCallbackPerRenderScene("DepthTestUpdate", &DepthTestUpdate);
}

cDepthShadowPass::~cDepthShadowPass() { Destroy(); }

bool cDepthShadowPass::Create(int smallTexture, int updatesPerSecond, int worldGeometry) {
  m_iSmallTexture = smallTexture;
  m_iUpdatesPerSecond = updatesPerSecond;
  m_iWorldGeometry = worldGeometry;
  Vision::Contexts.SetLeadingFlag(1);
  Vision::Renderer.SetHeightfields(1, 0, 3, 3);

  const int size = smallTexture ? 256 : 512;
  VisPBufferConfig_t config;
  const int words[16] = {2, size, size, 32, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 1};
  std::copy(words, words + 16, config.m_Words);
  m_Texture.Reset(Vision::TextureManager.CreatePBuffer("shadow", config, 0));
  if (!m_Texture) return false;
  m_Texture->SetResourceFlag(kRenderTargetFlag);

  m_pContext = std::make_unique<VisRenderContext_cl>("shadow");
  m_pCamera = std::make_unique<VisContextCamera_cl>();
  m_pContext->SetRenderFlags(kDepthRenderFlags);
  m_pContext->SetCamera(m_pCamera.get());
  m_pContext->SetRenderTarget(m_Texture.Get());
  m_pContext->SetMask(0, 0xFFFFFFFFu);
  m_pContext->SetMask(2, 0xFFFFFFFFu);
  m_pLoop = std::make_unique<cDepthLoop>(this);
  m_pContext->SetRenderLoop(m_pLoop.get());
  // DepthTestUpdate recognises the contexts of this class by the Owner type of their user data.
  m_pContext->SetUserData(new Owner(this));

  // The slot is taken last, once the context is complete. On failure m_iSlot is still -1, so
  // Destroy leaves the engine's slots alone and frees just what was built here.
  const int slot = Vision::Contexts.GetFirstFreeSlot();
  if (slot < 0) {
    Destroy();
    return false;
  }
  Vision::Contexts.SetContext(slot, m_pContext.get());
  m_iSlot = slot;

  VSingleShader shader;
  shader.m_fAlphaTestThreshold = Vision::Renderer.GetGlobalAlphaTestThreshold();
  shader.m_Technique = "DepthFillTransp";
  m_Transparent.Reset(Vision::Shaders.CreateShaderInstance(shader, nullptr, 0, 0));
  shader.m_Technique = "DepthFillSolid";
  m_Solid.Reset(Vision::Shaders.CreateShaderInstance(shader, nullptr, 0, 0));

  // 20 updates per second give an interval of 0.05; 0 gives an interval of 0, which is due on each
  // Update. Starting the accumulator at a full interval makes the first Update due at once.
  m_fInterval = updatesPerSecond > 0 ? 1.0f / static_cast<float>(updatesPerSecond) : 0.0f;
  m_fAccumulator = m_fInterval;
  // Values set before Create were merely stored, because there was no context or camera to receive
  // them. These calls push them through now.
  SetRange(m_fNear, m_fFar, m_fFov);
  SetPosition(m_vPosition);
  SetTarget(m_vTarget);
  return true;
}

// Can be called on a pass that is half built or already destroyed. The slot is emptied first, and
// just when it still holds this context, so that the engine does not keep a pointer to a deleted
// one. The context goes before the loop and camera it points to.
void cDepthShadowPass::Destroy() {
  if (m_iSlot >= 0) {
    if (Vision::Contexts.GetContext(m_iSlot) == m_pContext.get()) Vision::Contexts.SetContext(m_iSlot, nullptr);
    m_iSlot = -1;
  }
  m_Texture.Reset();
  if (m_pContext) m_pContext->SetUserData(nullptr);
  m_pContext.reset();
  m_pLoop.reset();
  m_pCamera.reset();
  m_Solid.Reset();
  m_Transparent.Reset();
}

// Turns the stored position and target into the orientation that both the camera and
// DepthTestUpdate use. Setting m_bChanged makes the next Update render without waiting for the
// interval.
void cDepthShadowPass::LookAt() {
  m_Orientation = VisMath_cl::MatrixLookAt(m_vPosition, m_vTarget);
  if (m_pCamera) m_pCamera->Set(m_Orientation, m_vPosition);
  m_bChanged = true;
}

void cDepthShadowPass::SetPosition(const VisVector_cl& position) {
  m_vPosition = position;
  LookAt();
}

void cDepthShadowPass::SetTarget(const VisVector_cl& target) {
  m_vTarget = target;
  SetPosition(m_vPosition);
}

// The same angle serves both axes because the texture is square. It is the full opening angle in
// degrees, as the half-angle formula in DepthTestUpdate shows.
void cDepthShadowPass::SetRange(float nearPlane, float farPlane, float fov) {
  m_fNear = nearPlane;
  m_fFar = farPlane;
  m_fFov = fov;
  if (m_pContext) {
    m_pContext->SetClipPlanes(nearPlane, farPlane);
    m_pContext->SetFOV(fov, fov);
  }
  m_bChanged = true;
}

void cDepthShadowPass::Update(float dt) {
  m_fAccumulator += dt;
  const bool due = m_fAccumulator >= m_fInterval || m_bChanged;
  if (due) {
    // The remainder is kept so the rhythm does not drift: with an interval of 0.1, an accumulator
    // of 0.07 plus a dt of 0.05 is due and leaves 0.02. After a long frame, 0.35 leaves 0.05 and
    // the missed updates are dropped. An interval of 0 must not reach fmod, whose result would be
    // NaN.
    m_fAccumulator = m_fInterval <= 0.0f ? 0.0f : std::fmod(m_fAccumulator, m_fInterval);
    m_bChanged = false;
  }
  if (m_iSlot >= 0) Vision::Contexts.SetSlotActive(m_iSlot, due);
}

void cDepthShadowPass::Render() {
  auto& helper = Vision::RenderLoopHelper;
  // The depth offset applies to everything drawn into this texture. It is renderer state, so it is
  // set back to zero at the end or later passes would draw with it.
  Vision::Renderer.SetPolygonZOffset(2.0f, 4.0f);
  helper.ClearScreen(0);
  if (m_iWorldGeometry) helper.RenderPrimitivesWithShader(m_Solid.Get());

  VisEntityCollection_cl& visible = m_Visible;
  helper.GetVisibleEntities(visible);
  VisEntityCollection_cl& casters = m_Casters;
  casters.Clear();
  for (int i = 0; i < visible.GetNumEntries(); ++i)
    if (visible.GetEntry(i)->GetCastShadows()) casters.AppendEntry(visible.GetEntry(i));
  // Translucent models first, then by model, so each model's entities and
  // each shader are drawn together.
  std::sort(casters.GetDataPtr(), casters.GetDataPtr() + casters.GetNumEntries(),
            [](const VisBaseEntity_cl* a, const VisBaseEntity_cl* b) {
              // Translucent model 3 with opaque models 5 and 7 sorts as 3, 7, 5. Equal entries
              // return false both ways, which std::sort requires.
              const bool ta = IsTranslucent(a), tb = IsTranslucent(b);
              if (ta != tb) return ta;
              return ModelNumber(a) > ModelNumber(b);
            });
  for (int i = 0; i < casters.GetNumEntries(); ++i) {
    VisBaseEntity_cl* e = casters.GetEntry(i);
    helper.RenderEntityWithShaders(e, 1, IsTranslucent(e) ? m_Transparent.Get() : m_Solid.Get());
  }
  Vision::Renderer.SetPolygonZOffset(0.0f, 0.0f);
}

// Fills the texture matrices and planes of one shader pass from the shadow view. Passes drawn in a
// context whose user data is not an Owner are left untouched.
void cDepthShadowPass::DepthTestUpdate(VisShaderPass_cl* pass, VisRenderContext_cl* context) {
  if (!pass || !context) return;
  auto* owner = dynamic_cast<Owner*>(context->GetUserData());
  if (!owner || !owner->m_pPass) return;
  const cDepthShadowPass& p = *owner->m_pPass;
  const float* E = Vision::World.GetInverseEyeMatrix();
  // Unit vector from the target back towards the shadow camera.
  VisVector_cl d = p.m_vPosition - p.m_vTarget;
  d.Normalize();

  const VisMatrix3x3_cl& o = p.m_Orientation;
  // The columns of the orientation are the axes of the shadow view in world space.
  const VisVector_cl right(o(0, 0), o(1, 0), o(2, 0)), up(o(0, 1), o(1, 1), o(2, 1)),
      forward(o(0, 2), o(1, 2), o(2, 2));
  // Cotangent of half the opening angle: 12 degrees give 1 / tan(6 degrees), about 9.51.
  const float f = 1.0f / std::tan(static_cast<float>(M_PI) * p.m_fFov / 360.0f);
  const VisVector_cl& pos = p.m_vPosition;

  VisShaderTextureStage_t* first = nullptr;
  int projective = 0;
  for (auto& stage : pass->m_Stages) {
    if (stage.m_iKind == kStageEyeLinear) {
      stage.m_bUseTextureMatrix = true;
      std::copy(E, E + 16, stage.m_TextureMatrix);
      float* T = stage.m_TextureMatrix;
      // Elements 0, 4 and 8 become the eye matrix projected on d, with the y and z terms crossed
      // and x negated. The remaining elements keep the copied values, except for the group zeroed
      // below.
      T[0] = d.y * E[2] + d.z * E[1] - d.x * E[0];
      T[4] = d.y * E[6] + d.z * E[5] - d.x * E[4];
      T[8] = d.y * E[10] + d.z * E[9] - d.x * E[8];
      T[1] = T[5] = T[9] = T[13] = 0.0f;
    }
    if (stage.m_iCoordinateSource != kCoordProjectiveShadow) continue;
    if (!first) {
      first = &stage;
      // S and T measure the sideways and upward distance from the shadow camera, scaled by f, and
      // Q the distance ahead. At 12 degrees a point 20000 ahead and 2102 to the right gives S of
      // about 20000, so S / Q is 1, the edge of the view.
      const VisVector_cl fr = right * f, fu = up * f;
      const float s[4] = {fr.x, fr.y, fr.z, -pos.Dot(fr)};
      const float t[4] = {fu.x, fu.y, fu.z, -pos.Dot(fu)};
      const float r[4] = {0, 0, 0, 1};
      const float q[4] = {forward.x, forward.y, forward.z, -pos.Dot(forward)};
      std::copy(s, s + 4, stage.m_PlaneS);
      std::copy(t, t + 4, stage.m_PlaneT);
      std::copy(r, r + 4, stage.m_PlaneR);
      std::copy(q, q + 4, stage.m_PlaneQ);
      // Taken as R * [10] + Q * [14] and divided by Q, these give depth 0 at the near plane and 1
      // at the far plane. For 17000 and 24000 they are about -58285.7 and 3.42857; at Q = 24000
      // the sum is 24000, so the quotient is 1.
      stage.m_TextureMatrix[10] = p.m_fNear / (p.m_fNear / p.m_fFar - 1.0f);
      stage.m_TextureMatrix[14] = 1.0f - stage.m_TextureMatrix[10] / p.m_fFar;
    } else {
      std::copy(first->m_PlaneS, first->m_PlaneS + 4, stage.m_PlaneS);
      std::copy(first->m_PlaneT, first->m_PlaneT + 4, stage.m_PlaneT);
      std::copy(first->m_PlaneR, first->m_PlaneR + 4, stage.m_PlaneR);
      std::copy(first->m_PlaneQ, first->m_PlaneQ + 4, stage.m_PlaneQ);
      std::copy(first->m_TextureMatrix, first->m_TextureMatrix + 16, stage.m_TextureMatrix);
      // Stages past the four taps sample the centre again.
      if (projective <= 4) {
        // The first projective stage has been counted already, so the second one arrives with
        // projective = 1 and takes tap 0. The matrix was copied afresh just above, so the offsets
        // do not add up from call to call.
        stage.m_TextureMatrix[12] += kTapOffsets[projective - 1][0] * kTexel;
        stage.m_TextureMatrix[13] += kTapOffsets[projective - 1][1] * kTexel;
      }
    }
    ++projective;
  }
  // Done once per shader pass, with m_fMarker as the record. The projective branch does not write
  // elements 12 and 13 of the first projective stage, so the values stay there on later calls.
  if (pass->m_fMarker < 0.5f && !pass->m_Stages.empty()) {
    pass->m_Stages[0].m_TextureMatrix[12] = 0.4995f;
    pass->m_Stages[0].m_TextureMatrix[13] = 0.4995f;
    pass->m_fMarker = 1.0f;
  }
}
