#include "game/gui/gui_element.h"

#include <cstring>

#include <tinyxml.h>

#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_xml.h"

cGuiElement* g_guiFocusedElement = nullptr;
std::uint32_t g_guiMouseButtons = 0;
int g_guiDrawOrder = 0;

cGuiElement::cGuiElement(cGuiManager* manager, const char* name, cGuiElement* parent)
    : m_pManager(manager), m_pParent(parent) {
  ClearElementState();
  GuiCopyText(m_szName, sizeof m_szName, name);
}

cGuiElement::~cGuiElement() {
  cGuiElement::Clear();
  if (g_guiFocusedElement == this) g_guiFocusedElement = nullptr;
  // An element deleted on its own (not by its parent's Clear) must not stay
  // in the parent's child list.
  if (m_pParent) m_pParent->UnlinkChild(this);
}

void cGuiElement::SetName(const char* name) { GuiCopyText(m_szName, sizeof m_szName, name); }

bool cGuiElement::IsNamed(const char* name) const { return name && GuiSameText(m_szName, name); }

void cGuiElement::AssignDrawOrder(int& order) {
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) c->AssignDrawOrder(order);
}

void cGuiElement::SetScale(float scale) {
  m_fScale = scale;
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) c->SetScale(scale);
  Refresh();
}

void cGuiElement::ScaleBy(float factor) { SetScale(m_fScale * factor); }

void cGuiElement::SetVisible(bool visible) {
  if (visible && !m_bVisible) m_iLastButtons = g_guiMouseButtons;
  m_bVisible = visible;
  // Children are hidden while this element does not take part, whether it was
  // switched off itself or sits below something hidden.
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) c->SetHidden(!visible || m_bHidden);
  Refresh();
}

namespace {
// NaN counts as 0, so no drawing colour is ever made from it.
float Clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
}  // namespace

void cGuiElement::SetColor(float r, float g, float b, float a) {
  m_fRed = Clamp01(r);
  m_fGreen = Clamp01(g);
  m_fBlue = Clamp01(b);
  m_fAlpha = Clamp01(a);
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) c->SetColor(r, g, b, a);
  Refresh();
}

void cGuiElement::GetColor(float& r, float& g, float& b, float& a) const {
  r = m_fRed;
  g = m_fGreen;
  b = m_fBlue;
  a = m_fAlpha;
}

void cGuiElement::AddColor(float dr, float dg, float db, float da) {
  SetColor(m_fRed + dr, m_fGreen + dg, m_fBlue + db, m_fAlpha + da);
}

void cGuiElement::SetPosition(float x, float y) {
  m_fX = x;
  m_fY = y;
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) c->Refresh();
  Refresh();
}

void cGuiElement::SetAbsPosition(float x, float y) {
  if (m_pParent) {
    float px, py;
    m_pParent->GetAbsPosition(px, py);
    x -= px;
    y -= py;
  }
  SetPosition(x, y);
}

void cGuiElement::GetAbsPosition(float& x, float& y) const {
  x = m_fX;
  y = m_fY;
  if (m_pParent) {
    float px, py;
    m_pParent->GetAbsPosition(px, py);
    x += px;
    y += py;
  }
}

// The middle of the rectangle: half the size on from its corner (taking the
// half off would give a point outside it).
void cGuiElement::GetCenter(float& x, float& y) const {
  x = m_fX + 0.5f * m_fWidth;
  y = m_fY + 0.5f * m_fHeight;
}

void cGuiElement::SetSize(float w, float h) {
  m_fWidth = w;
  m_fHeight = h;
  Refresh();
}

void cGuiElement::Update(float dt) {
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) c->Update(dt);
}

cGuiElement* cGuiElement::FindChild(const char* name) {
  if (IsNamed(name)) return this;
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) {
    if (c->IsNamed(name)) return c;
    if (cGuiElement* found = c->FindChild(name)) return found;
  }
  return nullptr;
}

bool cGuiElement::SetFocus() {
  if (g_guiFocusedElement == this) return true;
  cGuiElement* old = g_guiFocusedElement;
  g_guiFocusedElement = this;
  if (old) {
    old->OnFocusLost();
    old->Refresh();
  }
  Refresh();
  return true;
}

bool cGuiElement::NavigateUp() { return m_pParent ? m_pParent->NavigateUp() : Navigate(0); }
bool cGuiElement::NavigateDown() { return m_pParent ? m_pParent->NavigateDown() : Navigate(1); }
bool cGuiElement::NavigateLeft() { return m_pParent ? m_pParent->NavigateLeft() : Navigate(2); }
bool cGuiElement::NavigateRight() { return m_pParent ? m_pParent->NavigateRight() : Navigate(3); }

