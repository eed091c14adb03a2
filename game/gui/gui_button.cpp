/*
 * Builds a button from XML, keeps it in one of four states and turns pointer, focus and hot key
 * input into calls on its listener. The state pictures report mouse events to the button, whose
 * handlers change the state and then inform the listener. SetState resets tints, starts or cancels
 * the fade, stores the state and calls Refresh, which shows the matching picture and moves a
 * focused, enabled button to the over state. Update runs the fade and later returns an unfocused
 * button to normal.
 */
#include "game/gui/gui_button.h"

#include <algorithm>

#include <tinyxml.h>

#include "game/gui/gui_label.h"
#include "game/gui/gui_picture.h"
#include "game/gui/gui_xml.h"

namespace {
// Indexed by GuiButtonState, so the order must follow that enum: entry 3, "normal", fills
// m_Parts[GUI_BUTTON_NORMAL].
const char* const kStateNames[4] = {"over", "pressed", "disabled", "normal"};
}  // namespace

cGuiButton::cGuiButton(cGuiManager* manager, const char* name, cGuiElement* parent)
    : cGuiElement(manager, name, parent) {
  ClearButton();
}

cGuiButton::~cGuiButton() { ClearButton(); }

// A caption is deleted before the picture that is its parent. The state becomes OVER, not NORMAL,
// so that the SetState(GUI_BUTTON_NORMAL) near the end of Load is a real change and hides the
// other pictures instead of returning early.
void cGuiButton::ClearButton() {
  for (Part& p : m_Parts) {
    delete p.caption;
    delete p.picture;
    p = Part{};
  }
  m_fFade = 0;
  m_eState = m_ePrevious = GUI_BUTTON_OVER;
  for (auto& b : m_HotKey) b = 0;
}

void cGuiButton::Clear() {
  cGuiElement::Clear();
  ClearButton();
}

// A missing or bad state picture marks the load as failed, but the loop goes on, so a false return
// can leave a partly filled button without its children. A state without a caption is no failure.
bool cGuiButton::Load(const TiXmlElement* element, bool skipTypeCheck) {
  Clear();
  if (!LoadCommon(element, skipTypeCheck, "button")) return false;
  bool failed = false;
  for (int s = 0; s < 4; ++s) {
    const TiXmlElement* e = element->FirstChildElement(kStateNames[s]);
    if (!e) {
      failed = true;
      continue;
    }
    auto* picture = new cGuiPicture(m_pManager, nullptr, this);
    m_Parts[s].picture = picture;
    if (!picture->Load(e, true)) failed = true;
    if (const TiXmlElement* c = e->FirstChildElement("caption")) {
      auto* caption = new cGuiLabel(m_pManager, nullptr, picture);
      m_Parts[s].caption = caption;
      if (caption->Load(c, true)) {
        float x, y, w, h;
        caption->GetTextRect(x, y, w, h);
        // Widens the text area by 4 on each side around the same middle: x 10 with width 100
        // becomes x 6 with width 108, moving the right edge from 110 to 114.
        caption->SetTextRect(x - 4, y - 4, w + 8, h + 8);
      } else {
        failed = true;
      }
    }
    picture->SetListener(this);
  }
  SetState(GUI_BUTTON_NORMAL);
  // A freshly loaded button was never over: no fade of the over picture.
  m_fFade = 0;
  if (failed) return false;
  bool ok = LoadChildren(element);
  Refresh();
  return ok;
}

bool cGuiButton::Save(TiXmlNode*, bool) { return false; }

void cGuiButton::TintPart(int state, float alphaFactor) {
  float r, g, b, a;
  GetColor(r, g, b, a);
  if (m_Parts[state].picture) m_Parts[state].picture->SetColor(r, g, b, a * alphaFactor);
  if (m_Parts[state].caption) m_Parts[state].caption->SetColor(r, g, b, a * alphaFactor);
}

void cGuiButton::ShowPart(int state, bool shown) {
  if (m_Parts[state].picture) m_Parts[state].picture->SetVisible(shown);
  if (m_Parts[state].caption) m_Parts[state].caption->SetVisible(shown);
}

