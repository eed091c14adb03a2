/*
 * Checks the day cycle: a fraction of the day from 0 to 1 selects colours, sky layer strengths and
 * a sun direction, which then reach the sky, the glare, a lookup texture and shader passes.
 * GetColors and GetSunDirection are first tested against fixed numbers and then serve as the
 * reference for Update and the texture. Day time, sun direction and lookup table are read through
 * static calls, so they are shared by all cTimeOfDay objects, and a test sets the day time it
 * needs. Update has a sky and glare to drive only between Init and DeInit.
 */
#include "game/world/time_of_day.h"

#include <cmath>
#include <memory>

#include "platform/engine/render_calls.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/texture.h"
#include "tests/game/world/render_fixture.h"

namespace {
class TimeOfDayTest : public RenderFixture {
 protected:
  // DeInit runs even after tests that never called Init or already called DeInit, so it has to
  // tolerate both. It comes before the base TearDown so that sky, glare and mask go before the
  // fixture takes down its own part.
  void TearDown() override {
    tod.DeInit();
    // The timer is global and one test sets a frame time of 10; without this reset the next test
    // would inherit it.
    Vision::Timer.SetTimeDifference(0);
    RenderFixture::TearDown();
  }
  cTimeOfDay tod;
};

// The fraction times 12 gives the key row, so 0.25 is row 3 and 8.5 / 12 lies halfway between rows
// 8 and 9. Blend mixes the two colours of a row: 0 is the first, 1 the second.
struct ColourCase {
  const char* what;
  float blend, fraction;
  int r, g, b, a;
  float layer1, layer2;
  int tolerance;  // channels that land on a .5 boundary may truncate either way
};
}  // namespace

