/*
 * Draws a sprite sheet frame in the element's rectangle. The picture owns its sheet and replaces
 * it in Load and SetImage; Refresh then passes place, size, tint and visibility on to it. Without
 * a sheet the picture still works as a plain element.
 */
#include "game/gui/gui_picture.h"

#include <tinyxml.h>

#include "game/gui/gui_xml.h"
#include "game/gui/sprite_sheet.h"

cGuiPicture::cGuiPicture(cGuiManager* manager, const char* name, cGuiElement* parent)
    : cGuiElement(manager, name, parent) {}

cGuiPicture::~cGuiPicture() { ClearPicture(); }

// The controller is left attached, so it survives a reload.
void cGuiPicture::ClearPicture() {
  m_szFile[0] = 0;
  m_Color = V_RGBA_WHITE;
  delete m_pSheet;
  m_pSheet = nullptr;
}

void cGuiPicture::Clear() {
  cGuiElement::Clear();
  ClearPicture();
}

// The tint goes back to white, and the new sheet gets its place and size only at the next Refresh.
// The name must not be this picture's own GetFile() buffer, which is emptied before it is read.
bool cGuiPicture::SetImage(const char* file) {
  ClearPicture();
  m_pSheet = new cSpriteSheet(file);
  GuiCopyText(m_szFile, sizeof m_szFile, file);
  return m_pSheet != nullptr;
}

bool cGuiPicture::Load(const TiXmlElement* element, bool skipTypeCheck) {
  Clear();
  if (!LoadCommon(element, skipTypeCheck, "picture")) return false;
  if (!GuiReadRect(element->FirstChildElement("relativerect"), m_fX, m_fY, m_fWidth, m_fHeight)) return false;
  const TiXmlElement* block = element->FirstChildElement("picture");
  if (!block) return false;
  char file[260];
  int frame = 0;
  VColorRef color;
  // File, frame and colour must all be read before a sheet is made, so a failed load leaves none
  // behind.
  if (!GuiReadText(block->FirstChildElement("file"), file, sizeof file)) return false;
  if (!GuiReadInt(block->FirstChildElement("frame"), frame)) return false;
  if (!GuiReadColor(block->FirstChildElement("color"), color)) return false;
  m_Color = color;
  m_pSheet = new cSpriteSheet(file);
  GuiCopyText(m_szFile, sizeof m_szFile, file);
  m_pSheet->SetFrame(static_cast<float>(frame), true);
  m_pSheet->SetPosition(m_fX, m_fY);
  m_pSheet->SetSize(m_fWidth, m_fHeight);
  m_pSheet->SetColor(m_Color);
  return true;
}

bool cGuiPicture::Save(TiXmlNode* node, bool intoGiven) {
  TiXmlElement* target;
  bool ok = SaveCommon(node, intoGiven, "picture", target);
  if (!target) return false;
  auto* block = new TiXmlElement("picture");
  // The write stands before "&& ok", so later values are still written after one fails.
  ok = GuiWriteText(block, "file", m_szFile) && ok;
  ok = GuiWriteInt(block, "frame", m_pSheet ? static_cast<int>(m_pSheet->GetFrame()) : 0) && ok;
  ok = GuiWriteColor(block, "color", m_Color.r, m_Color.g, m_Color.b, m_Color.a) && ok;
  target->LinkEndChild(block);
  return ok;
}

bool cGuiPicture::Refresh() {
  bool result = cGuiElement::Refresh();
  if (!m_pSheet) return result;
  if (IsShown()) {
    float ax, ay;
    GetAbsPosition(ax, ay);
    VColorRef c(GuiColorByte(m_Color.r * m_fRed), GuiColorByte(m_Color.g * m_fGreen), GuiColorByte(m_Color.b * m_fBlue),
                GuiColorByte(m_Color.a * m_fAlpha));
    m_pSheet->SetColor(c);
    // The scale applies to the position as well as the size: an absolute x of 100 at scale 2 is
    // drawn at 200.
    m_pSheet->SetPosition(ax * m_fScale, ay * m_fScale);
    m_pSheet->SetSize(m_fWidth * m_fScale, m_fHeight * m_fScale);
    m_pSheet->SetVisible(true);
  } else {
    m_pSheet->SetVisible(false);
  }
  return true;
}

void cGuiPicture::AssignDrawOrder(int& order) {
  if (m_pSheet) m_pSheet->SetOrder(--order);
  cGuiElement::AssignDrawOrder(order);
}

void cGuiPicture::Update(float dt) {
  cGuiElement::Update(dt);
  // Runs after the element's own update, so the controller has the last word in a frame.
  if (m_pController) m_pController->Update(this, dt);
}
