#include "game/gui/gui_manager.h"

#include <algorithm>
#include <string>

#include <tinyxml.h>

#include "game/app/paths.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_xml.h"
#include "platform/engine/vision.h"

bool cGuiManager::Load(const char* fileName) {
  if (!fileName) return false;
  TiXmlDocument doc;
  if (!GuiToolkit::LoadXml(doc, fileName)) {
    GuiToolkit::Log("Screen file \"%s\" is refused: %s", fileName, GuiToolkit::XmlLoadError(doc).c_str());
    return false;
  }
  return LoadScreens(doc, fileName);
}

bool cGuiManager::LoadDocument(const TiXmlDocument& doc) { return LoadScreens(doc, doc.Value()); }

bool cGuiManager::LoadScreens(const TiXmlDocument& doc, const char* fileName) {
  const char* file = fileName && *fileName ? fileName : "(document)";
  const TiXmlElement* gui = doc.FirstChildElement("gui");
  if (!gui) {
    GuiToolkit::Log("Screen file \"%s\" is refused: it has no \"gui\" root", file);
    return false;
  }
  bool any = false;
  // Names the pages read (fonts, pictures) that lead out are named with
  // this file.
  const VisFileNamingScope naming(file);
  for (const TiXmlElement* e = gui->FirstChildElement("element"); e; e = e->NextSiblingElement("element")) {
    auto* screen = new cGuiElement(this, nullptr, nullptr);
    if (!screen->Load(e, false)) {
      const char* name = e->Attribute("name");
      GuiToolkit::Log("Page \"%s\" of screen file \"%s\" is refused: it is not a window with a whole \"relativerect\"",
                      name ? name : "", file);
      delete screen;
      continue;
    }
    screen->SetHidden(true);
    AddScreen(screen);
    any = true;
  }
  if (!any) GuiToolkit::Log("Screen file \"%s\" is refused: it holds no page that loads", file);
  return any;
}

void cGuiManager::AddScreen(cGuiElement* screen) {
  screen->SetSiblings(nullptr, m_pScreens);
  if (m_pScreens) m_pScreens->SetSiblings(screen, m_pScreens->GetNext());
  m_pScreens = screen;
}

cGuiElement* cGuiManager::Find(const char* name) const {
  for (cGuiElement* s = m_pScreens; s; s = s->GetNext())
    if (s->IsNamed(name)) return s;
  return nullptr;
}

bool cGuiManager::Remove(const char* name) {
  cGuiElement* s = Find(name);
  if (!s) return false;
  cGuiElement* prev = s->GetPrevious();
  cGuiElement* next = s->GetNext();
  if (prev)
    prev->SetSiblings(prev->GetPrevious(), next);
  else
    m_pScreens = next;
  if (next) next->SetSiblings(prev, next->GetNext());
  s->SetSiblings(nullptr, nullptr);
  if (m_pActive == s) m_pActive = nullptr;
  if (m_pOutgoing == s) m_pOutgoing = nullptr;
  if (m_pIncoming == s) m_pIncoming = nullptr;
  std::erase(m_Stacked, s);
  delete s;
  return true;
}

void cGuiManager::Clear() {
  m_pActive = nullptr;
  while (m_pScreens) {
    // Removing by name takes the first screen of that name, which is this
    // one: it is the head of the list.
    cGuiElement* head = m_pScreens;
    if (!Remove(head->GetName())) break;
  }
  m_pOutgoing = m_pIncoming = nullptr;
  for (FontSlot& slot : m_Fonts) {
    delete slot.font;
    slot.font = nullptr;
    slot.name[0] = 0;
  }
}

bool cGuiManager::AddWindow(const char* name) {
  AddScreen(new cGuiElement(this, name, nullptr));
  return true;
}

bool cGuiManager::SetListener(const char* screenName, cGuiListener* listener) {
  cGuiElement* s = Find(screenName);
  if (!s) return false;
  s->SetListener(listener);
  return true;
}

bool cGuiManager::Show(const char* name) {
  cGuiElement* s = Find(name);
  if (!s) return false;
  OrderInFront(s);
  s->SetHidden(false);
  return true;
}

void cGuiManager::OrderInFront(cGuiElement* screen) {
  std::erase(m_Stacked, screen);
  m_Stacked.push_back(screen);
  screen->AssignDrawOrder(g_guiDrawOrder);
}

bool cGuiManager::Hide(const char* name) {
  cGuiElement* s = Find(name);
  if (!s) return false;
  s->SetHidden(true);
  return true;
}

