#pragma once
// One string drawn in a bitmap font: laid out into glyph quads that go to one
// screen mask as its frame list, so a whole text is one draw.
#include <cstdint>
#include <memory>

#include "game/gui/bitmap_font.h"
#include "platform/engine/screen_mask.h"

class cTextObject;
// Where one character of a laid-out text stands on the screen.
struct cCharRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool drawn = false;
};

// Called per drawn glyph; may change size, angle, colour and pen advance, or
// skip the glyph by returning false.
using GuiGlyphHook = bool (*)(int index, std::uint8_t ch, float& width, float& height, float& angle,
                              VColorRef& color, float& advanceX, float& advanceY, cTextObject* text, void* user);
// Called with each frame before it is stored; returns whether it stays.
using GuiClipHook = bool (*)(VisMaskFrame_t& frame, cTextObject* text, void* user);

class cTextObject {
 public:
  static constexpr int kFramesPerChar = 8;

  explicit cTextObject(cBitmapFont* font);
  ~cTextObject();
  cTextObject(const cTextObject&) = delete;
  cTextObject& operator=(const cTextObject&) = delete;

  void SetText(const char* text, bool relayout);
  const char* GetText() const { return m_pText ? m_pText.get() : ""; }
  void SetVisible(bool visible, bool relayout);
  bool IsVisible() const { return m_bVisible; }
  void SetPosition(float x, float y, bool relayout);
  void GetPosition(float& x, float& y) const { x = m_fX; y = m_fY; }
  void SetScale(float scale, bool relayout);
  float GetScale() const { return m_fScale; }
  void SetAlignment(std::uint32_t flags, bool relayout);
  std::uint32_t GetAlignment() const { return m_iAlignment; }
  void SetColor(VColorRef color, bool relayout);
  VColorRef GetColor() const { return m_Color; }
  void SetAlpha(std::uint8_t alpha, bool relayout);
  void SetShadow(float offsetX, float offsetY, VColorRef color, bool relayout);
  VColorRef GetShadowColor() const { return m_ShadowColor; }
  void SetAntialias(float amount, bool relayout);
  void SetWordWrap(bool on, bool relayout);
  void SetTabWidth(int width, bool relayout);
  void SetSpacing(float charSpacing, float lineSpacing);
  float GetCharSpacing() const { return m_fCharSpacing; }
  int GetTabWidth() const { return m_iTabWidth; }
  // None means the whole screen.
  void SetBox(const cTextBox* box, bool relayout);
  const cTextBox& GetBox() const { return m_Box; }
  void SetGlyphHook(GuiGlyphHook hook, void* user, bool relayout);
  void SetClipHook(GuiClipHook hook, void* user, bool relayout);
  void SetOrder(int order);
  void GetScaledSize(float& width, float& height) const;
  void GetMeasuredSize(float& width, float& height) const { width = m_fMeasuredW; height = m_fMeasuredH; }
  void GetCharRect(int index, float& x, float& y, float& width, float& height) const;
  void Layout();
  // Lays out only the first count bytes of the stored text (the stored text
  // stays whole); a negative count lays out all of it.
  void LayoutFirst(int count);

  int GetLength() const { return m_iLength; }
  int GetCapacity() const { return m_iCapacity; }
  int GetFrameCount() const { return m_iFrameCount; }
  const VisMaskFrame_t* GetFrames() const { return m_pFrames.get(); }
  VisScreenMask_cl* GetMask() const { return m_pMask; }
  cBitmapFont* GetFont() const { return m_pFont; }
  // A pointer that holds this object; it is set to none when the object is
  // destroyed, also when its font goes first and takes its pool with it.
  void SetOwnerSlot(cTextObject** slot) { m_ppOwner = slot; }

 private:
  void StoreFrame(VisMaskFrame_t frame);
  void Relayout(bool relayout) {
    if (relayout) Layout();
  }

  cTextBox m_Box;
  bool m_bVisible = false;
  float m_fScale = 1;
  float m_fX = 0, m_fY = 0;
  float m_fMeasuredW = 0, m_fMeasuredH = 0;
  int m_iTabWidth = 8;
  bool m_bShadow = false;
  float m_fShadowX = 0, m_fShadowY = 0;
  bool m_bAntialias = false;
  float m_fAntialias = 0;
  float m_fCharSpacing = 0, m_fLineSpacing = 0;
  bool m_bWordWrap = false;
  std::uint32_t m_iAlignment = 0;
  VColorRef m_ShadowColor = V_RGBA_BLACK;
  VColorRef m_Color = V_RGBA_WHITE;
  GuiGlyphHook m_pGlyphHook = nullptr;
  void* m_pGlyphUser = nullptr;
  GuiClipHook m_pClipHook = nullptr;
  void* m_pClipUser = nullptr;
  int m_iLength = 0, m_iCapacity = 0;
  std::unique_ptr<char[]> m_pText;
  cBitmapFont* m_pFont = nullptr;
  VisScreenMask_cl* m_pMask = nullptr;
  int m_iFrameCount = 0;
  std::unique_ptr<VisMaskFrame_t[]> m_pFrames;
  // Per character of the last layout: its glyph's own rectangle. Shadow and
  // antialias copies add frames, so frames are no character index.
  std::unique_ptr<cCharRect[]> m_pRects;
  int m_iRectCount = 0;
  cTextObject** m_ppOwner = nullptr;
};