// The early return also ends the mutual calls with Refresh: for a focused, enabled button Refresh
// asks for OVER, that SetState calls Refresh again, and the second request for OVER stops here.
void cGuiButton::SetState(GuiButtonState state) {
  if (state == m_eState) return;
  m_ePrevious = m_eState;
  for (int s = 0; s < 4; ++s) {
    // Full alpha is put back because this change may cut a fade short, with the old picture still
    // half transparent.
    TintPart(s, 1.0f);
    ShowPart(s, false);
  }
  m_fFade = (m_ePrevious == GUI_BUTTON_OVER && state == GUI_BUTTON_NORMAL) ? kOverFade : 0.0f;
  m_eState = state;
  Refresh();
}

bool cGuiButton::Focused() const { return HasFocus() || (m_pFocusOwner && m_pFocusOwner->HasFocus()); }

bool cGuiButton::Refresh() {
  cGuiElement::Refresh();
  if (Focused() && IsEnabled()) SetState(GUI_BUTTON_OVER);
  for (int s = 0; s < 4; ++s) {
    if (!m_Parts[s].picture) continue;
    ShowPart(s, s == m_eState && IsShown());
  }
  return true;
}

// m_fFade is both the time left and the alpha factor. From 0.75 with a dt of 0.25 the over picture
// is drawn at 0.5, then at 0.25; at 0 it is hidden and gets its full alpha back for the next use.
void cGuiButton::Update(float dt) {
  if (m_fFade <= 0) {
    // With no fade running, this releases a state such as PRESSED that a hot key left on a button
    // without focus.
    if (!Focused() && IsEnabled()) SetState(GUI_BUTTON_NORMAL);
    return;
  }
  m_fFade = std::max(m_fFade - dt, 0.0f);
  if (m_fFade > 0) {
    TintPart(m_ePrevious, m_fFade);
    if (IsShown()) ShowPart(m_ePrevious, true);
  } else {
    TintPart(m_ePrevious, 1.0f);
    ShowPart(m_ePrevious, false);
  }
}

void cGuiButton::SetEnabled(bool enabled) {
  SetState(enabled ? GUI_BUTTON_NORMAL : GUI_BUTTON_DISABLED);
  Refresh();
}

bool cGuiButton::ToggleEnabled() {
  SetEnabled(!IsEnabled());
  return IsEnabled();
}

void cGuiButton::SetHotKey(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  m_HotKey[0] = b0;
  m_HotKey[1] = b1;
  m_HotKey[2] = b2;
  m_HotKey[3] = b3;
}

bool cGuiButton::GetHotKey(std::uint8_t& b0, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3) const {
  if (!m_HotKey[0]) return false;
  b0 = m_HotKey[0];
  b1 = m_HotKey[1];
  b2 = m_HotKey[2];
  b3 = m_HotKey[3];
  return true;
}

void cGuiButton::SetCaption(const char* text) {
  for (Part& p : m_Parts)
    if (p.caption) p.caption->SetText(text);
}

bool cGuiButton::OnHotKey(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  if (b0 != m_HotKey[0] || b1 != m_HotKey[1] || b2 != m_HotKey[2] || b3 != m_HotKey[3] || !IsEnabled()) return false;
  SetState(GUI_BUTTON_PRESSED);
  Refresh();
  if (!m_pListener) return false;
  bool answer = m_pListener->OnHotKey(this);
  // A listener that declines the hot key gets it as a left press at 0, 0. The pointer is tested
  // again because the first call may have detached the listener.
  if (!answer && m_pListener) answer = m_pListener->OnMouseDown(this, 0, 0, 1);
  return answer;
}

bool cGuiButton::Activate() {
  if (!IsEnabled() || !m_pListener) return false;
  return m_pListener->OnMouseDown(this, 0, 0, 1);
}

bool cGuiButton::SetFocus() {
  if (!IsEnabled()) return false;
  return cGuiElement::SetFocus();
}

bool cGuiButton::OnFocusLost() {
  // Going to NORMAL would enable a disabled button, so it is left as it is.
  if (!IsEnabled()) return false;
  SetState(GUI_BUTTON_NORMAL);
  return Refresh();
}

