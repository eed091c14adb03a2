#pragma once
// A look at XML text before it is parsed: the parser descends one call per
// open element, so a file of nothing but nested tags runs it off the stack.
// Every parse of text from outside the program asks here first.
#include <cstddef>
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

}  // namespace xml_nesting
