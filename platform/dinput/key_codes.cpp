/*
 * Holds the table of known keys and answers lookups in it by key code, by text and by virtual-key
 * code. Each lookup scans the table from the start, so its order decides the order in which
 * KeyCodesForVirtualKey writes its results. Key codes are unique in the table, but virtual-key
 * codes are not: Return and Num Enter share 0x0D. The table is constant and there is no other
 * state, so the functions can be called in any order.
 */
#include "platform/dinput/key_codes.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Sorted by key code.
constexpr KeyCodeInfo kKeys[] = {
    {0x01, "DIK_ESCAPE", "Escape", 0x1B},
    {0x02, "DIK_1", "1", 0x31},
    {0x03, "DIK_2", "2", 0x32},
    {0x04, "DIK_3", "3", 0x33},
    {0x05, "DIK_4", "4", 0x34},
    {0x06, "DIK_5", "5", 0x35},
    {0x07, "DIK_6", "6", 0x36},
    {0x08, "DIK_7", "7", 0x37},
    {0x09, "DIK_8", "8", 0x38},
    {0x0A, "DIK_9", "9", 0x39},
    {0x0B, "DIK_0", "0", 0x30},
    {0x0C, "DIK_MINUS", "-", 0xBD},
    {0x0D, "DIK_EQUALS", "=", 0xBB},
    {0x0E, "DIK_BACK", "Backspace", 0x08},
    {0x0F, "DIK_TAB", "Tab", 0x09},
    {0x10, "DIK_Q", "Q", 0x51},
    {0x11, "DIK_W", "W", 0x57},
    {0x12, "DIK_E", "E", 0x45},
    {0x13, "DIK_R", "R", 0x52},
    {0x14, "DIK_T", "T", 0x54},
    {0x15, "DIK_Y", "Y", 0x59},
    {0x16, "DIK_U", "U", 0x55},
    {0x17, "DIK_I", "I", 0x49},
    {0x18, "DIK_O", "O", 0x4F},
    {0x19, "DIK_P", "P", 0x50},
    {0x1A, "DIK_LBRACKET", "[", 0xDB},
    {0x1B, "DIK_RBRACKET", "]", 0xDD},
    {0x1C, "DIK_RETURN", "Return", 0x0D},
    {0x1D, "DIK_LCONTROL", "Left Ctrl", 0xA2},
    {0x1E, "DIK_A", "A", 0x41},
    {0x1F, "DIK_S", "S", 0x53},
    {0x20, "DIK_D", "D", 0x44},
    {0x21, "DIK_F", "F", 0x46},
    {0x22, "DIK_G", "G", 0x47},
    {0x23, "DIK_H", "H", 0x48},
    {0x24, "DIK_J", "J", 0x4A},
    {0x25, "DIK_K", "K", 0x4B},
    {0x26, "DIK_L", "L", 0x4C},
    {0x27, "DIK_SEMICOLON", ";", 0xBA},
    {0x28, "DIK_APOSTROPHE", "'", 0xDE},
    {0x29, "DIK_GRAVE", "^", 0xDC},
    {0x2A, "DIK_LSHIFT", "Left Shift", 0xA0},
    {0x2B, "DIK_BACKSLASH", "\\", 0xDC},
    {0x2C, "DIK_Z", "Z", 0x5A},
    {0x2D, "DIK_X", "X", 0x58},
    {0x2E, "DIK_C", "C", 0x43},
    {0x2F, "DIK_V", "V", 0x56},
    {0x30, "DIK_B", "B", 0x42},
    {0x31, "DIK_N", "N", 0x4E},
    {0x32, "DIK_M", "M", 0x4D},
    {0x33, "DIK_COMMA", ",", 0xBC},
    {0x34, "DIK_PERIOD", ".", 0xBE},
    {0x35, "DIK_SLASH", "/", 0xBF},
    {0x36, "DIK_RSHIFT", "Right Shift", 0xA1},
    {0x37, "DIK_MULTIPLY", "Num *", 0x6A},
    {0x38, "DIK_LMENU", "Left Alt", 0xA4},
    {0x39, "DIK_SPACE", "Space", 0x20},
    {0x3A, "DIK_CAPITAL", "Caps Lock", 0x14},
    {0x3B, "DIK_F1", "F1", 0x70},
    {0x3C, "DIK_F2", "F2", 0x71},
    {0x3D, "DIK_F3", "F3", 0x72},
    {0x3E, "DIK_F4", "F4", 0x73},
    {0x3F, "DIK_F5", "F5", 0x74},
    {0x40, "DIK_F6", "F6", 0x75},
    {0x41, "DIK_F7", "F7", 0x76},
    {0x42, "DIK_F8", "F8", 0x77},
    {0x43, "DIK_F9", "F9", 0x78},
    {0x44, "DIK_F10", "F10", 0x79},
    {0x45, "DIK_NUMLOCK", "Num Lock", 0x90},
    {0x46, "DIK_SCROLL", "Scroll Lock", 0x91},
    {0x47, "DIK_NUMPAD7", "Num 7", 0x67},
    {0x48, "DIK_NUMPAD8", "Num 8", 0x68},
    {0x49, "DIK_NUMPAD9", "Num 9", 0x69},
    {0x4A, "DIK_SUBTRACT", "Num -", 0x6D},
    {0x4B, "DIK_NUMPAD4", "Num 4", 0x64},
    {0x4C, "DIK_NUMPAD5", "Num 5", 0x65},
    {0x4D, "DIK_NUMPAD6", "Num 6", 0x66},
    {0x4E, "DIK_ADD", "Num +", 0x6B},
    {0x4F, "DIK_NUMPAD1", "Num 1", 0x61},
    {0x50, "DIK_NUMPAD2", "Num 2", 0x62},
    {0x51, "DIK_NUMPAD3", "Num 3", 0x63},
    {0x52, "DIK_NUMPAD0", "Num 0", 0x60},
    {0x53, "DIK_DECIMAL", "Num .", 0x6E},
    {0x56, "DIK_OEM_102", "<", 0xE2},
    {0x57, "DIK_F11", "F11", 0x7A},
    {0x58, "DIK_F12", "F12", 0x7B},
    {0x9C, "DIK_NUMPADENTER", "Num Enter", 0x0D},
    {0x9D, "DIK_RCONTROL", "Right Ctrl", 0xA3},
    {0xB5, "DIK_DIVIDE", "Num /", 0x6F},
    {0xB7, "DIK_SYSRQ", "Print", 0x2C},
    {0xB8, "DIK_RMENU", "Right Alt", 0xA5},
    {0xC5, "DIK_PAUSE", "Pause", 0x13},
    {0xC7, "DIK_HOME", "Home", 0x24},
    {0xC8, "DIK_UP", "Up", 0x26},
    {0xC9, "DIK_PRIOR", "Page Up", 0x21},
    {0xCB, "DIK_LEFT", "Left", 0x25},
    {0xCD, "DIK_RIGHT", "Right", 0x27},
    {0xCF, "DIK_END", "End", 0x23},
    {0xD0, "DIK_DOWN", "Down", 0x28},
    {0xD1, "DIK_NEXT", "Page Down", 0x22},
    {0xD2, "DIK_INSERT", "Insert", 0x2D},
    {0xD3, "DIK_DELETE", "Delete", 0x2E},
    {0xDB, "DIK_LWIN", "Left Windows", 0x5B},
    {0xDC, "DIK_RWIN", "Right Windows", 0x5C},
    {0xDD, "DIK_APPS", "Menu", 0x5D},
};

