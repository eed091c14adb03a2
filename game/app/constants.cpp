/*
 * Input settings taken from Windows once, during static initialization, plus small number and
 * geometry helpers.
 */
#include "game/app/constants.h"

#include "platform/win32/crt_rand.h"
#include "platform/win32/system.h"

float GetCaretBlinkRate() {
  unsigned blink = GetCaretBlinkTime();
  if (blink == 0) return 0.0f;
  return 1000.0f / static_cast<float>(blink);
}

int GetKeyRepeatDelay() {
  DWORD speed = 0;
  if (!SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &speed, 0)) return 333;
  // A higher speed shortens the delay: 0 gives 400, 31 gives 183.
  return 400 - 7 * static_cast<int>(speed);
}

float GetMouseSpeedFactor() {
  int speed = 0;
  if (!SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &speed, 0)) return 1.0f;
  return static_cast<float>(speed) / 10.0f + 0.5f;
}

const float CARET_BLINK_RATE = GetCaretBlinkRate();
const int KEY_REPEAT_DELAY = GetKeyRepeatDelay();
const float MOUSE_SPEED_FACTOR = GetMouseSpeedFactor();

uint32_t NextPowerOfTwo(uint32_t n) {
  // 0 and 1 give 1, 5 gives 8. Doubling stops at 0x80000000, because another shift would make p 0
  // and the loop endless.
  uint32_t p = 1;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

float RandomFloatSigned() { return static_cast<float>(crt_rand()) * 6.1037019e-05f - 1.0f; }

VVertex3f TriangleNormal(const VVertex3f* const triangle[3]) {
  // Swapping corners 1 and 2 flips the normal.
  VVertex3f a = *triangle[1] - *triangle[0];
  VVertex3f b = *triangle[2] - *triangle[0];
  VVertex3f n = a.Cross(b);
  n.Normalize();
  return n;
}
