/*
 * Runs a horizontal slider whose state is one position from 0 to 1, from which the thumb's place
 * is derived. The thumb reports its mouse events to the slider, which tracks hover and dragging
 * and passes them on to its own listener. Dragging and the left and right keys change the position
 * and send a command, while SetValue moves the thumb silently. Update fades the highlight pictures
 * in step with hover, drag and focus.
 */
#include "game/gui/gui_slider.h"

#include <algorithm>
#include <cmath>

#include <tinyxml.h>

#include "game/gui/gui_picture.h"
#include "game/gui/gui_xml.h"

// Turns a pointer position into a share of the thumb's free travel, measured at the thumb's
// centre. With the track at 20, width 200 and a thumb of 20, travel starts at 30 and is 180 long,
// so a pointer at 120 gives 0.5.
float GuiSliderDragPosition(float pointerX, float trackLeft, float trackWidth, float thumbWidth) {
  float free = trackWidth - thumbWidth;
  float start = trackLeft + thumbWidth * 0.5f;
  // A thumb as wide as the track has no travel to divide by, so the side of its centre decides.
  if (free == 0 || !std::isfinite(free)) return pointerX - start > 0 ? 1.0f : 0.0f;
  float p = (pointerX - start) / free;
  if (!(p > 0)) return 0;  // also NaN
  if (p >= 1) return 1;
  return p;
}

cGuiSlider::cGuiSlider(cGuiManager* manager, const char* name, cGuiElement* parent)
    : cGuiElement(manager, name, parent) {}

cGuiSlider::~cGuiSlider() {
  // Detached first, so nothing called during the teardown can reach the listener.
  m_pListener = nullptr;
  ClearSlider();
}

void cGuiSlider::ClearSlider() {
  // The child list must let go of the thumb before it is deleted, or it would keep a dead pointer.
  UnlinkChild(m_pThumb);
  delete m_pBackground;
  delete m_pThumb;
  delete m_pThumbOver;
  delete m_pFocus;
  m_pBackground = m_pThumb = m_pThumbOver = m_pFocus = nullptr;
  m_bHover = m_bDragging = false;
  m_fMin = 0;
  m_fMax = 1;
  m_fPosition = 0.5f;
  for (float& a : m_fArea) a = 0;
}

void cGuiSlider::Clear() {
  // The thumb is also in the child list: take it out before the element
  // deletes its children, so it is freed once.
  ClearSlider();
  cGuiElement::Clear();
}

bool cGuiSlider::Load(const TiXmlElement* element, bool skipTypeCheck) {
  Clear();
  if (!LoadCommon(element, skipTypeCheck, "slider")) return false;
  if (!GuiReadRect(element->FirstChildElement("relativerect"), m_fX, m_fY, m_fWidth, m_fHeight)) return false;
  // Pictures are stored before they load, so after a failure below the next Clear or the
  // destructor frees them.
  m_pBackground = new cGuiPicture(m_pManager, nullptr, this);
  if (!m_pBackground->Load(element->FirstChildElement("background"), true)) return false;
  const TiXmlElement* thumb = element->FirstChildElement("thumb");
  if (!thumb) return false;
  if (!GuiReadRect(thumb->FirstChildElement("area"), m_fArea[0], m_fArea[1], m_fArea[2], m_fArea[3])) return false;
  // The file gives the area in the same frame as the slider's rectangle. It is kept relative to
  // the slider: area 120 with the slider at 100 becomes 20.
  m_fArea[0] -= m_fX;
  m_fArea[1] -= m_fY;
  m_pThumb = new cGuiPicture(m_pManager, nullptr, this);
  if (!m_pThumb->Load(thumb->FirstChildElement("normal"), true)) return false;
  m_pThumbOver = new cGuiPicture(m_pManager, nullptr, this);
  if (!m_pThumbOver->Load(thumb->FirstChildElement("over"), true)) return false;
  m_pThumb->SetListener(this);
  m_pThumbOver->SetListener(this);
  // Just the thumb joins the child list; the other pictures are reached through their pointers
  // alone.
  AppendChild(m_pThumb);
  m_pFocus = new cGuiPicture(m_pManager, nullptr, this);
  if (!m_pFocus->Load(element->FirstChildElement("focus"), true)) return false;
  // Both highlights start transparent, and Update raises them when needed.
  m_pFocus->SetAlphaOnly(0);
  m_pThumbOver->SetAlphaOnly(0);
  return true;
}

bool cGuiSlider::Save(TiXmlNode*, bool) { return false; }

// In a range of 0 to 10 the value 4 gives position 0.4; values outside the range stop at the ends.
// No command is sent, so a listener may call this without being called back.
void cGuiSlider::SetValue(float value) {
  float span = m_fMax - m_fMin;
  // An empty range leaves no quotient: the thumb goes to the start.
  float p = span != 0 ? (value - m_fMin) / span : 0.0f;
  // Written this way so that NaN also ends up at the start.
  if (!(p > 0)) p = 0;
  if (p >= 1) p = 1;
  m_fPosition = p;
  Refresh();
}