// Folds ASCII letters only, by the distance of 32 between the cases ('a' is 97, 'A' is 65), so the
// result does not depend on the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

// The result points into the constant table, so it stays valid and must not be freed.
const KeyCodeInfo* FindKeyByCode(int code) {
  for (const auto& key : kKeys)
    if (key.dik == code) return &key;
  return nullptr;
}

// Names are tried before numbers, which matters for the digit keys: "1" is the key DIK_1 with code
// 0x02, while "0x1" matches no name and gives code 1, Escape. "10" is no name either and gives
// code 10, the key DIK_9.
int ParseKeyCode(std::string_view text) {
  if (text.empty()) return -1;
  for (const auto& key : kKeys) {
    std::string_view name = key.name;
    // Cutting four characters drops the "DIK_" prefix, so every name in the table has to begin
    // with it.
    if (EqualsIgnoreCase(text, name) || EqualsIgnoreCase(text, name.substr(4))) return key.dik;
  }
  std::string copy(text);
  char* end = nullptr;
  long value = std::strtol(copy.c_str(), &end, 0);
  // The whole text must be a number from 0 to 255, but the code need not be in the table. On
  // overflow strtol returns the largest or smallest long, which the range check turns away.
  if (end == copy.c_str() || *end != 0 || value < 0 || value > 255) return -1;
  return static_cast<int>(value);
}

// Asking for 0x10 writes 0x2A and 0x36 and returns 2, while 0xA0 finds just the left shift. out
// needs room for max entries; with max 0 it is not touched.
int KeyCodesForVirtualKey(int vk, int* out, int max) {
  // The generic modifier keys stand for both sides.
  int left = 0, right = 0;
  if (vk == 0x10) left = 0xA0, right = 0xA1;
  if (vk == 0x11) left = 0xA2, right = 0xA3;
  if (vk == 0x12) left = 0xA4, right = 0xA5;
  int count = 0;
  for (const auto& key : kKeys) {
    if (count >= max) break;
    // Testing left first matters for ordinary keys: left and right are 0 then, and would otherwise
    // match an entry that has no virtual key.
    if (key.vk == vk || (left && (key.vk == left || key.vk == right))) out[count++] = key.dik;
  }
  return count;
}
