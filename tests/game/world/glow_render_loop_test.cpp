#include "game/world/glow_render_loop.h"

#include "platform/engine/context.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/screen_mask.h"
#include "tests/game/world/render_fixture.h"

namespace {
class GlowTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    context.SetRenderFlags(0x3D08);
    context.Activate();
  }
  void TearDown() override {
    Vision::Renderer = VisRenderer_cl();
    RenderFixture::TearDown();
  }
  // One frame of the loop; the journal holds only it.
  std::vector<std::string> Frame(cGlowRenderLoop& loop) {
    render_journal::Clear();
    loop.OnDoRenderLoop(nullptr);
    return Journal();
  }
  VisRenderContext_cl context{"scene"};
};

// The scene pass of a frame with no hook handlers, no mesh-buffer objects
// and the renderer's features off.
const std::vector<std::string> kScenePass = {
    "clear 0",
    "sky primitives",
    "mbo-fetch 0",
    "hook 0x2", "meshes 0x2 0",
    "prims opaque surface 1", "prims opaque primitive 1",
    "hook 0x8", "meshes 0x8 0",
    "prims opaque base 1",
    "draw-entities-shaders 1", "draw-entities-base",
    "hook 0x20", "meshes 0x20 0",
    "occlusion-query",
    "prims lit surface 1", "prims lit primitive 1", "prims lit base 3",
    "hook 0x80", "meshes 0x80 0",
    "modifiable-lights", "wall-marks",
    "draw-static-shadows",
    "draw-dynamic-light",
    "prims opaque surface 2", "prims opaque primitive 2", "draw-entities-shaders 0",
    "prims lit surface 2", "prims lit primitive 2",
    "meshes 0x200 0",
    "prims unlit surface 1", "prims unlit primitive 1", "prims unlit base 2",
    "hook 0x800", "meshes 0x800 0",
    "prims unlit surface 2", "prims unlit primitive 2",
    "hook 0x8000", "meshes 0x8000 0",
    "particles",
    "hook 0x20000", "meshes 0x20000 0",
    "draw-foreground-entities",
    "hook 0x80000", "meshes 0x80000 0",
    "volumetric-glares",
    "lines",
    "hook 0x800000",
};

const std::vector<std::string> kGlowSourcePass = {
    "clear 1",
    "prims opaque surface 1", "prims opaque primitive 1", "prims opaque base 1",
    "draw-entities-shaders 1", "draw-entities-base",
    "prims lit surface 1", "prims lit primitive 1", "prims lit base 3",
    "modifiable-lights",
    "draw-dynamic-light",
    "prims opaque surface 2", "prims opaque primitive 2", "draw-entities-shaders 0",
    "prims lit surface 2", "prims lit primitive 2",
    "prims unlit surface 1", "prims unlit primitive 1", "prims unlit base 2",
    "prims unlit surface 2", "prims unlit primitive 2",
    "draw-foreground-entities",
    "volumetric-glares",
    "hook 0x800000",
};

const std::vector<std::string> kInterface = {"profiling", "mbo-fetch 0", "meshes 0x200000 0", "masks-all 0",
                                             "meshes 0x800000 0"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
}  // namespace

