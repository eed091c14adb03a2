/*
 * Draws the scene and, unless the mode is scene only, lays a blurred glow over it. ScenePass draws
 * the world, then Glow copies the screen to a texture, may redraw the glow sources, shrinks that
 * picture to half size, blurs it in place and puts scene and glow back together. The screen itself
 * is the work surface, with CopyToTexture saving the result of one step for the next, so the order
 * of draws and copies matters. Targets and masks depend on the screen size and are rebuilt by
 * OnDoRenderLoop when it changes.
 */
#include "game/world/glow_render_loop.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "game/app/constants.h"
#include "platform/engine/context.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"

namespace {
VisRenderLoopHelper_cl& Helper() { return Vision::RenderLoopHelper; }
void Hook(int h) { Vision::Callbacks.OnRenderHook.TriggerCallbacks(h); }

// Six decimals with halves rounded away from zero, so a parameter text is
// the same on every C library (glibc's "%f" rounds 0.0078125 to even).
std::string Fixed6(double v) {
  char buf[64];
  // Such values go straight to printf, as llround has no valid result for infinity, NaN or numbers
  // too big for long long. Below 1e12 the scaled value stays under 1e18, which fits.
  if (!std::isfinite(v) || std::fabs(v) >= 1e12) {
    std::snprintf(buf, sizeof(buf), "%f", v);
    return buf;
  }
  // 0.0078125 scales to 7812.5, rounds to 7813 and prints as "0.007813". The sign is added
  // separately and dropped when the value rounds to zero, so no "-0.000000" appears.
  const long long n = std::llround(std::fabs(v) * 1e6);
  std::snprintf(buf, sizeof(buf), "%s%lld.%06lld", (v < 0 && n != 0) ? "-" : "", n / 1000000, n % 1000000);
  return buf;
}

using G = VisPrimitiveGroup;
using S = VisPrimitiveStage;
}  // namespace

// The library is loaded before effects are assigned by name, and the targets are created before
// SetBlurStep and SetGlowParams, which write to the masks and use the texture width.
cGlowRenderLoop::cGlowRenderLoop() {
  Vision::Shaders.LoadShaderFXLibFile("Glow.VSF", 0);
  CreateTargets();
  SetBlurStep(1.0f);
  SetGlowParams(0.0f, 4.0f, 4.0f);
  SetMode(kModeGlowSources);
  SetBlurPasses(1);
}

cGlowRenderLoop::~cGlowRenderLoop() {
  // Masks are released here, while the textures they were given are still held by m_Targets.
  for (auto& m : m_Masks) m.reset();
}

// Builds textures, copy records and masks for the current screen size. A 1280 x 720 screen gets
// 2048 x 1024 textures, and its 640 x 360 half image a 1024 x 512 one. The new masks carry no
// effects, so SetBlurStep and SetGlowParams must follow.
void cGlowRenderLoop::CreateTargets() {
  m_iWidth = Vision::Video.GetScreenWidth();
  m_iHeight = Vision::Video.GetScreenHeight();
  m_iPow2Width = static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(m_iWidth)));
  m_iPow2Height = static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(m_iHeight)));
  m_iHalfWidth = m_iWidth / 2;
  m_iHalfHeight = m_iHeight / 2;
  m_iHalfPow2Width = static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(m_iHalfWidth)));
  m_iHalfPow2Height = static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(m_iHalfHeight)));

  static constexpr const char* kNames[TargetCount] = {"SceneTexture", "GlowTexture", "BlurTexture"};
  for (int t = 0; t < TargetCount; ++t) {
    const bool half = t == BlurTexture;
    m_Records[t] = VisTextureUpload_t{};
    m_Targets[t].Reset(Vision::TextureManager.CreateEmpty2DTextureObject(
        kNames[t], half ? m_iHalfPow2Width : m_iPow2Width, half ? m_iHalfPow2Height : m_iPow2Height));
    Vision::TextureManager.GetInfoFromTextureObject(m_Targets[t].Get(), m_Records[t]);
  }

  struct MaskSource {
    // Here `half` is the size at which the mask is drawn, not the size of its texture: the last
    // entry stretches the half-size blur texture over the full screen.
    Target target;
    bool half;
  };
  static constexpr MaskSource kMasks[MaskCount] = {
      {SceneTexture, false}, {GlowTexture, true}, {BlurTexture, true}, {BlurTexture, true}, {BlurTexture, false}};
  for (int i = 0; i < MaskCount; ++i) {
    const float w = static_cast<float>(kMasks[i].half ? m_iHalfWidth : m_iWidth);
    const float h = static_cast<float>(kMasks[i].half ? m_iHalfHeight : m_iHeight);
    auto mask = std::make_unique<VisScreenMask_cl>();
    mask->SetTextureObject(m_Targets[kMasks[i].target].Get());
    mask->SetPos(0, 0);
    mask->SetTargetSize(w, h);
    mask->SetTextureRange(0, h, w, 0);
    mask->SetTransparency(VIS_TRANSP_NONE);
    mask->SetAlphaValue(1.0f);
    mask->SetVisible(false);
    mask->SetUseTexelShift(false);
    mask->SetDepthWrite(false);
    mask->SetWrapping(false, false);
    m_Masks[i] = std::move(mask);
  }
  // The glow is added to the scene picture that RenderMasks draws just before it.
  m_Masks[GlowMask]->SetTransparency(VIS_TRANSP_ADDITIVE);

  // The images sit in the lower left of their power-of-two textures, rows
  // upwards.
  const float fullW = static_cast<float>(m_iWidth), fullPow2H = static_cast<float>(m_iPow2Height);
  const float fullH = static_cast<float>(m_iHeight);
  // On a 720 high screen with a 1024 high texture the vertical range runs from 1024 to 304, so
  // exactly 720 rows are shown, top and bottom swapped.
  for (Mask m : {SceneMask, DownsampleMask})
    m_Masks[m]->SetTextureRange(0, fullPow2H, fullW, fullPow2H - fullH);
  const float halfW = static_cast<float>(m_iHalfWidth), halfPow2H = static_cast<float>(m_iHalfPow2Height);
  const float halfH = static_cast<float>(m_iHalfHeight);
  // Likewise for the half image: 360 rows in a 512 high texture run from 512 to 152.
  for (Mask m : {HorizontalBlurMask, VerticalBlurMask, GlowMask})
    m_Masks[m]->SetTextureRange(0, halfPow2H, halfW, halfPow2H - halfH);
}

