/*
 * Checks how a frame is put together: which contexts are in the table, which loop draws them,
 * which hooks fire and what is kept for the renderer, along with the textures and screen masks
 * used on the way. Calls leave text in the journal, and drawing calls also add steps to a pending
 * list, each tied to the context current at that moment, so a context is activated before the
 * calls meant for it. Showing the frame empties the list. Contexts live on the tests' stacks while
 * the table, active mask and current context are shared, so tests set the last two back before
 * they end.
 */
#include "platform/engine/render_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/services.h"
#include "platform/engine/video.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/render_loop_testing.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/shader_effects_testing.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"

namespace {
// The table is emptied on both sides of a test because tests put their own local contexts in it,
// and an entry left behind would point to a dead one. Requested faults are reset with it, so a
// failing PBuffer does not carry over.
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

// Fills the buffer with a running count, so the value of a byte tells its position in the source.
// The declared format follows the requested bits, and the buffer passes to the caller, who has to
// release it.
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
// Declares a valid format but returns no buffer, so the missing buffer is the one reason to refuse
// it. The user pointer must be an int, which counts the calls.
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
  // Slots 0 and 2 set bits 0 and 2, and the gap at 1 is the first free slot.
  EXPECT_EQ(t.GetUsedMask(), 0b101u);
  EXPECT_EQ(t.GetFirstFreeSlot(), 1);
  // Being active is separate from being used: this clears bit 2 of the active mask and leaves the
  // context in its slot.
  t.SetSlotActive(2, false);
  EXPECT_EQ(t.GetActiveMask(), ~0b100u);
  t.SetSlotActive(2, true);
  // Shifting a 32-bit mask by 32 or by -1 is undefined in C++, so such a slot number has to be
  // turned away before any bit is computed.
  t.SetSlotActive(32, false);  // outside the table: ignored
  t.SetSlotActive(-1, false);
  EXPECT_EQ(t.GetActiveMask(), 0xFFFFFFFFu);
  // One context may fill several slots. With none left free, the search returns -1, which callers
  // must check before using it as a slot.
  for (int i = 0; i < VisContextTable_cl::kSlots; ++i) t.SetContext(i, &a);
  EXPECT_EQ(t.GetFirstFreeSlot(), -1);
  t.SetLeadingFlag(1);
  // Clearing resets the leading flag as well as the slots.
  t.Clear();
  EXPECT_EQ(t.GetLeadingFlag(), 0);
  EXPECT_EQ(t.GetUsedMask(), 0u);
}

TEST_F(RenderLoopTest, PBuffersHaveTheConfiguredSize) {
  VisPBufferConfig_t config;
  // Word 1 is the width and word 2 the height.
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
  // Back to a size that is acceptable, so the null result below can come from the requested
  // failure alone.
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

  // At 32 bits the second pixel starts at source byte 4, so the stored bytes 4 and 7 hold the
  // values 4 and 7.
  VSmartPtr<VisTextureObject_cl> rgba(Vision::TextureManager.CreateTextureFromFunction("t", "Good", 2, 2, 32));
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->GetPixels()[4], 4);
  EXPECT_EQ(rgba->GetPixels()[7], 7);  // alpha from the data
  // At 24 bits the source has three bytes a pixel, but the texture still stores four. Byte 4
  // therefore remains the start of the second pixel, and byte 7 is an alpha that was filled in as
  // 255.
  VSmartPtr<VisTextureObject_cl> rgb(Vision::TextureManager.CreateTextureFromFunction("t", "Good", 2, 2, 24));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->GetPixels()[4], 3);  // the second pixel starts at byte 3
  EXPECT_EQ(rgb->GetPixels()[7], 255);

  // Each row has one reason to be refused. In the first, 2 * 2 pixels come as 16 bytes while the
  // declared RGB means 12, so reading them as declared would shift the colours.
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
  // The function was asked once and not again after it returned nothing.
  EXPECT_EQ(calls, 1);
}

