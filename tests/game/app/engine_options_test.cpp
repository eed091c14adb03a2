#include "game/app/engine_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/settings_store.h"
#include "platform/engine/video_testing.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/debug_output_testing.h"

namespace {
std::vector<std::string> DegradeAll(VisConfig3_t& c) {
  debug_output::Clear();
  while (DegradeEngineOption(c)) {
  }
  return debug_output::Captured();
}
}  // namespace

TEST(EngineOptions, OneLevelPerCallThenTheNextOption) {
  VisConfig3_t c;
  c.shadowRayCastingAccuracy = 3;
  debug_output::Clear();
  for (int expected : {2, 1, 0}) {
    ASSERT_TRUE(DegradeEngineOption(c));
    EXPECT_EQ(c.shadowRayCastingAccuracy, expected);
  }
  int before = c.curveCollisionAccuracy;
  ASSERT_TRUE(DegradeEngineOption(c));
  EXPECT_EQ(c.curveCollisionAccuracy, before - 1);
  const auto& lines = debug_output::Captured();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "> Option degraded [shadowRayCastingAccuracy]\n");
  EXPECT_EQ(lines[3], "> Option degraded [curveCollisionAccuracy]\n");
}

TEST(EngineOptions, TheWholeWalkVisitsEveryOptionInOrder) {
  VisConfig3_t c;
  // One step for each entry: levels at 1, switches on, geometry memory 2.
  for (int VisConfig3_t::*f :
       {&VisConfig3_t::shadowRayCastingAccuracy, &VisConfig3_t::curveCollisionAccuracy,
        &VisConfig3_t::curveLightingDetail, &VisConfig3_t::curveDetail, &VisConfig3_t::heightfieldCollisionAccurary,
        &VisConfig3_t::heightfieldDetail, &VisConfig3_t::modelShadowLOD, &VisConfig3_t::objectLevelOfDetail,
        &VisConfig3_t::portalCullingAccuracy, &VisConfig3_t::shadowTextureDetail,
        &VisConfig3_t::defaultPNTrianglesTessLevel, &VisConfig3_t::textureDetail, &VisConfig3_t::visibilityDrawPortals,
        &VisConfig3_t::visibilitySubDivideAreas})
    c.*f = 1;
  c.fastGeomMemoryType = 2;
  auto lines = DegradeAll(c);
  ASSERT_EQ(lines.size(), 62u);
  // Every entry once, in the walk's order.
  const char* const order[] = {
      "shadowRayCastingAccuracy", "curveCollisionAccuracy", "curveLightingDetail", "curveDetail",
      "heightfieldCollisionAccurary", "heightfieldDetail", "modelShadowLOD", "objectLevelOfDetail",
      "portalCullingAccuracy", "shadowTextureDetail", "defaultPNTrianglesTessLevel", "dynamicShadowType",
      "fastGeomMemoryType", "allowInaccurateLighting", "allowModelSelfShadowing",
      "allowModelsHWLightingFallback", "allowProceduralTextures", "bumpMap", "collapsedGLLightingForModels",
      "collapsedGLLightingForWorld", "compressBumpMaps", "coronaRotate", "coronaSwitch",
      "coronaUseBackBufferReadBack", "curveDetailMorphing", "curvedSurfaces", "depthOffsetForFog",
      "discreteTrisUseCVA", "discreteTrisUseDrawElements", "fastGeomMemoryStatus", "hardware_LineMode",
      "hardware_TextureMorphing", "hardware_UseMipmaps", "hardware_UseStencilBuffer",
      "hardware_useTextureCompression", "heightfieldEnabled", "heightfieldUseDynamicLOD",
      "interpolatedMuscleAnimations", "interpolatedSkeletalAnimations", "lensFlareSwitch",
      "objectReceiveShadows", "objectShadows", "perPixelLightingModels", "perPixelLightingWorld",
      "specularity", "specularPassForStaticLights", "surfaceManipulations", "triStripUseCVA",
      "triStripUseDrawElements", "triStripUseTriStrips", "useGLSubImage", "useLightmapTextureCompression",
      "usePNTrianglesForModels", "visibilityDrawPortals", "visibilitySubDivideAreas", "volumetricLighting",
      "worldAnimations", "worldReceiveShadows", "worldShadows", "shadowTexGenDevice", "textureDetail",
      "renderDepth",
  };
  ASSERT_EQ(std::size(order), 62u);
  for (size_t i = 0; i < std::size(order); ++i)
    EXPECT_EQ(lines[i], std::string("> Option degraded [") + order[i] + "]\n") << i;
  EXPECT_EQ(c.renderDepth, 16);
  EXPECT_EQ(c.fastGeomMemoryType, 1);
  EXPECT_EQ(c.lightingMode, VisConfig3_t().lightingMode);  // never lowered
  // At the floor: nothing more, nothing printed.
  debug_output::Clear();
  EXPECT_FALSE(DegradeEngineOption(c));
  EXPECT_TRUE(debug_output::Captured().empty());
}

