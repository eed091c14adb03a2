#pragma once
// A sprite sheet: a texture with several frames described by a .def beside
// it, showing one frame through one screen mask, placed, sized, cropped,
// mirrored (negative sizes), tinted and ordered.
#include "game/gui/sprite_def.h"
#include "platform/engine/color.h"

class VisScreenMask_cl;

class cSpriteSheet {
 public:
  // name: the sheet's path without ".def"; a name with a drive letter
  // (":" as second character) or a leading '/' is used as is, any other is
  // below the installation folder.
  explicit cSpriteSheet(const char* name);
  virtual ~cSpriteSheet();
  cSpriteSheet(const cSpriteSheet&) = delete;
  cSpriteSheet& operator=(const cSpriteSheet&) = delete;

  virtual void SetVisible(bool visible);
  virtual bool IsVisible() const;
  virtual void ToggleVisible() { SetVisible(!IsVisible()); }
  virtual void SetPosition(float x, float y);
  virtual void GetPosition(float& x, float& y) const;
  virtual void Move(float dx, float dy);
  virtual void SetSize(float w, float h);
  virtual void GetSize(float& w, float& h) const;
  virtual void Resize(float dw, float dh);
  virtual void SetFrame(float frame, bool resize);
  virtual float GetFrame() const { return m_fFrame; }
  virtual void AdvanceFrame(float d) { SetFrame(GetFrame() + d, true); }
  virtual void SetColor(VColorRef color);
  virtual void GetColor(VColorRef& color) const;
  virtual int GetFrameCount() const { return m_Def.GetFrameCount(); }
  virtual void SetOrder(int order);
  virtual void SetCrop(float left, float top, float right, float bottom);

  // Puts a frame's offsets into minX..maxX and minY..maxY (for a user that
  // places the sheet by its offsets and must keep it in a region); true
  // when they changed. The mask is placed anew by the next SetPosition.
  bool HoldOffsets(int frame, int minX, int minY, int maxX, int maxY);

  VisScreenMask_cl* GetMask() const { return m_pMask; }
  const cSpriteDef& GetDefinition() const { return m_Def; }

 private:
  // The current frame's values; zeros without frames.
  cSpriteFrame Current() const;
  void SetRange(bool mirrorX, bool mirrorY);

  VisScreenMask_cl* m_pMask = nullptr;
  float m_fFrame = 0;
  float m_fWidth = 0, m_fHeight = 0;
  float m_fCropLeft = 0, m_fCropTop = 0, m_fCropRight = 1, m_fCropBottom = 1;
  cSpriteDef m_Def;
};