void cGuiManager::SwitchTo(const char* name, int inType, int outType) {
  if (m_pOutgoing) m_pOutgoing->SetHidden(true);
  m_pOutgoing = m_pActive;
  m_iOutType = outType;
  m_fOutProgress = 0;
  if (outType == GUI_FADE_HIDE && m_pOutgoing) m_pOutgoing->SetHidden(true);
  m_pActive = Find(name);
  if (!m_pActive) GuiToolkit::Log("Page \"%s\" is not loaded: nothing is shown in its place", name ? name : "");
  m_pIncoming = m_pActive;
  m_iInType = inType;
  m_fInProgress = 0;
  // Orders are handed out afresh on every switch. Counted on from switch to
  // switch they fell without end, and after a few hundred switches the pages
  // passed the fixed order of the mouse cursor and covered it. So every
  // screen still shown (a page left with a fade that keeps it, however many
  // switches ago) is ordered again, back to front as they were, and the new
  // one last, in front of them all.
  g_guiDrawOrder = 0;
  std::erase_if(m_Stacked, [this](cGuiElement* s) { return s == m_pActive || s->IsHidden(); });
  for (cGuiElement* s : m_Stacked) s->AssignDrawOrder(g_guiDrawOrder);
  if (m_pActive) {
    FocusByName(m_pActive->GetInitialFocus());
    m_pActive->Refresh();
    OrderInFront(m_pActive);
    m_pActive->SetHidden(false);
  }
  Update(0);
}

void cGuiManager::ApplyFade(cGuiElement* screen, int type, float p, bool incoming) {
  if (type == GUI_FADE_ALPHA) {
    if (incoming)
      screen->SetColor(1, 1, 1, 0.2f + 0.8f * p);
    else
      screen->SetColor(1, 1, 1, 1);
  } else if (type == GUI_FADE_BRIGHT) {
    float c = incoming ? 0.2f + 0.8f * p : 1.0f - 0.8f * p;
    screen->SetColor(c, c, c, 1);
  }
}

namespace {
// One fade step of 3 per second. A NaN frame time counts as no time, an
// infinite one ends the fade, so the progress is always within 0..1.
float FadeStep(float progress, float dt) {
  float p = progress + 3.0f * dt;
  if (p != p) return progress;
  return std::clamp(p, 0.0f, 1.0f);
}
}  // namespace

void cGuiManager::Update(float dt) {
  if (m_pOutgoing) {
    if (m_fOutProgress >= 1) {
      m_pOutgoing = nullptr;
    } else {
      m_fOutProgress = FadeStep(m_fOutProgress, dt);
      ApplyFade(m_pOutgoing, m_iOutType, m_fOutProgress, false);
    }
  }
  if (m_pIncoming) {
    if (m_fInProgress >= 1) {
      m_pIncoming = nullptr;
    } else {
      m_fInProgress = FadeStep(m_fInProgress, dt);
      ApplyFade(m_pIncoming, m_iInType, m_fInProgress, true);
    }
  }
  for (cGuiElement* s = m_pScreens; s; s = s->GetNext()) s->Update(dt);
}

cBitmapFont* cGuiManager::GetFont(const char* name) {
  if (!name) return nullptr;
  for (FontSlot& slot : m_Fonts)
    if (slot.font && GuiSameText(slot.name, name)) return slot.font;
  for (FontSlot& slot : m_Fonts) {
    if (slot.font) continue;
    std::string path = std::string(InstallPath("gfx/fonts/")) + name;
    // The name comes from a screen file: one leading out of the install is
    // named with that file by the lookup, and nothing is asked about it.
    if (!Vision::File.Admit((path + ".def").c_str())) return nullptr;
    auto* font = new cBitmapFont;
    bool failed = true;
    font->Load(path.c_str(), failed, kFontCapacity);
    if (failed) {
      GuiToolkit::Log("Font \"%s.def\" is refused: %s", path.c_str(), font->GetLoadError().c_str());
      delete font;
      return nullptr;
    }
    GuiCopyText(slot.name, sizeof slot.name, name);
    slot.font = font;
    return font;
  }
  GuiToolkit::Log("Font \"%s\" is not loaded: all %d font slots are taken", name, kFontSlots);
  return nullptr;
}

bool cGuiManager::OnMouse(float x, float y, std::uint32_t buttons) {
  return m_pActive ? m_pActive->OnMouse(x, y, buttons) : false;
}

bool cGuiManager::OnKey(char ch, int keyCode, bool flag1, bool flag2, bool flag3) {
  return g_guiFocusedElement ? g_guiFocusedElement->OnKey(ch, keyCode, flag1, flag2, flag3) : false;
}

bool cGuiManager::NavigateUp() {
  if (!m_pActive) return false;
  if (m_pActive->NavigateUp()) return true;
  return g_guiFocusedElement ? g_guiFocusedElement->NavigateUp() : false;
}

bool cGuiManager::NavigateDown() {
  if (!m_pActive) return false;
  if (m_pActive->NavigateDown()) return true;
  return g_guiFocusedElement ? g_guiFocusedElement->NavigateDown() : false;
}

bool cGuiManager::NavigateLeft() {
  if (!m_pActive) return false;
  if (m_pActive->NavigateLeft()) return true;
  return g_guiFocusedElement ? g_guiFocusedElement->NavigateLeft() : false;
}

bool cGuiManager::NavigateRight() {
  if (!m_pActive) return false;
  if (m_pActive->NavigateRight()) return true;
  return g_guiFocusedElement ? g_guiFocusedElement->NavigateRight() : false;
}

bool cGuiManager::FocusByName(const char* name) {
  if (!name || !*name || !m_pActive) return false;
  // Where the named element refuses the focus the page's walk goes on, so a
  // page opened on a disabled first button lights the next one.
  return m_pActive->FocusOn(m_pActive->FindChild(name));
}

bool cGuiManager::Activate() { return m_pActive ? m_pActive->Activate() : false; }
