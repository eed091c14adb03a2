/*
 * Lowers bytes by fixed rules and compares texts by the lowered bytes, one byte at a time.
 */
#include "platform/base/case_fold.h"

namespace case_fold {

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return out;
}

unsigned char Cp1252Lower(unsigned char c) {
  // In this range a small letter lies 32 above its capital: 0xC4 becomes 0xE4.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return AsciiLower(c);
  }
}

int CompareCp1252NoCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The cast to unsigned char makes 0xE4 sort after 'z' even where char is signed.
    const unsigned char x = Cp1252Lower(static_cast<unsigned char>(a[i]));
    const unsigned char y = Cp1252Lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace case_fold
