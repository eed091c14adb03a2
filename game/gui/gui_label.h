#pragma once
// The label widget: one text in a bitmap font inside a rectangle, aligned,
// wrapped, with shadow and antialias copies, tinted by the element colour
// and optionally animated (marquee, fade-in, typewriter).
#include "game/gui/gui_element.h"
#include "game/gui/gui_xml.h"

class cTextObject;

enum GuiLabelEffect {
  GUI_EFFECT_NONE = 0,
  GUI_EFFECT_MARQUEE = 1,
  GUI_EFFECT_FADEIN = 2,
  GUI_EFFECT_TYPE = 3,
};

class cGuiLabel : public cGuiElement {
 public:
  cGuiLabel(cGuiManager* manager, const char* name, cGuiElement* parent);
  ~cGuiLabel() override;

  void AssignDrawOrder(int& order) override;
  void SetScale(float scale) override;
  void Update(float dt) override;
  void Clear() override;
  bool Load(const TiXmlElement* element, bool skipTypeCheck) override;
  bool Save(TiXmlNode* node, bool intoGiven) override;
  bool Refresh() override;

  virtual bool SetText(const char* text);
  virtual void SetEffect(int effect, float delay);
  virtual int GetEffect() const { return m_iEffect; }
  virtual void SetTextOffset(float x, float y);
  void GetTextOffset(float& x, float& y) const { x = m_fOffsetX; y = m_fOffsetY; }

  cTextObject* GetTextObject() const { return m_pText; }
  float GetEffectTime() const { return m_fEffectTime; }
  const cGuiFontDesc& GetFontDesc() const { return m_Font; }
  void GetTextRect(float& x, float& y, float& w, float& h) const { x = m_fRectX; y = m_fRectY; w = m_fRectW; h = m_fRectH; }
  // Grows or moves the text rectangle (a button grows its captions by 4).
  void SetTextRect(float x, float y, float w, float h) { m_fRectX = x; m_fRectY = y; m_fRectW = w; m_fRectH = h; }

 private:
  void ReleaseTextObject();
  void Anchor(float& x, float& y) const;

  float m_fRectX = 0, m_fRectY = 0, m_fRectW = 0, m_fRectH = 0;
  int m_iEffect = 0;
  float m_fEffectTime = 0;
  float m_fEffectStart = 0;
  float m_fOffsetX = 0, m_fOffsetY = 0;
  cGuiFontDesc m_Font;
  cTextObject* m_pText = nullptr;
};
