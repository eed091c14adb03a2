/*
 * Keeps a list of strings and a current index in step with five parts read from XML: background,
 * caption, two buttons and a focus picture. Load builds the parts and SetItems replaces the
 * strings. Button presses and navigation calls both end in SetIndex, which wraps the index, tells
 * the listener and has Refresh put the new text in the caption. The parts are null before Load and
 * some can stay null after a failed one, so the drawing and update methods test each pointer
 * before using it.
 */
#include "game/gui/gui_enumerator.h"

#include <algorithm>

#include <tinyxml.h>

#include "game/gui/gui_button.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_picture.h"

cGuiEnumerator::cGuiEnumerator(cGuiManager* manager, const char* name, cGuiElement* parent)
    : cGuiElement(manager, name, parent) {
  m_Items.push_back("-");
}

cGuiEnumerator::~cGuiEnumerator() {
  // The owner may be going away too: tell it nothing more.
  m_pListener = nullptr;
  DeleteParts();
}

void cGuiEnumerator::DeleteParts() {
  // Load appends the two buttons to the child list, so they have to leave it before they are
  // deleted, or the list would hold dangling pointers.
  UnlinkChild(m_pLeft);
  UnlinkChild(m_pRight);
  delete m_pBackground;
  delete m_pCaption;
  delete m_pLeft;
  delete m_pRight;
  delete m_pFocus;
  // Nulling the pointers lets this run again, as when the destructor follows Clear, without
  // deleting a part twice.
  m_pBackground = m_pFocus = nullptr;
  m_pCaption = nullptr;
  m_pLeft = m_pRight = nullptr;
  m_iIndex = 0;
}

void cGuiEnumerator::Clear() {
  DeleteParts();
  // The parts are already gone, so the Refresh inside SetItems skips them and only reaches the
  // base class.
  SetItems("-");
  cGuiElement::Clear();
}

bool cGuiEnumerator::Load(const TiXmlElement* element, bool skipTypeCheck) {
  // This also resets the list to the single item "-", so the real items have to be set after
  // loading. When a later step fails, the parts made so far stay until the next Clear or the
  // destructor.
  Clear();
  if (!LoadCommon(element, skipTypeCheck, "enumerator")) return false;
  if (!GuiReadRect(element->FirstChildElement("relativerect"), m_fX, m_fY, m_fWidth, m_fHeight)) return false;
  m_pBackground = new cGuiPicture(m_pManager, nullptr, this);
  if (!m_pBackground->Load(element->FirstChildElement("background"), true)) return false;
  m_pBackground->SetListener(this);
  m_pCaption = new cGuiLabel(m_pManager, nullptr, this);
  if (!m_pCaption->Load(element->FirstChildElement("caption"), true)) return false;
  m_pCaption->SetEffect(1, 5.0f);
  m_pLeft = new cGuiButton(m_pManager, nullptr, this);
  if (!m_pLeft->Load(element->FirstChildElement("left"), true)) return false;
  m_pRight = new cGuiButton(m_pManager, nullptr, this);
  if (!m_pRight->Load(element->FirstChildElement("right"), true)) return false;
  m_pLeft->SetListener(this);
  m_pRight->SetListener(this);
  AppendChild(m_pLeft);
  AppendChild(m_pRight);
  m_pFocus = new cGuiPicture(m_pManager, nullptr, this);
  if (!m_pFocus->Load(element->FirstChildElement("focus"), true)) return false;
  // The picture starts transparent; Update raises it to full alpha once the widget has the focus.
  m_pFocus->SetAlphaOnly(0);
  return true;
}

bool cGuiEnumerator::Save(TiXmlNode*, bool) { return false; }

// Splits at semicolons and drops empty pieces: "low;;high;" gives "low" and "high". Null or ""
// leaves the list empty. The index goes back to 0 without a command to the listener.
void cGuiEnumerator::SetItems(const char* text) {
  m_iIndex = 0;
  m_Items.clear();
  std::string piece;
  // The loop body also runs for the terminating zero, because that is where the last piece is
  // stored.
  for (const char* p = text ? text : "";; ++p) {
    if (*p == ';' || *p == 0) {
      if (!piece.empty()) m_Items.push_back(piece);
      piece.clear();
      if (*p == 0) break;
    } else {
      piece += *p;
    }
  }
  Refresh();
}

const char* cGuiEnumerator::GetCurrentItem() const {
  if (m_iIndex < 0 || m_iIndex >= GetItemCount()) return nullptr;
  return m_Items[m_iIndex].c_str();
}

void cGuiEnumerator::SetIndex(int index) {
  long long count = GetItemCount();
  if (count == 0) return;
  long long i = index;
  // Adds enough whole turns to reach zero or more. With 3 items, -1 gives (1 + 2) / 3 = 1 turn and
  // becomes 2; -4 gives 2 turns and also becomes 2. The 64-bit type keeps the negation from
  // overflowing for the smallest int.
  if (i < 0) i += ((-i + count - 1) / count) * count;
  i %= count;
  if (i == m_iIndex) return;
  m_iIndex = static_cast<int>(i);
  // The index is already the new one here, but the caption keeps the old text until the Refresh
  // below, so a listener has to read GetCurrentItem rather than the caption.
  if (m_pListener) m_pListener->OnCommand(this, GUI_CMD_ENUM_CHANGED, nullptr, 0);
  Refresh();
}

