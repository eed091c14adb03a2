/*
 * Checks the pass that draws shadow casters into a depth texture as seen from the sun, and the
 * shader callback that projects this texture onto the scene. Creating a pass takes a render
 * target, a context in a free slot of the global table and two fill shaders; a failure must give
 * all of that back. Updates decide whether the context is active in a frame, and its render loop
 * then draws the casters. The tests read the results from the global renderer, context table and
 * journal, so they put shared state back where a later step depends on it. The last test drives
 * the pass through the terrain's switch and tick.
 */
#include "game/world/depth_shadow_pass.h"

#include "game/app/app_globals.h"
#include "game/world/custom_terrain.h"

#include <cmath>

#include "platform/engine/context.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/texture.h"
#include "tests/game/world/render_fixture.h"

namespace {
using DepthShadowTest = RenderFixture;

// Parses a model with a single surface from text; the surface's transparency is what later decides
// between the solid and the transparent fill shader. A parse error is reported but null is still
// returned, because a fatal assertion cannot be used in a function with a result.
VisModelInterface_cl* Model(const char* name, bool translucent) {
  std::string xml = std::string("<model version=\"1\"><box min=\"0 0 0\" max=\"1 1 1\" /><surface name=\"s\" ") +
                    "transparency=\"" + (translucent ? "alpha" : "none") + "\" /></model>";
  std::string error;
  VisModelInterface_cl* m = Vision::ModelManager.ParseModel(name, xml.c_str(), &error);
  EXPECT_NE(m, nullptr) << error;
  return m;
}
}  // namespace

