#pragma once
// DirectInput key codes (positions on a US layout), their text names as the
// replay files spell them, their display names, and the virtual-key codes
// the asynchronous key state answers for them.
#include <cstdint>
#include <string_view>

namespace dik {
constexpr int ESCAPE = 0x01;
constexpr int K1 = 0x02;
constexpr int K0 = 0x0B;
constexpr int BACK = 0x0E;
constexpr int RETURN = 0x1C;
constexpr int SPACE = 0x39;
constexpr int F1 = 0x3B;
constexpr int F10 = 0x44;
constexpr int F11 = 0x57;
constexpr int F12 = 0x58;
constexpr int GRAVE = 0x29;
constexpr int BACKSLASH = 0x2B;
constexpr int HOME = 0xC7;
constexpr int UP = 0xC8;
constexpr int PRIOR = 0xC9;
constexpr int LEFT = 0xCB;
constexpr int RIGHT = 0xCD;
constexpr int END = 0xCF;
constexpr int DOWN = 0xD0;
constexpr int NEXT = 0xD1;
constexpr int DELETE_ = 0xD3;
}  // namespace dik

struct KeyCodeInfo {
  int dik;                 // DirectInput key code
  const char* name;        // "DIK_F10"
  const char* displayName; // "F10"
  int vk;                  // virtual-key code, 0 when none
};

// The key table entry of a key code, or null.
const KeyCodeInfo* FindKeyByCode(int dik);
// The key code of "DIK_F10" (also accepted: "F10", a decimal or 0x number);
// -1 when unknown.
int ParseKeyCode(std::string_view text);
// Every key code whose virtual key is vk (generic shift, control and alt
// answer both sides); returns the count written (at most max).
int KeyCodesForVirtualKey(int vk, int* out, int max);
