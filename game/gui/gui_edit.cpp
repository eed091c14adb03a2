/*
 * Edits a short run of letters and digits in a fixed buffer and shows it through a label, with a
 * background behind it and a blinking caret. Load builds the parts and the buffer; until it
 * succeeds there is no buffer and text calls do nothing useful. A key changes the buffer, ShowText
 * hands the label the part from the first shown character on, and Refresh then scrolls and places
 * the caret. Update only runs the blink. The parts are not in the base's child list, so colour,
 * draw order, visibility and deletion are passed to them here.
 */
#include "game/gui/gui_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <tinyxml.h>

#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_picture.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/gui_xml.h"
#include "game/gui/sprite_sheet.h"
#include "game/gui/text_object.h"

// With rate 2, a clock of 0.75 gives 1.5, floored to 1, so the caret shows; a clock of 1.0 gives 2
// and hides it. The parity is taken with fmod because converting a huge product to an integer
// would be undefined.
bool GuiCaretPhaseOn(float rate, float clock) {
  double phase = std::floor(static_cast<double>(rate) * static_cast<double>(clock));
  if (!std::isfinite(phase)) return false;
  return std::fmod(std::fabs(phase), 2.0) == 1.0;
}

cGuiEdit::cGuiEdit(cGuiManager* manager, const char* name, cGuiElement* parent) : cGuiElement(manager, name, parent) {}

// The base destructor deletes only listed children, so the parts have to be freed here.
cGuiEdit::~cGuiEdit() { ClearEdit(); }

void cGuiEdit::ClearEdit() {
  delete m_pBackground;
  delete m_pLabel;
  delete m_pCaret;
  m_pBackground = nullptr;
  m_pLabel = nullptr;
  m_pCaret = nullptr;
  m_pBuffer.reset();
  m_iMaxChars = 0;
  m_iCursor = 0;
  m_iFirstShown = 0;
  m_szCaretFile[0] = 0;
  m_iCaretFrame = 0;
  m_fBlinkClock = 0;
}

void cGuiEdit::Clear() {
  cGuiElement::Clear();
  ClearEdit();
}

int cGuiEdit::Length() const { return m_pBuffer ? static_cast<int>(std::strlen(m_pBuffer.get())) : 0; }

// A failed load returns with the parts built so far still held; the next Clear or the destructor
// frees them.
bool cGuiEdit::Load(const TiXmlElement* element, bool skipTypeCheck) {
  Clear();
  if (!LoadCommon(element, skipTypeCheck, "edit")) return false;
  if (!GuiReadRect(element->FirstChildElement("relativerect"), m_fX, m_fY, m_fWidth, m_fHeight)) return false;
  const TiXmlElement* cursor = element->FirstChildElement("cursor");
  if (!cursor) return false;
  VColorRef color;
  if (!GuiReadText(cursor->FirstChildElement("file"), m_szCaretFile, sizeof m_szCaretFile)) return false;
  if (!GuiReadInt(cursor->FirstChildElement("frame"), m_iCaretFrame)) return false;
  if (!GuiReadColor(cursor->FirstChildElement("color"), color)) return false;
  m_pCaret = new cSpriteSheet(m_szCaretFile);
  m_pCaret->SetFrame(static_cast<float>(m_iCaretFrame), true);
  m_pCaret->SetColor(color);
  int max = 0;
  if (!GuiReadInt(element->FirstChildElement("maxcharacters"), max)) return false;
  // A negative capacity would give a buffer too small for its terminator; a
  // huge one a needless allocation.
  if (max < 0 || max > kMaxCharacters) {
    GuiToolkit::Log("Edit \"%s\" is refused: its maxcharacters %d is outside 0..%d", m_szName, max, kMaxCharacters);
    return false;
  }
  // The parts name this edit as their parent but are never appended as children, which leaves
  // ClearEdit as their one owner.
  m_pBackground = new cGuiPicture(m_pManager, nullptr, this);
  if (!m_pBackground->Load(element->FirstChildElement("background"), true)) return false;
  m_pLabel = new cGuiLabel(m_pManager, nullptr, this);
  if (!m_pLabel->Load(element->FirstChildElement("text"), true)) return false;
  // The buffer comes last, once every part is known to load.
  m_pBuffer.reset(new (std::nothrow) char[static_cast<std::size_t>(max) + 1]());
  if (!m_pBuffer) return false;
  m_iMaxChars = max;
  m_pLabel->SetText(" ");
  return true;
}