void cGlowRenderLoop::SetBlurPasses(int passes) {
  m_iBlurPasses = passes;
  m_fBlurPasses = static_cast<float>(passes);
}

void cGlowRenderLoop::SetBlurStep(float step) {
  // Converts a step in texels to texture coordinates: 1 texel of a 1024 wide texture is passed to
  // the shader as 0.000977.
  const float u = m_iHalfPow2Width > 0 ? step / static_cast<float>(m_iHalfPow2Width) : 0.0f;
  const std::string h = "BlurStep=" + Fixed6(u) + ",0,0,0;";
  const std::string v = "BlurStep=0," + Fixed6(u) + ",0,0;";
  Vision::Shaders.AssignFXToScreenMask("Blur", h.c_str(), m_Masks[HorizontalBlurMask].get(), nullptr);
  Vision::Shaders.AssignFXToScreenMask("Blur", v.c_str(), m_Masks[VerticalBlurMask].get(), nullptr);
  m_fBlurStep = step;
  for (Mask m : {HorizontalBlurMask, VerticalBlurMask}) {
    // The blur masks reach one step beyond the half image on each side: with step 1 a 640 x 360
    // image is drawn from -1, -1 at 642 x 362.
    m_Masks[m]->SetPos(-step, -step);
    m_Masks[m]->SetTargetSize(static_cast<float>(m_iHalfWidth) + 2 * step, static_cast<float>(m_iHalfHeight) + 2 * step);
  }
}

// The values are also kept as numbers, because OnDoRenderLoop has to assign the effect again to a
// newly made glow mask.
void cGlowRenderLoop::SetGlowParams(float a, float b, float c) {
  const std::string text = "GlowParams=" + Fixed6(a) + "," + Fixed6(b) + "," + Fixed6(c) + ",0.0;";
  Vision::Shaders.AssignFXToScreenMask("Glow", text.c_str(), m_Masks[GlowMask].get(), nullptr);
  m_fGlowParams[0] = a;
  m_fGlowParams[1] = b;
  m_fGlowParams[2] = c;
}

void cGlowRenderLoop::GetGlowParams(float& a, float& b, float& c) const {
  a = m_fGlowParams[0];
  b = m_fGlowParams[1];
  c = m_fGlowParams[2];
}