bool cGuiElement::Navigate(int direction) {
  cGuiElement* focused = g_guiFocusedElement;
  // A focus the page cannot show (on another page, on a picture of a
  // pressed button, on nothing) lights the page's first control: a key
  // lights a control whatever the mouse did before.
  const cGuiFocusItem* item = focused && focused->IsBelow(this) ? FindFocusItem(focused) : nullptr;
  cGuiElement* owner = nullptr;
  if (!item && focused && focused->IsBelow(this)) {
    // A part of a widget (a button's picture, which a click focuses) goes
    // on from the widget it belongs to.
    for (cGuiElement* e = focused->m_pParent; e && e != this && !item; e = e->m_pParent)
      if ((item = FindFocusItem(e))) owner = focused = e;
    // A control the page leads nowhere from keeps the direction for
    // itself; a part of one (unnamed, as a button's pictures) lights the
    // page's first control.
    if (!item && focused->m_szName[0] && focused->IsShownBelow(this)) return false;
  }
  if (!item) return FocusFirst();
  if (NavigateFrom(focused, *item, direction)) return true;
  // From a part, a direction that leads nowhere lights the widget itself;
  // from a control that refuses the focus now (disabled since it was
  // lit), it goes on as a first focus that refuses it does.
  if (owner) return FocusOn(owner);
  if (!focused->IsShownBelow(this) || !focused->SetFocus()) return FocusOn(focused);
  return false;
}

bool cGuiElement::NavigateFrom(cGuiElement* focused, const cGuiFocusItem& item, int direction) {
  const char* target = FocusTarget(item, direction);
  if (!target[0]) return false;
  if (target[0] == '!') {
    cGuiListener* listener = focused->GetListener();
    return listener ? listener->OnCommand(focused, GUI_CMD_NAVIGATE, target, static_cast<int>(std::strlen(target)))
                    : false;
  }
  cGuiElement* next = FindChild(target);
  if (!next) return false;
  if (WalkOn(next, direction)) return true;
  // The way on ends at a target that refuses the focus (the load page's
  // disabled Load below its list): the focus goes on from there as a
  // page's first focus does, though not back the way it came.
  const int back = direction ^ 1;
  for (int other : {1, 3, 0, 2})
    if (other != direction && other != back && WalkOn(next, other)) return true;
  return false;
}

bool cGuiElement::WalkOn(cGuiElement* next, int direction) {
  // A target the player cannot see or that refuses the focus (a widget the
  // page has hidden, a disabled button) is passed over in the same
  // direction; otherwise the focus would sit where nothing shows it, or the
  // way on would end there. The walk is bounded, so a ring of such targets
  // ends it.
  int hops = 0;
  for (const cGuiFocusItem* i = m_pFocusItems; i; i = i->next) ++hops;
  while (!next->IsShownBelow(this) || !next->SetFocus()) {
    const cGuiFocusItem* passed = FindFocusItem(next);
    if (!passed || --hops < 0) return false;
    const char* onward = FocusTarget(*passed, direction);
    if (!onward[0] || onward[0] == '!') return false;
    next = FindChild(onward);
    if (!next) return false;
  }
  return true;
}

bool cGuiElement::FocusOn(cGuiElement* element) {
  if (!element) return false;
  // Onward (down, then right) before back (up, then left): the Load page
  // before any save, whose Load button is disabled, lights Back beside it.
  for (int direction : {1, 3, 0, 2})
    if (WalkOn(element, direction)) return true;
  return false;
}

bool cGuiElement::FocusFirst() {
  if (!m_szInitialFocus[0]) return false;
  return FocusOn(FindChild(m_szInitialFocus));
}

bool cGuiElement::IsBelow(const cGuiElement* screen) const {
  for (const cGuiElement* e = this; e; e = e->m_pParent)
    if (e == screen) return true;
  return false;
}

const cGuiFocusItem* cGuiElement::FindFocusItem(const cGuiElement* element) const {
  for (const cGuiFocusItem* item = m_pFocusItems; item; item = item->next) {
    // An item without a name applies to no element, not to every unnamed one.
    if (item->name[0] && element->IsNamed(item->name)) return item;
  }
  return nullptr;
}

const char* cGuiElement::FocusTarget(const cGuiFocusItem& item, int direction) {
  return direction == 0 ? item.up : direction == 1 ? item.down : direction == 2 ? item.left : item.right;
}

