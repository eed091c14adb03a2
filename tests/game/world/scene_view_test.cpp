/*
 * Tests the directional light and the scene's views against state the engine records. The lighting
 * cases bring the light's static effects up with Init, change its values through the setters and
 * read them back from the light, the renderer, the call journal and the constants written into
 * shader passes. The view cases build a main view or secondary views and check which slots of the
 * shared context table they take, what camera and viewport they get, and what the table holds once
 * they are gone. Light, renderer and table are global, so what a case leaves behind can reach the
 * next one.
 */
#include "game/world/scene_view.h"

#include "game/app/app_globals.h"
#include "game/world/directional_light.h"
#include "game/world/glow_render_loop.h"
#include "game/world/secondary_view.h"
#include "platform/engine/context.h"
#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "tests/game/world/render_fixture.h"

namespace {
// The light is static, and Init returns false while its effects exist, so effects left by one test
// would fail the Init of the next.
class LightingTest : public RenderFixture {
 protected:
  void TearDown() override {
    cDirectionalLight::DeInit();
    RenderFixture::TearDown();
  }
};

// Records the lighting messages it is sent.
class LitProbe : public VisBaseEntity_cl {
 public:
  // Message 8472 carries the address of a texture record in its first parameter. Other ids are
  // dropped, so the counter holds lighting messages alone.
  void MessageFunction(int id, intptr_t a, intptr_t) override {
    if (id == 8472) {
      ++messages;
      lastPassTexture = reinterpret_cast<VisShaderPassTexture_t*>(a);
    }
  }
  int messages = 0;
  // Points into the shader pass of whoever sent the message; it is not owned and is good only as
  // long as that pass lives.
  VisShaderPassTexture_t* lastPassTexture = nullptr;
};
}  // namespace

TEST_F(LightingTest, InitCreatesTheFourEffectsOnce) {
  // Without effects the getter gives null and the setters refuse with false.
  EXPECT_EQ(cDirectionalLight::GetEffect(false, false), nullptr);
  EXPECT_FALSE(cDirectionalLight::SetColor(1, 2, 3));
  ASSERT_TRUE(cDirectionalLight::Init("gfx/shader/directional"));
  // The two flags pick the variant: the first adds "WO Alpha" to the name, the second adds "O",
  // and both together give "Directional Lighting WO Alpha O".
  const struct {
    bool withoutAlpha, object;
    const char* name;
  } effects[] = {{false, false, "Directional Lighting"},
                 {true, false, "Directional Lighting WO Alpha"},
                 {false, true, "Directional Lighting O"},
                 {true, true, "Directional Lighting WO Alpha O"}};
  for (const auto& e : effects) {
    // Asserted, not just expected, because the next check reads the name through this pointer.
    ASSERT_NE(cDirectionalLight::GetEffect(e.withoutAlpha, e.object), nullptr) << e.name;
    EXPECT_STREQ(cDirectionalLight::GetEffect(e.withoutAlpha, e.object)->GetName(), e.name);
  }
  // The journal keeps the order of the calls, so this fixes the order of creation as well as the
  // number of effects.
  EXPECT_EQ(Journal({"fx-create"}), (std::vector<std::string>{"fx-create Directional Lighting ",
                                                              "fx-create Directional Lighting WO Alpha ",
                                                              "fx-create Directional Lighting O ",
                                                              "fx-create Directional Lighting WO Alpha O "}));

  // A second Init changes nothing, not even the values.
  ASSERT_TRUE(cDirectionalLight::SetColor(255, 128, 0));
  // Kept to show that the second Init does not replace the effects: the same pointer must come
  // back.
  VisEffect_cl* first = cDirectionalLight::GetEffect(false, false);
  EXPECT_FALSE(cDirectionalLight::Init("gfx/shader/directional"));
  EXPECT_EQ(cDirectionalLight::GetEffect(false, false), first);
  // 128 / 255 = 0.50196. Had the refused Init reset the values, this would be 1.0.
  EXPECT_NEAR(cDirectionalLight::GetColor()[1], 0.50196f, 1e-5);

  // DeInit keeps the values; the next Init resets them.
  EXPECT_TRUE(cDirectionalLight::DeInit());
  EXPECT_EQ(cDirectionalLight::GetEffect(true, true), nullptr);
  // Reading a value needs no effects, unlike setting one.
  EXPECT_NEAR(cDirectionalLight::GetColor()[1], 0.50196f, 1e-5);
  ASSERT_TRUE(cDirectionalLight::Init("gfx/shader/directional"));
  // The reset values are white, a direction along x and an ambient of 0.1.
  EXPECT_EQ(cDirectionalLight::GetColor()[1], 1.0f);
  EXPECT_EQ(cDirectionalLight::GetDirection()[0], 1.0f);
  EXPECT_FLOAT_EQ(cDirectionalLight::GetAmbient(), 0.1f);
}

