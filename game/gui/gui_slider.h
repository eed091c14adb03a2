#pragma once
// The slider widget: a thumb between 0 and 1 on a track over a background,
// mapped onto a value range; dragged with the pointer or moved by 0.05 with
// left and right navigation, every movement reported as
// GUI_CMD_SLIDER_CHANGED.
#include "game/gui/gui_element.h"

class cGuiPicture;

class cGuiSlider : public cGuiElement, public cGuiListener {
 public:
  cGuiSlider(cGuiManager* manager, const char* name, cGuiElement* parent);
  ~cGuiSlider() override;

  void AssignDrawOrder(int& order) override;
  void SetColor(float r, float g, float b, float a) override;
  void Update(float dt) override;
  bool NavigateLeft() override;
  bool NavigateRight() override;
  bool Activate() override { return true; }
  void Clear() override;
  bool Load(const TiXmlElement* element, bool skipTypeCheck) override;
  bool Save(TiXmlNode* node, bool intoGiven) override;
  bool Refresh() override;

  virtual void SetRange(float min, float max) { m_fMin = min; m_fMax = max; }
  virtual void GetRange(float& min, float& max) const { min = m_fMin; max = m_fMax; }
  virtual void SetValue(float value);
  virtual float GetValue() const { return m_fMin + (m_fMax - m_fMin) * m_fPosition; }
  virtual void PlaceThumb();

  bool OnRefresh(cGuiElement* element) override;
  bool OnHotKey(cGuiElement* element) override;
  bool OnKey(cGuiElement* element, char ch, int keyCode, bool f1, bool f2, bool f3) override;
  bool OnMouseEnter(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseMove(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseLeave(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseDown(cGuiElement* element, float x, float y, std::uint32_t pressed) override;
  bool OnMouseUp(cGuiElement* element, float x, float y, std::uint32_t released) override;
  bool OnCommand(cGuiElement* element, int code, const char* text, int length) override;
  using cGuiElement::OnKey;

  float GetPosition01() const { return m_fPosition; }
  bool IsHover() const { return m_bHover; }
  bool IsDragging() const { return m_bDragging; }
  void GetArea(float& x, float& y, float& w, float& h) const { x = m_fArea[0]; y = m_fArea[1]; w = m_fArea[2]; h = m_fArea[3]; }
  cGuiPicture* GetBackground() const { return m_pBackground; }
  cGuiPicture* GetThumb() const { return m_pThumb; }
  cGuiPicture* GetThumbOver() const { return m_pThumbOver; }
  cGuiPicture* GetFocusPicture() const { return m_pFocus; }

 private:
  void ClearSlider();
  void Changed();

  bool m_bHover = false;
  bool m_bDragging = false;
  float m_fMin = 0, m_fMax = 1;
  float m_fPosition = 0.5f;
  float m_fArea[4] = {};
  cGuiPicture* m_pBackground = nullptr;
  cGuiPicture* m_pThumb = nullptr;
  cGuiPicture* m_pThumbOver = nullptr;
  cGuiPicture* m_pFocus = nullptr;
};

// The drag rule: the pointer x taken as the thumb's centre, mapped onto the
// free track (track width less thumb width) and clamped to 0..1. Without a
// free track the side of the track's centre decides.
float GuiSliderDragPosition(float pointerX, float trackLeft, float trackWidth, float thumbWidth);
