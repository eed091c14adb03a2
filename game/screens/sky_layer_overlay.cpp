#include "game/screens/sky_layer_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/engine/render_calls.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/texture.h"
#include "platform/engine/transparency.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"

namespace {
// A float as an int, saturated: a scroll or a speed from a mission file may
// be far outside the int range, or not a number at all.
int ToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(value);
}
}  // namespace

bool cSkyLayerOverlay::Init(int layerCount, int framesPerLayer) {
  Release();
  m_Color = VColorRef(255, 255, 255, 255);
  if (layerCount >= 0 && framesPerLayer >= 0) {
    m_Layers.resize(static_cast<size_t>(layerCount));
    for (Layer& layer : m_Layers) layer.pictures.assign(static_cast<size_t>(framesPerLayer), nullptr);
    m_iLayerCount = layerCount;
    m_iFramesPerLayer = framesPerLayer;
  }
  // The backdrop hangs on the scene's render hooks while it is set up.
  if (m_iRenderHookHandler >= 0) Vision::Callbacks.OnRenderHook.RemoveHandler(m_iRenderHookHandler);
  m_iRenderHookHandler = Vision::Callbacks.OnRenderHook.AddHandler([this](int hook) { OnHandleCallback(hook); });
  m_bRegistered = true;
  return true;
}

bool cSkyLayerOverlay::Release() {
  if (m_pBackground) m_pBackground->Release();
  m_pBackground = nullptr;
  for (Layer& layer : m_Layers)
    for (VisTextureObject_cl* picture : layer.pictures)
      if (picture) picture->Release();
  m_Layers.clear();
  m_iLayerCount = m_iFramesPerLayer = 0;
  m_fScroll = 0.0f;
  m_Color = VColorRef(0, 0, 0, 0);
  if (m_bRegistered && m_iRenderHookHandler >= 0) Vision::Callbacks.OnRenderHook.RemoveHandler(m_iRenderHookHandler);
  m_iRenderHookHandler = -1;
  m_bRegistered = false;
  return true;
}

bool cSkyLayerOverlay::SetBackground(const char* textureName) {
  if (m_pBackground || !textureName) return false;
  VisTextureObject_cl* texture = Vision::TextureManager.Load2DTexture(textureName);
  if (!texture) return false;
  texture->AddRef();
  m_pBackground = texture;
  return true;
}

bool cSkyLayerOverlay::AddFrame(int layer, const char* textureName) {
  if (!ValidLayer(layer) || !textureName) return false;
  for (VisTextureObject_cl*& slot : m_Layers[static_cast<size_t>(layer)].pictures) {
    if (slot) continue;
    // A texture that does not load leaves the slot empty; the next empty
    // slot tries again, so a bad name costs no more than its own slot.
    VisTextureObject_cl* texture = Vision::TextureManager.Load2DTexture(textureName);
    if (!texture) continue;
    texture->AddRef();
    slot = texture;
    return true;
  }
  return false;
}

bool cSkyLayerOverlay::SetLayerSpeed(int layer, float speed) {
  if (!ValidLayer(layer)) return false;
  m_Layers[static_cast<size_t>(layer)].speed = speed;
  return true;
}

bool cSkyLayerOverlay::SetLayerPosition(int layer, float position) {
  if (!ValidLayer(layer)) return false;
  m_Layers[static_cast<size_t>(layer)].position = position;
  return true;
}

std::vector<cSkyLayerOverlay::Quad> cSkyLayerOverlay::BuildQuads(int screenWidth, int screenHeight) const {
  std::vector<Quad> quads;
  BuildQuads(screenWidth, screenHeight, quads);
  return quads;
}

void cSkyLayerOverlay::BuildQuads(int screenWidth, int screenHeight, std::vector<Quad>& quads) const {
  quads.clear();
  // No screen is wider or taller than this; a size beyond it (a damaged
  // option) would have the rows below take billions of pictures.
  const int width = std::clamp(screenWidth, 0, kMaxScreenSize);
  const int height = std::clamp(screenHeight, 0, kMaxScreenSize);
  if (m_pBackground)
    quads.push_back(
        Quad{m_pBackground, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), m_Color, false});
  for (const Layer& layer : m_Layers) {
    int n = 0;
    while (n < static_cast<int>(layer.pictures.size()) && layer.pictures[static_cast<size_t>(n)]) ++n;
    if (n == 0) continue;
    const VisTextureObject_cl* first = layer.pictures[0];
    const int w = first->GetTextureWidth();
    const int h = first->GetTextureHeight();
    // A picture without width would never advance across the screen.
    if (w <= 1) continue;
    const int s = ToInt(m_fScroll);
    const int t = ToInt(static_cast<float>(s) * layer.speed);
    // The picture under the left screen edge, counting backwards as the
    // layer scrolls forwards; the remainders truncate toward zero.
    int k = (n - 1) - (((t / w) % n) + n) % n;
    // Positions in 64 bits: a row that reaches the right edge of the widest
    // screen steps past the largest int.
    int64_t x = ((t % w) - w) % w - w;
    const int64_t y = static_cast<int64_t>(ToInt(static_cast<float>(height) * layer.position * 0.8f)) - h;
    while (x < width) {
      VisTextureObject_cl* picture = layer.pictures[static_cast<size_t>(k)];
      if (picture)
        quads.push_back(Quad{picture, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                             static_cast<float>(y + h), m_Color, true});
      k = (k + 1) % n;
      // Neighbours overlap by one pixel so no seam shows between them.
      x += w - 1;
    }
  }
}

void cSkyLayerOverlay::OnHandleCallback(int hookEntry) {
  if (hookEntry != kSceneRenderHook) return;
  Vision::RenderLoopHelper.BeginOverlayRendering();
  BuildQuads(Vision::Video.GetScreenWidth(), Vision::Video.GetScreenHeight(), m_FrameQuads);
  for (const Quad& q : m_FrameQuads)
    Vision::RenderLoopHelper.RenderOverlayQuad(q.texture, q.x0, q.y0, q.x1, q.y1, 0.0f, 0.0f, 1.0f, 1.0f, q.color,
                                               q.blended ? VIS_TRANSP_ALPHA : VIS_TRANSP_NONE);
  Vision::RenderLoopHelper.EndOverlayRendering();
}
