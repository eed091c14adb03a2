#include "platform/engine/render_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/render_calls.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/render_loop_testing.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/shader_effects_testing.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"

namespace {
class RenderLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render_journal::Clear();
    render_faults::Reset();
    Vision::Contexts.Clear();
  }
  void TearDown() override {
    render_faults::Reset();
    Vision::Contexts.Clear();
  }
};

void* GoodRgba(int bits, int w, int h, int& format, void*) {
  auto* p = static_cast<uint8_t*>(VisSystem_cl::Malloc(static_cast<size_t>(w) * h * (bits / 8)));
  for (int i = 0; i < w * h * (bits / 8); ++i) p[i] = static_cast<uint8_t>(i);
  format = bits == 32 ? V_TEXFORMAT_RGBA8 : V_TEXFORMAT_RGB8;
  return p;
}
// Hands over four bytes a pixel but calls them RGB.
void* Mislabelled(int bits, int w, int h, int& format, void*) {
  void* p = GoodRgba(bits, w, h, format, nullptr);
  format = V_TEXFORMAT_RGB8;
  return p;
}
void* Nothing(int, int, int, int& format, void* user) {
  format = V_TEXFORMAT_RGBA8;
  ++*static_cast<int*>(user);
  return nullptr;
}
}  // namespace

TEST_F(RenderLoopTest, ContextSlotsKnowWhichAreFree) {
  VisContextTable_cl& t = Vision::Contexts;
  EXPECT_EQ(t.GetFirstFreeSlot(), 0);
  VisRenderContext_cl a, b;
  t.SetContext(0, &a);
  t.SetContext(2, &b);
  EXPECT_EQ(t.GetUsedMask(), 0b101u);
  EXPECT_EQ(t.GetFirstFreeSlot(), 1);
  t.SetSlotActive(2, false);
  EXPECT_EQ(t.GetActiveMask(), ~0b100u);
  t.SetSlotActive(2, true);
  t.SetSlotActive(32, false);  // outside the table: ignored
  t.SetSlotActive(-1, false);
  EXPECT_EQ(t.GetActiveMask(), 0xFFFFFFFFu);
  for (int i = 0; i < VisContextTable_cl::kSlots; ++i) t.SetContext(i, &a);
  EXPECT_EQ(t.GetFirstFreeSlot(), -1);
  t.SetLeadingFlag(1);
  t.Clear();
  EXPECT_EQ(t.GetLeadingFlag(), 0);
  EXPECT_EQ(t.GetUsedMask(), 0u);
}

TEST_F(RenderLoopTest, PBuffersHaveTheConfiguredSize) {
  VisPBufferConfig_t config;
  config.m_Words[1] = 256;
  config.m_Words[2] = 128;
  VSmartPtr<VisTextureObject_cl> t(Vision::TextureManager.CreatePBuffer("shadow", config));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetTextureWidth(), 256);
  EXPECT_EQ(t->GetTextureHeight(), 128);
  EXPECT_EQ(render_journal::Entries().back(), "tex-pbuffer shadow 256 128");

  config.m_Words[1] = 0;
  EXPECT_EQ(Vision::TextureManager.CreatePBuffer("bad", config), nullptr);
  config.m_Words[1] = 20000;
  EXPECT_EQ(Vision::TextureManager.CreatePBuffer("bad", config), nullptr);
  config.m_Words[1] = 16;
  render_faults::FailPBuffers(true);
  EXPECT_EQ(Vision::TextureManager.CreatePBuffer("bad", config), nullptr);
}

