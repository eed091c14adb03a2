/*
 * Holds the scene-wide state a renderer reads: sky layers with their cube faces, a sun glare,
 * depth fog and two eye matrices. Setters store values and, for activation and fog changes, write
 * a line to the render journal; nothing is drawn here. The active sky is one shared pointer that a
 * sky sets on activation and clears when destroyed, while live counts follow construction and
 * destruction.
 */
#include "platform/engine/scene_settings.h"

#include <cstdio>
#include <cstring>

#include "platform/engine/render_journal.h"
#include "platform/engine/texture.h"

namespace Vision {
VisWorld_cl World;
}  // namespace Vision

VisSky_cl* VisSky_cl::s_pActive = nullptr;
int VisSky_cl::s_iLive = 0;
int VisVolumetricGlare_cl::s_iLive = 0;

void VisSkyLayer_cl::SetCubemapTextures(const char* right, const char* left, const char* front, const char* back,
                                        const char* top, const char* bottom) {
  // The order must match the Face enum, since the loop index serves as the face number.
  const char* names[FaceCount] = {right, left, front, back, top, bottom};
  for (int i = 0; i < FaceCount; ++i) {
    m_FaceNames[i] = names[i] ? names[i] : "";
    // A null or empty name also releases the texture the face held before.
    m_FaceTextures[i].Reset(m_FaceNames[i].empty() ? nullptr
                                                   : Vision::TextureManager.Load2DTexture(m_FaceNames[i].c_str()));
  }
}

const char* VisSkyLayer_cl::GetFaceName(int face) const {
  return face >= 0 && face < FaceCount ? m_FaceNames[face].c_str() : "";
}

VisTextureObject_cl* VisSkyLayer_cl::GetFaceTexture(int face) const {
  return face >= 0 && face < FaceCount ? m_FaceTextures[face].Get() : nullptr;
}

// The count is clamped to the fixed arrays: 12 becomes 8 and -3 becomes 0. Intensities are set for
// all 8 entries, used or not.
VisSky_cl::VisSky_cl(VisBaseEntity_cl* /*parent*/, int layerCount)
    : m_iLayerCount(layerCount < 0            ? 0
                    : layerCount > kMaxLayers ? kMaxLayers
                                              : layerCount) {
  for (float& f : m_fIntensity) f = 1.0f;
  ++s_iLive;
}

VisSky_cl::~VisSky_cl() {
  // Without this, GetActiveSky would return a deleted sky. Deleting an inactive sky leaves the
  // active one alone.
  if (s_pActive == this) s_pActive = nullptr;
  --s_iLive;
}

bool VisSky_cl::SetLayer(int index, VisSkyLayer_cl* layer) {
  if (index < 0 || index >= m_iLayerCount) return false;
  // A null layer empties the position; the reference to the previous layer is dropped.
  m_Layers[index].Reset(layer);
  return true;
}

VisSkyLayer_cl* VisSky_cl::GetLayer(int index) const {
  return index >= 0 && index < m_iLayerCount ? m_Layers[index].Get() : nullptr;
}

bool VisSky_cl::SetLayerIntensity(int index, float intensity) {
  if (index < 0 || index >= m_iLayerCount) return false;
  m_fIntensity[index] = intensity;
  return true;
}

float VisSky_cl::GetLayerIntensity(int index) const {
  return index >= 0 && index < m_iLayerCount ? m_fIntensity[index] : 0.0f;
}

void VisSky_cl::Activate() {
  s_pActive = this;
  if (render_journal::Recording()) render_journal::Record("sky-activate " + std::to_string(m_iLayerCount));
}

VisVolumetricGlare_cl::VisVolumetricGlare_cl(float a, float b, float c, float d, const VisVector_cl& direction,
                                             VColorRef colour)
    : m_fShape{a, b, c, d}, m_vDirection(direction), m_Colour(colour) {
  ++s_iLive;
  // The flag starts false, so construction always reaches the journal call; later calls record
  // only a real change of state.
  Activate();
}

VisVolumetricGlare_cl::~VisVolumetricGlare_cl() { --s_iLive; }

void VisVolumetricGlare_cl::Activate() {
  if (!m_bActive) render_journal::Record("glare-activate");
  m_bActive = true;
}

void VisVolumetricGlare_cl::DeActivate() {
  if (m_bActive) render_journal::Record("glare-deactivate");
  m_bActive = false;
}

void VisWorld_cl::EnableLinearDepthFog(int start, int end, VColorRef colour) {
  // Equal distances count as refused too: 500 to 500 turns running fog off and leaves the stored
  // distances and colour as they were.
  if (end <= start) {
    DisableDepthFog();
    return;
  }
  m_bFog = true;
  m_iFogStart = start;
  m_iFogEnd = end;
  m_FogColour = colour;
  char text[96];
  // The longest text, two 11-character numbers and eight hex digits, takes 49 characters, so 96 is
  // ample.
  std::snprintf(text, sizeof text, "fog-linear %d %d color=%08X", start, end, colour.ToPacked());
  if (render_journal::Recording()) render_journal::Record(text);
}

void VisWorld_cl::DisableDepthFog() {
  m_bFog = false;
  render_journal::Record("fog-off");
}

void VisWorld_cl::SetEyeMatrices(const float world[16], const float inverseEye[16]) {
  // The size comes from the member array, 64 bytes; the parameter is just a pointer. A null
  // argument leaves its matrix unchanged.
  if (world) std::memcpy(m_World, world, sizeof m_World);
  if (inverseEye) std::memcpy(m_InverseEye, inverseEye, sizeof m_InverseEye);
}

void VisWorld_cl::Reset() { *this = VisWorld_cl(); }