TEST_F(LightingTest, AFailedEffectLeavesNone) {
  // This is the third effect in creation order, so two already exist when Init fails, and Init has
  // to let go of both.
  shader_faults::FailEffect("Directional Lighting O");
  // Baseline for the count below, which allows for the two effects made before the failing one.
  const int live = VisEffect_cl::GetLiveCount();
  EXPECT_FALSE(cDirectionalLight::Init("gfx/shader/directional"));
  for (bool a : {false, true})
    for (bool o : {false, true}) EXPECT_EQ(cDirectionalLight::GetEffect(a, o), nullptr);
  // After a failed Init the setters refuse just as they do before the first one.
  EXPECT_FALSE(cDirectionalLight::SetDirection(1, 0, 0));
  EXPECT_FALSE(cDirectionalLight::SetAmbient(0.5f));
  // Only the shader system's own references remain.
  EXPECT_LE(VisEffect_cl::GetLiveCount(), live + 2);
  EXPECT_FALSE(cDirectionalLight::Init(""));  // no library
}

TEST_F(LightingTest, SettersNormaliseAndClamp) {
  ASSERT_TRUE(cDirectionalLight::Init("gfx/shader/directional"));
  // Colours come in as 0 to 255 and are kept as 0 to 1, with a fourth component fixed at 1.
  ASSERT_TRUE(cDirectionalLight::SetColor(255, 128, 0));
  const float* c = cDirectionalLight::GetColor();
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_NEAR(c[1], 0.50196f, 1e-5);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);

  // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The zero vector has no direction and stays
  // zero instead of being divided by its length. The fourth component is 0.
  const struct {
    float in[3];
    float out[4];
  } directions[] = {{{3, 0, 4}, {0.6f, 0, 0.8f, 0}}, {{0, 0, 0}, {0, 0, 0, 0}}, {{0, -2, 0}, {0, -1, 0, 0}}};
  for (const auto& d : directions) {
    ASSERT_TRUE(cDirectionalLight::SetDirection(d.in[0], d.in[1], d.in[2]));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(cDirectionalLight::GetDirection()[i], d.out[i]) << i;
  }
  // Ambient is held within 0 to 1: 2 becomes 1, -1 becomes 0, and 0.4 passes unchanged.
  const struct {
    float in, out;
  } ambients[] = {{2.0f, 1.0f}, {-1.0f, 0.0f}, {0.4f, 0.4f}};
  for (const auto& a : ambients) {
    ASSERT_TRUE(cDirectionalLight::SetAmbient(a.in));
    EXPECT_FLOAT_EQ(cDirectionalLight::GetAmbient(), a.out);
  }
}

// The renderer draws with the light the engine records: handed over at
// Init and on every change, dropped at DeInit.
TEST_F(LightingTest, TheLightIsRecordedForTheRenderer) {
  // Drops a light recorded earlier, which would otherwise hide whether the refused setter below
  // reaches the renderer.
  Vision::Renderer.ClearDirectionalLight();
  EXPECT_FALSE(cDirectionalLight::SetDirection(0, 0, 1));
  EXPECT_FALSE(Vision::Renderer.HasDirectionalLight()) << "no effects, no light";
  ASSERT_TRUE(cDirectionalLight::Init("gfx/shader/directional"));
  ASSERT_TRUE(Vision::Renderer.HasDirectionalLight());
  // No setter has succeeded yet, so these are the values Init itself hands over.
  EXPECT_FLOAT_EQ(Vision::Renderer.GetDirectionalLightDirection()[0], 1.0f);
  EXPECT_FLOAT_EQ(Vision::Renderer.GetDirectionalLightAmbient(), 0.1f);
  // Length 5 again, giving 0.6 and 0.8; in the colour, 51 / 255 = 0.2.
  ASSERT_TRUE(cDirectionalLight::SetDirection(0, 3, 4));
  ASSERT_TRUE(cDirectionalLight::SetColor(255, 0, 51));
  ASSERT_TRUE(cDirectionalLight::SetAmbient(0.3f));
  EXPECT_FLOAT_EQ(Vision::Renderer.GetDirectionalLightDirection()[1], 0.6f);
  EXPECT_FLOAT_EQ(Vision::Renderer.GetDirectionalLightDirection()[2], 0.8f);
  EXPECT_FLOAT_EQ(Vision::Renderer.GetDirectionalLightColor()[0], 1.0f);
  EXPECT_FLOAT_EQ(Vision::Renderer.GetDirectionalLightColor()[2], 0.2f);
  EXPECT_FLOAT_EQ(Vision::Renderer.GetDirectionalLightAmbient(), 0.3f);
  // The last call changed only the ambient, yet its entry holds direction and colour too: the
  // light is handed over whole on each change.
  EXPECT_EQ(Journal({"light-"}).back(), "light-directional 0 0.6 0.8 color=1 0 0.2 ambient=0.3");
  cDirectionalLight::DeInit();
  EXPECT_FALSE(Vision::Renderer.HasDirectionalLight());
  EXPECT_EQ(Journal({"light-"}).back(), "light-off");
}