TEST(EngineOptions, SwitchesOnlyStepFromExactlyOne) {
  VisConfig3_t c;
  DegradeAll(c);
  c.bumpMap = 2;  // not a switch value: left alone
  c.fastGeomMemoryType = 3;
  EXPECT_FALSE(DegradeEngineOption(c));
  EXPECT_EQ(c.bumpMap, 2);
  EXPECT_EQ(c.fastGeomMemoryType, 3);
}

TEST(EngineOptions, FillEngineConfigNormalAndSafe) {
  g_App.m_bSafeMode = false;
  g_App.m_iGraphicTextureDetail = 1;
  g_App.m_iGraphicShadowType = 1;
  g_App.m_iGraphicShadowDetail = 1;
  g_App.m_iGraphicDetailWorld = 0;
  g_App.m_iGraphicDetailObjects = 2;
  g_App.m_bDebugMode = true;
  g_App.m_bDisplayVSync = true;
  VisConfig3_t c;
  FillEngineConfig(c);
  EXPECT_EQ(c.renderDepth, 32);
  EXPECT_EQ(c.textureDetail, 1);
  EXPECT_EQ(c.dynamicShadowType, 1);
  EXPECT_EQ(c.objectShadows, 1);
  EXPECT_EQ(c.perPixelLightingWorld, 0);
  EXPECT_EQ(c.perPixelLightingModels, 1);
  EXPECT_EQ(c.allowProceduralTextures, 1);
  EXPECT_EQ(c.waitForVerticalRetrace, 1);
  EXPECT_EQ(c.visibilityDrawPortals, 0);
  EXPECT_EQ(c.curveDetail, VisConfig3_t().curveDetail);  // the engine's default stays

  g_App.m_bSafeMode = true;
  VisConfig3_t s;
  FillEngineConfig(s);
  EXPECT_EQ(s.renderDepth, 16);
  EXPECT_EQ(s.textureDetail, 0);
  EXPECT_EQ(s.bumpMap, 0);
  EXPECT_EQ(s.curveDetail, 0);
  EXPECT_EQ(s.heightfieldCollisionAccurary, 1);
  EXPECT_EQ(s.visibilityDrawPortals, 1);
  EXPECT_EQ(s.objectShadows, 0);
  EXPECT_EQ(s.dynamicShadowType, 1);  // follows the option even in safe mode
  g_App.m_bSafeMode = false;
  g_App.m_bDebugMode = false;
}