// Draws the full scene from back to front in kind: opaque world and entities, then lit and unlit
// translucent surfaces, particles and foreground entities. Between these groups the render hooks
// fire, giving callbacks their place in the order.
void cGlowRenderLoop::ScenePass(void*) {
  auto& r = Vision::Renderer;
  Helper().ClearScreen(0);
  VisSky_cl* sky = VisSky_cl::GetActiveSky();
  // The argument is false just when there is an active sky that is marked as always visible; with
  // no sky it is true.
  Helper().RenderSky(!(sky && sky->IsAlwaysVisible()));
  const auto meshes = Helper().GetVisibleMeshBufferObjects();
  // Callbacks for a hook run before the mesh buffers drawn with the same value. The list of meshes
  // is gathered once and reused for the whole pass.
  auto hookAndMeshes = [&](int h) {
    Hook(h);
    Helper().RenderMeshBufferObjects(meshes, h);
  };
  hookAndMeshes(0x2);
  Helper().RenderPrimitives(G::Opaque, S::SurfaceShaders, 1);
  Helper().RenderPrimitives(G::Opaque, S::PrimitiveShaders, 1);
  hookAndMeshes(0x8);
  Helper().RenderPrimitives(G::Opaque, S::BasePass, 1);
  if (r.m_bShadowsOnWorld && r.m_bEntitiesCastShadows && r.m_bFakeShadows && !r.m_bModelSelfShadowing)
    DrawFakeShadows();
  DrawEntitiesShaders(1);
  DrawEntitiesBasePass();
  hookAndMeshes(0x20);
  Helper().PerformHardwareOcclusionQuery();
  Helper().RenderPrimitives(G::TranslucentLit, S::SurfaceShaders, 1);
  Helper().RenderPrimitives(G::TranslucentLit, S::PrimitiveShaders, 1);
  Helper().RenderPrimitives(G::TranslucentLit, S::BasePass, 3);
  hookAndMeshes(0x80);
  Helper().RenderModifiableLights();
  Helper().RenderWallMarks();
  DrawStaticShadows();
  if (r.m_bCollapsedLightOnWorld) DrawCollapsedLightOnWorldGeometry();
  if (r.m_bCollapsedLightOnModels) DrawCollapsedLightOnLightmappedEntities();
  // Skipped only when both collapsed flags are on. With one of them on, its collapsed pass and
  // this one both run.
  if (!(r.m_bCollapsedLightOnWorld && r.m_bCollapsedLightOnModels)) DrawUncollapsedDynamicLight();
  Helper().RenderPrimitives(G::Opaque, S::SurfaceShaders, 2);
  Helper().RenderPrimitives(G::Opaque, S::PrimitiveShaders, 2);
  DrawEntitiesShaders(0);
  Helper().RenderPrimitives(G::TranslucentLit, S::SurfaceShaders, 2);
  Helper().RenderPrimitives(G::TranslucentLit, S::PrimitiveShaders, 2);
  // Mesh buffers are drawn for 0x200 without triggering the hook callbacks.
  Helper().RenderMeshBufferObjects(meshes, 0x200);
  Helper().RenderPrimitives(G::TranslucentUnlit, S::SurfaceShaders, 1);
  Helper().RenderPrimitives(G::TranslucentUnlit, S::PrimitiveShaders, 1);
  Helper().RenderPrimitives(G::TranslucentUnlit, S::BasePass, 2);
  hookAndMeshes(0x800);
  Helper().RenderPrimitives(G::TranslucentUnlit, S::SurfaceShaders, 2);
  Helper().RenderPrimitives(G::TranslucentUnlit, S::PrimitiveShaders, 2);
  hookAndMeshes(0x8000);
  Helper().RenderParticleSystems();
  hookAndMeshes(0x20000);
  if (r.m_bVisibility) Helper().RenderPortals();
  DrawForegroundEntities();
  hookAndMeshes(0x80000);
  VisRenderContext_cl* ctx = VisRenderContext_cl::GetCurrentContext();
  if (ctx && (ctx->GetRenderFlags() & 0x100)) {
    if (r.m_bCoronas) Helper().RenderCoronas();
    if (r.m_bLensFlares) Helper().RenderLensFlares();
  }
  Helper().RenderVolumetricGlares();
  Vision::Game.RenderLines();
  Hook(0x800000);
}

// Follows the order of ScenePass without the sky, mesh buffers, fake and static shadows, wall
// marks, particles, portals and lines. Of the hooks, just the last one fires. It overwrites the
// screen, so Glow must have copied the scene beforehand.
void cGlowRenderLoop::GlowSourcePass() {
  auto& r = Vision::Renderer;
  Helper().ClearScreen(1);
  Helper().RenderPrimitives(G::Opaque, S::SurfaceShaders, 1);
  Helper().RenderPrimitives(G::Opaque, S::PrimitiveShaders, 1);
  Helper().RenderPrimitives(G::Opaque, S::BasePass, 1);
  DrawEntitiesShaders(1);
  DrawEntitiesBasePass();
  Helper().RenderPrimitives(G::TranslucentLit, S::SurfaceShaders, 1);
  Helper().RenderPrimitives(G::TranslucentLit, S::PrimitiveShaders, 1);
  Helper().RenderPrimitives(G::TranslucentLit, S::BasePass, 3);
  Helper().RenderModifiableLights();
  if (r.m_bCollapsedLightOnWorld) DrawCollapsedLightOnWorldGeometry();
  if (r.m_bCollapsedLightOnModels) DrawCollapsedLightOnLightmappedEntities();
  if (!(r.m_bCollapsedLightOnWorld && r.m_bCollapsedLightOnModels)) DrawUncollapsedDynamicLight();
  Helper().RenderPrimitives(G::Opaque, S::SurfaceShaders, 2);
  Helper().RenderPrimitives(G::Opaque, S::PrimitiveShaders, 2);
  DrawEntitiesShaders(0);
  Helper().RenderPrimitives(G::TranslucentLit, S::SurfaceShaders, 2);
  Helper().RenderPrimitives(G::TranslucentLit, S::PrimitiveShaders, 2);
  Helper().RenderPrimitives(G::TranslucentUnlit, S::SurfaceShaders, 1);
  Helper().RenderPrimitives(G::TranslucentUnlit, S::PrimitiveShaders, 1);
  Helper().RenderPrimitives(G::TranslucentUnlit, S::BasePass, 2);
  Helper().RenderPrimitives(G::TranslucentUnlit, S::SurfaceShaders, 2);
  Helper().RenderPrimitives(G::TranslucentUnlit, S::PrimitiveShaders, 2);
  DrawForegroundEntities();
  VisRenderContext_cl* ctx = VisRenderContext_cl::GetCurrentContext();
  if (ctx && (ctx->GetRenderFlags() & 0x100)) {
    if (r.m_bCoronas) Helper().RenderCoronas();
    if (r.m_bLensFlares) Helper().RenderLensFlares();
  }
  Helper().RenderVolumetricGlares();
  Hook(0x800000);
}

