#pragma once
// 2-D screen masks: textured rectangles drawn over the 3-D view. Every live
// mask is kept in a registry in which it stays inspectable (texture, place,
// size, texture range, order, colour, flags, frame list), so the headless
// backend and the tests see exactly what would be drawn, and a renderer walks
// the same registry in draw order.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/resource.h"
#include "platform/engine/texture.h"
#include "platform/engine/transparency.h"

// One quad of a mask's frame list: a source rectangle in texels, a target
// rectangle on screen, a colour and a rotation (radians about a centre).
struct VisMaskFrame_t {
  float srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
  float x = 0, y = 0, width = 0, height = 0;
  VColorRef color = V_RGBA_WHITE;
  float angle = 0, centerX = 0, centerY = 0;
};
using VisMaskFrameList_t = std::vector<VisMaskFrame_t>;

class VisScreenMask_cl {
 public:
  VisScreenMask_cl();
  // With a texture file (through Vision::TextureManager); no texture when it
  // cannot be loaded.
  explicit VisScreenMask_cl(const char* textureFile);
  explicit VisScreenMask_cl(VisTextureObject_cl* texture);
  // From raw pixels, 3 (RGB) or 4 (RGBA) bytes each, rows top to bottom.
  VisScreenMask_cl(const std::uint8_t* pixels, int width, int height, int bytesPerPixel);
  ~VisScreenMask_cl();
  VisScreenMask_cl(const VisScreenMask_cl&) = delete;
  VisScreenMask_cl& operator=(const VisScreenMask_cl&) = delete;

  // A new texture also resets the texture range and target size to its size.
  void SetTextureObject(VisTextureObject_cl* texture);
  VisTextureObject_cl* GetTextureObject() const { return m_Texture.Get(); }

  void SetTransparency(VIS_TransparencyType t) { m_eTransparency = t; }
  VIS_TransparencyType GetTransparency() const { return m_eTransparency; }
  void SetAlphaValue(float a) { m_fAlphaValue = a; }
  float GetAlphaValue() const { return m_fAlphaValue; }
  void SetUseTexelShift(bool on) { m_bTexelShift = on; }
  bool GetUseTexelShift() const { return m_bTexelShift; }
  void SetWrapping(bool u, bool v) { m_bWrapU = u; m_bWrapV = v; }
  bool GetWrappingU() const { return m_bWrapU; }
  bool GetWrappingV() const { return m_bWrapV; }
  void SetFiltering(bool on) { m_bFiltering = on; }
  bool GetFiltering() const { return m_bFiltering; }
  void SetDepthWrite(bool on) { m_bDepthWrite = on; }
  bool GetDepthWrite() const { return m_bDepthWrite; }

  // The position is kept exactly as given.
  void SetPos(float x, float y) { m_fX = x; m_fY = y; }
  void GetPos(float& x, float& y) const { x = m_fX; y = m_fY; }
  void SetTargetSize(float w, float h) { m_fTargetW = w; m_fTargetH = h; }
  void GetTargetSize(float& w, float& h) const { w = m_fTargetW; h = m_fTargetH; }
  // Corners in texels; x1 > x2 or y1 > y2 mirrors the image.
  void SetTextureRange(float x1, float y1, float x2, float y2) {
    m_fTexX1 = x1; m_fTexY1 = y1; m_fTexX2 = x2; m_fTexY2 = y2;
  }
  void GetTextureRange(float& x1, float& y1, float& x2, float& y2) const {
    x1 = m_fTexX1; y1 = m_fTexY1; x2 = m_fTexX2; y2 = m_fTexY2;
  }
  // Lower numbers are drawn in front; any int.
  void SetOrder(int order) { m_iOrder = order; }
  int GetOrder() const { return m_iOrder; }
  void SetVisibleBitmask(std::uint32_t bits) { m_iVisibleBits = bits; }
  std::uint32_t GetVisibleBitmask() const { return m_iVisibleBits; }
  void SetVisible(bool on) { m_iVisibleBits = on ? 0xFFFFFFFFu : 0u; }
  bool IsVisible() const { return m_iVisibleBits != 0; }
  void SetColor(VColorRef c) { m_Color = c; }
  VColorRef GetColor() const { return m_Color; }
  // The shader technique the mask is drawn with and its parameter text
  // (VisShaders_cl::AssignFXToScreenMask); empty: drawn plainly.
  void SetEffect(const char* technique, const char* params) {
    m_EffectTechnique = technique ? technique : "";
    m_EffectParams = params ? params : "";
  }
  const std::string& GetEffectTechnique() const { return m_EffectTechnique; }
  const std::string& GetEffectParams() const { return m_EffectParams; }

  // A frame list draws these quads instead of the whole mask; an empty list
  // (count 0) draws nothing. ClearFrames goes back to drawing the quad.
  void SetFrames(const VisMaskFrame_t* frames, int count);
  void SetFrames(const VisMaskFrameList_t& frames) { SetFrames(frames.data(), static_cast<int>(frames.size())); }
  void ClearFrames();
  bool HasFrameList() const { return m_bHasFrames; }
  const VisMaskFrameList_t& GetFrames() const { return m_Frames; }

  // What the renderer would draw of this mask now: visible, with a texture.
  bool IsDrawn() const { return IsVisible() && m_Texture && (!m_bHasFrames || !m_Frames.empty()); }

  // Every live mask, in creation order.
  static const std::vector<VisScreenMask_cl*>& GetAll();
  // The live masks in draw order: higher order numbers first (behind), ties
  // in creation order.
  static std::vector<VisScreenMask_cl*> GetAllInDrawOrder();
  static int GetCount();

 private:
  void Register();
  void ResetToTexture();

  VSmartPtr<VisTextureObject_cl> m_Texture;
  VIS_TransparencyType m_eTransparency = VIS_TRANSP_NONE;
  float m_fAlphaValue = 1.0f;
  bool m_bTexelShift = true;
  bool m_bWrapU = false, m_bWrapV = false;
  bool m_bFiltering = true;
  bool m_bDepthWrite = true;
  float m_fX = 0, m_fY = 0;
  float m_fTargetW = 0, m_fTargetH = 0;
  float m_fTexX1 = 0, m_fTexY1 = 0, m_fTexX2 = 0, m_fTexY2 = 0;
  int m_iOrder = 0;
  std::uint32_t m_iVisibleBits = 0xFFFFFFFFu;
  VColorRef m_Color = V_RGBA_WHITE;
  std::string m_EffectTechnique, m_EffectParams;
  bool m_bHasFrames = false;
  VisMaskFrameList_t m_Frames;
  std::uint64_t m_iSerial = 0;
};
