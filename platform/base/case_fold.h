#pragma once
// Case folding, one rule per use: file names fold ASCII letters only (as the
// host file system's case-blind lookup does), game text folds the letters of
// Windows-1252, the code page every text of the game is written in. Neither
// depends on the C locale.
#include <string>
#include <string_view>

namespace case_fold {

// 'A'..'Z' to 'a'..'z'; every other byte as it is.
inline unsigned char AsciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
std::string AsciiLower(std::string_view text);

// ASCII letters plus the Windows-1252 capitals: 0xC0..0xDE except the
// multiplication sign 0xD7, and the four in 0x80..0x9F (S, OE, Z with caron,
// Y with diaeresis).
unsigned char Cp1252Lower(unsigned char c);

// -1, 0 or 1 by the folded bytes, so a shorter prefix sorts first.
int CompareCp1252NoCase(std::string_view a, std::string_view b);

}  // namespace case_fold
