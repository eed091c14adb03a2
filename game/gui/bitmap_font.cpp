/*
 * Loads a fixed-size glyph definition through the file plug-in, then creates and measures text
 * with its metrics. Load must succeed before CreateText, since it allocates the pointer table
 * whose entries own the texts; a null entry is a free slot. Unload deletes those texts and Load
 * begins with it, so text pointers handed out earlier dangle after either call. Measuring reads
 * the line height and glyph advances, not the table.
 */
#include "game/gui/bitmap_font.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/resources.h"
#include "plugins/api/file_interface.h"
#include "platform/base/byte_io.h"
#include "platform/base/load_phases.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/text_object.h"

// The remainder is added to the tab width: x = 20.7 with width 8 gives 8 + 4 = 12. A zero width or
// a non-finite x returns early, because fmod would yield NaN.
float GuiTabAdvance(float x, int tabWidth) {
  if (tabWidth == 0 || !std::isfinite(x)) return static_cast<float>(tabWidth);
  return static_cast<float>(tabWidth) + static_cast<float>(std::fmod(std::floor(static_cast<double>(x)), tabWidth));
}

bool cBitmapFont::ParseDefinition(const std::uint8_t* data, std::size_t size) {
  // 76 + 256 * 14 = 3660, so this one check covers the last glyph record.
  if (!data || size < kDefSize) return false;
  m_iLineHeight = byte_io::LoadU16(data + kLineHeightOffset);
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* p = data + kGlyphOffset + kGlyphSize * i;
    auto rd = [p](int k) { return static_cast<std::int16_t>(byte_io::LoadU16(p + 2 * k)); };
    m_Glyphs[i] = cFontGlyph{rd(0), rd(1), rd(2), rd(3), rd(4), rd(5), rd(6)};
  }
  return true;
}