bool cGuiEdit::Save(TiXmlNode*, bool) { return false; }

bool cGuiEdit::ShowText() {
  if (!m_pLabel || !m_pBuffer) return false;
  // After a deletion the old start may lie beyond the terminator, and the label would be given a
  // pointer past the text.
  m_iFirstShown = std::clamp(m_iFirstShown, 0, Length());
  return m_pLabel->SetText(m_pBuffer.get() + m_iFirstShown);
}

// The buffer may hold more wide letters than the box has room for: the
// label shows the text from a first character on, chosen so that the caret
// stays inside the box, and as much of the text as fits.
void cGuiEdit::ScrollToCursor() {
  cTextObject* text = m_pLabel ? m_pLabel->GetTextObject() : nullptr;
  const cBitmapFont* font = text ? text->GetFont() : nullptr;
  if (!font || !m_pBuffer) return;
  float rx, ry, room, rh;
  m_pLabel->GetTextRect(rx, ry, room, rh);
  room -= kCaretRoom;
  const char* b = m_pBuffer.get();
  auto width = [&](int from, int to) {
    float w = 0, h = 0;
    font->MeasureN(b + from, static_cast<std::size_t>(to - from), text->GetTabWidth(), 0, w, h, true,
                   text->GetCharSpacing(), 0);
    return w;
  };
  const int length = Length();
  int first = std::clamp(m_iFirstShown, 0, length);
  // With letters 10 wide and room for 30, a caret at the end of five letters moves the start from
  // 0 to 2, where the last three fit. If two are then deleted, the second loop brings the start
  // back to 0, so no room is wasted while text is hidden on the left.
  if (m_iCursor < first) first = m_iCursor;
  while (first < m_iCursor && width(first, m_iCursor) > room) ++first;
  while (first > 0 && width(first - 1, length) <= room) --first;
  // The label already has the current text, since every edit calls ShowText before Refresh; only a
  // changed start needs it set again.
  if (first == m_iFirstShown) return;
  m_iFirstShown = first;
  ShowText();
}

bool cGuiEdit::SetText(const char* text) {
  if (!m_pBuffer || !m_pLabel) return false;
  // Longer text is cut to the capacity, which leaves the buffer's extra byte for the terminator;
  // null counts as empty text.
  std::size_t n = text ? strnlen(text, static_cast<std::size_t>(m_iMaxChars)) : 0;
  if (n) std::memcpy(m_pBuffer.get(), text, n);
  m_pBuffer[n] = 0;
  if (!ShowText()) return false;
  return Refresh();
}

bool cGuiEdit::GetText(char* buffer, int size) const {
  if (size <= 0 || !buffer) return false;
  buffer[0] = 0;
  if (m_pBuffer) GuiCopyText(buffer, size, m_pBuffer.get());
  return true;
}

bool cGuiEdit::SetCursor(int position) {
  // Left at the start and Right at the end rely on this check: the position is refused and the
  // cursor stays.
  if (position < 0 || position > Length()) return false;
  m_iCursor = position;
  Refresh();
  return false;
}

