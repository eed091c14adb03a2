// Font definitions from arbitrary bytes, and text measured in that font
// (tabs, wrapping and line breaks with whatever glyph metrics the bytes
// give). Short inputs are repeated to the definition's size so that most
// inputs reach the measuring; the input itself is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/gui/bitmap_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cBitmapFont font;
  // The exact-size rule first: the bytes as given.
  bool whole = font.ParseDefinition(data, size);
  if (size < cBitmapFont::kDefSize && whole) __builtin_trap();
  if (size == 0) return 0;
  std::vector<std::uint8_t> def(cBitmapFont::kDefSize);
  for (std::size_t i = 0; i < def.size(); ++i) def[i] = data[i % size];
  if (!font.ParseDefinition(def.data(), def.size())) __builtin_trap();
  std::string text(reinterpret_cast<const char*>(data), size);
  float w, h;
  for (int tab : {0, 8, -3})
    for (float wrap : {0.0f, 1.0f, 100.0f}) {
      font.Measure(text.c_str(), tab, wrap, w, h, false, 1.0f, 0.0f);
      font.Measure(text.c_str(), tab, wrap, w, h, true, -2.0f, 3.0f);
    }
  return 0;
}