bool cBitmapFont::Load(const char* name, bool& failed, int capacity) {
  Unload();
  failed = true;
  // Unload clears m_LoadError, so the reason is stored after it; failed stays true from above.
  const auto refuse = [this](const char* why) {
    Unload();
    m_LoadError = why;
    return false;
  };
  if (capacity <= 0 || !name || !*name) return refuse("no font is named");
  cFileInterface* files = g_App.m_pFileInterface;
  if (!files) return refuse("there is no file plug-in to read it");
  std::string path = std::string(name) + ".def";
  if (!files->FileExists(path.c_str())) return refuse("it is missing");
  FileHandle file = files->Open(path.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  if (!file) return refuse("it cannot be opened");
  if (load_phases::Recording()) load_phases::FileOpened(path, files->GetSize(file));
  std::vector<std::uint8_t> block(kDefSize);
  // Goes in as the bytes wanted and comes back as the bytes read, so a short read is refused too.
  int count = static_cast<int>(kDefSize);
  bool read = files->Read(file, block.data(), &count) && count == static_cast<int>(kDefSize);
  files->Close(file);
  if (!read || !ParseDefinition(block.data(), block.size()))
    return refuse("it is shorter than its 3660-byte glyph table");
  m_TextureName = std::string(ResolveTextureFile(name));
  // The trailing parentheses null every entry; CreateText, GetTextCount and Unload depend on that.
  m_pTable = new (std::nothrow) cTextObject*[capacity]();
  if (!m_pTable) return refuse("no memory for its texts");
  m_iCapacity = capacity;
  failed = false;
  return true;
}

void cBitmapFont::Unload() {
  if (m_pTable) {
    for (int i = 0; i < m_iCapacity; ++i) delete m_pTable[i];
    delete[] m_pTable;
  }
  m_pTable = nullptr;
  m_iCapacity = 0;
  m_iLineHeight = 0;
  for (auto& g : m_Glyphs) g = cFontGlyph{};
  m_TextureName.clear();
  m_LoadError.clear();
}

int cBitmapFont::GetTextCount() const {
  int n = 0;
  for (int i = 0; i < m_iCapacity; ++i) n += m_pTable[i] != nullptr;
  return n;
}

cTextObject* cBitmapFont::CreateText(const char* text, float x, float y, std::uint32_t alignment, VColorRef color,
                                     const cTextBox* box, float charSpacing, float lineSpacing) {
  if (!m_pTable) return nullptr;
  int slot = -1;
  for (int i = 0; i < m_iCapacity && slot < 0; ++i)
    if (!m_pTable[i]) slot = i;
  if (slot < 0) return nullptr;
  auto* t = new cTextObject(this);
  t->SetText(text, false);
  t->SetScale(1, false);
  t->SetPosition(x, y, false);
  t->SetAlignment(alignment, false);
  t->SetColor(color, false);
  t->SetGlyphHook(nullptr, nullptr, false);
  t->SetClipHook(nullptr, nullptr, false);
  t->SetAntialias(0, false);
  t->SetBox(box, false);
  t->SetShadow(0, 0, V_RGBA_BLACK, false);
  t->SetTabWidth(8, false);
  t->SetWordWrap(false, false);
  t->SetSpacing(charSpacing, lineSpacing);
  t->SetVisible(true, false);
  t->Layout();
  m_pTable[slot] = t;
  return t;
}

bool cBitmapFont::DestroyText(cTextObject* text) {
  if (!text) return false;
  // The slot is emptied so that Unload cannot delete the text again and CreateText can reuse it.
  for (int i = 0; i < m_iCapacity; ++i)
    if (m_pTable[i] == text) m_pTable[i] = nullptr;
  delete text;
  return true;
}

void cBitmapFont::Measure(const char* text, int tabWidth, float wrapWidth, float& width, float& height,
                          bool singleLine, float charSpacing, float lineSpacing) const {
  MeasureN(text, text ? std::strlen(text) : 0, tabWidth, wrapWidth, width, height, singleLine, charSpacing,
           lineSpacing);
}

void cBitmapFont::MeasureN(const char* text, std::size_t length, int tabWidth, float wrapWidth, float& width,
                           float& height, bool singleLine, float charSpacing, float lineSpacing) const {
  // y is the top of the current line, and the line height is added once at the end: empty or null
  // text measures one line high, and two lines of height 16 with spacing 2 give 18 + 16 = 34.
  float x = 0, y = 0;
  width = height = 0;
  const float lineStep = static_cast<float>(m_iLineHeight) + lineSpacing;
  for (std::size_t i = 0; text && i < length && text[i]; ++i) {
    auto ch = static_cast<std::uint8_t>(text[i]);
    if (ch == 9) {
      x += GuiTabAdvance(x, tabWidth);
    } else if (ch == 10) {
      if (singleLine) break;
      x = 0;
      y += lineStep;
    } else if (ch == 13) {
      // Returns the pen without moving down, so CR LF counts as one line break.
      x = 0;
    } else if (ch == 32 && wrapWidth > 0) {
      x += static_cast<float>(m_Glyphs[32].advance) + charSpacing;
      // Wrapping is decided at the space, by where the next word would end. With advances of 10,
      // no spacing and wrapWidth 50, "abc de" has x = 40 after the space and end = 60, so "de"
      // starts a new line and width stays 30, without the space.
      float end = x;
      for (std::size_t j = i + 1; j < length && text[j] && text[j] != ' ' && text[j] != 10 && text[j] != 13; ++j)
        end += static_cast<float>(m_Glyphs[static_cast<std::uint8_t>(text[j])].advance) + charSpacing;
      if (end >= wrapWidth) {
        if (singleLine) break;
        x = 0;
        y += lineStep;
      }
    } else {
      x += static_cast<float>(m_Glyphs[ch].advance) + charSpacing;
    }
    if (x > width) width = x;
    if (y > height) height = y;
  }
  height += static_cast<float>(m_iLineHeight);
}
