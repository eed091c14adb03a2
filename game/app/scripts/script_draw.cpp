#include "game/app/scripts/script_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/engine/render_journal.h"

namespace script_draw {
namespace {
std::string Number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%g", v);
  return buffer;
}
}  // namespace

void Print(int x, int y, const char* text) {
  render_journal::Record("Message.Print " + std::to_string(x) + " " + std::to_string(y) + " " + (text ? text : ""));
}

void Draw3D(const VisVector_cl& p, const char* text) {
  render_journal::Record("Message.Draw3D " + Number(p.x) + " " + Number(p.y) + " " + Number(p.z) + " " +
                         (text ? text : ""));
}

void Line2D(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float width) {
  render_journal::Record("Debug.Line2D " + Number(x1) + " " + Number(y1) + " " + Number(x2) + " " + Number(y2) +
                         " " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " +
                         std::to_string(a) + " " + Number(width));
}

void Line3D(const VisVector_cl& f, const VisVector_cl& t, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float width) {
  render_journal::Record("Debug.Line3D " + Number(f.x) + " " + Number(f.y) + " " + Number(f.z) + " " + Number(t.x) +
                         " " + Number(t.y) + " " + Number(t.z) + " " + std::to_string(r) + " " + std::to_string(g) +
                         " " + std::to_string(b) + " " + std::to_string(a) + " " + Number(width));
}

float AngleBetweenVectors(const VisVector_cl& a, const VisVector_cl& b) {
  const double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
  const double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
  if (la == 0.0 || lb == 0.0) return 0.0f;
  double c = (double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z) / (la * lb);
  c = std::clamp(c, -1.0, 1.0);
  return static_cast<float>(std::acos(c) * 180.0 / 3.14159265358979323846);
}
}  // namespace script_draw