TEST_F(DepthShadowTest, CreateMakesTheShadowTargetContextAndShaders) {
  // A nonzero first argument to Create selects the small shadow texture, zero the larger one.
  const struct {
    int small;
    int size;
  } cases[] = {{1, 256}, {0, 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // A value other than the 0.5 restored at the end, so that the transparent shader's threshold
    // can be seen to come from the renderer's setting at creation.
    Vision::Renderer.SetGlobalAlphaTestThreshold(0.3f);
    VisRenderContext_cl main("main");
    // The main context takes slot 0, which makes the pass settle for slot 1.
    Vision::Contexts.SetContext(0, &main);
    cDepthShadowPass pass;
    // The callback has to be registered as soon as the pass object exists, before Create is
    // called.
    EXPECT_NE(Vision::Shaders.FindShaderCallbackPerRenderScene("DepthTestUpdate"), nullptr);
    ASSERT_TRUE(pass.Create(c.small, 0, 0));
    ASSERT_NE(pass.GetTexture(), nullptr);
    EXPECT_STREQ(pass.GetTexture()->GetFilename(), "shadow");
    EXPECT_EQ(pass.GetTexture()->GetTextureWidth(), c.size);
    EXPECT_EQ(pass.GetTexture()->GetTextureHeight(), c.size);
    EXPECT_TRUE(pass.GetTexture()->IsResourceFlagSet(0x200));
    EXPECT_EQ(Vision::Contexts.GetLeadingFlag(), 1);
    EXPECT_EQ(Vision::Renderer.m_iHeightfields[0], 1);
    EXPECT_EQ(Vision::Renderer.m_iHeightfields[3], 3);

    VisRenderContext_cl* ctx = pass.GetContext();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(pass.GetSlot(), 1);
    EXPECT_EQ(Vision::Contexts.GetContext(1), ctx);
    EXPECT_EQ(ctx->GetRenderFlags(), 0x108u);
    EXPECT_EQ(ctx->GetCamera(), pass.GetCamera());
    EXPECT_EQ(ctx->GetRenderTarget(), pass.GetTexture());
    EXPECT_EQ(ctx->GetMask(0), 0xFFFFFFFFu);
    EXPECT_EQ(ctx->GetMask(1), 0u);
    EXPECT_EQ(ctx->GetMask(2), 0xFFFFFFFFu);
    // These are the ranges of a fresh pass; SetRange replaces them, as the terrain's tick does
    // further down.
    EXPECT_EQ(ctx->GetNearClipDistance(), 17000.0f);
    EXPECT_EQ(ctx->GetFarClipDistance(), 24000.0f);
    EXPECT_EQ(ctx->GetFOVX(), 12.0f);
    ASSERT_NE(pass.GetSolidShader(), nullptr);
    EXPECT_EQ(pass.GetSolidShader()->m_Technique, "DepthFillSolid");
    EXPECT_EQ(pass.GetTransparentShader()->m_Technique, "DepthFillTransp");
    EXPECT_FLOAT_EQ(pass.GetTransparentShader()->m_fAlphaTestThreshold, 0.3f);
    EXPECT_EQ(pass.GetInterval(), 0.0f);

    pass.Destroy();
    // Destroy must empty its own slot and leave the main context in slot 0 alone.
    EXPECT_EQ(pass.GetSlot(), -1);
    EXPECT_EQ(Vision::Contexts.GetContext(1), nullptr);
    EXPECT_EQ(Vision::Contexts.GetContext(0), &main);
    EXPECT_EQ(pass.GetContext(), nullptr);
    // The table still holds the address of the local main context, which ends with this round, so
    // it is emptied first.
    Vision::Contexts.Clear();
  }
  Vision::Renderer.SetGlobalAlphaTestThreshold(0.5f);
}

TEST_F(DepthShadowTest, CreateFailsCleanly) {
  // With render targets refused, Create fails at its start. Neither camera nor context may be left
  // over, and no slot may be taken.
  render_faults::FailPBuffers(true);
  {
    cDepthShadowPass pass;
    EXPECT_FALSE(pass.Create(1, 0, 0));
    EXPECT_EQ(pass.GetContext(), nullptr);
    EXPECT_EQ(pass.GetCamera(), nullptr);
    EXPECT_EQ(pass.GetSlot(), -1);
    EXPECT_EQ(Vision::Contexts.GetContextCount(), 0);
  }
  render_faults::FailPBuffers(false);

  VisRenderContext_cl other;
  // Here the target can be made but no slot is free, so Create has to undo what it has already
  // built. The contexts of others must stay in their slots.
  for (int i = 0; i < VisContextTable_cl::kSlots; ++i) Vision::Contexts.SetContext(i, &other);
  cDepthShadowPass pass;
  EXPECT_FALSE(pass.Create(1, 0, 0));
  EXPECT_EQ(pass.GetTexture(), nullptr);
  EXPECT_EQ(pass.GetContext(), nullptr);
  EXPECT_EQ(pass.GetSlot(), -1);
  for (int i = 0; i < VisContextTable_cl::kSlots; ++i) EXPECT_EQ(Vision::Contexts.GetContext(i), &other);
}

TEST_F(DepthShadowTest, UpdatesAreThrottledBySettingAndChange) {
  cDepthShadowPass pass;
  // The second argument is a rate per second: 4 updates make an interval of 1 / 4 = 0.25.
  ASSERT_TRUE(pass.Create(1, 4, 0));
  EXPECT_FLOAT_EQ(pass.GetInterval(), 0.25f);
  const int slot = pass.GetSlot();
  // The pass shows whether it wants to render this frame through the bit of its slot in the
  // table's active mask.
  auto active = [&] { return (Vision::Contexts.GetActiveMask() >> slot) & 1u; };
  // Creation placed the light, so the first update renders.
  pass.Update(0.0f);
  EXPECT_EQ(active(), 1u);
  EXPECT_FALSE(pass.IsChanged());
  const struct {
    float dt;
    unsigned renders;
    float left;
  } steps[] = {{0.1f, 0, 0.1f}, {0.1f, 0, 0.2f}, {0.1f, 1, 0.05f}, {0.1f, 0, 0.15f}, {0.5f, 1, 0.15f}};
  for (const auto& s : steps) {
    pass.Update(s.dt);
    EXPECT_EQ(active(), s.renders);
    EXPECT_NEAR(pass.GetAccumulator(), s.left, 1e-5);
  }
  // A change renders at once and keeps the time gathered so far.
  pass.SetChanged();
  pass.Update(0.01f);
  EXPECT_EQ(active(), 1u);
  EXPECT_NEAR(pass.GetAccumulator(), 0.16f, 1e-5);
  // The gathered time is now 0.17, still below the interval, and the change has been used up by
  // the update before.
  pass.Update(0.01f);
  EXPECT_EQ(active(), 0u);

  // Every frame without a rate.
  cDepthShadowPass everyFrame;
  ASSERT_TRUE(everyFrame.Create(1, 0, 0));
  const int s2 = everyFrame.GetSlot();
  for (int i = 0; i < 3; ++i) {
    everyFrame.Update(0.016f);
    EXPECT_EQ((Vision::Contexts.GetActiveMask() >> s2) & 1u, 1u);
    // Without an interval no time may pile up, or a later switch to a rate would start with a
    // backlog.
    EXPECT_EQ(everyFrame.GetAccumulator(), 0.0f);
  }
}

TEST_F(DepthShadowTest, CastersAreDrawnTranslucentFirstThenByModel) {
  VSmartPtr<VisModelInterface_cl> solidOld(Model("solid_old", false));
  VSmartPtr<VisModelInterface_cl> glassA(Model("glass_a", true));
  VSmartPtr<VisModelInterface_cl> solidNew(Model("solid_new", false));
  VSmartPtr<VisModelInterface_cl> glassB(Model("glass_b", true));
  struct Caster {
    VisModelInterface_cl* model;
    bool casts, visible;
  } casters[] = {
      {solidOld.Get(), true, true}, {glassA.Get(), true, true},    {solidNew.Get(), true, true},
      {glassB.Get(), true, true},   {solidNew.Get(), false, true}, {glassB.Get(), true, false},
  };
  std::vector<VisBaseEntity_cl*> e;
  for (const auto& s : casters) {
    VisBaseEntity_cl* entity = Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(0, 0, 0));
    ASSERT_NE(entity, nullptr);
    entity->SetModel(s.model);
    entity->SetCastShadows(s.casts);
    entity->SetWasVisibleLastFrame(s.visible);
    e.push_back(entity);
  }
  // Builds the journal line for one entity drawn with one technique; the number ties the line to
  // the entity, so the order can be checked.
  auto drawn = [](VisBaseEntity_cl* entity, const char* technique) {
    return "entity-with-shader " + std::to_string(entity->GetNumber()) + " 1 " + technique;
  };
  // The third argument to Create decides whether the world's static geometry is drawn too, ahead
  // of the entities.
  for (int world : {0, 1}) {
    SCOPED_TRACE(world);
    cDepthShadowPass pass;
    ASSERT_TRUE(pass.Create(1, 0, world));
    // Calls made while creating the pass must not count, so the journal is emptied just before the
    // loop runs.
    render_journal::Clear();
    pass.GetContext()->GetRenderLoop()->OnDoRenderLoop(nullptr);
    std::vector<std::string> expected = {"polygon-offset 2 4", "clear 0"};
    if (world) expected.push_back("prims-with-shader DepthFillSolid");
    // Translucent models first, the later (higher numbered) model first
    // within each group; shadowless and unseen entities are left out.
    for (const auto& s : {drawn(e[3], "DepthFillTransp"), drawn(e[1], "DepthFillTransp"), drawn(e[2], "DepthFillSolid"),
                          drawn(e[0], "DepthFillSolid")})
      expected.push_back(s);
    // The offset that pushes the casters' depth back has to be taken off again, or it would shift
    // whatever is drawn after this pass.
    expected.push_back("polygon-offset 0 0");
    EXPECT_EQ(Journal(), expected);
    EXPECT_EQ(Vision::Renderer.m_fPolygonOffset[0], 0.0f);
  }
}

