#pragma once
// Constants and small helpers shared by every unit of the game.
#include <cstdint>

#include "platform/engine/math.h"

// Colours, alpha in the top byte.
constexpr uint32_t COLOR_WHITE = 0xFFFFFFFFu;
constexpr uint32_t COLOR_GREY = 0xFF7F7F7Fu;
constexpr uint32_t COLOR_BLACK = 0xFF000000u;
constexpr uint32_t COLOR_BLUE = 0xFF0000FFu;
constexpr uint32_t COLOR_CYAN = 0xFF00FFFFu;
constexpr uint32_t COLOR_GREEN = 0xFF00FF00u;
constexpr uint32_t COLOR_YELLOW = 0xFFFFFF00u;
constexpr uint32_t COLOR_RED = 0xFFFF0000u;
constexpr uint32_t COLOR_MAGENTA = 0xFFFF00FFu;

constexpr float PI = 3.1415927f;
constexpr float INV_PI = 1.0f / PI;
constexpr float INV_TWO_PI = 1.0f / (2.0f * PI);
constexpr float HALF_PI = PI * 0.5f;
constexpr float TWO_PI = 2.0f * PI;

// Read from the desktop before the game starts (see below).
extern const float CARET_BLINK_RATE;
extern const int KEY_REPEAT_DELAY;
extern const float MOUSE_SPEED_FACTOR;

// Caret blinks per second: 1000 / the caret blink time; 0 when the desktop
// reports no blink time, where the division would have no value.
float GetCaretBlinkRate();
// 400 - 7 x the keyboard speed setting, in milliseconds; 333 when the
// setting cannot be read.
int GetKeyRepeatDelay();
// The mouse speed setting / 10 + 0.5; 1.0 when it cannot be read.
float GetMouseSpeedFactor();

// The smallest power of two that is at least n (1 for n <= 1).
uint32_t NextPowerOfTwo(uint32_t n);
// The platform's rand scaled to [-1, 1].
float RandomFloatSigned();
// (v1 - v0) x (v2 - v0), normalised.
VVertex3f TriangleNormal(const VVertex3f* const triangle[3]);

inline void SetVector3(VisVector_cl& v, float x, float y, float z) { v.SetVector3(x, y, z); }
inline void ClearVector3(VisVector_cl& v) { v.ClearVector3(); }
inline void ScaleVector3(VisVector_cl& v, float s) { v.ScaleVector3(s); }
inline void Matrix4x4Identity(VisMatrix4x4_cl& m) { m.Identity(); }
inline VisVector_cl Matrix4x4GetTranslation(const VisMatrix4x4_cl& m) { return m.GetTranslation(); }
inline void CopyBoundingBox(VisBoundingBox_cl& to, const VisBoundingBox_cl& from) {
  to.m_vMin = from.m_vMin;
  to.m_vMax = from.m_vMax;
}
