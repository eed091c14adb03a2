#pragma once
// Rotation helpers of the engine. One Euler convention everywhere: an
// orientation (x, y, z) in degrees is a turn of x about the world z axis
// (yaw), then y about the y axis (pitch), then z about the x axis (roll):
// R = Rz(x) * Ry(y) * Rx(z). Objects face along their local x axis.
#include "platform/engine/math.h"

class VisMath_cl {
 public:
  static VisMatrix3x3_cl EulerToMatrix(const VisVector_cl& degrees);
  static void EulerToMatrix(const VisVector_cl& degrees, VisMatrix3x3_cl& out) { out = EulerToMatrix(degrees); }
  // The angles of a rotation matrix, yaw and roll in (-180, 180], pitch in
  // [-90, 90].
  static VisVector_cl MatrixToEuler(const VisMatrix3x3_cl& m);
  // A rotation whose x axis points from 'from' towards 'to', z as near the
  // world up axis as it can be. Identity when the points coincide.
  static VisMatrix3x3_cl MatrixLookAt(const VisVector_cl& from, const VisVector_cl& to);
  // The same with the view's up direction given (z up when it is none or
  // lies along the line of sight).
  static VisMatrix3x3_cl MatrixLookAt(const VisVector_cl& from, const VisVector_cl& to, const VisVector_cl& up);
};

// Row-major 3x3 products and transposition.
VisMatrix3x3_cl operator*(const VisMatrix3x3_cl& a, const VisMatrix3x3_cl& b);
VisMatrix3x3_cl Transposed(const VisMatrix3x3_cl& m);
// The 4x4 matrix of a rotation and translation (scale folded into the
// rotation part when given).
VisMatrix4x4_cl MakeMatrix4x4(const VisMatrix3x3_cl& rotation, const VisVector_cl& translation, float scale = 1.0f);
VisMatrix3x3_cl RotationPart(const VisMatrix4x4_cl& m);
VisMatrix4x4_cl operator*(const VisMatrix4x4_cl& a, const VisMatrix4x4_cl& b);
VisVector_cl TransformPoint(const VisMatrix4x4_cl& m, const VisVector_cl& p);
