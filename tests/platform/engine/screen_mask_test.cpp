/*
 * Checks that screen masks enter a shared registry when constructed and leave it when deleted,
 * keep the values given to their setters, and can replace their quad with a list of frames. Only
 * recorded state is examined; nothing is rendered. The first test counts from a baseline and
 * filters the draw order, because the registry may hold masks made elsewhere.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/screen_mask.h"

TEST(ScreenMask, RegistryFollowsLifetimeAndSortsByOrder) {
  int base = VisScreenMask_cl::GetCount();
  auto* a = new VisScreenMask_cl();
  auto* b = new VisScreenMask_cl();
  auto* c = new VisScreenMask_cl();
  EXPECT_EQ(VisScreenMask_cl::GetCount(), base + 3);
  a->SetOrder(-1);
  b->SetOrder(5);
  c->SetOrder(-1);
  std::vector<VisScreenMask_cl*> order;
  for (VisScreenMask_cl* m : VisScreenMask_cl::GetAllInDrawOrder())
    if (m == a || m == b || m == c) order.push_back(m);
  // Higher numbers are drawn first (behind); equal numbers in creation order.
  EXPECT_EQ(order, (std::vector<VisScreenMask_cl*>{b, a, c}));
  delete b;
  EXPECT_EQ(VisScreenMask_cl::GetCount(), base + 2);
  delete a;
  delete c;
  EXPECT_EQ(VisScreenMask_cl::GetCount(), base);
}

TEST(ScreenMask, RecordsEverythingAsGiven) {
  // 3 wide, 2 high and 3 bytes a pixel: 18 bytes.
  std::vector<unsigned char> rgb(3 * 2 * 3, 9);
  VisScreenMask_cl m(rgb.data(), 3, 2, 3);
  ASSERT_NE(m.GetTextureObject(), nullptr);
  float x1, y1, x2, y2, w, h;
  m.GetTargetSize(w, h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  m.GetTextureRange(x1, y1, x2, y2);
  // The range starts out covering the image in texels, so its right edge is the width, 3, not 1.
  EXPECT_EQ(x2, 3);
  m.SetPos(10.25f, -3.75f);
  m.GetPos(x1, y1);
  EXPECT_EQ(x1, 10.25f);
  EXPECT_EQ(y1, -3.75f);
  m.SetTextureRange(8, 0, 2, 4);  // mirrored ranges stay as given
  m.GetTextureRange(x1, y1, x2, y2);
  EXPECT_EQ(x1, 8);
  EXPECT_EQ(x2, 2);
  // Extreme orders are kept without clamping.
  m.SetOrder(-2147483647);
  EXPECT_EQ(m.GetOrder(), -2147483647);
  EXPECT_TRUE(m.IsVisible());
  m.SetVisible(false);
  EXPECT_EQ(m.GetVisibleBitmask(), 0u);
  // Hiding sets the mask to 0, and a single bit is enough to make it visible again.
  m.SetVisibleBitmask(4);
  EXPECT_TRUE(m.IsVisible());
  m.SetColor(VColorRef(1, 2, 3, 4));
  EXPECT_EQ(m.GetColor(), VColorRef(1, 2, 3, 4));
  m.SetTransparency(VIS_TRANSP_ALPHA);
  m.SetFiltering(false);
  m.SetWrapping(false, true);
  m.SetDepthWrite(false);
  m.SetUseTexelShift(false);
  EXPECT_EQ(m.GetTransparency(), VIS_TRANSP_ALPHA);
  EXPECT_FALSE(m.GetFiltering());
  EXPECT_TRUE(m.GetWrappingV());
  EXPECT_FALSE(m.GetDepthWrite());
  EXPECT_FALSE(m.GetUseTexelShift());
}

TEST(ScreenMask, FrameListsReplaceTheQuad) {
  std::vector<unsigned char> rgba(4 * 4 * 4, 255);
  VisScreenMask_cl m(rgba.data(), 4, 4, 4);
  EXPECT_FALSE(m.HasFrameList());
  EXPECT_TRUE(m.IsDrawn());
  VisMaskFrame_t f[2];
  f[0].x = 1;
  f[1].angle = 0.5f;
  m.SetFrames(f, 2);
  ASSERT_EQ(m.GetFrames().size(), 2u);
  EXPECT_EQ(m.GetFrames()[1].angle, 0.5f);
  // A list of zero frames differs from having no list: it still replaces the quad until
  // ClearFrames brings the quad back.
  m.SetFrames(nullptr, 0);
  EXPECT_TRUE(m.HasFrameList());
  EXPECT_FALSE(m.IsDrawn());  // an empty list draws nothing
  m.ClearFrames();
  EXPECT_TRUE(m.IsDrawn());
  // A texture that cannot be found still gives a usable mask object, but one that is not drawn.
  VisScreenMask_cl none("no/such/texture.png");
  EXPECT_EQ(none.GetTextureObject(), nullptr);
  EXPECT_FALSE(none.IsDrawn());
}
