#pragma once
// The few matrices the renderer builds: 4 x 4, column after column, as GL
// takes them.
#include <cmath>
#include <initializer_list>

#include "platform/engine/math.h"

namespace gl_math {

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
};

inline Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, col);
      r.at(row, col) = s;
    }
  return r;
}

// The engine's row-major matrix.
inline Mat4 FromEngine(const VisMatrix4x4_cl& e) {
  Mat4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r.at(row, col) = e.m[row * 4 + col];
  return r;
}

// A camera looks along its rotation's x axis with y to its left and z up;
// GL's eye looks down -z with x to the right and y up.
inline Mat4 ViewMatrix(const VisVector_cl& position, const VisMatrix3x3_cl& rotation, bool withTranslation = true) {
  const VisVector_cl forward(rotation(0, 0), rotation(1, 0), rotation(2, 0));
  const VisVector_cl left(rotation(0, 1), rotation(1, 1), rotation(2, 1));
  const VisVector_cl up(rotation(0, 2), rotation(1, 2), rotation(2, 2));
  const VisVector_cl rows[3] = {left * -1.0f, up, forward * -1.0f};
  Mat4 v;
  for (int r = 0; r < 3; ++r) {
    v.at(r, 0) = rows[r].x;
    v.at(r, 1) = rows[r].y;
    v.at(r, 2) = rows[r].z;
    v.at(r, 3) = withTranslation ? -rows[r].Dot(position) : 0.0f;
  }
  return v;
}

// tanX, tanY: the tangents of half the horizontal and vertical fields.
inline Mat4 Perspective(float tanX, float tanY, float nearPlane, float farPlane) {
  Mat4 p;
  for (float& f : p.m) f = 0;
  p.at(0, 0) = 1.0f / tanX;
  p.at(1, 1) = 1.0f / tanY;
  p.at(2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
  p.at(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
  p.at(3, 2) = -1.0f;
  return p;
}

// Whether the axis-aligned box [lo, hi] lies wholly outside the view of
// the clip matrix: on the outer side of one of its six planes. A box that
// merely straddles a corner may still be called inside; one called outside
// has no point in the view.
inline bool BoxOutsideView(const Mat4& clip, const float lo[3], const float hi[3]) {
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {1.0f, -1.0f}) {
      float plane[4];
      for (int k = 0; k < 4; ++k) plane[k] = clip.at(3, k) + sign * clip.at(axis, k);
      // The box's corner furthest along the plane's normal.
      float distance = plane[3];
      for (int k = 0; k < 3; ++k) distance += plane[k] * (plane[k] >= 0.0f ? hi[k] : lo[k]);
      if (distance < 0.0f) return true;
    }
  return false;
}

}  // namespace gl_math
