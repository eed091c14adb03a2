#include "platform/gl/gl_screen_box.h"

#include <algorithm>
#include <cmath>

namespace gl_screen_box {

Box Union(const Box& a, const Box& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Box Intersect(const Box& a, const Box& b) {
  const Box r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  return r.Empty() ? Box{} : r;
}

namespace {

// The pixels of a outside b as at most four strips that share no pixel:
// left and right of b at a's full height, below and above it at b's
// width. False when b misses a (a stays whole).
bool Strips(const Box& a, const Box& b, Box out[4], int& count) {
  count = 0;
  const Box cut = Intersect(a, b);
  if (cut.Empty()) return false;
  const Box pieces[4] = {{a.x0, a.y0, cut.x0, a.y1},
                         {cut.x1, a.y0, a.x1, a.y1},
                         {cut.x0, a.y0, cut.x1, cut.y0},
                         {cut.x0, cut.y1, cut.x1, a.y1}};
  for (const Box& piece : pieces)
    if (!piece.Empty()) out[count++] = piece;
  return true;
}

long long Area(const Box& b) { return b.Empty() ? 0 : static_cast<long long>(b.x1 - b.x0) * (b.y1 - b.y0); }

bool Inside(const Box& inner, const Box& outer) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

}  // namespace

Box Without(const Box& a, const Box& b) {
  Box pieces[4];
  int count = 0;
  if (!Strips(a, b, pieces, count)) return a.Empty() ? Box{} : a;
  Box r;
  for (int i = 0; i < count; ++i) r = Union(r, pieces[i]);
  return r;
}

Box Shift(const Box& a, int dx, int dy) {
  if (a.Empty()) return {};
  return {a.x0 + dx, a.y0 + dy, a.x1 + dx, a.y1 + dy};
}

void Region::Add(const Box& box) {
  if (box.Empty()) return;
  for (const Box& b : m_Boxes)
    if (Inside(box, b)) return;
  std::erase_if(m_Boxes, [&](const Box& b) { return Inside(b, box); });
  m_Boxes.push_back(box);
  if (m_Boxes.size() > kMaxBoxes) JoinClosest();
}

void Region::Add(const Region& region) {
  for (const Box& b : region.m_Boxes) Add(b);
}

void Region::JoinClosest() {
  std::size_t bestA = 0, bestB = 1;
  long long bestGrowth = -1;
  for (std::size_t a = 0; a < m_Boxes.size(); ++a)
    for (std::size_t b = a + 1; b < m_Boxes.size(); ++b) {
      const long long growth = Area(Union(m_Boxes[a], m_Boxes[b])) - Area(m_Boxes[a]) - Area(m_Boxes[b]);
      if (bestGrowth < 0 || growth < bestGrowth) bestGrowth = growth, bestA = a, bestB = b;
    }
  const Box joined = Union(m_Boxes[bestA], m_Boxes[bestB]);
  m_Boxes.erase(m_Boxes.begin() + static_cast<std::ptrdiff_t>(bestB));
  m_Boxes.erase(m_Boxes.begin() + static_cast<std::ptrdiff_t>(bestA));
  Add(joined);
}

Box Region::Bounds() const {
  Box r;
  for (const Box& b : m_Boxes) r = Union(r, b);
  return r;
}

Region Region::Intersect(const Box& box) const {
  Region r;
  for (const Box& b : m_Boxes) r.Add(gl_screen_box::Intersect(b, box));
  return r;
}

Region Region::Minus(const Box& box) const {
  Region r;
  for (const Box& b : m_Boxes) {
    Box pieces[4];
    int count = 0;
    if (!Strips(b, box, pieces, count)) {
      r.Add(b);
      continue;
    }
    for (int i = 0; i < count; ++i) r.Add(pieces[i]);
  }
  return r;
}

Region Region::Shift(int dx, int dy) const {
  Region r;
  for (const Box& b : m_Boxes) r.Add(gl_screen_box::Shift(b, dx, dy));
  return r;
}

std::vector<Box> Region::Disjoint() const {
  std::vector<Box> out, pieces, next;
  for (const Box& box : m_Boxes) {
    pieces.assign(1, box);
    for (const Box& taken : out) {
      next.clear();
      for (const Box& piece : pieces) {
        Box strips[4];
        int count = 0;
        if (!Strips(piece, taken, strips, count)) {
          next.push_back(piece);
          continue;
        }
        next.insert(next.end(), strips, strips + count);
      }
      pieces.swap(next);
    }
    out.insert(out.end(), pieces.begin(), pieces.end());
  }
  return out;
}

ClipBounds::ClipBounds(float x, float y, float width, float height) : m_View{x, y, width, height} {
  m_Lo[0] = m_Lo[1] = INFINITY;
  m_Hi[0] = m_Hi[1] = -INFINITY;
}

void ClipBounds::AddPoint(const float p[4]) {
  if (m_bWhole) return;
  if (!(p[3] > 1e-6f) || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[3])) {
    m_bWhole = true;
    return;
  }
  const float px = m_View[0] + (p[0] / p[3] + 1.0f) * 0.5f * m_View[2];
  const float py = m_View[1] + (p[1] / p[3] + 1.0f) * 0.5f * m_View[3];
  if (!std::isfinite(px) || !std::isfinite(py)) {
    m_bWhole = true;
    return;
  }
  m_Lo[0] = std::min(m_Lo[0], px);
  m_Lo[1] = std::min(m_Lo[1], py);
  m_Hi[0] = std::max(m_Hi[0], px);
  m_Hi[1] = std::max(m_Hi[1], py);
}

// A convex shape cut at the near plane (z >= -w in clip space) keeps its
// corners in front of the plane and gains a corner where each edge
// crosses it; those bound what is left of it.
void ClipBounds::AddEdges(const float (*clip)[4], const int (*edges)[2], int edgeCount, int cornerCount) {
  auto distance = [](const float p[4]) { return p[2] + p[3]; };
  for (int i = 0; i < cornerCount; ++i) {
    const float d = distance(clip[i]);
    if (!std::isfinite(d)) {
      m_bWhole = true;
      return;
    }
    if (d >= 0.0f) AddPoint(clip[i]);
  }
  for (int e = 0; e < edgeCount; ++e) {
    const float* a = clip[edges[e][0]];
    const float* b = clip[edges[e][1]];
    const float da = distance(a), db = distance(b);
    if ((da >= 0.0f) == (db >= 0.0f)) continue;
    const float t = da / (da - db);
    float p[4];
    for (int k = 0; k < 4; ++k) p[k] = a[k] + (b[k] - a[k]) * t;
    AddPoint(p);
  }
}

void ClipBounds::AddPolygon(const float (*clip)[4], int n) {
  if (m_bWhole || n <= 0) return;
  constexpr int kMaxCorners = 8;
  if (n > kMaxCorners) {
    m_bWhole = true;
    return;
  }
  int edges[kMaxCorners][2];
  for (int i = 0; i < n; ++i) {
    edges[i][0] = i;
    edges[i][1] = (i + 1) % n;
  }
  AddEdges(clip, edges, n, n);
}

void ClipBounds::AddBox(const gl_math::Mat4& clip, const float lo[3], const float hi[3]) {
  if (m_bWhole) return;
  // Corner c takes hi on axis k where bit k of c is set.
  float corners[8][4];
  for (int c = 0; c < 8; ++c) {
    const float p[3] = {(c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]};
    for (int r = 0; r < 4; ++r)
      corners[c][r] = clip.at(r, 0) * p[0] + clip.at(r, 1) * p[1] + clip.at(r, 2) * p[2] + clip.at(r, 3);
  }
  static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  AddEdges(corners, kEdges, 12, 8);
}

Box ClipBounds::Pixels(float margin) const {
  const double x0 = m_View[0], y0 = m_View[1], x1 = x0 + m_View[2], y1 = y0 + m_View[3];
  auto whole = [&] {
    return Box{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
  };
  if (m_bWhole) return whole();
  if (!(m_Lo[0] <= m_Hi[0]) || !(m_Lo[1] <= m_Hi[1])) return {};
  // Pixel k's centre lies at k + 0.5.
  const double lx = std::clamp(std::floor(static_cast<double>(m_Lo[0]) - margin - 0.5), x0, x1);
  const double ly = std::clamp(std::floor(static_cast<double>(m_Lo[1]) - margin - 0.5), y0, y1);
  const double hx = std::clamp(std::ceil(static_cast<double>(m_Hi[0]) + margin - 0.5) + 1.0, x0, x1);
  const double hy = std::clamp(std::ceil(static_cast<double>(m_Hi[1]) + margin - 0.5) + 1.0, y0, y1);
  const Box b{static_cast<int>(lx), static_cast<int>(ly), static_cast<int>(hx), static_cast<int>(hy)};
  return b.Empty() ? Box{} : b;
}

namespace {

// How far from a pixel centre an edge is taken to pass through it: the
// rasteriser places corners on a grid of a fraction of a pixel.
constexpr double kEdgeSlack = 1.0 / 32.0;
// How far a texture read may land from where its coordinates say: the
// sampler places them on a grid of a fraction of a texel.
constexpr double kTexelSlack = 1.0 / 16.0;

// The pixels g in [0, size) whose centres c (at g + 0.5, or at size - g -
// 0.5 where the axis runs the other way) lie in [a, b].
void CentresIn(double a, double b, int size, bool flipped, int& first, int& end) {
  if (flipped) {
    const double fa = size - b, fb = size - a;
    a = fa;
    b = fb;
  }
  const double lo = std::ceil(std::clamp(a - 0.5, -1.0, size + 1.0));
  const double hi = std::floor(std::clamp(b - 0.5, -2.0, static_cast<double>(size)));
  first = static_cast<int>(std::max(lo, 0.0));
  end = static_cast<int>(std::min(hi + 1.0, static_cast<double>(size)));
}

bool Finite(const ScreenQuad& q) {
  for (float f : {q.x, q.y, q.w, q.h, q.u1, q.v1, q.u2, q.v2})
    if (!std::isfinite(f)) return false;
  return true;
}

Box Frame(const ScreenQuad& q) { return {0, 0, q.frameW, q.frameH}; }

// Along one axis of the quad (from s0 over len screen pixels, texels t1 to
// t2 over texture size n): the screen range [a, b] whose reads may touch
// texels [z0, z1) with `reach` texels more each way.
bool ReadingRange(double s0, double len, double t1, double t2, int n, int z0, int z1, double reach, double& a,
                  double& b) {
  // A filtered read at t weighs the texels whose centres lie less than a
  // texel from t (a nearest read takes one of them); a read off the
  // texture takes its edge texel. A little more for rounding.
  const double lo = z0 <= 0 ? -INFINITY : z0 - reach - 0.5 - kTexelSlack;
  const double hi = z1 >= n ? INFINITY : z1 + reach + 0.5 + kTexelSlack;
  if (t2 == t1) {
    if (t1 < lo || t1 > hi) return false;
    a = -INFINITY;
    b = INFINITY;
    return true;
  }
  const double sa = s0 + (lo - t1) * len / (t2 - t1), sb = s0 + (hi - t1) * len / (t2 - t1);
  a = std::min(sa, sb);
  b = std::max(sa, sb);
  if (std::isnan(a) || std::isnan(b)) a = -INFINITY, b = INFINITY;
  // Rounding of the interpolated coordinates.
  a -= kEdgeSlack;
  b += kEdgeSlack;
  return true;
}

}  // namespace

Box Covered(const ScreenQuad& q, bool surely) {
  if (!Finite(q)) return surely ? Box{} : Frame(q);
  const double slack = surely ? kEdgeSlack : -kEdgeSlack;
  const double xa = std::min(q.x, q.x + q.w) + slack, xb = std::max(q.x, q.x + q.w) - slack;
  const double ya = std::min(q.y, q.y + q.h) + slack, yb = std::max(q.y, q.y + q.h) - slack;
  if (xa > xb || ya > yb) return {};
  Box r;
  CentresIn(xa, xb, q.frameW, false, r.x0, r.x1);
  CentresIn(ya, yb, q.frameH, true, r.y0, r.y1);
  return r.Empty() ? Box{} : r;
}

Box Reading(const ScreenQuad& q, const Box& texels, float reachU, float reachV) {
  const Box covered = Covered(q, false);
  if (texels.Empty() || covered.Empty()) return {};
  if (!Finite(q) || !std::isfinite(reachU) || !std::isfinite(reachV)) return covered;
  double xa, xb, ya, yb;
  if (!ReadingRange(q.x, q.w, q.u1, q.u2, q.texW, texels.x0, texels.x1, std::fabs(reachU), xa, xb) ||
      !ReadingRange(q.y, q.h, q.v1, q.v2, q.texH, texels.y0, texels.y1, std::fabs(reachV), ya, yb))
    return {};
  Box r;
  CentresIn(xa, xb, q.frameW, false, r.x0, r.x1);
  CentresIn(ya, yb, q.frameH, true, r.y0, r.y1);
  return Intersect(r, covered);
}

}  // namespace gl_screen_box