// Seen by the player as far as the screen goes: the element and every
// parent below the screen are visible. The screen's own hidden state is the
// manager's business (a page still loading is hidden as a whole).
bool cGuiElement::IsShownBelow(const cGuiElement* screen) const {
  for (const cGuiElement* e = this; e && e != screen; e = e->m_pParent)
    if (!e->m_bVisible) return false;
  return true;
}

bool cGuiElement::Activate() {
  if (g_guiFocusedElement && g_guiFocusedElement != this) return g_guiFocusedElement->Activate();
  return false;
}

void cGuiElement::DeleteChildren() {
  while (cGuiElement* c = m_pFirstChild) {
    m_pFirstChild = c->m_pNext;
    if (m_pFirstChild) m_pFirstChild->m_pPrevious = nullptr;
    c->m_pNext = c->m_pPrevious = nullptr;
    delete c;
  }
}

void cGuiElement::ClearElementState() {
  while (cGuiFocusItem* item = m_pFocusItems) {
    m_pFocusItems = item->next;
    delete item;
  }
  m_pListener = nullptr;
  m_fX = m_fY = m_fWidth = m_fHeight = 0;
  m_szName[0] = 0;
  m_bVisible = true;
  m_bHidden = false;
  m_fLastMouseX = m_fLastMouseY = 0;
  m_iLastButtons = 0;
  m_szInitialFocus[0] = 0;
  m_fScale = 1;
  m_fRed = m_fGreen = m_fBlue = m_fAlpha = 1;
}

void cGuiElement::Clear() {
  DeleteChildren();
  ClearElementState();
}

bool cGuiElement::SetHidden(bool hidden) {
  if (!hidden && m_bHidden) m_iLastButtons = g_guiMouseButtons;
  m_bHidden = hidden;
  // Showing a screen again must not bring back what was switched off below it.
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) c->SetHidden(hidden || !m_bVisible);
  Refresh();
  return hidden;
}

bool cGuiElement::LoadChildren(const TiXmlElement* element) {
  if (!element) return true;
  for (const TiXmlElement* e = element->FirstChildElement("element"); e; e = e->NextSiblingElement("element")) {
    const char* type = e->Attribute("type");
    if (!type) continue;
    cGuiElement* child = CreateGuiElement(m_pManager, this, type);
    if (!child) {
      GuiToolkit::Log("Element type \"%s\" below \"%s\" is unknown: the element is left out", type, m_szName);
      continue;
    }
    if (!child->Load(e, false)) {
      const char* name = e->Attribute("name");
      GuiToolkit::Log("Element \"%s\" (%s) below \"%s\" is refused: it does not load, and is left out",
                      name ? name : "", type, m_szName);
      delete child;
      continue;
    }
    AppendChild(child);
  }
  return true;
}

bool cGuiElement::LoadCommon(const TiXmlElement* element, bool skipTypeCheck, const char* type) {
  if (!element) return false;
  if (!skipTypeCheck) {
    const char* t = element->Attribute("type");
    if (!t || !GuiSameText(t, type)) return false;
  }
  GuiCopyText(m_szName, sizeof m_szName, element->Attribute("name"));
  return true;
}

bool cGuiElement::Load(const TiXmlElement* element, bool skipTypeCheck) {
  Clear();
  if (!LoadCommon(element, skipTypeCheck, "window")) return false;
  if (!m_pParent) {
    if (const TiXmlElement* focus = element->FirstChildElement("focus")) {
      GuiReadText(focus->FirstChildElement("initial"), m_szInitialFocus, sizeof m_szInitialFocus);
      for (const TiXmlElement* e = focus->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
        auto* item = new cGuiFocusItem;
        GuiCopyText(item->name, sizeof item->name, e->Attribute("name"));
        GuiReadText(e->FirstChildElement("up"), item->up, sizeof item->up);
        GuiReadText(e->FirstChildElement("down"), item->down, sizeof item->down);
        GuiReadText(e->FirstChildElement("left"), item->left, sizeof item->left);
        GuiReadText(e->FirstChildElement("right"), item->right, sizeof item->right);
        item->next = m_pFocusItems;
        m_pFocusItems = item;
      }
    }
  }
  if (!GuiReadRect(element->FirstChildElement("relativerect"), m_fX, m_fY, m_fWidth, m_fHeight)) return false;
  bool ok = LoadChildren(element);
  if (ok) Refresh();
  return ok;
}

