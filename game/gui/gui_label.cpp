/*
 * Shows one text by driving a text object created by a font of the manager. Load reads the
 * rectangle, font and effect and creates that object; from then on Refresh works out place, clip
 * box and colours from the text rectangle, the effect clock and the parent's position. Update only
 * advances the clock and calls Refresh while an effect runs. The m_fRect fields hold the rectangle
 * as set, while m_fX to m_fHeight are overwritten by each shown Refresh.
 */
#include "game/gui/gui_label.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <tinyxml.h>

#include "game/gui/bitmap_font.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_manager.h"
#include "game/gui/text_object.h"

cGuiLabel::cGuiLabel(cGuiManager* manager, const char* name, cGuiElement* parent)
    : cGuiElement(manager, name, parent) {}

cGuiLabel::~cGuiLabel() { ReleaseTextObject(); }

void cGuiLabel::ReleaseTextObject() {
  // The text object goes back to its font's pool; keeping it would use up a
  // slot per reload.
  if (m_pText && m_pText->GetFont()) m_pText->GetFont()->DestroyText(m_pText);
  m_pText = nullptr;
}

// The text object is kept and only emptied here; Load swaps it for a new one once the new font is
// known.
void cGuiLabel::Clear() {
  cGuiElement::Clear();
  m_Font = cGuiFontDesc{};
  m_iEffect = 0;
  m_fEffectTime = m_fEffectStart = 0;
  m_fOffsetX = m_fOffsetY = 0;
  if (m_pText) m_pText->SetText("", true);
}

void cGuiLabel::SetEffect(int effect, float delay) {
  // Asking for the running effect again must not restart its clock.
  if (effect == m_iEffect) return;
  // The delay becomes a negative start time whatever its sign: a delay of 2 starts the clock at
  // -2, and the effect begins once Update has added 2.
  m_fEffectStart = -std::fabs(delay);
  m_fEffectTime = m_fEffectStart;
  m_iEffect = effect;
}

// Gives the point the text is aligned to. With x 10 and width 200 it is 10 for left, 110 for
// centred and 210 for right alignment.
void cGuiLabel::Anchor(float& x, float& y) const {
  x = m_fRectX;
  y = m_fRectY;
  if (m_Font.alignment & GUI_ALIGN_HCENTER) x += 0.5f * m_fRectW;
  if (m_Font.alignment & GUI_ALIGN_RIGHT) x += m_fRectW;
  if (m_Font.alignment & GUI_ALIGN_VCENTER) y += 0.5f * m_fRectH;
  if (m_Font.alignment & GUI_ALIGN_BOTTOM) y += m_fRectH;
}

bool cGuiLabel::Load(const TiXmlElement* element, bool skipTypeCheck) {
  Clear();
  if (!LoadCommon(element, skipTypeCheck, "label")) return false;
  const char* effect = element->Attribute("effect");
  // A missing or unknown effect name means no effect.
  int e = !effect ? 0 : GuiSameText(effect, "marquee") ? 1 : GuiSameText(effect, "fadein") ? 2 : GuiSameText(effect, "type") ? 3 : 0;
  SetEffect(e, 0);
  if (!GuiReadRect(element->FirstChildElement("relativerect"), m_fX, m_fY, m_fWidth, m_fHeight)) return false;
  // The rectangle becomes the text's clip box in whole pixels.
  if (!GuiRectInRange(m_fX, m_fY, m_fWidth, m_fHeight)) {
    GuiToolkit::Log("Label \"%s\" is refused: its rectangle is out of range", m_szName);
    return false;
  }
  if (!GuiReadFont(element->FirstChildElement("font"), m_Font)) return false;
  cBitmapFont* font = m_pManager ? m_pManager->GetFont(m_Font.name) : nullptr;
  if (!font) return false;
  // Must come before Anchor, which reads the text rectangle and not m_fX.
  SetTextRect(m_fX, m_fY, m_fWidth, m_fHeight);
  float ax, ay;
  Anchor(ax, ay);
  // This first box is relative to the parent; Refresh replaces it with one shifted by the parent's
  // position.
  cTextBox box{GuiPixel(m_fX), GuiPixel(m_fY), GuiPixel(m_fX + m_fWidth), GuiPixel(m_fY + m_fHeight)};
  ReleaseTextObject();
  m_pText = font->CreateText(nullptr, ax, ay, m_Font.alignment, m_Font.color, &box, 1.0f, 0.0f);
  if (!m_pText) return false;
  m_pText->SetOwnerSlot(&m_pText);
  m_pText->SetShadow(m_Font.shadowX, m_Font.shadowY, m_Font.shadowColor, false);
  m_pText->SetAntialias(m_Font.antialias, false);
  m_pText->SetWordWrap(m_Font.wordWrap, false);
  m_pText->Layout();
  return true;
}

