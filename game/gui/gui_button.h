/*
 * Declares a widget that is both an element and the listener of its own pictures: their mouse
 * events arrive at its handlers, which change the state and inform the button's own listener. The
 * state value selects the visible entry of m_Parts and also decides whether the button is enabled.
 * Load fills the parts, Clear frees them, and Update moves the fade on in between.
 */
#pragma once
// The button widget: four state pictures (over, pressed, disabled, normal),
// each with an optional caption, one shown at a time; a short fade softens
// the return from over to normal.
#include <cstdint>

#include "game/gui/gui_element.h"

class cGuiPicture;
class cGuiLabel;

// The values index m_Parts and the XML names that Load looks up, so they must stay 0 to 3 in this
// order.
enum GuiButtonState {
  GUI_BUTTON_OVER = 0,
  GUI_BUTTON_PRESSED = 1,
  GUI_BUTTON_DISABLED = 2,
  GUI_BUTTON_NORMAL = 3,
};

class cGuiButton : public cGuiElement, public cGuiListener {
 public:
  static constexpr float kOverFade = 0.75f;

  cGuiButton(cGuiManager* manager, const char* name, cGuiElement* parent);
  ~cGuiButton() override;

  void AssignDrawOrder(int& order) override;
  void SetScale(float scale) override;
  void SetColor(float r, float g, float b, float a) override;
  void GetCenter(float& x, float& y) const override;
  void Update(float dt) override;
  bool SetFocus() override;
  bool Activate() override;
  bool OnFocusLost() override;
  void Clear() override;
  bool Load(const TiXmlElement* element, bool skipTypeCheck) override;
  bool Save(TiXmlNode* node, bool intoGiven) override;
  bool Refresh() override;
  bool OnMouse(float x, float y, std::uint32_t buttons) override;

  virtual void SetEnabled(bool enabled);
  // There is no separate flag, so a direct SetState to a state other than DISABLED enables the
  // button.
  virtual bool IsEnabled() const { return m_eState != GUI_BUTTON_DISABLED; }
  virtual bool ToggleEnabled();
  virtual void SetHotKey(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
  // Returns false and leaves the outputs untouched when the first byte is 0, which stands for no
  // hot key.
  virtual bool GetHotKey(std::uint8_t& b0, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3) const;
  virtual void SetCaption(const char* text);
  virtual bool OnHotKey(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
  virtual void SetState(GuiButtonState state);
  virtual GuiButtonState GetState() const { return m_eState; }

  // Events of the state pictures.
  bool OnMouseEnter(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseLeave(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseDown(cGuiElement* element, float x, float y, std::uint32_t pressed) override;
  bool OnMouseUp(cGuiElement* element, float x, float y, std::uint32_t released) override;
  using cGuiListener::OnHotKey;

  // Null until Load has made that picture. The button owns it and deletes it on the next Load or
  // Clear, so the pointer must not be kept across them.
  cGuiPicture* GetPicture(GuiButtonState state) const { return m_Parts[state].picture; }
  cGuiLabel* GetCaption(GuiButtonState state) const { return m_Parts[state].caption; }
  GuiButtonState GetPreviousState() const { return m_ePrevious; }
  float GetFade() const { return m_fFade; }
  // A button that is a part of another widget (the checkbox's box) shows
  // the focus of that widget as its own.
  void SetFocusOwner(const cGuiElement* owner) { m_pFocusOwner = owner; }

 private:
  bool Focused() const;
  void ClearButton();
  bool InsidePicture(cGuiElement* picture, float x, float y) const;
  void ShowPart(int state, bool shown);
  void TintPart(int state, float alphaFactor);

  float m_fFade = 0;
  // Not owned and not reset by Clear: the owner must outlive the button or be replaced with null.
  const cGuiElement* m_pFocusOwner = nullptr;
  GuiButtonState m_eState = GUI_BUTTON_OVER;
  GuiButtonState m_ePrevious = GUI_BUTTON_OVER;
  std::uint8_t m_HotKey[4] = {};
  struct Part {
    cGuiPicture* picture = nullptr;
    cGuiLabel* caption = nullptr;
  } m_Parts[4];
};
