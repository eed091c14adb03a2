/*
 * Maps a character to its pixel pattern, a string literal of fifteen characters read in place.
 * There is no state and nothing to free, and every input yields a full pattern, so a caller can
 * index the result without checking it.
 */
#pragma once
// A small built-in 3 x 5 pixel font for texts the renderer writes itself
// (the engine's 3-D texts and printed screen lines). Lower case is drawn as upper case; characters
// without a glyph are drawn as a filled block.

namespace gl_font {

// The rows are joined without separators, so the pixel at row r and column c is at r * kGlyphWidth
// + c: for '7', row 1, column 2 is index 5, a '#'. Changing either size means rewriting every
// pattern below. No blank column is included, so letters such as 'H' touch unless the drawing code
// leaves a gap.
inline constexpr int kGlyphWidth = 3;
inline constexpr int kGlyphHeight = 5;

// Five rows of three columns, '#' set, top row first.
inline const char* Glyph(char c) {
  // Only a to z are shifted: 'g' is 103 - 97 + 65 = 71, which is 'G'. The arithmetic is done in
  // int, hence the cast back.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  switch (c) {
    // Space needs its own case, or the default would turn it into a block.
    case ' ': return "   " "   " "   " "   " "   ";
    case '0': return "###" "# #" "# #" "# #" "###";
    case '1': return " # " "## " " # " " # " "###";
    case '2': return "###" "  #" "###" "#  " "###";
    case '3': return "###" "  #" " ##" "  #" "###";
    case '4': return "# #" "# #" "###" "  #" "  #";
    case '5': return "###" "#  " "###" "  #" "###";
    case '6': return "###" "#  " "###" "# #" "###";
    case '7': return "###" "  #" " # " " # " " # ";
    case '8': return "###" "# #" "###" "# #" "###";
    case '9': return "###" "# #" "###" "  #" "###";
    case 'A': return " # " "# #" "###" "# #" "# #";
    case 'B': return "## " "# #" "## " "# #" "## ";
    case 'C': return " ##" "#  " "#  " "#  " " ##";
    case 'D': return "## " "# #" "# #" "# #" "## ";
    case 'E': return "###" "#  " "## " "#  " "###";
    case 'F': return "###" "#  " "## " "#  " "#  ";
    case 'G': return " ##" "#  " "# #" "# #" " ##";
    case 'H': return "# #" "# #" "###" "# #" "# #";
    case 'I': return "###" " # " " # " " # " "###";
    case 'J': return "  #" "  #" "  #" "# #" " # ";
    case 'K': return "# #" "# #" "## " "# #" "# #";
    case 'L': return "#  " "#  " "#  " "#  " "###";
    case 'M': return "# #" "###" "###" "# #" "# #";
    case 'N': return "## " "# #" "# #" "# #" "# #";
    // The cut corners tell it from '0', whose corners are set.
    case 'O': return " # " "# #" "# #" "# #" " # ";
    case 'P': return "## " "# #" "## " "#  " "#  ";
    case 'Q': return " # " "# #" "# #" "## " " ##";
    case 'R': return "## " "# #" "## " "# #" "# #";
    case 'S': return " ##" "#  " " # " "  #" "## ";
    case 'T': return "###" " # " " # " " # " " # ";
    case 'U': return "# #" "# #" "# #" "# #" "###";
    case 'V': return "# #" "# #" "# #" "# #" " # ";
    // The rows of 'M' in reverse order.
    case 'W': return "# #" "# #" "###" "###" "# #";
    case 'X': return "# #" "# #" " # " "# #" "# #";
    case 'Y': return "# #" "# #" " # " " # " " # ";
    case 'Z': return "###" "  #" " # " "#  " "###";
    case '<': return "  #" " # " "#  " " # " "  #";
    case '>': return "#  " " # " "  #" " # " "#  ";
    case '-': return "   " "   " "###" "   " "   ";
    case '+': return "   " " # " "###" " # " "   ";
    case '_': return "   " "   " "   " "   " "###";
    case '.': return "   " "   " "   " "   " " # ";
    case ',': return "   " "   " "   " " # " "#  ";
    case ':': return "   " " # " "   " " # " "   ";
    case '!': return " # " " # " " # " "   " " # ";
    case '?': return "###" "  #" " ##" "   " " # ";
    case '%': return "# #" "  #" " # " "#  " "# #";
    case '/': return "  #" "  #" " # " "#  " "#  ";
    case '(': return " # " "#  " "#  " "#  " " # ";
    case ')': return " # " "  #" "  #" "  #" " # ";
    case '=': return "   " "###" "   " "###" "   ";
    case '#': return "# #" "###" "# #" "###" "# #";
    case '\'': return " # " " # " "   " "   " "   ";
    case '"': return "# #" "# #" "   " "   " "   ";
    case '~': return "   " "## " " ##" "   " "   ";
    case ';': return "   " " # " "   " " # " "#  ";
    case '*': return "   " "# #" " # " "# #" "   ";
    // Control characters and the terminating zero land here too, so a loop over a text must stop
    // before its end. A UTF-8 character outside ASCII gives one block per byte: two for an
    // accented Latin letter.
    default: return "###" "###" "###" "###" "###";
  }
}

}  // namespace gl_font
