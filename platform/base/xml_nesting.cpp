/*
 * Measures element nesting in one forward pass without recursion, so its own stack use does not
 * grow with the text. Depth jumps from one '<' to the next, passes over what opens nothing, and
 * counts opening tags up and closing tags down without comparing their names.
 */
#include "platform/base/xml_nesting.h"

namespace xml_nesting {
namespace {
// Position just past the terminator, or the end of the text.
size_t Past(std::string_view text, size_t from, std::string_view terminator) {
  size_t at = text.find(terminator, from);
  return at == std::string_view::npos ? text.size() : at + terminator.size();
}

bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
  return text.substr(at, prefix.size()) == prefix;
}
}  // namespace

size_t Depth(std::string_view text, size_t limit) {
  size_t depth = 0, deepest = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('<', i);
    if (open == std::string_view::npos) break;
    if (StartsWith(text, open, "<!--")) {
      // Searching from after the opening four characters keeps "<!-->" from closing itself with
      // its own dashes.
      i = Past(text, open + 4, "-->");
    } else if (StartsWith(text, open, "<![CDATA[")) {
      i = Past(text, open + 9, "]]>");
    } else if (StartsWith(text, open, "<?")) {
      i = Past(text, open + 2, "?>");
    } else if (StartsWith(text, open, "<!")) {
      i = Past(text, open + 2, ">");
    } else if (StartsWith(text, open, "</")) {
      // A stray closing tag leaves the depth at zero; the unsigned count would wrap otherwise.
      if (depth > 0) --depth;
      i = Past(text, open + 2, ">");
    } else {
      // An opening tag: find its end outside quoted attribute values.
      size_t j = open + 1;
      char quote = 0;
      while (j < text.size()) {
        char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
        ++j;
      }
      // In "<a/>" the character before '>' is the slash, while in <a b="/"> it is the quote, so
      // that one opens an element.
      const bool selfClosing = j < text.size() && j > open + 1 && text[j - 1] == '/';
      if (!selfClosing) {
        ++depth;
        if (depth > deepest) deepest = depth;
        if (deepest > limit) return limit + 1;
      }
      i = j < text.size() ? j + 1 : text.size();
    }
  }
  return deepest;
}

}  // namespace xml_nesting
