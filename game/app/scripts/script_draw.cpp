/*
 * Passes text and lines from the game and its scripts to the engine's drawing calls, turning a
 * null text into an empty one and four colour bytes into one packed value. It also measures the
 * angle between two vectors.
 */
#include "game/app/scripts/script_draw.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/color.h"
#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/vision.h"

namespace script_draw {

void Print(int x, int y, const char* text) { Vision::Message.Print(x, y, text ? text : ""); }

void Draw3D(const VisVector_cl& p, const char* text) { Vision::Message.DrawMessage3D(text ? text : "", p, 1); }

void Line2D(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float width) {
  Vision::Game.DrawSingleLine2D(x1, y1, x2, y2, VColorRef(r, g, b, a).ToPacked(), width);
}

void Line3D(const VisVector_cl& f, const VisVector_cl& t, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float width) {
  Vision::Game.DrawSingleLine(f, t, VColorRef(r, g, b, a).ToPacked(), width);
}

// In degrees, from 0 to 180: (1,0,0) and (0,2,0) give 90. A zero vector has no direction and gives
// 0, which also avoids dividing by zero.
float AngleBetweenVectors(const VisVector_cl& a, const VisVector_cl& b) {
  const double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
  const double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
  if (la == 0.0 || lb == 0.0) return 0.0f;
  double c = (double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z) / (la * lb);
  // Rounding can push the cosine just past 1 for parallel vectors, and acos would then return NaN.
  c = std::clamp(c, -1.0, 1.0);
  return static_cast<float>(std::acos(c) * 180.0 / 3.14159265358979323846);
}
}  // namespace script_draw