TEST_F(LightingTest, CallbacksWriteTheLightAndMessageLitEntities) {
  cDirectionalLight::RegisterCallbacks();
  // Registering twice must leave one callback per name, or the constants would be written twice in
  // a tick.
  cDirectionalLight::RegisterCallbacks();
  EXPECT_EQ(Vision::Shaders.GetShaderCallbackCount(VisShaderCallbackKind::PerTick), 1);
  ASSERT_TRUE(cDirectionalLight::Init("gfx/shader/directional"));
  // Set after the callbacks were registered: they have to read the light when they run, not when
  // they are registered.
  cDirectionalLight::SetDirection(0, 0, -1);
  cDirectionalLight::SetColor(255, 0, 0);
  // The layout the callbacks fill: constant 0 is the direction with 0 in its fourth place,
  // constant 1 the colour with 1 there, and constant 2 the ambient in all four places. The ambient
  // is still Init's 0.1. The changed flag must be set along with them.
  auto expectLight = [](const VisShaderPass_cl& pass) {
    EXPECT_EQ(pass.m_Constants[0][2], -1.0f);
    EXPECT_EQ(pass.m_Constants[0][3], 0.0f);
    EXPECT_EQ(pass.m_Constants[1][0], 1.0f);
    EXPECT_EQ(pass.m_Constants[1][1], 0.0f);
    EXPECT_EQ(pass.m_Constants[1][3], 1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(pass.m_Constants[2][i], 0.1f);
    EXPECT_TRUE(pass.m_bConstantsChanged);
  };
  VisShaderPass_cl tick;
  Vision::Shaders.FindShaderCallbackPerTick("cDirectionalLight")(&tick);
  expectLight(tick);

  // The factory makes a LitProbe, which is what makes the downcast of the created entity valid.
  VisGame_cl::RegisterEntityClass("cLitProbe", [] { return new LitProbe(); });
  auto* probe = static_cast<LitProbe*>(Vision::Game.CreateEntity("cLitProbe", VisVector_cl(0, 0, 0)));
  ASSERT_NE(probe, nullptr);
  auto primitive = Vision::Shaders.FindShaderCallbackPerPrimitive("cDirectionalLightObject");
  ASSERT_NE(primitive, nullptr);

  VisShaderPass_cl world;
  // The probe's own number is passed with the world kind, so a callback that went by the number
  // alone would wrongly send a message.
  EXPECT_EQ(primitive(VIS_PRIMITIVE_WORLD, probe->GetNumber(), &world), 0);
  expectLight(world);
  EXPECT_EQ(probe->messages, 0);

  VisShaderPass_cl entity;
  EXPECT_EQ(primitive(VIS_PRIMITIVE_ENTITY, probe->GetNumber(), &entity), 0);
  expectLight(entity);
  EXPECT_EQ(probe->messages, 1);
  // The entity gets the pass's texture record to choose its texture in.
  EXPECT_EQ(probe->lastPassTexture, &entity.m_BaseTexture);

  VisShaderPass_cl nobody;
  // No entity has this number. The constants are written all the same and only the message falls
  // away.
  EXPECT_EQ(primitive(VIS_PRIMITIVE_ENTITY, 99999, &nobody), 0);
  expectLight(nobody);
}

namespace {
using SceneViewTest = RenderFixture;
}

TEST_F(SceneViewTest, TheMainViewSitsInSlotZeroWithTheGlowLoop) {
  VisContextCamera_cl camera;
  // The application's camera is global and the test's is on the stack, so the old pointer must be
  // back before the test returns.
  VisContextCamera_cl* saved = g_App.m_pCamera;
  g_App.m_pCamera = &camera;
  // With 0 as the vertical angle, the renderer derives it from the screen: 2 * atan(tan(45) * 768
  // / 1024) = 73.74 degrees.
  Vision::Renderer.SetFOV(90.0f, 0.0f);
  Vision::Renderer.SetClipPlanes(10.0f, 30000.0f);
  // Start-up's main context in slot 0, the sun's shadow view beside it.
  VisRenderContext_cl main("main"), shadow("shadow");
  Vision::Contexts.SetContext(0, &main);
  Vision::Contexts.SetContext(1, &shadow);
  {
    // Constructing the view puts its context over main in slot 0; the end of this scope destroys
    // it, so the checks after it see what is put back.
    cSceneView view;
    VisRenderContext_cl* ctx = view.GetContext();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(Vision::Contexts.GetContext(0), ctx);
    // The flag is 1 while the view holds slot 0 and 0 again once it has gone.
    EXPECT_EQ(Vision::Contexts.GetLeadingFlag(), 1);
    EXPECT_EQ(ctx->GetCamera(), &camera);
    EXPECT_EQ(ctx->GetRenderTarget(), nullptr);
    const int* vp = ctx->GetViewport();
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], 1024);
    EXPECT_EQ(vp[3], 768);
    float fx, fy;
    Vision::Renderer.GetFinalFOV(fx, fy);
    EXPECT_EQ(ctx->GetFOVX(), 90.0f);
    // The context must hold the derived angle, not the 0 that was passed in.
    EXPECT_NEAR(ctx->GetFOVY(), fy, 1e-4);
    EXPECT_NEAR(fy, 73.74f, 0.01f);  // 90 degrees across a 4:3 screen
    EXPECT_EQ(ctx->GetNearClipDistance(), 10.0f);
    EXPECT_EQ(ctx->GetFarClipDistance(), 30000.0f);
    EXPECT_EQ(ctx->GetRenderFlags(), 0x3D08u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ctx->GetMask(i), 0xFFFFFFFFu);
    ASSERT_NE(view.GetRenderLoop(), nullptr);
    EXPECT_EQ(ctx->GetRenderLoop(), view.GetRenderLoop());
    // The same context in a second slot: the view has to clear this entry too when it goes, or the
    // table would keep a pointer to a context that is no longer its own.
    Vision::Contexts.SetContext(5, ctx);
  }
  // The view takes only its own context with it: the main context draws
  // the scene again (bloom switched off) and the shadow view stays.
  EXPECT_EQ(Vision::Contexts.GetContext(0), &main);
  EXPECT_EQ(Vision::Contexts.GetContext(1), &shadow);
  EXPECT_EQ(Vision::Contexts.GetContext(5), nullptr);
  EXPECT_EQ(Vision::Contexts.GetContextCount(), 2);
  EXPECT_EQ(Vision::Contexts.GetLeadingFlag(), 0);
  // Switched on and off again, and a mission after a mission: still there.
  for (int round = 0; round < 2; ++round) {
    // Lives for one round, so main has to be displaced and put back twice.
    cSceneView view;
    EXPECT_EQ(Vision::Contexts.GetContext(0), view.GetContext());
  }
  EXPECT_EQ(Vision::Contexts.GetContext(0), &main);
  // The table points at contexts on this stack, so it is emptied before they go out of scope.
  Vision::Contexts.Clear();
  g_App.m_pCamera = saved;
  Vision::Renderer.SetClipPlanes(5.0f, 32000.0f);
}

