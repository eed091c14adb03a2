#pragma once
// The sky backdrop behind the 3-D scene: an optional full-screen background
// and layers of pictures tiled side by side, each scrolling at its own speed
// and standing at its own height. The scene render loop calls
// OnHandleCallback after the engine sky and before the opaque geometry.
#include <cstddef>
#include <vector>

#include "platform/engine/color.h"

class VisTextureObject_cl;

class cSkyLayerOverlay {
 public:
  // The render-hook entry of the scene render loop that draws the backdrop.
  static constexpr int kSceneRenderHook = 2;
  // The widest and tallest screen the backdrop covers.
  static constexpr int kMaxScreenSize = 16384;

  // One textured quad in screen pixels; texture coordinates run 0 to 1.
  struct Quad {
    VisTextureObject_cl* texture;
    float x0, y0, x1, y1;
    VColorRef color;
    bool blended;  // alpha-blended; the background is drawn opaque
  };

  cSkyLayerOverlay() = default;
  virtual ~cSkyLayerOverlay() { Release(); }
  cSkyLayerOverlay(const cSkyLayerOverlay&) = delete;
  cSkyLayerOverlay& operator=(const cSkyLayerOverlay&) = delete;

  // Room for layerCount layers of framesPerLayer pictures each; negative
  // numbers leave no layers. Registers the overlay with the render hook.
  bool Init(int layerCount, int framesPerLayer);
  // Drops every texture and layer and unregisters; always true.
  bool Release();
  void SetColor(VColorRef color) { m_Color = VColorRef(color.r, color.g, color.b, 255); }
  VColorRef GetColor() const { return m_Color; }
  // Only when no background is set yet; false when the texture does not load.
  bool SetBackground(const char* textureName);
  // Into the first empty picture slot of the layer that takes the texture.
  bool AddFrame(int layer, const char* textureName);
  bool SetLayerSpeed(int layer, float speed);
  bool SetLayerPosition(int layer, float position);
  void SetScroll(float scroll) { m_fScroll = scroll; }
  float GetScroll() const { return m_fScroll; }
  float AddScroll(float d) { return m_fScroll += d; }

  // What the backdrop draws on a screen of the given size, back to front.
  std::vector<Quad> BuildQuads(int screenWidth, int screenHeight) const;
  // The same into a list (its old quads go).
  void BuildQuads(int screenWidth, int screenHeight, std::vector<Quad>& quads) const;
  // Draws for the scene render loop's hook entry; other entries are ignored.
  virtual void OnHandleCallback(int hookEntry);

  int GetLayerCount() const { return m_iLayerCount; }
  int GetFramesPerLayer() const { return m_iFramesPerLayer; }
  bool IsRegistered() const { return m_bRegistered; }

 private:
  struct Layer {
    float speed = 0.0f;
    float position = 0.0f;
    std::vector<VisTextureObject_cl*> pictures;  // one held reference each; null: empty slot
  };
  bool ValidLayer(int layer) const {
    return layer >= 0 && layer < m_iLayerCount && !m_Layers[static_cast<size_t>(layer)].pictures.empty();
  }

  int m_iLayerCount = 0;
  int m_iFramesPerLayer = 0;
  float m_fScroll = 0.0f;
  VColorRef m_Color;
  VisTextureObject_cl* m_pBackground = nullptr;
  std::vector<Layer> m_Layers;
  // The quads of the frame being drawn, kept so a frame builds no new list.
  std::vector<Quad> m_FrameQuads;
  bool m_bRegistered = false;
  int m_iRenderHookHandler = -1;  // on the engine's render hooks while registered
};
