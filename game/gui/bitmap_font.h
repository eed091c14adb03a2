#pragma once
// Bitmap fonts: a glyph texture and a 3,660-byte definition (<name>.def):
//   0   68 bytes  reserved
//   68  u16       line height
//   70  6 bytes   reserved
//   76  256 x 14  glyph records by byte value: int16 srcX, srcY, width,
//                 height, xOffset, yOffset, advance
// Only the first 3,660 bytes are read; a shorter file fails. A font keeps a
// fixed-capacity pool of text objects that it owns.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/color.h"

class cTextObject;

struct cFontGlyph {
  std::int16_t srcX = 0, srcY = 0, width = 0, height = 0, xOffset = 0, yOffset = 0, advance = 0;
};

// A rectangle of screen pixels (left, top, right, bottom).
struct cTextBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class cBitmapFont {
 public:
  static constexpr std::size_t kDefSize = 3660;
  static constexpr std::size_t kLineHeightOffset = 68;
  static constexpr std::size_t kGlyphOffset = 76;
  static constexpr std::size_t kGlyphSize = 14;

  cBitmapFont() = default;
  ~cBitmapFont() { Unload(); }
  cBitmapFont(const cBitmapFont&) = delete;
  cBitmapFont& operator=(const cBitmapFont&) = delete;

  // name: the path without ".def", read through the file plug-in. failed is
  // set when the font cannot be used; the result is !failed.
  bool Load(const char* name, bool& failed, int capacity);
  void Unload();
  // Reads the glyph block from the first kDefSize bytes of data.
  bool ParseDefinition(const std::uint8_t* data, std::size_t size);

  cTextObject* CreateText(const char* text, float x, float y, std::uint32_t alignment, VColorRef color,
                          const cTextBox* box, float charSpacing, float lineSpacing);
  bool DestroyText(cTextObject* text);

  void Measure(const char* text, int tabWidth, float wrapWidth, float& width, float& height, bool singleLine,
               float charSpacing, float lineSpacing) const;
  // The same over the first length bytes of text.
  void MeasureN(const char* text, std::size_t length, int tabWidth, float wrapWidth, float& width, float& height,
                bool singleLine, float charSpacing, float lineSpacing) const;

  int GetLineHeight() const { return m_iLineHeight; }
  const cFontGlyph& GetGlyph(std::uint8_t ch) const { return m_Glyphs[ch]; }
  const char* GetTextureName() const { return m_TextureName.c_str(); }
  // What was wrong with the definition the last Load refused; empty after
  // a load that worked.
  const std::string& GetLoadError() const { return m_LoadError; }
  int GetCapacity() const { return m_iCapacity; }
  int GetTextCount() const;
  bool IsLoaded() const { return m_pTable != nullptr; }

 private:
  std::uint16_t m_iLineHeight = 0;
  cFontGlyph m_Glyphs[256];
  std::string m_TextureName;
  std::string m_LoadError;
  cTextObject** m_pTable = nullptr;
  int m_iCapacity = 0;
};

// Pen advance of a tab: tab width plus the whole part of x modulo the tab
// width (no remainder for a tab width of 0).
float GuiTabAdvance(float x, int tabWidth);