void cGuiSlider::PlaceThumb() {
  for (cGuiPicture* p : {m_pThumb, m_pThumbOver}) {
    if (!p) continue;
    float w, h;
    p->GetSize(w, h);
    // The reverse of GuiSliderDragPosition: area 20, width 200, thumb 20 and position 0.5 put the
    // left edge at 110 and the centre at 120.
    p->SetPosition(m_fArea[0] + (m_fArea[2] - w) * m_fPosition, m_fArea[1] + (m_fArea[3] - h) / 2);
    p->Refresh();
  }
}

void cGuiSlider::Changed() {
  // The command carries no value; the receiver has to ask the slider for it.
  if (m_pListener) m_pListener->OnCommand(this, GUI_CMD_SLIDER_CHANGED, nullptr, 0);
}

bool cGuiSlider::NavigateLeft() {
  // Twenty steps cross the track. At the end the command is still sent and the answer is still
  // true, so the key counts as handled.
  m_fPosition = std::max(m_fPosition - 0.05f, 0.0f);
  Changed();
  Refresh();
  return true;
}

bool cGuiSlider::NavigateRight() {
  m_fPosition = std::min(m_fPosition + 0.05f, 1.0f);
  Changed();
  Refresh();
  return true;
}

void cGuiSlider::SetColor(float r, float g, float b, float a) {
  cGuiElement::SetColor(r, g, b, a);
  // The over thumb and the focus picture are left out, since Update controls their alpha.
  if (m_pBackground) m_pBackground->SetColor(r, g, b, a);
}

bool cGuiSlider::Refresh() {
  PlaceThumb();
  const bool shown = IsShown();
  for (cGuiPicture* p : {m_pBackground, m_pThumb, m_pThumbOver, m_pFocus}) {
    if (!p) continue;
    // Pictures outside the child list have to be given the slider's visibility here.
    p->SetVisible(shown);
    p->Refresh();
  }
  return cGuiElement::Refresh();
}

void cGuiSlider::Update(float dt) {
  if (!IsShown()) return;
  if (m_pThumbOver) {
    // Full at once, then fading by 2 per unit of time: a dt of 0.1 takes alpha from 1 to 0.8. The
    // focus picture below fades half as fast.
    float a = (m_bHover || m_bDragging) ? 1.0f : std::max(m_pThumbOver->GetAlpha() - 2 * dt, 0.0f);
    m_pThumbOver->SetAlphaOnly(a);
    m_pThumbOver->SetVisible(a > 0);
  }
  if (m_pFocus) {
    float a = HasFocus() ? 1.0f : std::max(m_pFocus->GetAlpha() - dt, 0.0f);
    m_pFocus->SetAlphaOnly(a);
    m_pFocus->SetVisible(a > 0);
  }
}

void cGuiSlider::AssignDrawOrder(int& order) {
  // The list runs from back to front, because each picture lowers the counter for the next.
  for (cGuiPicture* p : {m_pBackground, m_pThumb, m_pThumbOver, m_pFocus})
    if (p) p->AssignDrawOrder(order);
}

// Events are passed on with their original sender, so the slider's listener sees the thumb here
// and the slider itself only in the change command.
bool cGuiSlider::OnRefresh(cGuiElement* e) { return m_pListener ? m_pListener->OnRefresh(e) : false; }
bool cGuiSlider::OnHotKey(cGuiElement* e) { return m_pListener ? m_pListener->OnHotKey(e) : false; }
bool cGuiSlider::OnKey(cGuiElement* e, char ch, int keyCode, bool f1, bool f2, bool f3) {
  return m_pListener ? m_pListener->OnKey(e, ch, keyCode, f1, f2, f3) : false;
}
bool cGuiSlider::OnMouseEnter(cGuiElement* e, float x, float y, std::uint32_t b) {
  m_bHover = true;
  return m_pListener ? m_pListener->OnMouseEnter(e, x, y, b) : false;
}
bool cGuiSlider::OnMouseLeave(cGuiElement* e, float x, float y, std::uint32_t b) {
  m_bHover = false;
  return m_pListener ? m_pListener->OnMouseLeave(e, x, y, b) : false;
}
bool cGuiSlider::OnMouseDown(cGuiElement* e, float x, float y, std::uint32_t pressed) {
  // Only a press on the thumb starts a drag; one reported by another element is just passed on.
  if (e == m_pThumb) m_bDragging = true;
  return m_pListener ? m_pListener->OnMouseDown(e, x, y, pressed) : false;
}
bool cGuiSlider::OnMouseUp(cGuiElement* e, float x, float y, std::uint32_t released) {
  if (e == m_pThumb) m_bDragging = false;
  return m_pListener ? m_pListener->OnMouseUp(e, x, y, released) : false;
}
bool cGuiSlider::OnMouseMove(cGuiElement* e, float x, float y, std::uint32_t b) {
  if (m_bDragging && m_pThumb) {
    float ax, ay, tw, th;
    GetAbsPosition(ax, ay);
    m_pThumb->GetSize(tw, th);
    // The track's left edge is made absolute to match the pointer. The thumb centres itself on the
    // pointer, wherever it was grabbed.
    m_fPosition = GuiSliderDragPosition(x, ax + m_fArea[0], m_fArea[2], tw);
    Changed();
    PlaceThumb();
  }
  return m_pListener ? m_pListener->OnMouseMove(e, x, y, b) : false;
}
bool cGuiSlider::OnCommand(cGuiElement* e, int code, const char* text, int length) {
  return m_pListener ? m_pListener->OnCommand(e, code, text, length) : false;
}