// Usable only inside Glow, which creates and drops the collection. Clearing it keeps the masks of
// the previous step from being drawn again; the order of the list is the order in which they are
// added.
void cGlowRenderLoop::RenderMasks(std::initializer_list<VisScreenMask_cl*> masks) {
  m_pCollection->Clear();
  for (auto* m : masks) m_pCollection->AppendEntry(m);
  Helper().RenderScreenMasks(*m_pCollection);
}

void cGlowRenderLoop::Glow() {
  // The finished scene is saved first, since the following steps draw over the screen.
  Vision::Renderer.CopyToTexture(m_Records[SceneTexture], 0, 0, 0);
  // In other modes nothing is redrawn, so the next copy takes the scene itself as the source of
  // the glow.
  if (m_iMode == kModeGlowSources) GlowSourcePass();
  Vision::Renderer.CopyToTexture(m_Records[GlowTexture], 0, 0, 0);
  m_pCollection = std::make_unique<VisScreenMaskCollection_cl>(8, 16);
  // The half image is drawn in the top left corner while copy rows count from the bottom. At 720
  // rows and a 512 high texture the copy starts at 720 - 512 = 208, which puts the image into
  // texture rows 152 to 512, the range the blur masks read.
  const int blurY = m_iHeight - m_iHalfPow2Height;
  RenderMasks({m_Masks[DownsampleMask].get()});
  Vision::Renderer.CopyToTexture(m_Records[BlurTexture], 0, blurY, 0);
  // Each half of the blur must be copied back before the next draw, so the vertical step works on
  // the horizontal result and the next pass on both. With 0 passes the glow is just the shrunken
  // picture.
  for (int i = 0; i < m_iBlurPasses; ++i) {
    RenderMasks({m_Masks[HorizontalBlurMask].get()});
    Vision::Renderer.CopyToTexture(m_Records[BlurTexture], 0, blurY, 0);
    RenderMasks({m_Masks[VerticalBlurMask].get()});
    Vision::Renderer.CopyToTexture(m_Records[BlurTexture], 0, blurY, 0);
  }
  RenderMasks({m_Masks[SceneMask].get(), m_Masks[GlowMask].get()});
  m_pCollection.reset();
}

void cGlowRenderLoop::OnDoRenderLoop(void* userData) {
  // Targets and masks were sized for the screen of their making; after a
  // resolution change they are made again for the new size.
  const int w = Vision::Video.GetScreenWidth(), h = Vision::Video.GetScreenHeight();
  // A screen size of zero keeps the old targets, as no texture could be made for it.
  if ((w != m_iWidth || h != m_iHeight) && w > 0 && h > 0) {
    CreateTargets();
    // The remade masks have lost their effects and enlarged blur area; both are restored from the
    // stored settings.
    SetBlurStep(m_fBlurStep);
    SetGlowParams(m_fGlowParams[0], m_fGlowParams[1], m_fGlowParams[2]);
  }
  ScenePass(userData);
  if (m_iMode != kModeSceneOnly) Glow();
  Helper().RenderProfilingInfo();
  // These meshes come after Glow, so they are neither blurred nor covered by its final picture.
  // The first group lies under the ordinary screen masks, the second on top of them.
  const auto meshes = Helper().GetVisibleMeshBufferObjects();
  Helper().RenderMeshBufferObjects(meshes, 0x200000);
  Helper().RenderScreenMasks();
  Helper().RenderMeshBufferObjects(meshes, 0x800000);
}