TEST_F(RenderLoopTest, ScreenMasksCarryTheirTechnique) {
  VisScreenMask_cl mask;
  // Returns 1 when the mask takes the technique, and 0 for a missing mask or an empty name. The
  // refused calls leave the earlier technique in place, as "Blur" in the last entry shows.
  EXPECT_EQ(Vision::Shaders.AssignFXToScreenMask("Blur", "BlurStep=1,0,0,0;", &mask), 1);
  EXPECT_EQ(mask.GetEffectTechnique(), "Blur");
  EXPECT_EQ(mask.GetEffectParams(), "BlurStep=1,0,0,0;");
  EXPECT_EQ(render_journal::Entries().back(), "fx-mask Blur BlurStep=1,0,0,0;");
  EXPECT_EQ(Vision::Shaders.AssignFXToScreenMask("Blur", "x", nullptr), 0);
  EXPECT_EQ(Vision::Shaders.AssignFXToScreenMask("", "x", &mask), 0);

  VisScreenMask_cl plain;
  VisScreenMaskCollection_cl masks(8, 16);
  masks.AppendEntry(&plain);
  // The null entry is left out: the final entry counts two masks and then lists the technique of
  // each, with "-" for the one that has none.
  masks.AppendEntry(nullptr);
  masks.AppendEntry(&mask);
  Vision::RenderLoopHelper.RenderScreenMasks(masks);
  EXPECT_EQ(render_journal::Entries().back(), "masks 2 - Blur");
}

TEST_F(RenderLoopTest, RenderHooksRunInOrderAndCanBeRemoved) {
  std::vector<std::string> seen;
  VisCallback_cl& hooks = Vision::Callbacks.OnRenderHook;
  // The id is needed to remove the handler later. A refused handler gives 0, so 0 is not a usable
  // id.
  const int a = hooks.AddHandler([&](int h) { seen.push_back("a" + std::to_string(h)); });
  hooks.AddHandler([&](int h) { seen.push_back("b" + std::to_string(h)); });
  EXPECT_EQ(hooks.AddHandler(nullptr), 0);
  hooks.TriggerCallbacks(0x20);
  hooks.RemoveHandler(a);
  hooks.TriggerCallbacks(0x800000);
  // Handlers run in the order they were added, and after the removal the second one alone is
  // called. 0x20 is 32 and 0x800000 is 8388608.
  EXPECT_EQ(seen, (std::vector<std::string>{"a32", "b32", "b8388608"}));
  // One entry is written for each trigger, however many handlers run.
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
  // A record without a texture is refused. The exact list below has no entry for it, nor for the
  // field of view calls.
  VisTextureUpload_t none;
  EXPECT_FALSE(r.CopyToTexture(none, 0, 0, 0));
  VSmartPtr<VisTextureObject_cl> t(Vision::TextureManager.CreateEmpty2DTextureObject("SceneTexture", 4, 4));
  VisTextureUpload_t record;
  ASSERT_TRUE(Vision::TextureManager.GetInfoFromTextureObject(t.Get(), record));
  // Position (0, 12) goes into the entry; the texture comes from the record filled in above.
  EXPECT_TRUE(r.CopyToTexture(record, 0, 12, 0));
  const std::vector<std::string> expected = {"polygon-offset 2 4", "tex-create SceneTexture 4 4",
                                             "copy-to-texture SceneTexture 0 12"};
  EXPECT_EQ(render_journal::Entries(), expected);
}

TEST_F(RenderLoopTest, TheDirectionalLightIsRecordedWhenItChanges) {
  VisRenderer_cl r;
  EXPECT_FALSE(r.HasDirectionalLight());
  r.ClearDirectionalLight();  // nothing to drop: nothing recorded
  const float dir[3] = {0, 0.6f, 0.8f}, colour[3] = {1, 0.5f, 0};
  r.SetDirectionalLight(dir, colour, 0.1f);
  r.SetDirectionalLight(dir, colour, 0.1f);  // unchanged: one entry
  ASSERT_TRUE(r.HasDirectionalLight());
  EXPECT_FLOAT_EQ(r.GetDirectionalLightDirection()[2], 0.8f);
  EXPECT_FLOAT_EQ(r.GetDirectionalLightColor()[1], 0.5f);
  EXPECT_FLOAT_EQ(r.GetDirectionalLightAmbient(), 0.1f);
  r.ClearDirectionalLight();
  EXPECT_FALSE(r.HasDirectionalLight());
  // The exact comparison is what proves that the first clear and the repeated light left no trace.
  const std::vector<std::string> expected = {"light-directional 0 0.6 0.8 color=1 0.5 0 ambient=0.1", "light-off"};
  EXPECT_EQ(render_journal::Entries(), expected);
}