TEST_F(GlowTest, SetUpMakesTargetsAndMasksForTheScreen) {
  cGlowRenderLoop loop;
  EXPECT_EQ(loop.GetMode(), 1);
  EXPECT_EQ(loop.GetBlurPasses(), 1);
  EXPECT_EQ(loop.GetBlurStep(), 1.0f);
  float a, b, c;
  loop.GetGlowParams(a, b, c);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 4.0f);
  EXPECT_EQ(c, 4.0f);
  EXPECT_EQ(Count("fxlib-load Glow.VSF"), 1);

  const struct {
    cGlowRenderLoop::Target t;
    const char* name;
    int w, h;
  } targets[] = {{cGlowRenderLoop::SceneTexture, "SceneTexture", 1024, 1024},
                 {cGlowRenderLoop::GlowTexture, "GlowTexture", 1024, 1024},
                 {cGlowRenderLoop::BlurTexture, "BlurTexture", 512, 512}};
  for (const auto& t : targets) {
    ASSERT_NE(loop.GetTarget(t.t), nullptr) << t.name;
    EXPECT_STREQ(loop.GetTarget(t.t)->GetFilename(), t.name);
    EXPECT_EQ(loop.GetTarget(t.t)->GetTextureWidth(), t.w);
    EXPECT_EQ(loop.GetTarget(t.t)->GetTextureHeight(), t.h);
  }

  // Geometry for 1024 x 768 (half 512 x 384 in 512 x 512) with blur step 1.
  const struct {
    cGlowRenderLoop::Mask m;
    cGlowRenderLoop::Target texture;
    float x, y, w, h;
    float tx1, ty1, tx2, ty2;
    VIS_TransparencyType transparency;
    const char* technique;
  } masks[] = {
      {cGlowRenderLoop::SceneMask, cGlowRenderLoop::SceneTexture, 0, 0, 1024, 768, 0, 1024, 1024, 256,
       VIS_TRANSP_NONE, ""},
      {cGlowRenderLoop::DownsampleMask, cGlowRenderLoop::GlowTexture, 0, 0, 512, 384, 0, 1024, 1024, 256,
       VIS_TRANSP_NONE, ""},
      {cGlowRenderLoop::HorizontalBlurMask, cGlowRenderLoop::BlurTexture, -1, -1, 514, 386, 0, 512, 512, 128,
       VIS_TRANSP_NONE, "Blur"},
      {cGlowRenderLoop::VerticalBlurMask, cGlowRenderLoop::BlurTexture, -1, -1, 514, 386, 0, 512, 512, 128,
       VIS_TRANSP_NONE, "Blur"},
      {cGlowRenderLoop::GlowMask, cGlowRenderLoop::BlurTexture, 0, 0, 1024, 768, 0, 512, 512, 128,
       VIS_TRANSP_ADDITIVE, "Glow"},
  };
  for (const auto& m : masks) {
    SCOPED_TRACE(m.m);
    VisScreenMask_cl* mask = loop.GetMask(m.m);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetTextureObject(), loop.GetTarget(m.texture));
    float x, y, w, h, x1, y1, x2, y2;
    mask->GetPos(x, y);
    mask->GetTargetSize(w, h);
    mask->GetTextureRange(x1, y1, x2, y2);
    EXPECT_EQ(x, m.x);
    EXPECT_EQ(y, m.y);
    EXPECT_EQ(w, m.w);
    EXPECT_EQ(h, m.h);
    EXPECT_EQ(x1, m.tx1);
    EXPECT_EQ(y1, m.ty1);
    EXPECT_EQ(x2, m.tx2);
    EXPECT_EQ(y2, m.ty2);
    EXPECT_EQ(mask->GetTransparency(), m.transparency);
    EXPECT_EQ(mask->GetAlphaValue(), 1.0f);
    EXPECT_FALSE(mask->IsVisible());
    EXPECT_FALSE(mask->GetUseTexelShift());
    EXPECT_FALSE(mask->GetDepthWrite());
    EXPECT_FALSE(mask->GetWrappingU());
    EXPECT_EQ(mask->GetEffectTechnique(), m.technique);
  }
}

TEST_F(GlowTest, BlurAndGlowParameterTexts) {
  cGlowRenderLoop loop;
  loop.SetBlurStep(4.0f);
  EXPECT_EQ(loop.GetMask(cGlowRenderLoop::HorizontalBlurMask)->GetEffectParams(), "BlurStep=0.007813,0,0,0;");
  EXPECT_EQ(loop.GetMask(cGlowRenderLoop::VerticalBlurMask)->GetEffectParams(), "BlurStep=0,0.007813,0,0;");
  for (auto m : {cGlowRenderLoop::HorizontalBlurMask, cGlowRenderLoop::VerticalBlurMask}) {
    float x, y, w, h;
    loop.GetMask(m)->GetPos(x, y);
    loop.GetMask(m)->GetTargetSize(w, h);
    EXPECT_EQ(x, -4.0f);
    EXPECT_EQ(y, -4.0f);
    EXPECT_EQ(w, 520.0f);
    EXPECT_EQ(h, 392.0f);
  }
  EXPECT_EQ(loop.GetBlurStep(), 4.0f);
  EXPECT_EQ(Count("fx-mask Blur BlurStep=0.007813,0,0,0;"), 1);

  // Step / 512 with six decimals, halves away from zero.
  const struct {
    float step;
    const char* text;
  } steps[] = {{0.3f, "BlurStep=0.000586,0,0,0;"}, {1.0f, "BlurStep=0.001953,0,0,0;"},
               {2.0f, "BlurStep=0.003906,0,0,0;"}, {4.0f, "BlurStep=0.007813,0,0,0;"}};
  for (const auto& s : steps) {
    loop.SetBlurStep(s.step);
    EXPECT_EQ(loop.GetMask(cGlowRenderLoop::HorizontalBlurMask)->GetEffectParams(), s.text);
  }

  loop.SetGlowParams(0.25f, 5.0f, 4.0f);
  EXPECT_EQ(loop.GetMask(cGlowRenderLoop::GlowMask)->GetEffectParams(),
            "GlowParams=0.250000,5.000000,4.000000,0.0;");
  EXPECT_EQ(loop.GetMask(cGlowRenderLoop::GlowMask)->GetEffectTechnique(), "Glow");
}