TEST_F(SceneViewTest, SecondaryViewTakesTheFirstFreeSlot) {
  VisRenderContext_cl main("main");
  // With slot 0 taken, the first free one is 1.
  Vision::Contexts.SetContext(0, &main);
  cSecondaryView view;
  ASSERT_TRUE(view.Create(VisVector_cl(0, 0, 0), VisVector_cl(100, 0, 0), VisVector_cl(0, 0, 1), 10, 20, 200, 100));
  EXPECT_EQ(view.GetSlot(), 1);
  ASSERT_NE(view.GetContext(), nullptr);
  EXPECT_EQ(Vision::Contexts.GetContext(1), view.GetContext());
  const int* vp = view.GetContext()->GetViewport();
  EXPECT_EQ(vp[0], 10);
  // The vertical position is turned round against the screen height: 20 becomes 768 - 20 = 748.
  EXPECT_EQ(vp[1], 768 - 20);
  EXPECT_EQ(vp[2], 200);
  EXPECT_EQ(vp[3], 100);
  EXPECT_EQ(view.GetContext()->GetRenderFlags(), 0x500u);
  EXPECT_EQ(view.GetContext()->GetCamera(), view.GetCamera());
  EXPECT_EQ(view.GetCamera()->GetPosition().x, 0.0f);
  // Looking along x with z up: the camera's third axis is z.
  EXPECT_FLOAT_EQ(view.GetCamera()->GetRotation()(2, 2), 1.0f);

  // Its loop clears the viewport with the context marked, then draws.
  render_journal::Clear();
  view.GetContext()->Activate();
  view.GetContext()->GetRenderLoop()->OnDoRenderLoop(nullptr);
  EXPECT_EQ(Journal({"clear", "RenderLoop"}), (std::vector<std::string>{"clear 6", "RenderLoop.Render context"}));
  // The mark is there for the clear only and must be gone when the loop returns.
  EXPECT_EQ(view.GetContext()->GetFlagByte(), 0);

  // A second Create removes the first view and fails.
  EXPECT_FALSE(view.Create(VisVector_cl(0, 0, 0), VisVector_cl(1, 0, 0), VisVector_cl(0, 0, 1), 0, 0, 10, 10));
  // These arguments would fit the screen, so it is the existing view that makes Create fail. The
  // object ends up with no context and slot -1, and main is left alone.
  EXPECT_EQ(view.GetContext(), nullptr);
  EXPECT_EQ(view.GetSlot(), -1);
  EXPECT_EQ(Vision::Contexts.GetContext(1), nullptr);
  EXPECT_EQ(Vision::Contexts.GetContext(0), &main);
}