TEST_F(DepthShadowTest, DepthTestUpdateProjectsFromTheLight) {
  cDepthShadowPass pass;
  ASSERT_TRUE(pass.Create(1, 0, 0));
  // The light looks along the x axis at the origin from 1000 away.
  pass.SetPosition(VisVector_cl(-1000, 0, 0));
  pass.SetTarget(VisVector_cl(0, 0, 0));
  pass.SetRange(8000, 20000, 40);
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float inverseEye[16];
  // The elements run from 1 to 16, so each one is different and a mixed-up index shows in the
  // comparison.
  for (int i = 0; i < 16; ++i) inverseEye[i] = static_cast<float>(i + 1);
  Vision::World.SetEyeMatrices(world, inverseEye);

  VSmartPtr<VisShaderPass_cl> shader(new VisShaderPass_cl);
  // The first stage is the eye-linear one; the other three, with coordinate source 10, receive the
  // projection from the light.
  shader->m_Stages.resize(4);
  shader->m_Stages[0].m_iKind = 4;
  for (int i = 1; i < 4; ++i) shader->m_Stages[i].m_iCoordinateSource = 10;
  auto update = Vision::Shaders.FindShaderCallbackPerRenderScene("DepthTestUpdate");
  ASSERT_NE(update, nullptr);

  // The main scene's context carries no pass: nothing is touched.
  VisRenderContext_cl main("main");
  // The callback finds its pass through the context it is given, so a foreign context must leave
  // the matrices, the marker and the planes as they were.
  update(shader.Get(), &main);
  EXPECT_FALSE(shader->m_Stages[0].m_bUseTextureMatrix);
  EXPECT_EQ(shader->m_fMarker, 0.0f);
  EXPECT_EQ(shader->m_Stages[1].m_PlaneS[0], 0.0f);

  update(shader.Get(), pass.GetContext());
  // Eye-linear stage: inverse eye matrix with the light direction folded
  // in; d = (-1, 0, 0).
  const float* E = inverseEye;
  const float* T0 = shader->m_Stages[0].m_TextureMatrix;
  EXPECT_TRUE(shader->m_Stages[0].m_bUseTextureMatrix);
  EXPECT_FLOAT_EQ(T0[0], E[0]);
  EXPECT_FLOAT_EQ(T0[4], E[4]);
  EXPECT_FLOAT_EQ(T0[8], E[8]);
  EXPECT_EQ(T0[1], 0.0f);
  EXPECT_EQ(T0[9], 0.0f);
  EXPECT_FLOAT_EQ(T0[2], E[2]);
  // The marker was below 0.5: the first stage is centred and marked.
  EXPECT_FLOAT_EQ(T0[12], 0.4995f);
  EXPECT_FLOAT_EQ(T0[13], 0.4995f);
  EXPECT_EQ(shader->m_fMarker, 1.0f);

  // First projective stage: planes from the light camera.
  const VisMatrix3x3_cl& o = pass.GetOrientation();
  // Half of the 40 degree opening is 20 degrees, so f is 1 / tan(20) or about 2.747, the scale
  // that brings the edge of the view to 1.
  const float f = 1.0f / std::tan(static_cast<float>(M_PI) * 40.0f / 360.0f);
  const auto& s1 = shader->m_Stages[1];
  // The columns of the orientation are the light camera's axes: right, up and forward.
  const VisVector_cl right(o(0, 0), o(1, 0), o(2, 0)), forward(o(0, 2), o(1, 2), o(2, 2));
  EXPECT_FLOAT_EQ(s1.m_PlaneS[0], f * right.x);
  // The fourth element subtracts the light's own position along the axis, so a point at the light
  // lands on 0.
  EXPECT_FLOAT_EQ(s1.m_PlaneS[3], -(VisVector_cl(-1000, 0, 0).Dot(right * f)));
  EXPECT_EQ(s1.m_PlaneR[3], 1.0f);
  EXPECT_FLOAT_EQ(s1.m_PlaneQ[2], forward.z);
  EXPECT_FLOAT_EQ(s1.m_PlaneQ[3], -(VisVector_cl(-1000, 0, 0).Dot(forward)));
  // With near 8000 and far 20000 this is 8000 / (0.4 - 1), about -13333.3, and element 14 becomes
  // 1 + 13333.3 / 20000, about 1.667.
  const float t10 = 8000.0f / (8000.0f / 20000.0f - 1.0f);
  EXPECT_FLOAT_EQ(s1.m_TextureMatrix[10], t10);
  EXPECT_FLOAT_EQ(s1.m_TextureMatrix[14], 1.0f - t10 / 20000.0f);

  // The two later stages copy it and step one texel of 1/1024 right, then left.
  const struct {
    int stage;
    float dx, dy;
  } taps[] = {{2, 1.0f / 1024, 0}, {3, -1.0f / 1024, 0}};
  for (const auto& t : taps) {
    const auto& s = shader->m_Stages[t.stage];
    // The planes must be exact copies; the taps differ from the first projective stage only in the
    // shift of their texture matrix.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s.m_PlaneS[i], s1.m_PlaneS[i]);
      EXPECT_EQ(s.m_PlaneQ[i], s1.m_PlaneQ[i]);
    }
    EXPECT_FLOAT_EQ(s.m_TextureMatrix[10], t10);
    EXPECT_FLOAT_EQ(s.m_TextureMatrix[12], s1.m_TextureMatrix[12] + t.dx);
    EXPECT_FLOAT_EQ(s.m_TextureMatrix[13], s1.m_TextureMatrix[13] + t.dy);
  }

  // Marked passes keep their first stage's centre on the next update.
  shader->m_Stages[0].m_TextureMatrix[12] = 0.25f;
  update(shader.Get(), pass.GetContext());
  EXPECT_EQ(shader->m_Stages[0].m_TextureMatrix[12], E[12]);
}

