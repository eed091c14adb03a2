/*
 * Small value types for geometry: vectors, matrices and a bounding box, with no heap storage and
 * no shared state. Results come back by value, while the Set, Scale, Normalize and compound
 * operators change the object in place. Matrices are stored row by row and start as the identity.
 * A box grows point by point and has to be Reset before the first Add, because a default box
 * already contains the origin.
 */
#pragma once
// The engine's vector, matrix, box and vertex types, single precision.
#include <cmath>
#include <cstdint>

class VisVector_cl {
 public:
  float x = 0, y = 0, z = 0;
  // A fourth word the engine keeps beside the three coordinates. The
  // constructors clear it; assignment leaves the target's word as it was.
  uint32_t w = 0;

  VisVector_cl() = default;
  VisVector_cl(float fx, float fy, float fz) : x(fx), y(fy), z(fz), w(0) {}
  VisVector_cl(const VisVector_cl& o) : x(o.x), y(o.y), z(o.z), w(0) {}
  VisVector_cl& operator=(const VisVector_cl& o) {
    x = o.x;
    y = o.y;
    z = o.z;
    return *this;
  }

  void SetVector3(float fx, float fy, float fz) {
    x = fx;
    y = fy;
    z = fz;
  }
  void ClearVector3() { x = y = z = 0.0f; }
  void ScaleVector3(float s) {
    x *= s;
    y *= s;
    z *= s;
  }

  // The result comes from the three-float constructor, so its w is 0 whatever the operands hold;
  // += and -= leave the target's w alone.
  VisVector_cl operator+(const VisVector_cl& o) const { return {x + o.x, y + o.y, z + o.z}; }
  VisVector_cl operator-(const VisVector_cl& o) const { return {x - o.x, y - o.y, z - o.z}; }
  VisVector_cl operator*(float s) const { return {x * s, y * s, z * s}; }
  VisVector_cl& operator+=(const VisVector_cl& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  VisVector_cl& operator-=(const VisVector_cl& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  float Dot(const VisVector_cl& o) const { return x * o.x + y * o.y + z * o.z; }
  // The order of the operands matters: (1,0,0) cross (0,1,0) gives (0,0,1), and swapping them
  // gives (0,0,-1).
  VisVector_cl Cross(const VisVector_cl& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  float GetLength() const { return std::sqrt(x * x + y * y + z * z); }
  // Leaves a zero vector as it is rather than producing NaN.
  void Normalize() {
    float len = GetLength();
    if (len > 0.0f) ScaleVector3(1.0f / len);
  }
};

// A vertex position as the engine's mesh code keeps it.
struct VVertex3f {
  float x = 0, y = 0, z = 0;
  VVertex3f() = default;
  VVertex3f(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}
  VVertex3f operator-(const VVertex3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
  VVertex3f Cross(const VVertex3f& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  float GetLength() const { return std::sqrt(x * x + y * y + z * z); }
  void Normalize() {
    float len = GetLength();
    // A zero vector stays zero; dividing by its length would turn the coordinates into NaN.
    if (len > 0.0f) {
      x /= len;
      y /= len;
      z /= len;
    }
  }
};

class VisMatrix3x3_cl {
 public:
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
  void Identity() {
    static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) m[i] = kIdentity[i];
  }
  // No range check: row and col must be 0 to 2. Row 1, column 2 is element 5.
  float& operator()(int row, int col) { return m[row * 3 + col]; }
  float operator()(int row, int col) const { return m[row * 3 + col]; }
  // The vector is taken as a column, so each result coordinate is one row dotted with v.
  VisVector_cl operator*(const VisVector_cl& v) const {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
  }
};

// 4 x 4 row-major; the translation sits in elements 3, 7 and 11.
class VisMatrix4x4_cl {
 public:
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  void Identity() {
    // The diagonal of a 4 x 4 array is elements 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
  VisVector_cl GetTranslation() const { return {m[3], m[7], m[11]}; }
};

class VisBoundingBox_cl {
 public:
  VisVector_cl m_vMin, m_vMax;
  // Inverted so that the first point added sets both corners.
  void Reset() {
    constexpr float kMax = 3.4028235e38f;
    m_vMin.SetVector3(kMax, kMax, kMax);
    m_vMax.SetVector3(-kMax, -kMax, -kMax);
  }
  // fmin and fmax pass over a NaN operand, so a NaN coordinate in p leaves the corners as they
  // were.
  void Add(const VisVector_cl& p) {
    m_vMin.x = std::fmin(m_vMin.x, p.x);
    m_vMin.y = std::fmin(m_vMin.y, p.y);
    m_vMin.z = std::fmin(m_vMin.z, p.z);
    m_vMax.x = std::fmax(m_vMax.x, p.x);
    m_vMax.y = std::fmax(m_vMax.y, p.y);
    m_vMax.z = std::fmax(m_vMax.z, p.z);
  }
  // False right after Reset, when the corners are still inverted; true for a single point, whose
  // corners are equal.
  bool IsValid() const { return m_vMin.x <= m_vMax.x && m_vMin.y <= m_vMax.y && m_vMin.z <= m_vMax.z; }
  float GetSizeX() const { return m_vMax.x - m_vMin.x; }
  float GetSizeY() const { return m_vMax.y - m_vMin.y; }
  float GetSizeZ() const { return m_vMax.z - m_vMin.z; }
  // Touching counts as intersecting: boxes spanning 0 to 1 and 1 to 2 on an axis overlap there.
  bool Intersects(const VisBoundingBox_cl& o) const {
    return m_vMin.x <= o.m_vMax.x && m_vMax.x >= o.m_vMin.x && m_vMin.y <= o.m_vMax.y &&
           m_vMax.y >= o.m_vMin.y && m_vMin.z <= o.m_vMax.z && m_vMax.z >= o.m_vMin.z;
  }
};
