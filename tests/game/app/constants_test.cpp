#include "game/app/constants.h"

#include <gtest/gtest.h>

#include "platform/win32/crt_rand.h"
#include "platform/win32/system.h"
#include "platform/win32/system_testing.h"

TEST(Constants, ColoursAndAngles) {
  const uint32_t colours[] = {COLOR_WHITE, COLOR_GREY,   COLOR_BLACK, COLOR_BLUE,   COLOR_CYAN,
                              COLOR_GREEN, COLOR_YELLOW, COLOR_RED,   COLOR_MAGENTA};
  const uint32_t expected[] = {0xFFFFFFFF, 0xFF7F7F7F, 0xFF000000, 0xFF0000FF, 0xFF00FFFF,
                               0xFF00FF00, 0xFFFFFF00, 0xFFFF0000, 0xFFFF00FF};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(colours[i], expected[i]);
  EXPECT_EQ(PI, 3.1415927f);
  // Each value on its own, so a slip in one cannot hide behind another.
  EXPECT_FLOAT_EQ(INV_PI, 0.31830987f);
  EXPECT_FLOAT_EQ(INV_TWO_PI, 0.15915494f);
  EXPECT_FLOAT_EQ(HALF_PI, 1.5707964f);
  EXPECT_FLOAT_EQ(TWO_PI, 6.2831855f);
}

TEST(Constants, DesktopDerivedValuesAndTheirFailureDefaults) {
  auto& d = win32_system::Desktop();
  struct Case {
    int keyboardSpeed;
    bool keyboardFails;
    int expectedDelay;
  } keys[] = {{31, false, 183}, {0, false, 400}, {15, false, 295}, {31, true, 333}};
  // The successful rows follow 400 - 7 x speed: 31 gives 400 - 217 = 183. The failing row keeps
  // speed 31, so 333 can only be the fallback.
  for (const auto& c : keys) {
    d.keyboardSpeed = c.keyboardSpeed;
    d.keyboardQueryFails = c.keyboardFails;
    EXPECT_EQ(GetKeyRepeatDelay(), c.expectedDelay);
  }
  struct MouseCase {
    int speed;
    bool fails;
    float expected;
  } mice[] = {{10, false, 1.5f}, {20, false, 2.5f}, {1, false, 0.6f}, {10, true, 1.0f}};
  // Here the rule is 0.5 + speed / 10, so 20 gives 2.5; a failed query gives a neutral 1.0.
  for (const auto& c : mice) {
    d.mouseSpeed = c.speed;
    d.mouseQueryFails = c.fails;
    EXPECT_FLOAT_EQ(GetMouseSpeedFactor(), c.expected);
  }
  d.caretBlinkTime = 500;
  // Blinks per second from milliseconds: 1000 / 500 = 2.
  EXPECT_FLOAT_EQ(GetCaretBlinkRate(), 2.0f);
  d.caretBlinkTime = 0xFFFFFFFFu;  // "never blinks"
  // Taken as unsigned this is a tiny positive rate; read as a signed -1 it would come out
  // negative.
  EXPECT_GT(GetCaretBlinkRate(), 0.0f);
  d.caretBlinkTime = 0;
  EXPECT_EQ(GetCaretBlinkRate(), 0.0f);  // no division by zero
  win32_system::ResetDesktop();
}

TEST(Constants, NextPowerOfTwoTable) {
  struct Case {
    // Zero rounds up to 1 and exact powers stay as they are. The last row is the largest power of
    // two that 32 bits can hold.
    uint32_t n, expected;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {65, 128}, {0x80000000u, 0x80000000u}};
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(Constants, RandomFloatSignedUsesThePlatformGenerator) {
  crt_srand(1);
  // The platform generator's first value from seed 1 is 41.
  EXPECT_FLOAT_EQ(RandomFloatSigned(), 41 * 6.1037019e-05f - 1.0f);
  crt_srand(1);
  for (int i = 0; i < 1000; ++i) {
    float f = RandomFloatSigned();
    ASSERT_GE(f, -1.0f);
    // The scale is about 2/32767, so the top value 32767 lands on 1 give or take float rounding,
    // hence the slack.
    ASSERT_LE(f, 1.0f + 1e-6f);
  }
}

TEST(MathTypes, VectorsBoxesAndNormals) {
  VisVector_cl v(3, 4, 0);
  EXPECT_FLOAT_EQ(v.GetLength(), 5.0f);
  EXPECT_EQ(v.w, 0u);
  VisVector_cl target;
  target.w = 7;
  target = v;
  EXPECT_EQ(target.w, 7u);  // assignment keeps the target's fourth word
  EXPECT_FLOAT_EQ((v + VisVector_cl(1, 1, 1)).Dot(VisVector_cl(1, 0, 0)), 4.0f);
  ScaleVector3(v, 2.0f);
  EXPECT_FLOAT_EQ(v.y, 8.0f);

  VisBoundingBox_cl box;
  // After Reset the first point added has to become both corners, which leaves a size of 0.
  box.Reset();
  box.Add(VisVector_cl(1, 2, 3));
  EXPECT_FLOAT_EQ(box.m_vMin.x, 1);
  EXPECT_FLOAT_EQ(box.m_vMax.z, 3);
  EXPECT_FLOAT_EQ(box.GetSizeY(), 0.0f);

  VisMatrix4x4_cl m;
  m.m[3] = 5;
  m.m[7] = 6;
  m.m[11] = 7;
  VisVector_cl t = Matrix4x4GetTranslation(m);
  EXPECT_FLOAT_EQ(t.x + t.y + t.z, 18.0f);

  VVertex3f a(0, 0, 0), b(2, 0, 0), c(0, 3, 0);
  const VVertex3f* tri[3] = {&a, &b, &c};
  VVertex3f n = TriangleNormal(tri);
  // The edges (2,0,0) and (0,3,0) have the cross product (0,0,6), scaled to length 1; swapping b
  // and c would flip the sign.
  EXPECT_FLOAT_EQ(n.z, 1.0f);
  const VVertex3f* degenerate[3] = {&a, &a, &a};
  VVertex3f zero = TriangleNormal(degenerate);
  // Three equal points give a cross product of length 0, which must not be divided by. A NaN would
  // fail this comparison.
  EXPECT_EQ(zero.x + zero.y + zero.z, 0.0f);  // not NaN
}