bool cGuiElement::SaveCommon(TiXmlNode* node, bool intoGiven, const char* type, TiXmlElement*& target) {
  target = nullptr;
  if (!node) return false;
  if (intoGiven) {
    target = node->ToElement();
    if (!target) return false;
  } else {
    target = new TiXmlElement("element");
    target->SetAttribute("name", m_szName);
    target->SetAttribute("type", type);
    node->LinkEndChild(target);
  }
  return GuiWriteRect(target, "relativerect", m_fX, m_fY, m_fWidth, m_fHeight);
}

bool cGuiElement::Save(TiXmlNode* node, bool intoGiven) {
  TiXmlElement* target;
  bool ok = SaveCommon(node, intoGiven, "window", target);
  if (!target) return false;
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) c->Save(target, false);
  return ok;
}

bool cGuiElement::Refresh() {
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) c->Refresh();
  return m_pListener ? m_pListener->OnRefresh(this) : true;
}

bool cGuiElement::OnKey(char, int, bool, bool, bool) { return false; }

void cGuiElement::GetScreenRect(float& left, float& top, float& right, float& bottom) const {
  float ax, ay;
  GetAbsPosition(ax, ay);
  left = ax * m_fScale;
  top = ay * m_fScale;
  right = left + m_fWidth * m_fScale;
  bottom = top + m_fHeight * m_fScale;
}

bool cGuiElement::OnMouse(float x, float y, std::uint32_t buttons) {
  g_guiMouseButtons = buttons;
  bool result = false;
  if (IsShown()) {
    bool childTook = false;
    for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) {
      if (c->OnMouse(x, y, buttons)) {
        result = childTook = true;
        break;
      }
    }
    if (!childTook && m_pListener) {
      if (x != m_fLastMouseX || y != m_fLastMouseY) result = m_pListener->OnMouseMove(this, x, y, buttons);
      float l, t, r, b;
      GetScreenRect(l, t, r, b);
      bool wasInside = l <= m_fLastMouseX && m_fLastMouseX < r && t <= m_fLastMouseY && m_fLastMouseY < b;
      bool isInside = l <= x && x < r && t <= y && y < b;
      if (wasInside != isInside && m_pListener) {
        result |=
            isInside ? m_pListener->OnMouseEnter(this, x, y, buttons) : m_pListener->OnMouseLeave(this, x, y, buttons);
      }
      if (buttons != m_iLastButtons) {
        std::uint32_t pressed = buttons & ~m_iLastButtons;
        std::uint32_t released = m_iLastButtons & ~buttons;
        if (released && m_pListener) result |= m_pListener->OnMouseUp(this, x, y, released);
        if (isInside && pressed) {
          if (pressed & 1u) SetFocus();
          if (m_pListener && m_pListener->OnMouseDown(this, x, y, pressed)) {
            m_fLastMouseX = x;
            m_fLastMouseY = y;
            m_iLastButtons = buttons;
            return true;
          }
        }
      }
    }
  }
  m_fLastMouseX = x;
  m_fLastMouseY = y;
  m_iLastButtons = buttons;
  return result;
}

void cGuiElement::AppendChild(cGuiElement* child) {
  if (!child) return;
  child->m_pNext = nullptr;
  if (!m_pFirstChild) {
    child->m_pPrevious = nullptr;
    m_pFirstChild = child;
    return;
  }
  cGuiElement* last = m_pFirstChild;
  while (last->m_pNext) last = last->m_pNext;
  last->m_pNext = child;
  child->m_pPrevious = last;
}

void cGuiElement::PrependChild(cGuiElement* child) {
  if (!child) return;
  child->m_pPrevious = nullptr;
  child->m_pNext = m_pFirstChild;
  if (m_pFirstChild) m_pFirstChild->m_pPrevious = child;
  m_pFirstChild = child;
}

void cGuiElement::UnlinkChild(cGuiElement* child) {
  if (!child) return;
  for (cGuiElement* c = m_pFirstChild; c; c = c->m_pNext) {
    if (c != child) continue;
    if (c->m_pPrevious)
      c->m_pPrevious->m_pNext = c->m_pNext;
    else
      m_pFirstChild = c->m_pNext;
    if (c->m_pNext) c->m_pNext->m_pPrevious = c->m_pPrevious;
    c->m_pNext = c->m_pPrevious = nullptr;
    return;
  }
}

void cGuiElement::AppendFocusItem(const cGuiFocusItem& item) {
  auto* copy = new cGuiFocusItem(item);
  copy->next = nullptr;
  cGuiFocusItem** tail = &m_pFocusItems;
  while (*tail) tail = &(*tail)->next;
  *tail = copy;
}

void cGuiElement::ClearFocusItems() {
  while (cGuiFocusItem* item = m_pFocusItems) {
    m_pFocusItems = item->next;
    delete item;
  }
}