// Five projective stages: the first is projected from the light camera
// (its up axis in plane T), the other four step one texel right, left, up
// and down around it.
TEST_F(DepthShadowTest, FourTapsSurroundTheLightsProjection) {
  cDepthShadowPass pass;
  ASSERT_TRUE(pass.Create(1, 0, 0));
  pass.SetPosition(VisVector_cl(300, -200, 5000));
  pass.SetTarget(VisVector_cl(0, 100, 0));
  pass.SetRange(8000, 20000, 40);
  VSmartPtr<VisShaderPass_cl> shader(new VisShaderPass_cl);
  shader->m_Stages.resize(5);
  // This time stage 0 is projective too, so it takes the part that stage 1 had in the test above
  // and the taps begin at stage 1.
  for (auto& stage : shader->m_Stages) stage.m_iCoordinateSource = 10;
  shader->m_fMarker = 1.0f;  // the first stage keeps its own centre
  Vision::Shaders.FindShaderCallbackPerRenderScene("DepthTestUpdate")(shader.Get(), pass.GetContext());

  const VisMatrix3x3_cl& o = pass.GetOrientation();
  const float f = 1.0f / std::tan(static_cast<float>(M_PI) * 40.0f / 360.0f);
  const VisVector_cl up(o(0, 1), o(1, 1), o(2, 1));
  const VisVector_cl at(300, -200, 5000);
  const auto& first = shader->m_Stages[0];
  // Reads x, y and z as an array through the address of x, which relies on the vector keeping the
  // three floats next to each other in that order.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(first.m_PlaneT[i], f * (&up.x)[i]) << i;
  EXPECT_FLOAT_EQ(first.m_PlaneT[3], -at.Dot(up * f));
  const struct {
    int stage;
    float dx, dy;
  } taps[] = {{1, 1, 0}, {2, -1, 0}, {3, 0, 1}, {4, 0, -1}};
  for (const auto& t : taps) {
    SCOPED_TRACE(t.stage);
    const auto& s = shader->m_Stages[static_cast<std::size_t>(t.stage)];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.m_PlaneT[i], first.m_PlaneT[i]);
    EXPECT_FLOAT_EQ(s.m_TextureMatrix[12], first.m_TextureMatrix[12] + t.dx / 1024.0f);
    EXPECT_FLOAT_EQ(s.m_TextureMatrix[13], first.m_TextureMatrix[13] + t.dy / 1024.0f);
  }
}

