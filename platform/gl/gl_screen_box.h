#pragma once
// Rectangles of a frame's pixels and how far drawn things reach on it: the
// screen bounds of shapes given in clip space (cut at the near plane first,
// as the rasteriser cuts them), and which pixels of a screen quad are
// covered and which read given texels of its texture. The renderer uses
// them to keep full-view passes to the part of the view where they change
// something.
#include <cstddef>
#include <vector>

#include "platform/gl/gl_math.h"

namespace gl_screen_box {

// Pixels x0 <= x < x1, y0 <= y < y1 of a frame, rows counted from the
// bottom as GL counts them. Empty when an end does not pass its start.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const Box& o) const {
    return (Empty() && o.Empty()) || (x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1);
  }
};
Box Union(const Box& a, const Box& b);
Box Intersect(const Box& a, const Box& b);
// The smallest box holding the pixels of a outside b.
Box Without(const Box& a, const Box& b);
Box Shift(const Box& a, int dx, int dy);

// The pixels of a few boxes together. Past kMaxBoxes the two boxes whose
// joint box adds the fewest pixels are joined, so a region holds at least
// the pixels put into it.
class Region {
 public:
  static constexpr std::size_t kMaxBoxes = 16;
  Region() = default;
  Region(const Box& box) { Add(box); }  // NOLINT: a box is a region
  void Add(const Box& box);
  void Add(const Region& region);
  bool Empty() const { return m_Boxes.empty(); }
  const std::vector<Box>& Boxes() const { return m_Boxes; }
  Box Bounds() const;
  Region Intersect(const Box& box) const;
  // The pixels outside `box`, each box cut into the (at most four) strips
  // round it.
  Region Minus(const Box& box) const;
  Region Shift(int dx, int dy) const;
  // The same pixels in boxes of which no two share a pixel (for drawing
  // what adds to the frame once over each pixel).
  std::vector<Box> Disjoint() const;

 private:
  void JoinClosest();
  std::vector<Box> m_Boxes;
};

// The window-space bounds (pixels, rows from the bottom, unrounded) of
// convex shapes given by their corners in clip space, each cut at the near
// plane before it is bounded: only what lies in front of the eye reaches
// the view. A point the division cannot place (w not above zero after the
// cut, or not finite) makes the bounds the whole plane.
class ClipBounds {
 public:
  // The viewport: x, y, width, height.
  ClipBounds(float x, float y, float width, float height);
  // A closed polygon of n corners (Sutherland-Hodgman against the near
  // plane, then its corners bounded).
  void AddPolygon(const float (*clip)[4], int n);
  // The axis-aligned box [lo, hi] of the world seen through `clip`.
  void AddBox(const gl_math::Mat4& clip, const float lo[3], const float hi[3]);
  // Something may lie anywhere: the bounds are the whole plane.
  void SetWhole() { m_bWhole = true; }
  bool Any() const { return m_bWhole || m_Lo[0] <= m_Hi[0]; }
  bool Whole() const { return m_bWhole; }
  const float* Lo() const { return m_Lo; }
  const float* Hi() const { return m_Hi; }
  // The pixels whose centres lie within `margin` of the bounds, clamped to
  // the viewport (the whole viewport when the bounds are whole).
  Box Pixels(float margin) const;

 private:
  void AddPoint(const float p[4]);
  // Adds the corners and the near-plane crossings of the edges (a, b).
  void AddEdges(const float (*clip)[4], const int (*edges)[2], int edgeCount, int cornerCount);
  float m_View[4];
  float m_Lo[2], m_Hi[2];
  bool m_bWhole = false;
};

// A quad drawn in screen pixels from the top left (the masks' placing) at
// (x, y) of size (w, h), reading its texture from (u1, v1) at its top left
// corner to (u2, v2) at its bottom right, in texels, on a frame of
// frameW x frameH.
struct ScreenQuad {
  float x = 0, y = 0, w = 0, h = 0;
  float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
  int texW = 0, texH = 0;
  int frameW = 0, frameH = 0;
};
// The frame pixels the quad covers for certain (surely) or may cover
// (an edge within rounding of a pixel centre).
Box Covered(const ScreenQuad& q, bool surely);
// The pixels of the quad (those it may cover) whose texture reads may
// touch a texel of `texels` (texel columns and rows as GL counts them): a
// filtered read at the pixel's centre, widened by `reachU` and `reachV`
// texels each way for a shader's taps, reads clamped to the texture's
// edge.
Box Reading(const ScreenQuad& q, const Box& texels, float reachU, float reachV);

}  // namespace gl_screen_box