bool cGuiEdit::OnKey(char ch, int keyCode, bool flag1, bool flag2, bool flag3) {
  // The listener hears of each key first, including those refused below, while the text is still
  // unchanged.
  if (m_pListener) m_pListener->OnKey(this, ch, keyCode, flag1, flag2, flag3);
  // SetText keeps the cursor where it was, which may now be past the end of
  // a shorter text: edit from the end instead of outside the text.
  if (m_iCursor > Length()) m_iCursor = Length();
  if (keyCode == GUI_KEY_CHAR) {
    bool accepted = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!accepted) return false;
    int len = Length();
    if (m_pBuffer && len < m_iMaxChars) {
      char* b = m_pBuffer.get();
      // Typing x into "abc" at cursor 1 moves "bc" up one place and gives "axbc". The terminator
      // is not moved but written anew at len + 1, which is at most the capacity.
      std::memmove(b + m_iCursor + 1, b + m_iCursor, static_cast<std::size_t>(len - m_iCursor));
      b[m_iCursor] = ch;
      b[len + 1] = 0;
      b[m_iMaxChars] = 0;
      ShowText();
      SetCursor(m_iCursor + 1);
    }
  } else {
    int len = Length();
    switch (keyCode) {
      case GUI_KEY_LEFT: SetCursor(m_iCursor - 1); break;
      case GUI_KEY_RIGHT: SetCursor(m_iCursor + 1); break;
      case GUI_KEY_HOME: SetCursor(0); break;
      case GUI_KEY_END: SetCursor(len); break;
      case GUI_KEY_DELETE:
        if (m_iCursor < len) {
          char* b = m_pBuffer.get();
          // The count takes in the terminator: in "abc" at cursor 1, two bytes move down and leave
          // "ac". Without a buffer the length is 0, so this branch is not entered.
          std::memmove(b + m_iCursor, b + m_iCursor + 1, static_cast<std::size_t>(len - m_iCursor));
          ShowText();
          Refresh();
        }
        break;
      case GUI_KEY_BACKSPACE:
        if (m_iCursor > 0) {
          char* b = m_pBuffer.get();
          // One byte more than in the delete case, because the move starts at the cursor itself
          // and must still carry the terminator.
          std::memmove(b + m_iCursor - 1, b + m_iCursor, static_cast<std::size_t>(len - m_iCursor + 1));
          ShowText();
          SetCursor(m_iCursor - 1);
        }
        break;
      default: break;
    }
  }
  m_fBlinkClock = GuiToolkit::CaretBlinkRate();
  return true;
}

void cGuiEdit::Update(float dt) {
  m_fBlinkClock += dt;
  if (IsShown() && m_pCaret) m_pCaret->SetVisible(GuiCaretPhaseOn(GuiToolkit::CaretBlinkRate(), m_fBlinkClock));
  cGuiElement::Update(dt);
}

bool cGuiEdit::Refresh() {
  cGuiElement::Refresh();
  if (!m_pBackground || !m_pLabel) return true;
  if (IsShown()) {
    ScrollToCursor();
    cTextObject* text = m_pLabel->GetTextObject();
    if (m_pCaret && text) {
      float x, y, w, h;
      // The label knows only the visible part, so character indexes count from the first shown
      // one.
      const int shown = m_iCursor - m_iFirstShown;
      // At the end no character lies under the caret, so it goes one unit past the right edge of
      // the last one. With cursor 5, length 5 and first shown 2, that is character 2 of the label.
      if (m_iCursor >= Length()) {
        text->GetCharRect(shown - 1, x, y, w, h);
        x += w + 1.0f;
      } else {
        text->GetCharRect(shown, x, y, w, h);
      }
      m_pCaret->SetPosition(x, y);
    }
    m_pBackground->SetVisible(true);
    m_pLabel->SetVisible(true);
    m_pBackground->Refresh();
    m_pLabel->Refresh();
  } else {
    m_pBackground->SetVisible(false);
    m_pLabel->SetVisible(false);
    // Update leaves the caret alone while the edit is not shown, so it has to be switched off
    // here; once shown again, the blink brings it back.
    if (m_pCaret) m_pCaret->SetVisible(false);
  }
  return true;
}

// The caret is left out and keeps the colour read from its cursor entry.
void cGuiEdit::SetColor(float r, float g, float b, float a) {
  if (m_pBackground) m_pBackground->SetColor(r, g, b, a);
  if (m_pLabel) m_pLabel->SetColor(r, g, b, a);
}

void cGuiEdit::AssignDrawOrder(int& order) {
  if (m_pBackground) m_pBackground->AssignDrawOrder(order);
  if (m_pLabel) m_pLabel->AssignDrawOrder(order);
  // The order counter runs downwards, so the caret gets a lower number than it had after the
  // background and label took theirs.
  if (m_pCaret) m_pCaret->SetOrder(--order);
  cGuiElement::AssignDrawOrder(order);
}
