#pragma once
// Value blocks of the GUI screen files. Values are element texts; an absent
// element makes a reader fail.
#include <cstdint>

#include "platform/engine/color.h"

class TiXmlElement;
class TiXmlNode;

constexpr std::uint32_t GUI_ALIGN_HCENTER = 1;
constexpr std::uint32_t GUI_ALIGN_RIGHT = 2;
constexpr std::uint32_t GUI_ALIGN_VCENTER = 4;
constexpr std::uint32_t GUI_ALIGN_BOTTOM = 8;

// The font block of a widget.
struct cGuiFontDesc {
  char name[260] = {};
  VColorRef color = V_RGBA_WHITE;
  std::uint32_t alignment = 0;
  bool wordWrap = false;
  float antialias = 0;
  VColorRef shadowColor = V_RGBA_BLACK;
  float shadowX = 0, shadowY = 0;
};

// The element's text when its first child is a text node, else none.
const char* GuiElementText(const TiXmlElement* element);

bool GuiReadText(const TiXmlElement* element, char* buffer, int size);
bool GuiReadInt(const TiXmlElement* element, int& out);
bool GuiReadFloat(const TiXmlElement* element, float& out);
bool GuiReadRect(const TiXmlElement* element, float& x, float& y, float& width, float& height);
// The largest screen coordinate a rectangle may carry; far beyond any
// display, yet every sum of a few of them still fits an int.
inline constexpr float kGuiMaxCoordinate = 1000000.0f;
// Whether every value of a rectangle is a finite number within
// +-kGuiMaxCoordinate.
bool GuiRectInRange(float x, float y, float width, float height);
// A float screen coordinate as a whole pixel, clamped to
// +-kGuiMaxCoordinate; NaN gives 0.
int GuiPixel(float v);
// A colour channel 0..255 from a product of byte and factors, clamped; NaN
// gives 0.
std::uint8_t GuiColorByte(float v);
bool GuiReadColor(const TiXmlElement* element, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t& a);
bool GuiReadColor(const TiXmlElement* element, VColorRef& out);
bool GuiReadFont(const TiXmlElement* element, cGuiFontDesc& out);

// Each writer creates the child "name" below parent, or writes into parent
// itself when name is none.
bool GuiWriteText(TiXmlNode* parent, const char* name, const char* text);
bool GuiWriteInt(TiXmlNode* parent, const char* name, int value);
bool GuiWriteFloat(TiXmlNode* parent, const char* name, float value);
bool GuiWriteRect(TiXmlNode* parent, const char* name, float x, float y, float width, float height);
bool GuiWriteColor(TiXmlNode* parent, const char* name, int r, int g, int b, int a);
bool GuiWriteFont(TiXmlNode* parent, const char* name, const cGuiFontDesc& font);

// Copies at most size - 1 bytes and terminates (size > 0).
void GuiCopyText(char* buffer, int size, const char* text);
// Byte-wise comparison without regard to ASCII case.
bool GuiSameText(const char* a, const char* b);