TEST_F(SceneViewTest, SecondaryViewLooksWithTheUpItIsGiven) {
  VisRenderContext_cl main("main");
  Vision::Contexts.SetContext(0, &main);
  // The up vector is normalised and its sign kept, so (0, 0, -3) gives a camera standing on its
  // head. One parallel to the sight line fixes no axis, and z is used instead.
  struct Case {
    VisVector_cl target, up, axis;  // the camera's up axis that results
  } cases[] = {
      {VisVector_cl(100, 0, 0), VisVector_cl(0, 1, 0), VisVector_cl(0, 1, 0)},
      {VisVector_cl(100, 0, 0), VisVector_cl(0, 0, -3), VisVector_cl(0, 0, -1)},
      {VisVector_cl(100, 0, 0), VisVector_cl(5, 0, 0), VisVector_cl(0, 0, 1)},  // along the sight: z
  };
  for (const Case& c : cases) {
    cSecondaryView view;
    ASSERT_TRUE(view.Create(VisVector_cl(0, 0, 0), c.target, c.up, 10, 20, 200, 100));
    const VisMatrix3x3_cl& r = view.GetCamera()->GetRotation();
    // The camera's up axis is the third column of its rotation, read here one row at a time.
    EXPECT_NEAR(r(0, 2), c.axis.x, 1e-5f);
    EXPECT_NEAR(r(1, 2), c.axis.y, 1e-5f);
    EXPECT_NEAR(r(2, 2), c.axis.z, 1e-5f);
    view.Remove();
  }
  // main is about to go out of scope, so the table must not keep its address.
  Vision::Contexts.SetContext(0, nullptr);
}

TEST_F(SceneViewTest, SecondaryViewMustFitInsideTheScreen) {
  // The far edges must stay below 1024 and 768: 0 + 1023 fits but 0 + 1024 does not, and 1000 + 23
  // = 1023 with 700 + 67 = 767 just fits.
  const struct {
    int x, y, w, h;
    bool ok;
  } cases[] = {
      {0, 0, 1023, 767, true}, {0, 0, 1024, 100, false}, {0, 0, 100, 768, false},
      {-1, 0, 10, 10, false},  {0, -1, 10, 10, false},   {1000, 700, 23, 67, true},
  };
  for (const auto& c : cases) {
    // A new view each round, because Create fails on one that already has a context.
    cSecondaryView view;
    EXPECT_EQ(view.Create(VisVector_cl(0, 0, 0), VisVector_cl(1, 0, 0), VisVector_cl(0, 0, 1), c.x, c.y, c.w, c.h),
              c.ok)
        << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(view.GetContext() != nullptr, c.ok);
  }
  // Each accepted view gave its slot back when it was destroyed.
  EXPECT_EQ(Vision::Contexts.GetContextCount(), 0);

  // With every slot taken there is no view.
  VisRenderContext_cl other;
  for (int i = 0; i < VisContextTable_cl::kSlots; ++i) Vision::Contexts.SetContext(i, &other);
  cSecondaryView view;
  EXPECT_FALSE(view.Create(VisVector_cl(0, 0, 0), VisVector_cl(1, 0, 0), VisVector_cl(0, 0, 1), 0, 0, 10, 10));
  EXPECT_EQ(view.GetContext(), nullptr);
  // Still full: a failed Create pushes nobody out of a slot.
  EXPECT_EQ(Vision::Contexts.GetContextCount(), VisContextTable_cl::kSlots);
}