// The terrain's switch: one pass while shadows are on (a second switch-on
// keeps it), none when it cannot be made, the sun applied again; the
// terrain's tick moves the sun's view with the camera; the ground's effect
// is the shadow-receiving one while a pass exists.
TEST_F(DepthShadowTest, TheTerrainSwitchesThePassAndMovesItWithTheCamera) {
  cCustomTerrain terrain;
  // The length of 2 is deliberate input: the global light direction checked below must come out
  // with length 1.
  terrain.SetSunDirection(VisVector_cl(0, 0, -2));
  const int32_t settings[3] = {1, 0, 1};
  terrain.SetDepthShadowEnabled(true, settings);
  ASSERT_NE(g_pDepthShadowPass, nullptr);
  cDepthShadowPass* pass = g_pDepthShadowPass;
  EXPECT_EQ(pass->GetTexture()->GetTextureWidth(), 256);
  // No settings are needed when a pass already exists, as nothing is created.
  terrain.SetDepthShadowEnabled(true, nullptr);
  EXPECT_EQ(g_pDepthShadowPass, pass) << "a second switch-on keeps the pass";
  EXPECT_FLOAT_EQ(g_vLightDirection.z, -1.0f);

  // The effect is chosen when the shaders are loaded, so they have to be loaded again after each
  // change of the switch for the ground to follow it.
  terrain.LoadShaders();
  ASSERT_NE(cCustomTerrain::GetTerrainEffect(), nullptr);
  EXPECT_STREQ(cCustomTerrain::GetTerrainEffect()->GetName(), "terrainDepthShadow");
  EXPECT_STREQ(Vision::Shaders.GetShaderExclusionTagString(), "");

  VisContextCamera_cl camera;
  camera.SetPosition(VisVector_cl(100, 200, 300));
  // The application's camera is global and the one used here is local, so the old pointer is kept
  // and put back right after the tick.
  VisContextCamera_cl* before = g_App.m_pCamera;
  g_App.m_pCamera = &camera;
  terrain.Tick(0.02f);
  g_App.m_pCamera = before;
  // Target: the camera + (4400, -2180, -20); the sun 10000 back along its
  // direction, so straight above.
  const VisVector_cl& at = pass->GetCamera()->GetPosition();
  EXPECT_FLOAT_EQ(at.x, 4500.0f);
  EXPECT_FLOAT_EQ(at.y, -1980.0f);
  EXPECT_FLOAT_EQ(at.z, 280.0f + 10000.0f);
  // The tick has replaced the range set at creation, 17000 to 24000 at 12 degrees, with its own.
  EXPECT_EQ(pass->GetContext()->GetNearClipDistance(), 8000.0f);
  EXPECT_EQ(pass->GetContext()->GetFarClipDistance(), 20000.0f);
  EXPECT_EQ(pass->GetContext()->GetFOVX(), 40.0f);
  EXPECT_TRUE(Vision::Contexts.GetActiveMask() & (1u << pass->GetSlot())) << "rendered this frame";

  // From here on the local pointer to the pass must not be used any more.
  terrain.SetDepthShadowEnabled(false, nullptr);
  EXPECT_EQ(g_pDepthShadowPass, nullptr);
  terrain.LoadShaders();
  EXPECT_STREQ(cCustomTerrain::GetTerrainEffect()->GetName(), "terrain");
  // The tag keeps shaders for depth shadows out while no pass exists; with a pass it was empty.
  EXPECT_STREQ(Vision::Shaders.GetShaderExclusionTagString(), "noDepthShadows;");

  render_faults::FailPBuffers(true);
  terrain.SetDepthShadowEnabled(true, settings);
  // The global must stay null after the failed attempt, since other code takes a non-null pointer
  // as a working pass.
  EXPECT_EQ(g_pDepthShadowPass, nullptr) << "a pass that cannot be made is not kept";
  EXPECT_EQ(Vision::Contexts.GetContextCount(), 0);
  // The fault switch is global, so it is turned off again before other tests try to create a
  // target.
  render_faults::FailPBuffers(false);
  terrain.ReleaseShaders();
}
