/*
 * Converts between the child elements of an XML screen file and plain values: text, numbers,
 * rectangles, colours and font blocks. Readers build on one another, from the text of a single
 * element up to the whole font block, and report a missing piece by returning false. Writers
 * mirror them with the same child names, so a written font block has the layout the reader
 * expects. Each writer obtains its element, fills it, and links it to the parent last.
 */
#include "game/gui/gui_xml.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include <tinyxml.h>

// The bound is tested before text[i] is read, and i stops where the terminator goes: size 4 with
// "abcdef" gives "abc". Null text gives an empty string.
void GuiCopyText(char* buffer, int size, const char* text) {
  if (!buffer || size <= 0) return;
  int i = 0;
  if (text)
    for (; i < size - 1 && text[i]; ++i) buffer[i] = text[i];
  buffer[i] = 0;
}

// Null matches nothing, not even another null.
bool GuiSameText(const char* a, const char* b) {
  if (!a || !b) return false;
  return strcasecmp(a, b) == 0;
}

// Only the first child counts, so a comment or nested element ahead of the text hides it. The
// pointer belongs to the node and lasts no longer than its text does.
const char* GuiElementText(const TiXmlElement* element) {
  if (!element) return nullptr;
  const TiXmlNode* first = element->FirstChild();
  if (!first) return nullptr;
  const TiXmlText* text = first->ToText();
  return text ? text->Value() : nullptr;
}

bool GuiReadText(const TiXmlElement* element, char* buffer, int size) {
  if (size <= 0 || !buffer) return false;
  // Emptied first, so a failed read leaves an empty string rather than old content. Text cut to
  // fit still counts as success.
  buffer[0] = 0;
  const char* text = GuiElementText(element);
  if (!text) return false;
  GuiCopyText(buffer, size, text);
  return true;
}

// False means no text was found, and out is then 0. Text without leading digits also gives 0 but
// returns true; "12px" gives 12.
bool GuiReadInt(const TiXmlElement* element, int& out) {
  out = 0;
  const char* text = GuiElementText(element);
  if (!text) return false;
  // Leading digits as atoi reads them, without its overflow behaviour.
  long long v = std::strtoll(text, nullptr, 10);
  // Clamped while still 64 bits wide: "3000000000" becomes 2147483647 instead of wrapping in the
  // cast.
  if (v > 2147483647LL) v = 2147483647LL;
  if (v < -2147483647LL - 1) v = -2147483647LL - 1;
  out = static_cast<int>(v);
  return true;
}

bool GuiReadFloat(const TiXmlElement* element, float& out) {
  out = 0;
  const char* text = GuiElementText(element);
  if (!text) return false;
  out = static_cast<float>(std::atof(text));
  return true;
}

bool GuiReadRect(const TiXmlElement* element, float& x, float& y, float& width, float& height) {
  if (!element) return false;
  bool ok = GuiReadFloat(element->FirstChildElement("x"), x);
  // The read stands left of && so that it runs even after an earlier failure; every output is then
  // set, a missing one to 0.
  ok = GuiReadFloat(element->FirstChildElement("y"), y) && ok;
  ok = GuiReadFloat(element->FirstChildElement("width"), width) && ok;
  ok = GuiReadFloat(element->FirstChildElement("height"), height) && ok;
  return ok;
}

bool GuiRectInRange(float x, float y, float width, float height) {
  // The comparison is negated so that NaN, which fails both tests, is refused too.
  for (float v : {x, y, width, height})
    if (!(v >= -kGuiMaxCoordinate && v <= kGuiMaxCoordinate)) return false;
  return true;
}

int GuiPixel(float v) {
  // NaN also lands in this branch, and v != v picks it out. Values in range are cut toward zero by
  // the cast below: -3.7 gives -3.
  if (!(v > -kGuiMaxCoordinate)) return v != v ? 0 : -static_cast<int>(kGuiMaxCoordinate);
  if (!(v < kGuiMaxCoordinate)) return static_cast<int>(kGuiMaxCoordinate);
  return static_cast<int>(v);
}