TEST_F(RenderLoopTest, TextureFunctionsMustDeclareWhatTheyHandOver) {
  ASSERT_TRUE(Vision::Shaders.RegisterTextureModifierFunction("Good", GoodRgba, nullptr));
  ASSERT_TRUE(Vision::Shaders.RegisterTextureModifierFunction("Mislabelled", Mislabelled, nullptr));
  int calls = 0;
  ASSERT_TRUE(Vision::Shaders.RegisterTextureModifierFunction("Nothing", Nothing, &calls));
  EXPECT_FALSE(Vision::Shaders.RegisterTextureModifierFunction("", GoodRgba, nullptr));
  EXPECT_NE(Vision::Shaders.FindTextureModifierFunction("good"), nullptr);  // names are case-blind

  VSmartPtr<VisTextureObject_cl> rgba(Vision::TextureManager.CreateTextureFromFunction("t", "Good", 2, 2, 32));
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->GetPixels()[4], 4);
  EXPECT_EQ(rgba->GetPixels()[7], 7);  // alpha from the data
  VSmartPtr<VisTextureObject_cl> rgb(Vision::TextureManager.CreateTextureFromFunction("t", "Good", 2, 2, 24));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->GetPixels()[4], 3);  // the second pixel starts at byte 3
  EXPECT_EQ(rgb->GetPixels()[7], 255);

  const struct {
    const char* what;
    const char* function;
    int w, h, bits;
  } refused[] = {
      {"declared RGB, handed RGBA", "Mislabelled", 2, 2, 32},
      {"no buffer", "Nothing", 2, 2, 32},
      {"unknown function", "Missing", 2, 2, 32},
      {"16 bits", "Good", 2, 2, 16},
      {"no width", "Good", 0, 2, 32},
  };
  for (const auto& r : refused)
    EXPECT_EQ(Vision::TextureManager.CreateTextureFromFunction("t", r.function, r.w, r.h, r.bits), nullptr) << r.what;
  EXPECT_EQ(calls, 1);
}

TEST_F(RenderLoopTest, ScreenMasksCarryTheirTechnique) {
  VisScreenMask_cl mask;
  EXPECT_EQ(Vision::Shaders.AssignFXToScreenMask("Blur", "BlurStep=1,0,0,0;", &mask), 1);
  EXPECT_EQ(mask.GetEffectTechnique(), "Blur");
  EXPECT_EQ(mask.GetEffectParams(), "BlurStep=1,0,0,0;");
  EXPECT_EQ(render_journal::Entries().back(), "fx-mask Blur BlurStep=1,0,0,0;");
  EXPECT_EQ(Vision::Shaders.AssignFXToScreenMask("Blur", "x", nullptr), 0);
  EXPECT_EQ(Vision::Shaders.AssignFXToScreenMask("", "x", &mask), 0);

  VisScreenMask_cl plain;
  VisScreenMaskCollection_cl masks(8, 16);
  masks.AppendEntry(&plain);
  masks.AppendEntry(nullptr);
  masks.AppendEntry(&mask);
  Vision::RenderLoopHelper.RenderScreenMasks(masks);
  EXPECT_EQ(render_journal::Entries().back(), "masks 2 - Blur");
}

TEST_F(RenderLoopTest, RenderHooksRunInOrderAndCanBeRemoved) {
  std::vector<std::string> seen;
  VisCallback_cl& hooks = Vision::Callbacks.OnRenderHook;
  const int a = hooks.AddHandler([&](int h) { seen.push_back("a" + std::to_string(h)); });
  hooks.AddHandler([&](int h) { seen.push_back("b" + std::to_string(h)); });
  EXPECT_EQ(hooks.AddHandler(nullptr), 0);
  hooks.TriggerCallbacks(0x20);
  hooks.RemoveHandler(a);
  hooks.TriggerCallbacks(0x800000);
  EXPECT_EQ(seen, (std::vector<std::string>{"a32", "b32", "b8388608"}));
  EXPECT_EQ(render_journal::Entries(), (std::vector<std::string>{"hook 0x20", "hook 0x800000"}));
}

TEST_F(RenderLoopTest, RendererPassesAreRecorded) {
  VisRenderer_cl r;
  r.SetFOV(90.0f, 60.0f);
  float x = 0, y = 0;
  r.GetFinalFOV(x, y);
  EXPECT_EQ(x, 90.0f);
  EXPECT_EQ(y, 60.0f);

  r.SetPolygonZOffset(2.0f, 4.0f);
  EXPECT_EQ(r.m_fPolygonOffset[1], 4.0f);
  VisTextureUpload_t none;
  EXPECT_FALSE(r.CopyToTexture(none, 0, 0, 0));
  VSmartPtr<VisTextureObject_cl> t(Vision::TextureManager.CreateEmpty2DTextureObject("SceneTexture", 4, 4));
  VisTextureUpload_t record;
  ASSERT_TRUE(Vision::TextureManager.GetInfoFromTextureObject(t.Get(), record));
  EXPECT_TRUE(r.CopyToTexture(record, 0, 12, 0));
  const std::vector<std::string> expected = {"polygon-offset 2 4", "tex-create SceneTexture 4 4",
                                             "copy-to-texture SceneTexture 0 12"};
  EXPECT_EQ(render_journal::Entries(), expected);
}