bool cGuiButton::OnMouse(float x, float y, std::uint32_t buttons) {
  cGuiPicture* picture = m_Parts[m_eState].picture;
  if (!picture) return false;
  const bool took = picture->OnMouse(x, y, buttons);
  // The four pictures are one button to the pointer. A picture that shows
  // next (after a focus lost to a neighbour, a press, a fade) goes on from
  // what this one saw: with its own old view it would report a leave or a
  // release that did not happen now, and that answer would keep this
  // frame's press from the buttons after this one.
  for (const Part& part : m_Parts)
    if (part.picture && part.picture != picture) part.picture->TakePointerFrom(*picture);
  return took;
}

void cGuiButton::GetCenter(float& x, float& y) const {
  if (m_Parts[GUI_BUTTON_NORMAL].picture) m_Parts[GUI_BUTTON_NORMAL].picture->GetCenter(x, y);
  else cGuiElement::GetCenter(x, y);
}

void cGuiButton::SetColor(float r, float g, float b, float a) {
  cGuiElement::SetColor(r, g, b, a);
  for (Part& p : m_Parts) {
    if (p.picture) p.picture->SetColor(r, g, b, a);
    if (p.caption) p.caption->SetColor(r, g, b, a);
  }
}

void cGuiButton::SetScale(float scale) {
  cGuiElement::SetScale(scale);
  for (Part& p : m_Parts) {
    if (p.caption) p.caption->SetScale(scale);
    if (p.picture) p.picture->SetScale(scale);
  }
}

void cGuiButton::AssignDrawOrder(int& order) {
  for (Part& p : m_Parts) {
    if (p.picture) p.picture->AssignDrawOrder(order);
    if (p.caption) p.caption->AssignDrawOrder(order);
  }
  cGuiElement::AssignDrawOrder(order);
}

// Position and size are scaled before the test, and the right and bottom edges lie outside: x 100
// with width 50 at scale 2 covers 200 up to, but not including, 300.
bool cGuiButton::InsidePicture(cGuiElement* picture, float x, float y) const {
  float ax, ay, w, h;
  picture->GetAbsPosition(ax, ay);
  picture->GetSize(w, h);
  float l = ax * m_fScale, t = ay * m_fScale, r = l + w * m_fScale, b = t + h * m_fScale;
  return l <= x && x < r && t <= y && y < b;
}

bool cGuiButton::OnMouseEnter(cGuiElement*, float x, float y, std::uint32_t buttons) {
  SetFocus();
  if (IsEnabled()) {
    SetState(GUI_BUTTON_OVER);
    Refresh();
    if (m_pListener) m_pListener->OnMouseEnter(this, x, y, buttons);
  }
  return IsEnabled();
}

bool cGuiButton::OnMouseLeave(cGuiElement*, float x, float y, std::uint32_t buttons) {
  // The focus goes first: while the button still counts as focused, the Refresh inside SetState
  // would turn NORMAL back into OVER.
  if (g_guiFocusedElement == this) g_guiFocusedElement = nullptr;
  if (IsEnabled()) {
    SetState(GUI_BUTTON_NORMAL);
    Refresh();
    if (m_pListener) m_pListener->OnMouseLeave(this, x, y, buttons);
  }
  return IsEnabled();
}

// The listener's answer is dropped: the button takes a left press inside the reporting picture
// even when it has no listener.
bool cGuiButton::OnMouseDown(cGuiElement* element, float x, float y, std::uint32_t pressed) {
  if ((pressed & 1u) && IsEnabled() && InsidePicture(element, x, y)) {
    SetState(GUI_BUTTON_PRESSED);
    Refresh();
    if (m_pListener) m_pListener->OnMouseDown(this, x, y, pressed);
    return true;
  }
  return false;
}

bool cGuiButton::OnMouseUp(cGuiElement* element, float x, float y, std::uint32_t released) {
  if (m_eState == GUI_BUTTON_PRESSED && (released & 1u)) {
    SetState(InsidePicture(element, x, y) ? GUI_BUTTON_OVER : GUI_BUTTON_NORMAL);
    Refresh();
    if (m_pListener) m_pListener->OnMouseUp(this, x, y, released);
    return true;
  }
  return false;
}