std::uint8_t GuiColorByte(float v) {
  if (!(v > 0)) return 0;
  if (!(v < 255)) return 255;
  return static_cast<std::uint8_t>(v);
}

namespace {
std::uint8_t ClampByte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace

bool GuiReadColor(const TiXmlElement* element, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t& a) {
  if (!element) return false;
  // Channels are read as ints and clamped afterwards, so 300 becomes 255 rather than wrapping to
  // 44. A missing channel becomes 0, alpha included, and the result is false.
  int v[4] = {};
  bool ok = GuiReadInt(element->FirstChildElement("red"), v[0]);
  ok = GuiReadInt(element->FirstChildElement("green"), v[1]) && ok;
  ok = GuiReadInt(element->FirstChildElement("blue"), v[2]) && ok;
  ok = GuiReadInt(element->FirstChildElement("alpha"), v[3]) && ok;
  r = ClampByte(v[0]);
  g = ClampByte(v[1]);
  b = ClampByte(v[2]);
  a = ClampByte(v[3]);
  return ok;
}

bool GuiReadColor(const TiXmlElement* element, VColorRef& out) {
  return GuiReadColor(element, out.r, out.g, out.b, out.a);
}

// Stops at the first missing piece, leaving the fields read before it already changed in out; a
// caller that needs the old font after a failure must keep a copy.
bool GuiReadFont(const TiXmlElement* element, cGuiFontDesc& out) {
  if (!element) return false;
  const char* name = element->Attribute("name");
  if (!name) return false;
  GuiCopyText(out.name, sizeof out.name, name);
  if (!GuiReadColor(element->FirstChildElement("color"), out.color)) return false;

  char keyword[128];
  if (!GuiReadText(element->FirstChildElement("align_h"), keyword, sizeof keyword)) return false;
  // The horizontal keyword assigns and the vertical one below adds its bit: "right" with "center"
  // gives 2 | 4 = 6. Unknown words count as left and top, which have no bit.
  out.alignment = GuiSameText(keyword, "center") ? GUI_ALIGN_HCENTER : GuiSameText(keyword, "right") ? GUI_ALIGN_RIGHT : 0;
  if (!GuiReadText(element->FirstChildElement("align_v"), keyword, sizeof keyword)) return false;
  out.alignment |= GuiSameText(keyword, "center") ? GUI_ALIGN_VCENTER : GuiSameText(keyword, "bottom") ? GUI_ALIGN_BOTTOM : 0;
  if (!GuiReadText(element->FirstChildElement("wordwrap"), keyword, sizeof keyword)) return false;
  out.wordWrap = GuiSameText(keyword, "on") || GuiSameText(keyword, "true") || GuiSameText(keyword, "enable");
  if (!GuiReadFloat(element->FirstChildElement("antialias"), out.antialias)) return false;

  const TiXmlElement* shadow = element->FirstChildElement("shadow");
  if (!shadow) return false;
  if (!GuiReadColor(shadow->FirstChildElement("color"), out.shadowColor)) return false;
  const TiXmlElement* offset = shadow->FirstChildElement("offset");
  if (!offset) return false;
  if (!GuiReadFloat(offset->FirstChildElement("x"), out.shadowX)) return false;
  return GuiReadFloat(offset->FirstChildElement("y"), out.shadowY);
}

namespace {
// With a name, returns a new element that the caller owns until Attach links it. Without one,
// returns the parent itself, or null when the parent is not an element, such as a document.
TiXmlElement* Target(TiXmlNode* parent, const char* name, bool& created) {
  created = false;
  if (!parent) return nullptr;
  if (!name || !*name) return parent->ToElement();
  created = true;
  return new TiXmlElement(name);
}
// Linking hands ownership to the parent. An element that is the parent itself must not be linked
// again, hence the flag.
void Attach(TiXmlNode* parent, TiXmlElement* element, bool created) {
  if (created) parent->LinkEndChild(element);
}
}  // namespace

bool GuiWriteText(TiXmlNode* parent, const char* name, const char* text) {
  bool created;
  TiXmlElement* e = Target(parent, name, created);
  if (!e) return false;
  // Appended after any existing children; GuiElementText finds it again only if it is the first
  // child.
  e->LinkEndChild(new TiXmlText(text ? text : ""));
  Attach(parent, e, created);
  return true;
}

bool GuiWriteInt(TiXmlNode* parent, const char* name, int value) {
  char text[32];
  std::snprintf(text, sizeof text, "%i", value);
  return GuiWriteText(parent, name, text);
}

bool GuiWriteFloat(TiXmlNode* parent, const char* name, float value) {
  char text[64];
  // Six decimals are kept, so 0.0000001 is written as 0.000000.
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return GuiWriteText(parent, name, text);
}

bool GuiWriteRect(TiXmlNode* parent, const char* name, float x, float y, float width, float height) {
  bool created;
  TiXmlElement* e = Target(parent, name, created);
  if (!e) return false;
  bool ok = GuiWriteFloat(e, "x", x);
  ok = GuiWriteFloat(e, "y", y) && ok;
  ok = GuiWriteFloat(e, "width", width) && ok;
  ok = GuiWriteFloat(e, "height", height) && ok;
  Attach(parent, e, created);
  return ok;
}

// Values are written unclamped; GuiReadColor limits them when they are read back.
bool GuiWriteColor(TiXmlNode* parent, const char* name, int r, int g, int b, int a) {
  bool created;
  TiXmlElement* e = Target(parent, name, created);
  if (!e) return false;
  bool ok = GuiWriteInt(e, "red", r);
  ok = GuiWriteInt(e, "green", g) && ok;
  ok = GuiWriteInt(e, "blue", b) && ok;
  ok = GuiWriteInt(e, "alpha", a) && ok;
  Attach(parent, e, created);
  return ok;
}

bool GuiWriteFont(TiXmlNode* parent, const char* name, const cGuiFontDesc& font) {
  bool created;
  TiXmlElement* e = Target(parent, name, created);
  if (!e) return false;
  e->SetAttribute("name", font.name);
  bool ok = GuiWriteColor(e, "color", font.color.r, font.color.g, font.color.b, font.color.a);
  // Right is tested before centre, and bottom before centre below, so the outer edge wins if both
  // bits are set. Alignment 6 is written as "right" and "center".
  const char* h = (font.alignment & GUI_ALIGN_RIGHT) ? "right" : (font.alignment & GUI_ALIGN_HCENTER) ? "center" : "left";
  const char* v = (font.alignment & GUI_ALIGN_BOTTOM) ? "bottom" : (font.alignment & GUI_ALIGN_VCENTER) ? "center" : "top";
  ok = GuiWriteText(e, "align_h", h) && ok;
  ok = GuiWriteText(e, "align_v", v) && ok;
  ok = GuiWriteText(e, "wordwrap", font.wordWrap ? "on" : "off") && ok;
  ok = GuiWriteFloat(e, "antialias", font.antialias) && ok;
  auto* shadow = new TiXmlElement("shadow");
  ok = GuiWriteColor(shadow, "color", font.shadowColor.r, font.shadowColor.g, font.shadowColor.b, font.shadowColor.a) && ok;
  auto* offset = new TiXmlElement("offset");
  ok = GuiWriteFloat(offset, "x", font.shadowX) && ok;
  ok = GuiWriteFloat(offset, "y", font.shadowY) && ok;
  // From here the nested elements are linked inside out, each passing to its new parent, which
  // then frees it.
  shadow->LinkEndChild(offset);
  e->LinkEndChild(shadow);
  Attach(parent, e, created);
  return ok;
}