bool cGuiLabel::Save(TiXmlNode* node, bool intoGiven) {
  TiXmlElement* target = nullptr;
  if (!node) return false;
  if (intoGiven) {
    target = node->ToElement();
    if (!target) return false;
  } else {
    target = new TiXmlElement("element");
    target->SetAttribute("name", m_szName);
    target->SetAttribute("type", "label");
    // The node owns the new element from here on, so it is not deleted when a write below fails.
    node->LinkEndChild(target);
  }
  // Writes the text rectangle, because Refresh has replaced m_fX and the others by the aligned
  // place and the limited size.
  bool ok = GuiWriteRect(target, "relativerect", m_fRectX, m_fRectY, m_fRectW, m_fRectH);
  ok = GuiWriteFont(target, "font", m_Font) && ok;
  return ok;
}

bool cGuiLabel::SetText(const char* text) {
  if (!m_pText) return false;
  // A new text plays its effect from the beginning.
  m_fEffectTime = 0;
  m_pText->SetText(text, true);
  return Refresh();
}

void cGuiLabel::SetTextOffset(float x, float y) {
  m_fOffsetX = x;
  m_fOffsetY = y;
  Refresh();
}

bool cGuiLabel::Refresh() {
  bool result = cGuiElement::Refresh();
  if (!m_pText) return result;
  if (!IsShown()) {
    m_fEffectTime = 0;
    m_pText->SetVisible(false, true);
    return true;
  }
  float ex, ey;
  Anchor(ex, ey);
  float tw, th;
  m_pText->GetScaledSize(tw, th);
  float f = 1;
  int typed = -1;
  if (m_iEffect == GUI_EFFECT_MARQUEE) {
    // Only a text wider than its rectangle swings, by up to a third of its width to each side: 300
    // wide in 200 moves about 99 either way.
    if (m_fRectW < tw) ex += std::sin(m_fEffectTime * 0.2f) * tw * 0.33f;
  } else if (m_iEffect == GUI_EFFECT_FADEIN) {
    // During a start delay the effect time is negative: the text stays out.
    f = std::clamp(m_fEffectTime, 0.0f, 1.0f);
  } else if (m_iEffect == GUI_EFFECT_TYPE) {
    // The whole text is out after 2 units of time. At 0.5 the share is 0.25, so 5 of 20 characters
    // show.
    float share = std::clamp(m_fEffectTime * 0.5f, 0.0f, 1.0f);
    typed = static_cast<int>(std::floor(static_cast<float>(m_pText->GetLength()) * share));
  }
  // The element position is now the anchor. It is derived from m_fRectX each time, since starting
  // from m_fX would add the alignment again on every call.
  m_fX = ex;
  m_fY = ey;
  m_fWidth = std::min(tw, m_fRectW);
  m_fHeight = std::min(th, m_fRectH);
  float px = 0, py = 0;
  if (m_pParent) m_pParent->GetAbsPosition(px, py);
  cTextBox box{GuiPixel(px + m_fRectX), GuiPixel(py + m_fRectY), GuiPixel(px + m_fRectX + m_fRectW),
               GuiPixel(py + m_fRectY + m_fRectH)};
  // The fade factor scales alpha and the colour channels alike: a byte of 200 at fade 0.5 and
  // element colour 1 gives 100.
  auto mul = [](std::uint8_t byte, float a, float b) { return GuiColorByte(static_cast<float>(byte) * a * b); };
  VColorRef text(mul(m_Font.color.r, f, m_fRed), mul(m_Font.color.g, f, m_fGreen), mul(m_Font.color.b, f, m_fBlue),
                 mul(m_Font.color.a, f, m_fAlpha));
  VColorRef shadow(mul(m_Font.shadowColor.r, f, m_fRed), mul(m_Font.shadowColor.g, f, m_fGreen),
                   mul(m_Font.shadowColor.b, f, m_fBlue), mul(m_Font.shadowColor.a, f, m_fAlpha));
  m_pText->SetColor(text, false);
  m_pText->SetShadow(m_Font.shadowX, m_Font.shadowY, shadow, false);
  m_pText->SetBox(&box, false);
  // The offset moves the text but not its box, so the text can slide within a fixed clip area.
  m_pText->SetPosition(px + m_fX + m_fOffsetX, py + m_fY + m_fOffsetY, false);
  m_pText->SetVisible(true, false);
  m_pText->LayoutFirst(typed);
  return true;
}

void cGuiLabel::Update(float dt) {
  // A broken frame time must not leave the effect clock unusable for good.
  if (!std::isfinite(dt)) dt = 0;
  if (!m_bVisible) {
    // A hidden label is rewound to the delayed start, so the delay counts again when it is next
    // shown.
    m_fEffectTime = m_fEffectStart;
    return;
  }
  if (m_iEffect) {
    m_fEffectTime += dt;
    // No refresh is needed during the delay, as the effect has not started.
    if (m_fEffectTime > 0) Refresh();
  }
}

void cGuiLabel::AssignDrawOrder(int& order) {
  // The counter runs downwards and smaller numbers lie in front, so what the base call orders next
  // comes before this text.
  if (m_pText) m_pText->SetOrder(--order);
  cGuiElement::AssignDrawOrder(order);
}

void cGuiLabel::SetScale(float scale) {
  cGuiElement::SetScale(scale);
  if (m_pText) m_pText->SetScale(scale, true);
}
