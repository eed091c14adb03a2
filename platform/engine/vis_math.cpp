/*
 * Matrix arithmetic for column vectors, with elements stored row by row and a 4x4 matrix's
 * translation in its last column. In a product a * b, b therefore acts on a point first. Angles
 * are degrees in the order yaw, pitch, roll, and EulerToMatrix and MatrixToEuler convert between
 * them and a rotation. The look-at functions build a rotation whose columns are the object's axes,
 * x pointing at the target.
 */
#include "platform/engine/vis_math.h"

#include <cmath>

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;
}  // namespace

VisMatrix3x3_cl operator*(const VisMatrix3x3_cl& a, const VisMatrix3x3_cl& b) {
  VisMatrix3x3_cl r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
  return r;
}

VisMatrix3x3_cl Transposed(const VisMatrix3x3_cl& m) {
  VisMatrix3x3_cl r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(j, i);
  return r;
}

// Scale touches only the rotation, not the translation. The bottom row is left as the default
// constructor made it.
VisMatrix4x4_cl MakeMatrix4x4(const VisMatrix3x3_cl& rotation, const VisVector_cl& translation, float scale) {
  VisMatrix4x4_cl r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i * 4 + j] = rotation(i, j) * scale;
  r.m[3] = translation.x;
  r.m[7] = translation.y;
  r.m[11] = translation.z;
  return r;
}

// A scale put in by MakeMatrix4x4 stays in the result; MatrixToEuler expects it removed.
VisMatrix3x3_cl RotationPart(const VisMatrix4x4_cl& m) {
  VisMatrix3x3_cl r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m.m[i * 4 + j];
  return r;
}

VisMatrix4x4_cl operator*(const VisMatrix4x4_cl& a, const VisMatrix4x4_cl& b) {
  VisMatrix4x4_cl r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = s;
    }
  return r;
}

VisVector_cl TransformPoint(const VisMatrix4x4_cl& m, const VisVector_cl& p) {
  return {m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3], m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
          m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
}

VisMatrix3x3_cl VisMath_cl::EulerToMatrix(const VisVector_cl& degrees) {
  const float cy = std::cos(degrees.x * kDegToRad), sy = std::sin(degrees.x * kDegToRad);
  const float cp = std::cos(degrees.y * kDegToRad), sp = std::sin(degrees.y * kDegToRad);
  const float cr = std::cos(degrees.z * kDegToRad), sr = std::sin(degrees.z * kDegToRad);
  VisMatrix3x3_cl rz, ry, rx;
  // Only the turning entries are set, so the product relies on default-constructed matrices being
  // the identity.
  rz.m[0] = cy; rz.m[1] = -sy; rz.m[3] = sy; rz.m[4] = cy;
  ry.m[0] = cp; ry.m[2] = sp; ry.m[6] = -sp; ry.m[8] = cp;
  rx.m[4] = cr; rx.m[5] = -sr; rx.m[7] = sr; rx.m[8] = cr;
  return rz * ry * rx;
}

VisVector_cl VisMath_cl::MatrixToEuler(const VisMatrix3x3_cl& m) {
  // R(2,0) = -sin(pitch); R(1,0)/R(0,0) = tan(yaw); R(2,1)/R(2,2) = tan(roll).
  float s = -m(2, 0);
  // Rounding can push the sine just past 1, where asin would give NaN.
  if (s > 1.0f) s = 1.0f;
  if (s < -1.0f) s = -1.0f;
  const float pitch = std::asin(s);
  float yaw, roll;
  if (std::fabs(s) > 0.99999f) {
    // Gimbal lock: put the whole turn into yaw.
    roll = 0.0f;
    // Near 90 degrees of pitch only the difference of yaw and roll is defined: yaw 30, roll 10
    // comes back as yaw 20, roll 0.
    yaw = std::atan2(-m(0, 1), m(1, 1));
  } else {
    yaw = std::atan2(m(1, 0), m(0, 0));
    roll = std::atan2(m(2, 1), m(2, 2));
  }
  return {yaw * kRadToDeg, pitch * kRadToDeg, roll * kRadToDeg};
}

VisMatrix3x3_cl VisMath_cl::MatrixLookAt(const VisVector_cl& from, const VisVector_cl& to) {
  return MatrixLookAt(from, to, VisVector_cl(0, 0, 1));
}

VisMatrix3x3_cl VisMath_cl::MatrixLookAt(const VisVector_cl& from, const VisVector_cl& to, const VisVector_cl& given) {
  VisVector_cl x = to - from;
  VisMatrix3x3_cl r;
  if (x.GetLength() <= 0.0f) return r;
  x.Normalize();
  VisVector_cl up = given;
  if (!(up.GetLength() > 0.0f)) up = VisVector_cl(0, 0, 1);
  up.Normalize();
  // When the view is within about 2.6 degrees of up, the cross product nearly vanishes, so another
  // axis is used: y for a vertical view, otherwise z.
  if (std::fabs(x.Dot(up)) > 0.999f) up = std::fabs(x.z) > 0.999f ? VisVector_cl(0, 1, 0) : VisVector_cl(0, 0, 1);
  VisVector_cl y = up.Cross(x);
  y.Normalize();
  // Already unit length, as x and y are perpendicular unit vectors.
  VisVector_cl z = x.Cross(y);
  // Columns are the object's axes in world space.
  r(0, 0) = x.x; r(1, 0) = x.y; r(2, 0) = x.z;
  r(0, 1) = y.x; r(1, 1) = y.y; r(2, 1) = y.z;
  r(0, 2) = z.x; r(1, 2) = z.y; r(2, 2) = z.z;
  return r;
}
