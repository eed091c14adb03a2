#pragma once
// Scene-wide render settings kept for the renderer: the sky and its layers,
// the volumetric sun glare, linear depth fog and the world's eye matrices.
// Journal entries: "sky-activate <layers>", "glare-activate", "glare-deactivate",
// "fog-linear <start> <end> color=AARRGGBB", "fog-off".
#include <cstdint>
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/math.h"
#include "platform/engine/resource.h"
#include "platform/engine/resource_manager.h"

class VisBaseEntity_cl;
class VisTextureObject_cl;

// One sky layer: six cube faces (right, left, front, back, top, bottom;
// an empty name leaves that face without a texture) and two settings.
class VisSkyLayer_cl : public VRefCounter {
 public:
  enum Face { Right, Left, Front, Back, Top, Bottom, FaceCount };
  // Keeps the names; faces whose files exist also get their textures.
  void SetCubemapTextures(const char* right, const char* left, const char* front, const char* back, const char* top,
                          const char* bottom);
  const char* GetFaceName(int face) const;
  VisTextureObject_cl* GetFaceTexture(int face) const;
  // The layer's two engine settings, kept as given.
  void SetLayerSettings(int first, int second) {
    m_iSettings[0] = first;
    m_iSettings[1] = second;
  }
  int GetLayerSetting(int index) const { return index == 0 || index == 1 ? m_iSettings[index] : 0; }

 private:
  std::string m_FaceNames[FaceCount];
  VSmartPtr<VisTextureObject_cl> m_FaceTextures[FaceCount];
  int m_iSettings[2] = {0, 0};
};

// The sky: a fixed number of layers, each with an intensity. One sky is
// active at a time; deleting the active sky leaves none.
class VisSky_cl {
 public:
  VisSky_cl(VisBaseEntity_cl* parent, int layerCount);
  VisSky_cl(const VisSky_cl&) = delete;
  VisSky_cl& operator=(const VisSky_cl&) = delete;
  ~VisSky_cl();

  int GetLayerCount() const { return m_iLayerCount; }
  // The sky holds a reference to the layer; false outside 0..count-1.
  bool SetLayer(int index, VisSkyLayer_cl* layer);
  VisSkyLayer_cl* GetLayer(int index) const;
  bool SetLayerIntensity(int index, float intensity);
  float GetLayerIntensity(int index) const;
  void SetAlwaysVisible(bool on) { m_bAlwaysVisible = on; }
  bool IsAlwaysVisible() const { return m_bAlwaysVisible; }
  void Activate();
  bool IsActive() const { return s_pActive == this; }
  static VisSky_cl* GetActiveSky() { return s_pActive; }
  static int GetLiveCount() { return s_iLive; }

 private:
  static constexpr int kMaxLayers = 8;
  int m_iLayerCount;
  VSmartPtr<VisSkyLayer_cl> m_Layers[kMaxLayers];
  float m_fIntensity[kMaxLayers];
  bool m_bAlwaysVisible = false;
  static VisSky_cl* s_pActive;
  static int s_iLive;
};

// A volumetric glare around the sun: four shape values kept as given, the
// direction it shines along and a colour. Made active.
class VisVolumetricGlare_cl {
 public:
  VisVolumetricGlare_cl(float a, float b, float c, float d, const VisVector_cl& direction, VColorRef colour);
  VisVolumetricGlare_cl(const VisVolumetricGlare_cl&) = delete;
  VisVolumetricGlare_cl& operator=(const VisVolumetricGlare_cl&) = delete;
  ~VisVolumetricGlare_cl();

  void SetDirection(const VisVector_cl& direction) { m_vDirection = direction; }
  const VisVector_cl& GetDirection() const { return m_vDirection; }
  void SetColor(VColorRef colour) { m_Colour = colour; }
  VColorRef GetColor() const { return m_Colour; }
  void Activate();
  void DeActivate();
  bool IsActive() const { return m_bActive; }
  float GetShapeValue(int index) const { return index >= 0 && index < 4 ? m_fShape[index] : 0.0f; }
  static int GetLiveCount() { return s_iLive; }

 private:
  float m_fShape[4];
  VisVector_cl m_vDirection;
  VColorRef m_Colour;
  bool m_bActive = false;
  static int s_iLive;
};

class VisWorld_cl {
 public:
  // Linear fog from start to end distance; an end not above start is
  // refused (fog off).
  void EnableLinearDepthFog(int start, int end, VColorRef colour);
  void DisableDepthFog();
  bool IsDepthFogEnabled() const { return m_bFog; }
  int GetFogStart() const { return m_iFogStart; }
  int GetFogEnd() const { return m_iFogEnd; }
  VColorRef GetFogColor() const { return m_FogColour; }

  // 16 floats, column after column; identity until the renderer sets them.
  void SetEyeMatrices(const float world[16], const float inverseEye[16]);
  const float* GetGLWorldMatrix() const { return m_World; }
  const float* GetInverseEyeMatrix() const { return m_InverseEye; }
  void Reset();

 private:
  bool m_bFog = false;
  int m_iFogStart = 0, m_iFogEnd = 0;
  VColorRef m_FogColour;
  float m_World[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float m_InverseEye[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

namespace Vision {
extern VisWorld_cl World;
}  // namespace Vision