TEST_F(RenderLoopTest, PassesKeepTheirStepsForTheRendererUntilTheFrameIsShown) {
  VisRenderContext_cl scene("scene"), shadow("shadow");
  VSmartPtr<VisTextureObject_cl> t(Vision::TextureManager.CreateEmpty2DTextureObject("GlowTexture", 512, 256));
  VisTextureUpload_t record;
  ASSERT_TRUE(Vision::TextureManager.GetInfoFromTextureObject(t.Get(), record));
  VisScreenMask_cl mask;
  mask.SetTextureObject(t.Get());
  // Position, size and range use mostly different numbers, so two swapped fields would show up in
  // the checks.
  mask.SetPos(-2, -2);
  mask.SetTargetSize(164, 124);
  mask.SetTextureRange(0, 256, 160, 136);
  mask.SetTransparency(VIS_TRANSP_ADDITIVE);
  Vision::Shaders.AssignFXToScreenMask("Blur", "BlurStep=0.5,0,0,0;", &mask);
  VisScreenMaskCollection_cl masks(8, 16);
  masks.AppendEntry(&mask);

  VSingleShader shader;
  shader.m_Technique = "DepthFillTransp";
  shader.m_fAlphaTestThreshold = 0.75f;
  VSmartPtr<VisShaderPass_cl> pass(Vision::Shaders.CreateShaderInstance(shader));
  VisBaseEntity_cl* caster = Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(0, 0, 0));
  ASSERT_NE(caster, nullptr);

  // Steps may be left over from earlier work, so the list is emptied right before the calls under
  // test.
  render_steps::Clear();
  // The first three steps belong to this context and the last two to shadow, because a step keeps
  // the context current when it was made.
  scene.Activate();
  Vision::RenderLoopHelper.ClearScreen(1);
  Vision::Renderer.CopyToTexture(record, 0, 112, 0);
  Vision::RenderLoopHelper.RenderScreenMasks(masks);
  shadow.Activate();
  Vision::RenderLoopHelper.RenderPrimitivesWithShader(pass.Get());
  Vision::RenderLoopHelper.RenderEntityWithShaders(caster, 1, pass.Get());

  const auto& steps = render_steps::Pending();
  // One step for each drawing call, in call order; the two activations add none.
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0].kind, VisRenderStep_t::Clear);
  EXPECT_EQ(steps[0].mode, 1);
  EXPECT_EQ(steps[0].context, &scene);
  EXPECT_EQ(steps[1].kind, VisRenderStep_t::CopyToTexture);
  EXPECT_EQ(steps[1].texture, t.Get());
  EXPECT_EQ(steps[1].y, 112);
  // The call gives a position alone, so the size of the copy is that of the texture, 512 by 256.
  EXPECT_EQ(steps[1].width, 512);
  EXPECT_EQ(steps[1].height, 256);
  ASSERT_EQ(steps[2].kind, VisRenderStep_t::Masks);
  ASSERT_EQ(steps[2].masks.size(), 1u);
  const VisMaskStep_t& m = steps[2].masks[0];
  EXPECT_EQ(m.texture, t.Get());
  EXPECT_EQ(m.x, -2.0f);
  EXPECT_EQ(m.width, 164.0f);
  // The range runs upwards, from 256 to 136. It is passed on in the order given, since sorting it
  // would turn the picture over.
  EXPECT_EQ(m.v1, 256.0f);
  EXPECT_EQ(m.v2, 136.0f);
  EXPECT_EQ(m.transparency, VIS_TRANSP_ADDITIVE);
  EXPECT_EQ(m.technique, "Blur");
  EXPECT_EQ(m.params, "BlurStep=0.5,0,0,0;");
  EXPECT_EQ(steps[3].kind, VisRenderStep_t::PrimitivesWithShader);
  EXPECT_EQ(steps[3].context, &shadow);
  EXPECT_EQ(steps[4].kind, VisRenderStep_t::EntityWithShader);
  // The step holds the entity's number and not a pointer to it.
  EXPECT_EQ(steps[4].entity, caster->GetNumber());
  EXPECT_EQ(steps[4].technique, "DepthFillTransp");
  EXPECT_FLOAT_EQ(steps[4].alphaThreshold, 0.75f);

  // This ends the frame and empties the pending list, so the checks on its steps have to come
  // before it.
  Vision::Video.UpdateScreen();
  EXPECT_TRUE(render_steps::Pending().empty());
  caster->Remove();
  Vision::Game.FreeRemovedEntities();
  // The current context is one of the local ones, which are about to be destroyed, so the main one
  // is made current first.
  VisRenderContext_cl::GetMainRenderContext()->Activate();
}

