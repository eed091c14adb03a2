/*
 * Paints a small PNG onto bitmaps and compares the resulting bytes pixel by pixel. The fixture
 * writes the one-colour source into its image folder and loads it; TearDown releases it even when
 * a test stops at a failed ASSERT. A destination takes its size from Create and its pixels from
 * Allocate, and painting is refused before both. Pixels the source does not reach are expected to
 * be zero, so the tests also rely on Allocate clearing them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/world/bitmap.h"
#include "platform/engine/bitmap.h"
#include "tests/game/world/image_files.h"

namespace {

class BitmapPaint : public world_test::ImageFolder {
 protected:
  // A 2 x 2 source of one colour.
  VisBitmap_cl* Source(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    Png("src.png", 2, 2, 4, {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a});
    return VisBitmap_cl::LoadBitmap("src.png");
  }
  void TearDown() override {
    // Null when a test stops before the source is loaded. The source is released ahead of the base
    // class's own teardown.
    if (m_pSource) m_pSource->Release();
    world_test::ImageFolder::TearDown();
  }
  VisBitmap_cl* m_pSource = nullptr;
};

std::vector<std::uint8_t> Pixel(const cBitmap& bitmap, int x, int y) {
  const int bpp = bitmap.GetBytesPerPixel();
  // Rows follow one another without padding: in a map 5 wide with 3 bytes per pixel, (1, 2) starts
  // at byte (2 * 5 + 1) * 3 = 33. The position must lie inside an allocated bitmap.
  const std::uint8_t* p = bitmap.GetData() + (y * bitmap.GetWidth() + x) * bpp;
  return std::vector<std::uint8_t>(p, p + bpp);
}

TEST_F(BitmapPaint, BlitClipsTheSourceToTheDestination) {
  m_pSource = Source(100, 50, 10, 255);
  ASSERT_NE(m_pSource, nullptr);
  cBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(3, 3, 4));
  bitmap.Allocate();
  // The source covers x -1..0 and y 2..3, so three of its four pixels fall outside the map.
  ASSERT_TRUE(bitmap.Blit(m_pSource, -1, 2, 1.0f, 1, 15));
  // Only (0, 2) lies under the source.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const std::vector<std::uint8_t> expected =
          (x == 0 && y == 2) ? std::vector<std::uint8_t>{100, 50, 10, 255} : std::vector<std::uint8_t>{0, 0, 0, 0};
      EXPECT_EQ(Pixel(bitmap, x, y), expected);
    }
}

TEST_F(BitmapPaint, BlendModesAndClamping) {
  m_pSource = Source(100, 50, 10, 255);
  ASSERT_NE(m_pSource, nullptr);
  struct Case {
    const char* name;
    int mode;
    float strength;
    int mask;
    std::vector<std::uint8_t> start, expected;
  };
  // Red in numbers: 60 + 100 * 2 = 260 is held at 255, and 60 - 100 is held at 0. Mode 7 ignores
  // the old value: 100 * 0.5 = 50. Mask 1 changes red alone; mask 7 leaves alpha at 10.
  const Case cases[] = {
      {"add clamps at 255", 1, 2.0f, 15, {60, 60, 60, 10}, {255, 160, 80, 255}},
      {"add, red only", 1, 1.0f, 1, {60, 60, 60, 10}, {160, 60, 60, 10}},
      {"subtract clamps at 0", 2, 1.0f, 7, {60, 60, 60, 10}, {0, 10, 50, 10}},
      {"scale", 7, 0.5f, 7, {60, 60, 60, 10}, {50, 25, 5, 10}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    cBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(1, 1, 4));
    bitmap.Allocate();
    std::memcpy(bitmap.GetData(), tc.start.data(), 4);
    ASSERT_TRUE(bitmap.Blit(m_pSource, 0, 0, tc.strength, tc.mode, tc.mask));
    EXPECT_EQ(Pixel(bitmap, 0, 0), tc.expected);
  }
}

TEST_F(BitmapPaint, BlitRefusals) {
  m_pSource = Source(1, 2, 3, 4);
  ASSERT_NE(m_pSource, nullptr);
  cBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(4, 4, 4));
  EXPECT_FALSE(bitmap.Blit(m_pSource, 0, 0, 1, 1, 15));  // no pixels yet
  bitmap.Allocate();
  EXPECT_FALSE(bitmap.Blit(nullptr, 0, 0, 1, 1, 15));
  EXPECT_FALSE(bitmap.Blit(m_pSource, 4, 0, 1, 1, 15));
  EXPECT_FALSE(bitmap.Blit(m_pSource, 0, 4, 1, 1, 15));
  // At -2 a source two pixels wide ends just before column 0. At (-1, -1) one pixel still
  // overlaps, which is enough to succeed.
  EXPECT_FALSE(bitmap.Blit(m_pSource, -2, 0, 1, 1, 15));
  EXPECT_FALSE(bitmap.Blit(m_pSource, 0, -2, 1, 1, 15));
  EXPECT_TRUE(bitmap.Blit(m_pSource, -1, -1, 1, 1, 15));

  struct Rect {
    float l, t, r, b;
  };
  // Rectangles beyond each side, then an empty one, a reversed one and two with NAN. An ordered
  // comparison with NAN is false, so testing only for a wrong order would let those through.
  const Rect bad[] = {{0, 0, -0.1f, 1},  {0, 0, 1, -0.1f}, {1.1f, 0, 2, 1}, {0, 1.1f, 1, 2},
                      {0.5f, 0, 0.5f, 1}, {0, 0.6f, 1, 0.5f}, {NAN, 0, 1, 1}, {0, 0, 1, NAN}};
  for (const Rect& r : bad) {
    SCOPED_TRACE(testing::Message() << r.l << " " << r.t << " " << r.r << " " << r.b);
    EXPECT_FALSE(bitmap.BlitScaled(m_pSource, r.l, r.t, r.r, r.b, 1, 1, 15));
  }
}

TEST_F(BitmapPaint, BlitScaledCoversTheRectangleAndStaysInsideRgb) {
  m_pSource = Source(10, 20, 30, 40);
  ASSERT_NE(m_pSource, nullptr);
  cBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(5, 4, 3));
  bitmap.Allocate();
  // A rectangle reaching far outside covers every pixel; alpha is dropped
  // for an RGB map.
  ASSERT_TRUE(bitmap.BlitScaled(m_pSource, -3.0f, -1e30f, 1e30f, 1.0f, 1.0f, 1, 15));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(bitmap, x, y), (std::vector<std::uint8_t>{10, 20, 30}));

  cBitmap half;
  ASSERT_TRUE(half.Create(4, 1, 4));
  half.Allocate();
  // Edges are fractions of the map's size: 0.5 * 4 = 2, so columns 2 and 3 are painted.
  ASSERT_TRUE(half.BlitScaled(m_pSource, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 1, 15));
  EXPECT_EQ(Pixel(half, 1, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Pixel(half, 2, 0), (std::vector<std::uint8_t>{10, 20, 30, 40}));
  EXPECT_EQ(Pixel(half, 3, 0), (std::vector<std::uint8_t>{10, 20, 30, 40}));
}

}  // namespace
