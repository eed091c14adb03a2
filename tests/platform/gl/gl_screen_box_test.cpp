// Regions of a frame's pixels and what reaches them: checked pixel by
// pixel against a small frame.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gl/gl_math.h"
#include "platform/gl/gl_screen_box.h"

namespace {

using gl_screen_box::Box;
using gl_screen_box::Region;

constexpr int kSide = 40;

// The pixels of a small frame each box covers, counted.
std::vector<int> Cover(const std::vector<Box>& boxes) {
  std::vector<int> hits(kSide * kSide, 0);
  for (const Box& b : boxes)
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, kSide); ++y)
      for (int x = std::max(b.x0, 0); x < std::min(b.x1, kSide); ++x) ++hits[y * kSide + x];
  return hits;
}

bool In(const Box& b, int x, int y) { return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1; }

}  // namespace

// Taking a box out of a region leaves exactly the pixels outside it, and
// the region's boxes made disjoint hold each of its pixels once.
TEST(GlScreenBox, RegionsKeepTheirPixelsExactlyAndDisjointBoxesHoldEachOnce) {
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    Box cut;
  };
  const Case cases[] = {
      {"a hole in the middle", {{2, 2, 30, 30}}, {10, 10, 20, 20}},
      {"a bite off a corner", {{2, 2, 30, 30}}, {20, 20, 38, 38}},
      {"a band across", {{2, 2, 30, 30}}, {0, 10, 40, 12}},
      {"overlapping boxes, cut between", {{0, 0, 20, 20}, {10, 10, 35, 35}, {5, 25, 15, 39}}, {12, 0, 14, 40}},
      {"a cut missing everything", {{0, 0, 5, 5}, {3, 3, 9, 9}}, {20, 20, 30, 30}},
      {"a cut over everything", {{4, 4, 9, 9}, {6, 1, 12, 7}}, {0, 0, 40, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Region region;
    for (const Box& b : c.boxes) region.Add(b);
    const std::vector<int> before = Cover(c.boxes);
    const std::vector<int> after = Cover(region.Minus(c.cut).Boxes());
    const std::vector<int> once = Cover(region.Disjoint());
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int i = y * kSide + x;
        ASSERT_EQ(after[i] > 0, before[i] > 0 && !In(c.cut, x, y)) << x << "," << y;
        ASSERT_EQ(once[i], before[i] > 0 ? 1 : 0) << x << "," << y;
      }
  }
  // Past its limit a region joins boxes: it may grow, never lose a pixel.
  Region many;
  std::vector<Box> all;
  for (int i = 0; i < 30; ++i) {
    const Box b{(i * 7) % 35, (i * 11) % 35, (i * 7) % 35 + 3, (i * 11) % 35 + 2};
    many.Add(b);
    all.push_back(b);
  }
  EXPECT_LE(many.Boxes().size(), Region::kMaxBoxes);
  const std::vector<int> wanted = Cover(all), held = Cover(many.Boxes());
  for (int i = 0; i < kSide * kSide; ++i) ASSERT_TRUE(wanted[i] == 0 || held[i] > 0) << i;
}

// A quad's pixels, and those whose filtered reads reach given texels:
// the quad maps 20 texels onto 40 pixels; a lit texel reaches the pixels
// reading within a texel of its centre, more with a blur's reach, and a
// texel on the edge also the pixels whose reads fall off the texture.
TEST(GlScreenBox, AQuadReadsALitTexelFromThePixelsNearIt) {
  gl_screen_box::ScreenQuad quad{0, 0, 40, 40, 0, 20, 20, 0, 20, 20, kSide, kSide};
  EXPECT_EQ(gl_screen_box::Covered(quad, true), (Box{0, 0, kSide, kSide}));
  struct Case {
    const char* name;
    Box texel;
    float reach;
    Box pixels;
  };
  // Texel column t is read by pixel columns whose centres (x + 0.5) / 2
  // lie within (t - 0.5 - reach, t + 1.5 + reach).
  const Case cases[] = {
      {"a texel in the middle", {10, 10, 11, 11}, 0, {19, 19, 23, 23}},
      {"with two texels of reach", {10, 10, 11, 11}, 2, {15, 15, 27, 27}},
      {"a texel on the left edge", {0, 10, 1, 11}, 0, {0, 19, 3, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gl_screen_box::Reading(quad, c.texel, c.reach, c.reach), c.pixels);
  }
  // Placed a third of a pixel out, the quad covers the same pixels for
  // certain; with its edge on a row of centres, that row may or may not be.
  quad.x = quad.y = -0.3f;
  quad.w = quad.h = 40.6f;
  EXPECT_EQ(gl_screen_box::Covered(quad, true), (Box{0, 0, kSide, kSide}));
  quad.x = quad.y = 0.5f;
  quad.w = quad.h = 10.0f;
  EXPECT_EQ(gl_screen_box::Covered(quad, true), (Box{1, 30, 10, 39}));
  EXPECT_EQ(gl_screen_box::Covered(quad, false), (Box{0, 29, 11, 40}));
}

// A triangle from behind the eye to ahead of it is bounded by what lies in
// front of the near plane; one wholly behind it by nothing.
TEST(GlScreenBox, ShapesAreCutAtTheNearPlaneBeforeTheyAreBounded) {
  const gl_math::Mat4 clip = gl_math::Perspective(1.0f, 1.0f, 1.0f, 1000.0f);
  auto project = [&](const float (*eye)[3], int n, float out[][4]) {
    for (int i = 0; i < n; ++i)
      for (int r = 0; r < 4; ++r)
        out[i][r] = clip.at(r, 0) * eye[i][0] + clip.at(r, 1) * eye[i][1] + clip.at(r, 2) * eye[i][2] + clip.at(r, 3);
  };
  // Eye space: x right, y up, looking down -z. A sliver right of the eye
  // from 5 behind it to 100 ahead, between 2 and 3 to the right: its cut
  // at the near plane lies at x 2 .. 3 over a depth of 1, the view's
  // right half and beyond, and rises no more than 0.06 there (6 of 105
  // along its way up to 1 at the far corner): 3 pixels of the view's 50.
  const float sliver[3][3] = {{2, 0, 5}, {3, 0, 5}, {2.5f, 1, -100}};
  float c[3][4];
  project(sliver, 3, c);
  gl_screen_box::ClipBounds bounds(0, 0, 200, 100);
  bounds.AddPolygon(c, 3);
  ASSERT_TRUE(bounds.Any());
  EXPECT_FALSE(bounds.Whole());
  const Box box = bounds.Pixels(0);
  EXPECT_EQ(box.x1, 200) << "the near cut reaches past the right edge";
  EXPECT_GE(box.x0, 100);
  EXPECT_LE(box.x0, 103);
  EXPECT_GE(box.y0, 49);
  EXPECT_LE(box.y1, 54) << "no higher than the cut";

  const float behind[3][3] = {{0, 0, 5}, {1, 0, 5}, {0, 1, 2}};
  project(behind, 3, c);
  gl_screen_box::ClipBounds none(0, 0, 200, 100);
  none.AddPolygon(c, 3);
  EXPECT_FALSE(none.Any());
  EXPECT_TRUE(none.Pixels(4).Empty());
}
