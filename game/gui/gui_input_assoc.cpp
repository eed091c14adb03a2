/*
 * Shows one input slot as a caption over three pictures, with an active state, a marked state and
 * a focus highlight. Load builds the parts, SetActive and SetMarked change the flags, Refresh sets
 * plain visibility and Update then fades each picture towards what the flags ask for. Update has
 * the last word on the active and focus pictures, so it has to keep running for the states to show
 * properly. Mouse events come in through the normal picture, the one part that has this widget as
 * its listener.
 */
#include "game/gui/gui_input_assoc.h"

#include <algorithm>
#include <cmath>

#include <tinyxml.h>

#include "game/app/app_globals.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_picture.h"
#include "game/gui/gui_xml.h"

cGuiInputAssoc::cGuiInputAssoc(cGuiManager* manager, const char* name, cGuiElement* parent)
    : cGuiElement(manager, name, parent) {}

cGuiInputAssoc::~cGuiInputAssoc() {
  // Cleared before the parts are torn down, so nothing that happens during deletion is forwarded
  // to the listener.
  m_pListener = nullptr;
  ClearAssoc();
}

void cGuiInputAssoc::ClearAssoc() {
  // Only the normal picture is appended to the child list by Load, so it alone is unlinked before
  // deletion.
  UnlinkChild(m_pNormal);
  delete m_pNormal;
  delete m_pFocus;
  delete m_pActive;
  delete m_pCaption;
  m_pNormal = m_pFocus = m_pActive = nullptr;
  m_pCaption = nullptr;
  m_bActive = m_bMarked = false;
}

void cGuiInputAssoc::Clear() {
  // Has to come before DeleteChildren: the normal picture is then out of the child list and is not
  // deleted a second time.
  ClearAssoc();
  DeleteChildren();
}

bool cGuiInputAssoc::Load(const TiXmlElement* element, bool skipTypeCheck) {
  Clear();
  if (!LoadCommon(element, skipTypeCheck, "inputassoc")) return false;
  if (!GuiReadRect(element->FirstChildElement("relativerect"), m_fX, m_fY, m_fWidth, m_fHeight)) return false;
  m_pNormal = new cGuiPicture(m_pManager, nullptr, this);
  if (!m_pNormal->Load(element->FirstChildElement("normal"), true)) return false;
  m_pNormal->SetListener(this);
  m_pActive = new cGuiPicture(m_pManager, nullptr, this);
  if (!m_pActive->Load(element->FirstChildElement("active"), true)) return false;
  m_pActive->SetVisible(false);
  m_pCaption = new cGuiLabel(m_pManager, nullptr, this);
  if (!m_pCaption->Load(element->FirstChildElement("caption"), true)) return false;
  m_pCaption->SetEffect(1, 0);
  AppendChild(m_pNormal);
  m_pFocus = new cGuiPicture(m_pManager, nullptr, this);
  if (!m_pFocus->Load(element->FirstChildElement("focus"), true)) return false;
  m_pFocus->SetAlphaOnly(0);
  m_pFocus->SetVisible(false);
  m_pActive->SetAlphaOnly(0);
  m_pActive->SetVisible(false);
  return true;
}

bool cGuiInputAssoc::Save(TiXmlNode*, bool) { return false; }

void cGuiInputAssoc::SetCaption(const char* text) {
  if (m_pCaption) m_pCaption->SetText(text);
}

void cGuiInputAssoc::SetActive(bool active) {
  if (active == m_bActive) return;
  // A change of the active state in either direction drops the mark, and SetMarked is ignored
  // while active, so the two flags are never both set.
  m_bMarked = false;
  m_bActive = active;
  Refresh();
}

void cGuiInputAssoc::SetMarked(bool marked) {
  if (!m_bActive) m_bMarked = marked;
}

bool cGuiInputAssoc::Activate() {
  // Keyboard activation is reported as a mouse press at (-1, -1) with this widget as the element,
  // whereas OnMouseDown forwards the element it was given.
  return m_pListener ? m_pListener->OnMouseDown(this, -1.0f, -1.0f, 1) : true;
}

void cGuiInputAssoc::SetColor(float r, float g, float b, float a) {
  cGuiElement::SetColor(r, g, b, a);
  // The alpha given here does not last on the normal picture and caption: while the widget is
  // shown, Update moves it on towards 1, or towards 0.25 when marked.
  if (m_pNormal) m_pNormal->SetColor(r, g, b, a);
  if (m_pCaption) m_pCaption->SetColor(r, g, b, a);
}