bool cGuiEnumerator::NavigateLeft() {
  if (m_pLeft) {
    m_pLeft->SetState(GUI_BUTTON_OVER);
    m_pLeft->SetState(GUI_BUTTON_NORMAL);
  }
  SetIndex(m_iIndex - 1);
  return true;
}

bool cGuiEnumerator::NavigateRight() {
  if (m_pRight) {
    m_pRight->SetState(GUI_BUTTON_OVER);
    m_pRight->SetState(GUI_BUTTON_NORMAL);
  }
  SetIndex(m_iIndex + 1);
  return true;
}

bool cGuiEnumerator::Activate() { return NavigateRight(); }

void cGuiEnumerator::SetColor(float r, float g, float b, float a) {
  cGuiElement::SetColor(r, g, b, a);
  if (m_pBackground) m_pBackground->SetColor(r, g, b, a);
  if (m_pCaption) m_pCaption->SetColor(r, g, b, a);
}

bool cGuiEnumerator::Refresh() {
  const bool shown = IsShown();
  if (m_pBackground) {
    m_pBackground->SetVisible(shown);
    m_pBackground->Refresh();
  }
  if (m_pCaption) {
    m_pCaption->SetVisible(shown);
    // An empty list shows an empty caption.
    const char* item = GetCurrentItem();
    m_pCaption->SetText(item ? item : "");
  }
  if (m_pFocus) {
    m_pFocus->SetVisible(shown);
    m_pFocus->Refresh();
  }
  if (m_pLeft) {
    m_pLeft->SetVisible(shown);
    m_pLeft->Refresh();
  }
  if (m_pRight) {
    m_pRight->SetVisible(shown);
    m_pRight->Refresh();
  }
  return cGuiElement::Refresh();
}

void cGuiEnumerator::Update(float dt) {
  if (m_pCaption) m_pCaption->Update(dt);
  if (m_pFocus && IsShown()) {
    // Focus shows at once and fades out by dt per update: from 1.0 with dt 0.25 it is 0.75, then
    // 0.5, and hidden at 0.
    float alpha = HasFocus() ? 1.0f : std::max(m_pFocus->GetAlpha() - dt, 0.0f);
    m_pFocus->SetAlphaOnly(alpha);
    m_pFocus->SetVisible(alpha > 0);
  }
}

void cGuiEnumerator::AssignDrawOrder(int& order) {
  if (m_pBackground) m_pBackground->AssignDrawOrder(order);
  if (m_pCaption) m_pCaption->AssignDrawOrder(order);
  if (m_pLeft) m_pLeft->AssignDrawOrder(order);
  if (m_pRight) m_pRight->AssignDrawOrder(order);
  if (m_pFocus) m_pFocus->AssignDrawOrder(order);
}

bool cGuiEnumerator::OnRefresh(cGuiElement* e) { return m_pListener ? m_pListener->OnRefresh(e) : false; }
bool cGuiEnumerator::OnHotKey(cGuiElement* e) { return m_pListener ? m_pListener->OnHotKey(e) : false; }
bool cGuiEnumerator::OnKey(cGuiElement* e, char ch, int keyCode, bool f1, bool f2, bool f3) {
  return m_pListener ? m_pListener->OnKey(e, ch, keyCode, f1, f2, f3) : false;
}
bool cGuiEnumerator::OnMouseEnter(cGuiElement* e, float x, float y, std::uint32_t b) {
  return m_pListener ? m_pListener->OnMouseEnter(e, x, y, b) : false;
}
bool cGuiEnumerator::OnMouseMove(cGuiElement* e, float x, float y, std::uint32_t b) {
  return m_pListener ? m_pListener->OnMouseMove(e, x, y, b) : false;
}
bool cGuiEnumerator::OnMouseLeave(cGuiElement* e, float x, float y, std::uint32_t b) {
  return m_pListener ? m_pListener->OnMouseLeave(e, x, y, b) : false;
}
bool cGuiEnumerator::OnMouseDown(cGuiElement* e, float x, float y, std::uint32_t pressed) {
  if (GetItemCount() > 0) {
    if (e == m_pLeft) SetIndex(m_iIndex - 1);
    else if (e == m_pRight) SetIndex(m_iIndex + 1);
    // SetIndex returns early when the index stays the same, as with a single item, so the parts
    // are refreshed here in any case.
    Refresh();
  }
  return m_pListener ? m_pListener->OnMouseDown(e, x, y, pressed) : false;
}
bool cGuiEnumerator::OnMouseUp(cGuiElement* e, float x, float y, std::uint32_t released) {
  return m_pListener ? m_pListener->OnMouseUp(e, x, y, released) : false;
}
bool cGuiEnumerator::OnCommand(cGuiElement* e, int code, const char* text, int length) {
  return m_pListener ? m_pListener->OnCommand(e, code, text, length) : false;
}
