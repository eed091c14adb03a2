#pragma once
// A look at XML text before it is parsed: the parser descends one call per
// open element, so a file of nothing but nested tags runs it off the stack.
// Every parse of text from outside the program asks here first.
#include <cstddef>
#include <string>
#include <string_view>

namespace xml_nesting {

// Deeper than any file the game or the updater writes by a wide margin, and
// shallow enough for the parser's recursion on a thread's stack.
constexpr size_t kMaxDepth = 256;

// The deepest element nesting in the text, counted the way the parser opens
// elements: comments, CDATA, declarations and quoted attribute values are
// skipped, "<x/>" opens nothing. An unclosed tag counts as open. Counting
// stops once it passes limit (the result is then limit + 1).
size_t Depth(std::string_view text, size_t limit = kMaxDepth);
// True when the text nests at most limit elements deep.
inline bool Within(std::string_view text, size_t limit = kMaxDepth) { return Depth(text, limit) <= limit; }

// The parser steps over a multi-byte character by its first byte's word (up
// to four bytes), past the text's end when the text ends inside one. Text
// from outside is handed to it with this many zeros after its end.
constexpr size_t kParserPadding = 4;
// A copy of the text with kParserPadding zeros after it, for the parser.
inline std::string PaddedForParser(std::string_view text) {
  std::string padded(text);
  padded.append(kParserPadding, '\0');
  return padded;
}

}  // namespace xml_nesting