TEST_F(TimeOfDayTest, ColoursBlendTheKeyRows) {
  const ColourCase cases[] = {
      {"noon, second colour of row 6", 1.0f, 0.5f, 255, 255, 255, 255, 0, 0, 0},
      {"noon, first colour of row 6", 0.0f, 0.5f, 60, 70, 80, 255, 0, 0, 0},
      {"midnight, second colour of row 0", 1.0f, 0.0f, 40, 0, 25, 0, 0, 1, 0},
      {"end of the day is midnight again", 1.0f, 1.0f, 40, 0, 25, 0, 0, 1, 0},
      {"6:00, row 3", 1.0f, 0.25f, 110, 70, 30, 90, 0.1f, 0, 0},
      // Halfway between rows 8 and 9: the mean of their second colours.
      {"17:00", 1.0f, 8.5f / 12.0f, 247, 207, 140, 180, 0.35f, 0, 1},
      // Blend 0.5 weighs both colours of row 6 equally.
      {"noon, half blend", 0.5f, 0.5f, 157, 162, 167, 255, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VColorRef colour;
    // No expected strength is negative, so an output that GetColors left unwritten would show up
    // as -1.
    float l1 = -1, l2 = -1;
    cTimeOfDay::GetColors(c.blend, c.fraction, colour, l1, l2);
    EXPECT_NEAR(colour.r, c.r, c.tolerance);
    EXPECT_NEAR(colour.g, c.g, c.tolerance);
    EXPECT_NEAR(colour.b, c.b, c.tolerance);
    EXPECT_NEAR(colour.a, c.a, c.tolerance);
    EXPECT_NEAR(l1, c.layer1, 1e-5);
    EXPECT_NEAR(l2, c.layer2, 1e-5);
  }
}

TEST_F(TimeOfDayTest, LateEveningBlendsTowardsMidnight) {
  // Row 11 alone would give layer 1 at full strength; at 0.999 it is almost
  // all row 0.
  VColorRef colour;
  float l1 = 0, l2 = 0;
  // 0.999 * 12 = 11.988, so row 11 weighs 0.012 and row 0 weighs 0.988. Layer 1 is 1 in row 11 and
  // 0 in row 0, which leaves 0.012; layer 2 stays at 1 because both rows hold 1.
  cTimeOfDay::GetColors(1.0f, 0.999f, colour, l1, l2);
  EXPECT_NEAR(l1, 0.012f, 1e-3);
  EXPECT_NEAR(l2, 1.0f, 1e-5);
  EXPECT_EQ(colour.r, 40);
  EXPECT_EQ(colour.g, 0);
  EXPECT_EQ(colour.b, 25);
}

TEST_F(TimeOfDayTest, SunDirectionFollowsTheDay) {
  // Expected directions are unit vectors, written as a raw vector over its length: at noon (0, -1,
  // 1.7) is divided by sqrt(3.89), about 1.972. The z value is positive by day and negative at
  // midnight.
  struct Case {
    float fraction;
    float x, y, z;
  } cases[] = {
      {0.5f, 0.0f, -1.0f / std::sqrt(1 + 1.7f * 1.7f), 1.7f / std::sqrt(1 + 1.7f * 1.7f)},
      {0.0f, 0.0f, 1.0f / std::sqrt(1 + 1.3f * 1.3f), -1.3f / std::sqrt(1 + 1.3f * 1.3f)},
      {0.25f, 1.0f / std::sqrt(1 + 0.04f), 0.0f, 0.2f / std::sqrt(1 + 0.04f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    VisVector_cl d;
    cTimeOfDay::GetSunDirection(c.fraction, d);
    EXPECT_NEAR(d.x, c.x, 1e-5);
    EXPECT_NEAR(d.y, c.y, 1e-5);
    EXPECT_NEAR(d.z, c.z, 1e-5);
  }
  VisVector_cl noon;
  cTimeOfDay::GetSunDirection(0.5f, noon);
  EXPECT_NEAR(noon.y, -0.507f, 1e-3);
  EXPECT_NEAR(noon.z, 0.862f, 1e-3);
}

TEST_F(TimeOfDayTest, DayTimeIsClampedToOneDay) {
  // A fraction past the end stops at 1 and does not wrap, so 1.5 gives 1 and not 0.5. NaN has to
  // become 0; if it were stored, the comparison would fail because NaN equals nothing.
  const struct {
    float in, out;
  } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {NAN, 0.0f}};
  for (const auto& c : cases) {
    tod.SetDayTime(c.in);
    EXPECT_EQ(cTimeOfDay::GetDayTime(), c.out) << c.in;
  }
}

TEST_F(TimeOfDayTest, UpdateOutsideInitAndDeInitChangesNothing) {
  tod.SetDayTime(0.3f);
  // There is no sky, glare or mask yet, so Update must cope with their absence and leave the day
  // time as it was.
  tod.Update();
  EXPECT_EQ(cTimeOfDay::GetDayTime(), 0.3f);
  tod.Init();
  tod.DeInit();
  EXPECT_EQ(tod.GetSky(), nullptr);
  EXPECT_EQ(tod.GetGlare(), nullptr);
  EXPECT_EQ(tod.GetLookupMask(), nullptr);
  tod.Update();
  tod.DeInit();  // twice is harmless
  EXPECT_EQ(VisSky_cl::GetLiveCount(), 0);
  EXPECT_EQ(VisVolumetricGlare_cl::GetLiveCount(), 0);
}

TEST_F(TimeOfDayTest, InitBuildsSkyGlareAndHiddenLookupMask) {
  // Masks are compared with the count at the start, so any that exist already do not matter; sky
  // and glare are counted absolutely.
  const int masksBefore = VisScreenMask_cl::GetCount();
  tod.Init();
  ASSERT_NE(tod.GetSky(), nullptr);
  EXPECT_TRUE(tod.GetSky()->IsActive());
  ASSERT_EQ(tod.GetSky()->GetLayerCount(), 4);
  const struct {
    int layer;
    const char* picture;
    int setting;
  } layers[] = {{0, "c1", 0}, {1, "c3", 1}, {2, "c4", 1}};
  const char* faces[] = {"right", "left", "front", "back", "top"};
  for (const auto& l : layers) {
    SCOPED_TRACE(l.layer);
    VisSkyLayer_cl* layer = tod.GetSky()->GetLayer(l.layer);
    ASSERT_NE(layer, nullptr);
    for (int f = 0; f < 5; ++f) {
      const std::string name = layer->GetFaceName(f);
      // The picture path is searched for inside the name, so a folder in front of it does not fail
      // the test.
      EXPECT_NE(name.find(std::string("gfx/terrain/sky/") + l.picture + "_nos3tc_" + faces[f] + ".bmp"),
                std::string::npos)
          << name;
    }
    EXPECT_STREQ(layer->GetFaceName(VisSkyLayer_cl::Bottom), "");
    EXPECT_EQ(layer->GetLayerSetting(0), l.setting);
    EXPECT_EQ(layer->GetLayerSetting(1), 2);
  }
  ASSERT_NE(tod.GetGlare(), nullptr);
  EXPECT_EQ(tod.GetGlare()->GetShapeValue(0), 20);
  EXPECT_EQ(tod.GetGlare()->GetShapeValue(3), 150);

  // Without a lookup texture yet, the mask shows a 2 x 2 table at the
  // bottom left, hidden.
  ASSERT_NE(tod.GetLookupMask(), nullptr);
  EXPECT_EQ(VisScreenMask_cl::GetCount(), masksBefore + 1);
  EXPECT_FALSE(tod.GetLookupMask()->IsVisible());
  float x = -1, y = -1;
  tod.GetLookupMask()->GetPos(x, y);
  EXPECT_EQ(x, 0);
  // The mask is 2 rows high on a screen 768 high, so its top edge sits at 766.
  EXPECT_EQ(y, 768 - 2);
  EXPECT_EQ(cTimeOfDay::GetLookupWidth(), 2);

  // A second Init replaces sky, glare and mask instead of leaving them.
  tod.Init();
  EXPECT_EQ(VisSky_cl::GetLiveCount(), 1);
  EXPECT_EQ(VisVolumetricGlare_cl::GetLiveCount(), 1);
  EXPECT_EQ(VisScreenMask_cl::GetCount(), masksBefore + 1);
  tod.DeInit();
  EXPECT_EQ(VisScreenMask_cl::GetCount(), masksBefore);
}

TEST_F(TimeOfDayTest, UpdateDrivesGlareAndSkyLayers) {
  tod.Init();
  const struct {
    float fraction;
    // Fractions on a whole key row need no mixing: 10 / 12 is row 10, with layer strengths 1 and
    // 0.5.
    float layer1, layer2;
  } cases[] = {{0.25f, 0.1f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f}, {10.0f / 12.0f, 1.0f, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    tod.SetDayTime(c.fraction);
    tod.Update();
    EXPECT_NEAR(tod.GetSky()->GetLayerIntensity(1), c.layer1, 1e-5);
    EXPECT_NEAR(tod.GetSky()->GetLayerIntensity(2), c.layer2, 1e-5);
    VColorRef colour;
    float l1, l2;
    // The glare takes the second colour of the blended row, hence blend 1 for the reference
    // values.
    cTimeOfDay::GetColors(1.0f, c.fraction, colour, l1, l2);
    EXPECT_EQ(tod.GetGlare()->GetColor(), colour);
    VisVector_cl sun;
    cTimeOfDay::GetSunDirection(c.fraction, sun);
    EXPECT_NEAR(tod.GetGlare()->GetDirection().z, sun.z, 1e-6);
    EXPECT_NEAR(cTimeOfDay::GetCurrentSunDirection().y, sun.y, 1e-6);
    // Even midnight's colour (40, 0, 25: a sum of 65) keeps the glare on;
    // only sums below 13 switch it off.
    EXPECT_TRUE(tod.GetGlare()->IsActive());
  }
  EXPECT_FALSE(tod.GetLookupMask()->IsVisible());

  // The speed is 0, so frame time does not move the day.
  Vision::Timer.SetTimeDifference(10.0f);
  tod.SetDayTime(0.4f);
  tod.Update();
  EXPECT_FLOAT_EQ(cTimeOfDay::GetDayTime(), 0.4f);
}

TEST_F(TimeOfDayTest, GlareContrastIsClamped) {
  // Noon: (765 - 210) / 3 - 30 = 155, the second minus the first colour.
  EXPECT_EQ(cTimeOfDay::GetGlareContrast(0.5f), (765 - 210) / 3 - 30);
  // Midnight: (65 - 40) / 3 - 30 is negative.
  EXPECT_EQ(cTimeOfDay::GetGlareContrast(0.0f), 0);
}

TEST_F(TimeOfDayTest, RegistrationIsOncePerName) {
  cTimeOfDay::RegisterShaders();
  cTimeOfDay::RegisterShaders();
  EXPECT_EQ(Vision::Shaders.FindShaderCallbackPerFrame("TimeOfDayShaderUpdate"), &cTimeOfDay::ShaderUpdate);
  EXPECT_EQ(Vision::Shaders.GetShaderCallbackCount(VisShaderCallbackKind::PerFrame), 1);
  EXPECT_NE(Vision::Shaders.FindTextureModifierFunction("CreateTimeOfDayLookup"), nullptr);
  EXPECT_EQ(Vision::Shaders.GetLoadedLibraryCount(), 1);
  // The journal shows the effect library being loaded once although RegisterShaders ran twice.
  const auto loads = Journal({"fxlib-load "});
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_TRUE(loads[0].ends_with("gfx/shader/TimeOfDay")) << loads[0];
}

TEST_F(TimeOfDayTest, LookupTextureIsRebuiltOnlyWhenItsSizeChanges) {
  cTimeOfDay::RegisterShaders();
  // The build counter is static and keeps counting across tests, so only its growth is checked.
  const int builds = cTimeOfDay::GetLookupBuildCount();
  VSmartPtr<VisTextureObject_cl> t(
      Vision::TextureManager.CreateTextureFromFunction("lookup", "CreateTimeOfDayLookup", 64, 32, 32));
  ASSERT_TRUE(t);
  EXPECT_EQ(cTimeOfDay::GetLookupBuildCount(), builds + 1);
  EXPECT_EQ(cTimeOfDay::GetLookupWidth(), 64);
  EXPECT_EQ(cTimeOfDay::GetLookupHeight(), 32);
  VSmartPtr<VisTextureObject_cl> again(
      Vision::TextureManager.CreateTextureFromFunction("lookup2", "CreateTimeOfDayLookup", 64, 32, 32));
  ASSERT_TRUE(again);
  // The second texture has the same size and is filled from the table built for the first.
  EXPECT_EQ(cTimeOfDay::GetLookupBuildCount(), builds + 1);

  // Rows follow the day, columns the blend; at 32 bits the alpha is the
  // table's own (row 0, blend 1 has alpha 0), so it arrived as RGBA.
  struct Texel {
    int column, row;
  } texels[] = {{0, 0}, {63, 0}, {63, 16}, {20, 31}};
  for (const auto& x : texels) {
    SCOPED_TRACE(x.column * 100 + x.row);
    VColorRef c;
    float l1, l2;
    // Dividing by size - 1 makes the last column exactly blend 1 and the last row exactly the end
    // of the day. Texel (20, 31) is therefore midnight at a blend of about 0.317.
    cTimeOfDay::GetColors(x.column / 63.0f, x.row / 31.0f, c, l1, l2);
    // Texels take 4 bytes, so (63, 16) starts at (16 * 64 + 63) * 4 = 4348.
    const uint8_t* p = &t->GetPixels()[(static_cast<size_t>(x.row) * 64 + x.column) * 4];
    EXPECT_EQ(p[0], c.r);
    EXPECT_EQ(p[1], c.g);
    EXPECT_EQ(p[2], c.b);
    EXPECT_EQ(p[3], c.a);
  }
  EXPECT_EQ(t->GetPixels()[63 * 4 + 3], 0);

  // At 24 bits only colour arrives; the texture is opaque.
  VSmartPtr<VisTextureObject_cl> rgb(
      Vision::TextureManager.CreateTextureFromFunction("lookup3", "CreateTimeOfDayLookup", 64, 32, 24));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->GetPixels()[63 * 4 + 0], t->GetPixels()[63 * 4 + 0]);
  EXPECT_EQ(rgb->GetPixels()[63 * 4 + 3], 255);

  // Another size rebuilds; DeInit frees the table.
  VSmartPtr<VisTextureObject_cl> other(
      Vision::TextureManager.CreateTextureFromFunction("lookup4", "CreateTimeOfDayLookup", 16, 8, 32));
  // Only the two sizes 64 x 32 and 16 x 8 caused a build; the 24-bit request reused the table,
  // since bit depth is not part of its size.
  EXPECT_EQ(cTimeOfDay::GetLookupBuildCount(), builds + 2);
  tod.DeInit();
  EXPECT_EQ(cTimeOfDay::GetLookupWidth(), 0);
  EXPECT_TRUE(cTimeOfDay::GetLookupTable().empty());
}

TEST_F(TimeOfDayTest, LookupOfOneTexelIsMidnightAtBlendZero) {
  int format = 0;
  // With one row and one column, size - 1 is 0, so this case cannot use the usual division. Both
  // blend and day fraction must come out as 0, giving row 0's first colour.
  void* buffer = cTimeOfDay::CreateLookupTexture(32, 1, 1, format, nullptr);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(format, V_TEXFORMAT_RGBA8);
  const auto* p = static_cast<const uint8_t*>(buffer);
  EXPECT_EQ(p[0], 15);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 25);
  EXPECT_EQ(p[3], 255);
  // The caller owns the returned buffer and gives it back through VisSystem_cl::Free.
  VisSystem_cl::Free(buffer);

  // A 1 x 4 table: rows still step through the day, the single column is
  // blend 0.
  buffer = cTimeOfDay::CreateLookupTexture(24, 1, 4, format, nullptr);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(format, V_TEXFORMAT_RGB8);
  VisSystem_cl::Free(buffer);
  // Depths of 32 and 24 bits are served; 16 yields no buffer, so there is nothing to free.
  EXPECT_EQ(cTimeOfDay::CreateLookupTexture(16, 4, 4, format, nullptr), nullptr);
}

TEST_F(TimeOfDayTest, ShaderUpdateWritesSunAndDay) {
  tod.Init();
  tod.SetDayTime(0.25f);
  tod.Update();
  const VisVector_cl s = cTimeOfDay::GetCurrentSunDirection();
  // A direction is multiplied as a row vector: the new x is x * world[0] + y * world[4] = -y, and
  // the new y is x * world[1] + y * world[5] = x.
  float world[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float inverseEye[16];
  // Sixteen different values, so that reading a wrong element of the matrix changes the result.
  for (int i = 0; i < 16; ++i) inverseEye[i] = static_cast<float>(i + 1);
  Vision::World.SetEyeMatrices(world, inverseEye);

  VisShaderPass_cl program;
  // This flag selects the way the values are handed over: shader constants with a program, the
  // stage's texture matrix without one.
  program.m_bHasProgram = true;
  cTimeOfDay::ShaderUpdate(&program);
  EXPECT_FLOAT_EQ(program.m_Constants[0][0], s.x);
  EXPECT_FLOAT_EQ(program.m_Constants[0][2], s.z);
  EXPECT_FLOAT_EQ(program.m_Constants[0][3], 0.25f);
  // The world matrix turns x into y and y into -x.
  EXPECT_NEAR(program.m_Constants[1][0], -s.y, 1e-6);
  EXPECT_NEAR(program.m_Constants[1][1], s.x, 1e-6);
  EXPECT_NEAR(program.m_Constants[1][2], s.z, 1e-6);
  EXPECT_FLOAT_EQ(program.m_Constants[1][3], 0.25f);
  EXPECT_TRUE(program.m_bConstantsChanged);

  VisShaderPass_cl fixed;
  fixed.m_Stages.resize(1);
  cTimeOfDay::ShaderUpdate(&fixed);
  const float* T = fixed.m_Stages[0].m_TextureMatrix;
  const float* E = inverseEye;
  EXPECT_TRUE(fixed.m_Stages[0].m_bUseTextureMatrix);
  // The sun is reordered to (-x, z, y) before it meets the inverse eye matrix. With the values
  // above, T[0] is -x + 2z + 3y.
  EXPECT_FLOAT_EQ(T[0], -s.x * E[0] + s.z * E[1] + s.y * E[2]);
  EXPECT_FLOAT_EQ(T[4], -s.x * E[4] + s.z * E[5] + s.y * E[6]);
  EXPECT_FLOAT_EQ(T[8], -s.x * E[8] + s.z * E[9] + s.y * E[10]);
  EXPECT_EQ(T[1], 0);
  EXPECT_EQ(T[5], 0);
  EXPECT_EQ(T[9], 0);
  // With T[1], T[5] and T[9] at 0, the second texture coordinate is the day time alone, which
  // matches the lookup texture's rows following the day.
  EXPECT_FLOAT_EQ(T[13], 0.25f);
  EXPECT_EQ(T[2], E[2]);
  EXPECT_EQ(T[15], E[15]);
  EXPECT_FALSE(fixed.m_bConstantsChanged);

  VisShaderPass_cl noStages;
  cTimeOfDay::ShaderUpdate(&noStages);  // nothing to write, nothing breaks
}