TEST_F(GlowTest, AFrameIsTheScenePassThenTheGlowThenTheInterface) {
  cGlowRenderLoop loop;
  loop.SetBlurPasses(2);
  const std::vector<std::string> glow = {
      "copy-to-texture SceneTexture 0 0",
  };
  const std::vector<std::string> composite = {
      "copy-to-texture GlowTexture 0 0",
      "masks 1 -",
      "copy-to-texture BlurTexture 0 256",  // 768 - 512: the half image's rows in the blur texture
      "masks 1 Blur", "copy-to-texture BlurTexture 0 256", "masks 1 Blur", "copy-to-texture BlurTexture 0 256",
      "masks 1 Blur", "copy-to-texture BlurTexture 0 256", "masks 1 Blur", "copy-to-texture BlurTexture 0 256",
      "masks 2 - Glow",
  };
  EXPECT_EQ(Frame(loop), Concat({kScenePass, glow, kGlowSourcePass, composite, kInterface}));

  // Any other mode glows the scene itself: no glow-source pass.
  loop.SetMode(2);
  EXPECT_EQ(Frame(loop), Concat({kScenePass, glow, composite, kInterface}));

  // Mode 0: the scene and the interface, no copy at all.
  loop.SetMode(0);
  EXPECT_EQ(Frame(loop), Concat({kScenePass, kInterface}));

  // No blur passes: the downsampled image is the glow.
  loop.SetMode(2);
  loop.SetBlurPasses(0);
  EXPECT_EQ(Frame(loop), Concat({kScenePass, glow,
                                 {"copy-to-texture GlowTexture 0 0", "masks 1 -", "copy-to-texture BlurTexture 0 256",
                                  "masks 2 - Glow"},
                                 kInterface}));
}

TEST_F(GlowTest, RendererFeaturesAndHooksShowInTheScenePass) {
  cGlowRenderLoop loop;
  loop.SetMode(0);
  auto& r = Vision::Renderer;
  r.m_bShadowsOnWorld = r.m_bEntitiesCastShadows = r.m_bFakeShadows = true;
  r.m_bCollapsedLightOnWorld = r.m_bCollapsedLightOnModels = true;
  r.m_bVisibility = r.m_bCoronas = r.m_bLensFlares = true;
  std::vector<int> hooks;
  Vision::Callbacks.OnRenderHook.AddHandler([&](int h) { hooks.push_back(h); });
  VSmartPtr<VisMeshBuffer_cl> mesh(new VisMeshBuffer_cl());
  VSmartPtr<VisMeshBufferObject_cl> object(new VisMeshBufferObject_cl(mesh.Get()));
  object->SetOrder(0x800);

  const auto frame = Frame(loop);
  auto has = [&](const char* e) { return std::find(frame.begin(), frame.end(), e) != frame.end(); };
  EXPECT_TRUE(has("draw-fake-shadows"));
  EXPECT_TRUE(has("draw-collapsed-light-world"));
  EXPECT_TRUE(has("draw-collapsed-light-entities"));
  EXPECT_FALSE(has("draw-dynamic-light"));
  EXPECT_TRUE(has("portals"));
  EXPECT_TRUE(has("coronas"));
  EXPECT_TRUE(has("lens-flares"));
  EXPECT_TRUE(has("meshes 0x800 1"));
  EXPECT_TRUE(has("meshes 0x8000 0"));
  EXPECT_EQ(hooks, (std::vector<int>{0x2, 0x8, 0x20, 0x80, 0x800, 0x8000, 0x20000, 0x80000, 0x800000}));

  // Self-shadowing models and a context without the corona flag leave
  // those passes out.
  r.m_bModelSelfShadowing = true;
  context.SetRenderFlags(0x3D08 & ~0x100);
  const auto plain = Frame(loop);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "draw-fake-shadows"), 0);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "coronas"), 0);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), "lens-flares"), 0);
}

TEST_F(GlowTest, TargetsFollowAResolutionChange) {
  cGlowRenderLoop loop;
  loop.SetBlurStep(4.0f);
  loop.SetGlowParams(0.25f, 5.0f, 4.0f);
  ASSERT_TRUE(SetMode(640, 480));
  Frame(loop);
  EXPECT_EQ(loop.GetScreenWidth(), 640);
  EXPECT_EQ(loop.GetTarget(cGlowRenderLoop::SceneTexture)->GetTextureWidth(), 1024);
  EXPECT_EQ(loop.GetTarget(cGlowRenderLoop::SceneTexture)->GetTextureHeight(), 512);
  EXPECT_EQ(loop.GetTarget(cGlowRenderLoop::BlurTexture)->GetTextureWidth(), 512);
  EXPECT_EQ(loop.GetTarget(cGlowRenderLoop::BlurTexture)->GetTextureHeight(), 256);
  float w, h;
  loop.GetMask(cGlowRenderLoop::SceneMask)->GetTargetSize(w, h);
  EXPECT_EQ(w, 640.0f);
  EXPECT_EQ(h, 480.0f);
  // The blur step and glow settings carry over to the new masks.
  loop.GetMask(cGlowRenderLoop::HorizontalBlurMask)->GetTargetSize(w, h);
  EXPECT_EQ(w, 320.0f + 8.0f);
  EXPECT_EQ(loop.GetMask(cGlowRenderLoop::HorizontalBlurMask)->GetEffectParams(), "BlurStep=0.007813,0,0,0;");
  EXPECT_EQ(loop.GetMask(cGlowRenderLoop::GlowMask)->GetEffectParams(),
            "GlowParams=0.250000,5.000000,4.000000,0.0;");
  // The copies land where the smaller screen's half image lies.
  EXPECT_EQ(Count("copy-to-texture BlurTexture 0 224"), 3);  // 480 - 256
}