namespace {
// Counts the frames it is asked to render.
class CountingLoop : public VisionRenderLoop_cl {
 public:
  // Notes the current context before passing the frame on, because the base loop may change it.
  void OnDoRenderLoop(void* user) override {
    ++frames;
    current = VisRenderContext_cl::GetCurrentContext();
    VisionRenderLoop_cl::OnDoRenderLoop(user);
  }
  int frames = 0;
  VisRenderContext_cl* current = nullptr;
};
}  // namespace

TEST_F(RenderLoopTest, TheEnginesLoopHandsASoleContextToItsOwnLoop) {
  IVisRenderLoop_cl engineLoop;
  CountingLoop own;
  VisRenderContext_cl only("only"), other("other");
  only.SetRenderLoop(&own);
  struct Case {
    const char* name;
    bool second, active;
    int frames;
  };
  const Case cases[] = {
      {"one active context with a loop of its own", false, true, 1},
      {"switched off", false, false, 0},
      {"two contexts: the frame loop visits each itself", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vision::Contexts.Clear();
    // Slot 3 rather than 0 shows that the sole context is found wherever it sits in the table.
    Vision::Contexts.SetContext(3, &only);
    if (c.second) Vision::Contexts.SetContext(0, &other);
    Vision::Contexts.SetActiveMask(c.active ? 0xFFFFFFFFu : 0u);
    own.frames = 0;
    engineLoop.OnDoRenderLoop(nullptr);
    EXPECT_EQ(own.frames, c.frames);
    if (c.frames) {
      // The test does not activate the context in this loop, so the engine's loop has to make it
      // current before handing it over.
      EXPECT_EQ(own.current, &only);
    }
  }
  // The context's own loop calling the engine's part does not recurse.
  Vision::Contexts.Clear();
  Vision::Contexts.SetContext(0, &only);
  // This call enters through the context's own loop, the way the engine would. If the engine's
  // part handed the context back again, the count would pass 1.
  own.frames = 0;
  only.Activate();
  own.OnDoRenderLoop(nullptr);
  EXPECT_EQ(own.frames, 1);
  Vision::Contexts.SetActiveMask(0xFFFFFFFFu);
  VisRenderContext_cl::GetMainRenderContext()->Activate();
}

// Quads drawn from a render hook reach the renderer with their tint, their
// blending and their texture range in texels, under the context current
// while the hook ran.
TEST_F(RenderLoopTest, OverlayQuadsAreKeptForTheRendererWithTheirTintAndRange) {
  VisRenderContext_cl scene("scene");
  VSmartPtr<VisTextureObject_cl> t(Vision::TextureManager.CreateEmpty2DTextureObject("backdrop", 64, 32));
  render_steps::Clear();
  // Creating the texture wrote an entry of its own, which would upset the exact comparison below.
  render_journal::Clear();
  scene.Activate();
  VisRenderLoopHelper_cl& helper = Vision::RenderLoopHelper;
  helper.BeginOverlayRendering();
  helper.RenderOverlayQuad(t.Get(), 10, 20, 74, 52, 0.0f, 0.25f, 1.0f, 0.75f, VColorRef(255, 0, 255, 128),
                           VIS_TRANSP_ALPHA);
  // No texture means no step and no journal entry, though the quad is otherwise valid.
  helper.RenderOverlayQuad(nullptr, 0, 0, 8, 8, 0, 0, 1, 1, V_RGBA_WHITE, VIS_TRANSP_NONE);
  helper.EndOverlayRendering();
  EXPECT_EQ(render_journal::Entries(), (std::vector<std::string>{"Context.Activate scene", "overlay-begin",
                                                                 "overlay-quad 10 20 74 52 2", "overlay-end"}));
  const auto& steps = render_steps::Pending();
  ASSERT_EQ(steps.size(), 1u) << "a quad without a texture draws nothing";
  EXPECT_EQ(steps[0].kind, VisRenderStep_t::OverlayQuad);
  EXPECT_EQ(steps[0].context, &scene);
  ASSERT_EQ(steps[0].masks.size(), 1u);
  const VisMaskStep_t& q = steps[0].masks[0];
  EXPECT_EQ(q.texture, t.Get());
  EXPECT_EQ(q.x, 10.0f);
  EXPECT_EQ(q.y, 20.0f);
  // The call takes two corners and the step keeps a size: 74 - 10 = 64 and 52 - 20 = 32.
  EXPECT_EQ(q.width, 64.0f);
  EXPECT_EQ(q.height, 32.0f);
  EXPECT_EQ(q.u1, 0.0f);
  // The call takes fractions and the step keeps texels of the 64 by 32 texture: 0.25 * 32 = 8 and
  // 0.75 * 32 = 24 down, 1.0 * 64 = 64 across.
  EXPECT_EQ(q.v1, 8.0f);
  EXPECT_EQ(q.u2, 64.0f);
  EXPECT_EQ(q.v2, 24.0f);
  EXPECT_EQ(q.transparency, VIS_TRANSP_ALPHA);
  EXPECT_EQ(q.color, VColorRef(255, 0, 255, 128));
  render_steps::Clear();
  VisRenderContext_cl::GetMainRenderContext()->Activate();
}

namespace {
// A loop of the game's own that draws without the engine's part.
class OwnLoop : public IVisRenderLoop_cl {
 public:
  // Does not call the base, so a context given to this loop gets no scene hooks at all, which the
  // cases below rely on.
  void OnDoRenderLoop(void*) override { ++frames; }
  int frames = 0;
};
}  // namespace

// The engine's loop runs the scene's render hooks, in order and with the
// drawn context current, whenever it draws an active context of the table
// itself; a context handed to a loop of its own gets them from that loop.
TEST_F(RenderLoopTest, TheEnginesLoopRunsTheSceneHooksForTheContextItDraws) {
  IVisRenderLoop_cl engineLoop;
  OwnLoop own;
  VisRenderContext_cl plain("plain"), glowing("glowing"), stray("stray");
  glowing.SetRenderLoop(&own);
  std::vector<int> hooks;
  std::vector<const VisRenderContext_cl*> drawn;
  // Records the hook and the context current while it ran, so both the order and the target can be
  // checked.
  Vision::Callbacks.OnRenderHook.AddHandler([&](int hook) {
    hooks.push_back(hook);
    drawn.push_back(VisRenderContext_cl::GetCurrentContext());
  });
  struct Case {
    const char* name;
    VisRenderContext_cl* slot0;
    VisRenderContext_cl* slot1;
    bool active;
    VisRenderContext_cl* current;
    const VisRenderContext_cl* expectDrawn;  // none: no hooks
  };
  const Case cases[] = {
      {"a sole context without a loop, another one current", &plain, nullptr, true, &stray, &plain},
      {"a sole context switched off", &plain, nullptr, false, &plain, nullptr},
      {"a sole context with a loop of its own", &glowing, nullptr, true, &plain, nullptr},
      {"one of two contexts, visited by the frame loop", &plain, &glowing, true, &plain, &plain},
      {"a current context outside the table", &plain, &glowing, true, &stray, nullptr},
      {"an empty table", nullptr, nullptr, true, &stray, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vision::Contexts.Clear();
    // A case may pass null here, which leaves the slot free.
    Vision::Contexts.SetContext(0, c.slot0);
    Vision::Contexts.SetContext(1, c.slot1);
    Vision::Contexts.SetActiveMask(c.active ? 0xFFFFFFFFu : 0u);
    c.current->Activate();
    hooks.clear();
    drawn.clear();
    engineLoop.OnDoRenderLoop(nullptr);
    if (!c.expectDrawn) {
      EXPECT_TRUE(hooks.empty());
      continue;
    }
    EXPECT_EQ(hooks, std::vector<int>(std::begin(kSceneRenderHooks), std::end(kSceneRenderHooks)));
    EXPECT_EQ(hooks.front(), 0x2) << "the first hook comes before the opaque geometry";
    for (const VisRenderContext_cl* d : drawn) EXPECT_EQ(d, c.expectDrawn);
  }
  // The count is not reset between cases, so 1 means that the sole context with its own loop was
  // handed over once and no other case reached that loop.
  EXPECT_EQ(own.frames, 1);
  Vision::Contexts.SetActiveMask(0xFFFFFFFFu);
  VisRenderContext_cl::GetMainRenderContext()->Activate();
}

TEST_F(RenderLoopTest, SubOrderSortingIsOneSwitchForAllObjects) {
  VSmartPtr<VisMeshBuffer_cl> mb(new VisMeshBuffer_cl(1));
  VSmartPtr<VisMeshBufferObject_cl> late(new VisMeshBufferObject_cl(mb.Get())), early(new VisMeshBufferObject_cl(mb.Get())),
      first(new VisMeshBufferObject_cl(mb.Get()));
  late->SetOrder(8, 5);
  early->SetOrder(8, 1);
  first->SetOrder(2, 9);
  // The switch covers all objects in the process, so its value is kept and put back at the end.
  const bool before = VisMeshBufferObject_cl::IsSubOrderSortingEnabled();
  VisMeshBufferObject_cl::SetEnableSubOrderSorting(false);
  // The visible list holds objects from anywhere in the process, so it is cut down to the three
  // made here with their order unchanged.
  auto order = [&] {
    std::vector<VisMeshBufferObject_cl*> mine;
    for (auto* o : VisMeshBufferObject_cl::GetVisible())
      if (o == late.Get() || o == early.Get() || o == first.Get()) mine.push_back(o);
    return mine;
  };
  // The main order decides first, 2 before 8. With the switch off, the two objects at 8 stay in
  // the order they were created, although their second numbers are 5 and 1.
  EXPECT_EQ(order(), (std::vector<VisMeshBufferObject_cl*>{first.Get(), late.Get(), early.Get()}));
  VisMeshBufferObject_cl::SetEnableSubOrderSorting(true);
  EXPECT_TRUE(VisMeshBufferObject_cl::IsSubOrderSortingEnabled());
  // With the switch on, the second number settles the tie, so 1 comes before 5.
  EXPECT_EQ(order(), (std::vector<VisMeshBufferObject_cl*>{first.Get(), early.Get(), late.Get()}));
  EXPECT_EQ(render_journal::Entries().back(), "mbo-suborder-sorting 1");
  VisMeshBufferObject_cl::SetEnableSubOrderSorting(before);
}

TEST_F(RenderLoopTest, EffectPointersCanBeCheckedForLife) {
  VisEffect_cl* raw = nullptr;
  {
    VSmartPtr<VisEffect_cl> effect(new VisEffect_cl("Directional Lighting", "", 1));
    raw = effect.Get();
    EXPECT_TRUE(VisEffect_cl::IsLive(raw));
  }
  // The effect was destroyed with the scope, so the check has to work from the address alone and
  // must not read through the pointer.
  EXPECT_FALSE(VisEffect_cl::IsLive(raw));
  EXPECT_FALSE(VisEffect_cl::IsLive(nullptr));
}
