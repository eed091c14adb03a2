/*
 * Turns presses on an inner button into a checked state with a mark. A press travels from the
 * button's picture to the button and on to OnMouseDown here, which toggles first and then tells
 * the outer listener. Mouse, key and command events name the checkbox as their sender, so that
 * listener need not know of the button. Until Load has made the button and the mark, null checks
 * let the other methods do without them.
 */
#include "game/gui/gui_checkbox.h"

#include <tinyxml.h>

#include "game/gui/gui_button.h"
#include "game/gui/gui_picture.h"
#include "game/gui/gui_xml.h"

cGuiCheckbox::cGuiCheckbox(cGuiManager* manager, const char* name, cGuiElement* parent)
    : cGuiElement(manager, name, parent) {}

cGuiCheckbox::~cGuiCheckbox() {
  m_pListener = nullptr;
  ClearCheckbox();
}

void cGuiCheckbox::ClearCheckbox() {
  // The button is also a child, so it is unlinked before it is deleted; otherwise DeleteChildren
  // in Clear would meet a freed pointer. The mark goes before the button, which is its parent.
  UnlinkChild(m_pButton);
  delete m_pMark;
  delete m_pButton;
  m_pMark = nullptr;
  m_pButton = nullptr;
  m_bChecked = false;
}

void cGuiCheckbox::Clear() {
  ClearCheckbox();
  DeleteChildren();
}

bool cGuiCheckbox::Load(const TiXmlElement* element, bool skipTypeCheck) {
  Clear();
  if (!LoadCommon(element, skipTypeCheck, "checkbox")) return false;
  m_pButton = new cGuiButton(m_pManager, nullptr, this);
  if (!GuiReadRect(element->FirstChildElement("relativerect"), m_fX, m_fY, m_fWidth, m_fHeight)) return false;
  // The button reads its four state pictures from the checkbox's own element, so the check for the
  // type "button" is skipped.
  if (!m_pButton->Load(element, true)) return false;
  m_pButton->SetName("");
  m_pButton->SetListener(this);
  // The box stays lit while the checkbox holds the focus, so a player on
  // keys sees which box a confirm would change.
  m_pButton->SetFocusOwner(this);
  m_pMark = new cGuiPicture(m_pManager, nullptr, m_pButton);
  m_pMark->Load(element->FirstChildElement("checkbox"), true);
  m_pMark->SetVisible(m_bChecked);
  AppendChild(m_pButton);
  return true;
}

bool cGuiCheckbox::Save(TiXmlNode*, bool) { return false; }

// Refresh has the last word on the mark, so checking a hidden checkbox does not make the mark
// appear.
void cGuiCheckbox::SetChecked(bool checked) {
  m_bChecked = checked;
  if (m_pMark) m_pMark->SetVisible(checked);
  Refresh();
}

void cGuiCheckbox::Toggle() {
  m_bChecked = !m_bChecked;
  if (m_pMark) m_pMark->SetVisible(m_bChecked);
  Refresh();
}

bool cGuiCheckbox::Activate() {
  Toggle();
  if (m_pListener) m_pListener->OnMouseDown(this, -1.0f, -1.0f, 0xFFFFFFFFu);
  return true;
}

bool cGuiCheckbox::SetFocus() {
  cGuiElement::SetFocus();
  if (m_pButton) m_pButton->SetState(GUI_BUTTON_OVER);
  return true;
}

bool cGuiCheckbox::OnFocusLost() {
  // NORMAL holds only once the checkbox has lost the focus: the button's Refresh asks its focus
  // owner and would otherwise go back to OVER.
  if (m_pButton) m_pButton->SetState(GUI_BUTTON_NORMAL);
  return true;
}

void cGuiCheckbox::SetColor(float r, float g, float b, float a) {
  cGuiElement::SetColor(r, g, b, a);
  if (m_pMark) m_pMark->SetColor(r, g, b, a);
}

bool cGuiCheckbox::Refresh() {
  if (m_pMark) m_pMark->SetVisible(IsShown() && m_bChecked);
  if (m_pButton) m_pButton->SetVisible(IsShown());
  return cGuiElement::Refresh();
}

void cGuiCheckbox::AssignDrawOrder(int& order) {
  if (m_pButton) m_pButton->AssignDrawOrder(order);
  if (m_pMark) m_pMark->AssignDrawOrder(order);
}

bool cGuiCheckbox::OnRefresh(cGuiElement* element) { return m_pListener ? m_pListener->OnRefresh(element) : false; }
// A false answer makes the button follow with OnMouseDown, so a hot key toggles the checkbox only
// when the listener declines it here. The element passed on is the button, not the checkbox.
bool cGuiCheckbox::OnHotKey(cGuiElement* element) { return m_pListener ? m_pListener->OnHotKey(element) : false; }
bool cGuiCheckbox::OnKey(cGuiElement*, char ch, int keyCode, bool f1, bool f2, bool f3) {
  return m_pListener ? m_pListener->OnKey(this, ch, keyCode, f1, f2, f3) : false;
}
bool cGuiCheckbox::OnMouseEnter(cGuiElement*, float x, float y, std::uint32_t buttons) {
  return m_pListener ? m_pListener->OnMouseEnter(this, x, y, buttons) : false;
}
bool cGuiCheckbox::OnMouseMove(cGuiElement*, float x, float y, std::uint32_t buttons) {
  return m_pListener ? m_pListener->OnMouseMove(this, x, y, buttons) : false;
}
bool cGuiCheckbox::OnMouseLeave(cGuiElement*, float x, float y, std::uint32_t buttons) {
  return m_pListener ? m_pListener->OnMouseLeave(this, x, y, buttons) : false;
}
bool cGuiCheckbox::OnMouseDown(cGuiElement*, float x, float y, std::uint32_t pressed) {
  // Comes before the listener's call, so IsChecked already gives the new value there.
  Toggle();
  return m_pListener ? m_pListener->OnMouseDown(this, x, y, pressed) : false;
}
bool cGuiCheckbox::OnMouseUp(cGuiElement*, float x, float y, std::uint32_t released) {
  return m_pListener ? m_pListener->OnMouseUp(this, x, y, released) : false;
}
bool cGuiCheckbox::OnCommand(cGuiElement*, int code, const char* text, int length) {
  return m_pListener ? m_pListener->OnCommand(this, code, text, length) : false;
}