TEST(EngineOptions, FillVideoConfigMultisamplingAndSafeMode) {
  struct Case {
    int samples, index;
  } cases[] = {{0, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {6, 0}, {-1, 0}};
  for (const auto& c : cases) {
    g_App.m_iGraphicMultiSampling = c.samples;
    VVideoConfig v;
    FillVideoConfig(v);
    EXPECT_EQ(v.m_iMultiSamplingType, c.index) << c.samples;
  }
  g_App.m_iDisplayRefresh = 85;
  g_App.m_bWindowed = false;
  g_App.m_bSafeMode = true;
  VVideoConfig v;
  FillVideoConfig(v);
  EXPECT_FALSE(v.m_bFullScreen);
  EXPECT_EQ(v.m_iRefreshRate, 0);
  EXPECT_EQ(v.m_szWindowTitle, "Build [Feb 13 2007]");
  g_App.m_bSafeMode = false;
  FillVideoConfig(v);
  EXPECT_TRUE(v.m_bFullScreen);
  EXPECT_EQ(v.m_iRefreshRate, 85);
}

TEST(EngineOptions, VideoWalkHasNineStepsInOrder) {
  VVideoConfig v;
  v.m_iMultiSamplingType = 1;
  v.m_iRefreshRate = 60;
  v.m_iColorBits = 32;
  v.m_iAdapter = 1;
  v.m_bFullScreen = true;
  std::vector<std::string> seen;
  auto snapshot = [](const VVideoConfig& c) {
    return std::to_string(c.m_bTripleBuffering) + std::to_string(c.m_iMultiSamplingType) + "/" +
           std::to_string(c.m_iRefreshRate) + "/" + std::to_string(c.m_iColorBits) + "/" +
           std::to_string(c.m_iDepthBufferBits) + "/" + std::to_string(c.m_iBackBufferBits) + "/" +
           std::to_string(c.m_bHardwareVertexProcessing) + std::to_string(c.m_bFullScreen) +
           std::to_string(c.m_iAdapter);
  };
  while (DegradeVideoMode(v)) seen.push_back(snapshot(v));
  std::vector<std::string> expected = {
      "01/60/32/24/32/111", "00/60/32/24/32/111", "00/0/32/24/32/111", "00/0/16/24/32/111", "00/0/16/16/32/111",
      "00/0/16/16/16/111",  "00/0/16/16/16/011",  "00/0/16/16/16/001", "00/0/16/16/16/000"};
  EXPECT_EQ(seen, expected);
}

// The missions run in the size the Video page names: a size the page
// cannot offer becomes the one it shows in its place.
TEST(DisplaySize, SizesTheVideoPageCannotOfferBecomeTheOneItShows) {
  // An adapter with the sizes at 32 bits, and those of `sizes16` at 16.
  const auto adapter = [](std::vector<std::pair<int, int>> sizes, std::vector<std::pair<int, int>> sizes16 = {}) {
    VAdapterInfo a;
    a.m_Name = "test";
    for (const auto& [w, h] : sizes) a.m_Modes.push_back({w, h, 32, 60});
    for (const auto& [w, h] : sizes16) a.m_Modes.push_back({w, h, 16, 60});
    return a;
  };
  // The host's adapters come back however the test ends.
  struct Restore {
    ~Restore() {
      video_adapters::Reset();
      g_App.m_Settings.Clear();
    }
  } restore;
  const VAdapterInfo common = adapter({{640, 480}, {1024, 768}, {800, 600}, {1920, 1200}});
  const VAdapterInfo single = adapter({{1280, 1024}});
  const VAdapterInfo onlyMenu = adapter({{1024, 768}});
  // Equal areas: the lower refresh rate is the page's first.
  VAdapterInfo sameArea = adapter({{1600, 900}});
  sameArea.m_Modes.push_back({1440, 1000, 32, 50});
  const VAdapterInfo depths = adapter({{1280, 1024}}, {{1024, 768}, {800, 600}});
  const VAdapterInfo wideOnly32 = adapter({{1280, 1024}}, {{640, 480}});
  const VAdapterInfo small = adapter({{640, 480}, {720, 576}});
  struct Case {
    const VAdapterInfo* adapter;
    int depth, width, height;
    int expectWidth, expectHeight;
  };
  const Case cases[] = {
      {&common, 32, 2147483647, 600, 800, 600},
      {&common, 32, 65536, 2, 800, 600},
      {&common, 32, 2, 65536, 800, 600},
      {&common, 32, 0, 0, 800, 600},
      {&common, 32, -5, -7, 800, 600},
      {&common, 32, 1921, 1200, 800, 600},
      {&single, 32, 2147483647, 2147483647, 1280, 1024},
      // Offered sizes of at least 800 x 600 stand.
      {&common, 32, 1920, 1200, 1920, 1200},
      {&common, 32, 800, 600, 800, 600},
      // Sizes the page does not list: fitting on the display is not enough.
      {&common, 32, 1000, 700, 800, 600},
      {&common, 32, 640, 480, 800, 600},
      {&common, 32, 320, 240, 800, 600},
      {&single, 32, 800, 600, 1280, 1024},
      {&onlyMenu, 32, 800, 600, 1024, 768},
      {&sameArea, 32, 800, 600, 1440, 1000},
      // The page lists the chosen depth's sizes: 32 bits, any other depth 16.
      {&depths, 32, 800, 600, 1280, 1024},
      {&depths, 16, 800, 600, 800, 600},
      {&depths, 24, 1280, 1024, 800, 600},
      // Nothing for the page at that depth: the size only has to fit.
      {&wideOnly32, 16, 1000, 700, 1000, 700},
      {&wideOnly32, 16, 1281, 1024, 640, 480},
      {&small, 32, 640, 480, 640, 480},
      {&small, 32, 800, 600, 720, 576},
      {&small, 32, 319, 240, 720, 576},
  };
  for (const Case& c : cases) {
    video_adapters::SetAdapters({*c.adapter});
    g_App.m_Settings.Clear();
    g_App.m_iDisplayAdapter = 0;
    g_App.m_iDisplayDepth = c.depth;
    g_App.m_iDisplayWidth = c.width;
    g_App.m_iDisplayHeight = c.height;
    const std::string note = CheckDisplaySize(g_App);
    const std::string what =
        std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.depth);
    EXPECT_EQ(g_App.m_iDisplayWidth, c.expectWidth) << what;
    EXPECT_EQ(g_App.m_iDisplayHeight, c.expectHeight) << what;
    int stored = 0;
    if (c.expectWidth == c.width && c.expectHeight == c.height) {
      EXPECT_EQ(note, "") << what;
      EXPECT_FALSE(g_App.m_Settings.GetInt("DisplayWidth", &stored)) << "nothing to change in the store";
      continue;
    }
    EXPECT_EQ(note, "options.dat: the display size " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                        " is not one the display offers; " + std::to_string(c.expectWidth) + " x " +
                        std::to_string(c.expectHeight) + " is used");
    // The store holds the size used, so every later save writes it.
    ASSERT_TRUE(g_App.m_Settings.GetInt("DisplayWidth", &stored));
    EXPECT_EQ(stored, c.expectWidth);
    ASSERT_TRUE(g_App.m_Settings.GetInt("DisplayHeight", &stored));
    EXPECT_EQ(stored, c.expectHeight);
  }
}