bool cGuiInputAssoc::Refresh() {
  // While active, everything is hidden here; the next Update brings back the active and focus
  // pictures through their alpha, and the normal picture and caption stay hidden until
  // SetActive(false).
  const bool shown = !m_bActive && IsShown();
  if (m_pCaption) {
    m_pCaption->SetVisible(shown);
    m_pCaption->Refresh();
  }
  for (cGuiPicture* p : {m_pNormal, m_pActive, m_pFocus}) {
    if (!p) continue;
    p->SetVisible(shown);
    p->Refresh();
  }
  return cGuiElement::Refresh();
}

void cGuiInputAssoc::Update(float dt) {
  if (m_pCaption) m_pCaption->Update(dt);
  // Fades stand still while the widget is hidden and go on from the same alpha when it is shown
  // again.
  if (!IsShown()) return;
  if (m_pFocus) {
    float a;
    // With the focus, an active slot pulses between 0.5 and 1.0 (0.75 plus or minus 0.25), and an
    // inactive one stays at 1.
    if (HasFocus())
      a = m_bActive ? 0.75f + 0.25f * std::sin(4.0f * static_cast<float>(g_App.m_Timer.GetTime())) : 1.0f;
    else
      a = std::max(m_pFocus->GetAlpha() - dt, 0.0f);
    m_pFocus->SetAlphaOnly(a);
    m_pFocus->SetVisible(a > 0);
  }
  if (m_pActive) {
    // Full at once when active, then gone after 0.8 units of dt, since 1.0 / 1.25 = 0.8.
    float a = m_bActive ? 1.0f : std::max(m_pActive->GetAlpha() - 1.25f * dt, 0.0f);
    m_pActive->SetAlphaOnly(a);
    m_pActive->SetVisible(a > 0);
  }
  if (m_pNormal) {
    float a = m_pNormal->GetAlpha();
    // Marking dims the picture but never below 0.25: from 1.0 that takes 0.75 / 1.5 = 0.5 units of
    // dt, and unmarking climbs back at the same rate.
    a = m_bMarked ? std::max(a - 1.5f * dt, 0.25f) : std::min(a + 1.5f * dt, 1.0f);
    m_pNormal->SetAlphaOnly(a);
    if (m_pCaption) {
      float r, g, b, ca;
      // The caption keeps its own colour and takes over only the alpha of the normal picture, so
      // both dim together.
      m_pCaption->GetColor(r, g, b, ca);
      m_pCaption->SetColor(r, g, b, a);
    }
  }
}

void cGuiInputAssoc::AssignDrawOrder(int& order) {
  if (m_pNormal) m_pNormal->AssignDrawOrder(order);
  if (m_pFocus) m_pFocus->AssignDrawOrder(order);
  if (m_pActive) m_pActive->AssignDrawOrder(order);
  if (m_pCaption) m_pCaption->AssignDrawOrder(order);
}

bool cGuiInputAssoc::OnRefresh(cGuiElement* e) { return m_pListener ? m_pListener->OnRefresh(e) : false; }
bool cGuiInputAssoc::OnHotKey(cGuiElement* e) { return m_pListener ? m_pListener->OnHotKey(e) : false; }
bool cGuiInputAssoc::OnKey(cGuiElement* e, char ch, int keyCode, bool f1, bool f2, bool f3) {
  return m_pListener ? m_pListener->OnKey(e, ch, keyCode, f1, f2, f3) : false;
}
bool cGuiInputAssoc::OnMouseEnter(cGuiElement* e, float x, float y, std::uint32_t b) {
  // Hovering takes the focus directly: no OnFocusLost, no refresh.
  g_guiFocusedElement = this;
  return m_pListener ? m_pListener->OnMouseEnter(e, x, y, b) : false;
}
bool cGuiInputAssoc::OnMouseMove(cGuiElement* e, float x, float y, std::uint32_t b) {
  return m_pListener ? m_pListener->OnMouseMove(e, x, y, b) : false;
}
bool cGuiInputAssoc::OnMouseLeave(cGuiElement* e, float x, float y, std::uint32_t b) {
  // Gives up the focus only if this widget still holds it; another element may have taken it in
  // the meantime.
  if (g_guiFocusedElement == this) g_guiFocusedElement = nullptr;
  return m_pListener ? m_pListener->OnMouseLeave(e, x, y, b) : false;
}
bool cGuiInputAssoc::OnMouseDown(cGuiElement* e, float x, float y, std::uint32_t pressed) {
  return m_pListener ? m_pListener->OnMouseDown(e, x, y, pressed) : false;
}
bool cGuiInputAssoc::OnMouseUp(cGuiElement* e, float x, float y, std::uint32_t released) {
  return m_pListener ? m_pListener->OnMouseUp(e, x, y, released) : false;
}
bool cGuiInputAssoc::OnCommand(cGuiElement* e, int code, const char* text, int length) {
  return m_pListener ? m_pListener->OnCommand(e, code, text, length) : false;
}
