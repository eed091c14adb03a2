/*
 * Declares a checkbox that owns an inner button, listens to it and passes its events on to a
 * listener of its own. Load makes the button and the mark; a press or Activate flips m_bChecked,
 * and Refresh turns that flag into the mark's visibility.
 */
#pragma once
// The checkbox widget: a button and a check mark shown while checked.
#include "game/gui/gui_element.h"

class cGuiButton;
class cGuiPicture;

class cGuiCheckbox : public cGuiElement, public cGuiListener {
 public:
  cGuiCheckbox(cGuiManager* manager, const char* name, cGuiElement* parent);
  ~cGuiCheckbox() override;

  void AssignDrawOrder(int& order) override;
  void SetColor(float r, float g, float b, float a) override;
  bool SetFocus() override;
  bool Activate() override;
  bool OnFocusLost() override;
  void Clear() override;
  bool Load(const TiXmlElement* element, bool skipTypeCheck) override;
  bool Save(TiXmlNode* node, bool intoGiven) override;
  bool Refresh() override;

  virtual bool IsChecked() const { return m_bChecked; }
  // Sets the value without telling the listener, unlike a press or Activate.
  virtual void SetChecked(bool checked);

  // Events of the button.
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

  // Null before Load. A later Load or Clear deletes the button, so fetch the pointer again after
  // either.
  cGuiButton* GetButton() const { return m_pButton; }
  cGuiPicture* GetCheckMark() const { return m_pMark; }

 private:
  void ClearCheckbox();
  void Toggle();
  bool m_bChecked = false;
  cGuiButton* m_pButton = nullptr;
  // Owned here although its parent is the button, so it must be deleted before the button.
  cGuiPicture* m_pMark = nullptr;
};
