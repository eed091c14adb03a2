#include "game/app/engine_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/app_settings.h"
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

namespace {
// An adapter with the sizes at 32 bits, and those of `sizes16` at 16.
VAdapterInfo Adapter(std::vector<std::pair<int, int>> sizes, std::vector<std::pair<int, int>> sizes16 = {}) {
  VAdapterInfo a;
  a.m_Name = "test";
  for (const auto& [w, h] : sizes) a.m_Modes.push_back({w, h, 32, 60});
  for (const auto& [w, h] : sizes16) a.m_Modes.push_back({w, h, 16, 60});
  return a;
}

// The host's adapters and an empty store come back however a test ends.
struct RestoreDisplays {
  ~RestoreDisplays() {
    video_adapters::Reset();
    g_App.m_Settings.Clear();
  }
};

// What the next save writes for key.
std::string SavedText(const char* key) {
  const auto& entries = g_App.m_Settings.Entries();
  const auto it = entries.find(key);
  return it == entries.end() ? "(none)" : cSettingsStore::SavedValue(it->second);
}

// The user's size in the store and the members, as start-up reads it.
void StoreDisplaySize(int depth, int width, int height) {
  g_App.m_Settings.Clear();
  g_App.m_iDisplayAdapter = 0;
  g_App.m_iDisplayDepth = depth;
  g_App.m_iDisplayWidth = width;
  g_App.m_iDisplayHeight = height;
  g_App.m_Settings.SetInt("DisplayWidth", width, false);
  g_App.m_Settings.SetInt("DisplayHeight", height, false);
}
}  // namespace

// The display size is the user's: any size the display can hold stands,
// listed on the Video page or not. One it cannot hold runs as the one the
// page shows in its place, for this run only; only a size no display has
// is replaced in the file.
TEST(DisplaySize, TheUsersSizeStandsAndOnlyASizeNoDisplayHasIsReplacedInTheFile) {
  RestoreDisplays restore;
  const VAdapterInfo common = Adapter({{640, 480}, {1024, 768}, {800, 600}, {1920, 1200}});
  const VAdapterInfo single = Adapter({{1280, 1024}});
  const VAdapterInfo onlyMenu = Adapter({{1024, 768}});
  // Equal areas: the lower refresh rate is the page's first.
  VAdapterInfo sameArea = Adapter({{1600, 900}});
  sameArea.m_Modes.push_back({1440, 1000, 32, 50});
  const VAdapterInfo depths = Adapter({{1280, 1024}}, {{1024, 768}, {800, 600}});
  const VAdapterInfo wideOnly32 = Adapter({{1280, 1024}}, {{640, 480}});
  const VAdapterInfo small = Adapter({{640, 480}, {720, 576}});
  enum Outcome { kStands, kForRun, kReplaced };
  struct Case {
    const VAdapterInfo* adapter;
    int depth, width, height;
    Outcome outcome;
    int expectWidth, expectHeight;
  };
  const Case cases[] = {
      // Sizes the display can hold stand, listed on the page or not.
      {&common, 32, 1920, 1200, kStands, 1920, 1200},
      {&common, 32, 800, 600, kStands, 800, 600},
      {&common, 32, 1280, 800, kStands, 1280, 800},
      {&common, 32, 1000, 700, kStands, 1000, 700},
      {&common, 32, 640, 480, kStands, 640, 480},
      {&common, 32, 320, 240, kStands, 320, 240},
      {&common, 24, 1280, 800, kStands, 1280, 800},
      {&wideOnly32, 16, 1000, 700, kStands, 1000, 700},
      {&small, 32, 640, 480, kStands, 640, 480},
      // Larger than the display: the page's smallest, for this run.
      {&common, 32, 1921, 1200, kForRun, 800, 600},
      {&common, 32, 16384, 16384, kForRun, 800, 600},
      {&single, 32, 1280, 1025, kForRun, 1280, 1024},
      {&onlyMenu, 32, 1280, 800, kForRun, 1024, 768},
      {&sameArea, 32, 1600, 1001, kForRun, 1440, 1000},
      // The page lists the chosen depth's sizes: 32 bits, any other depth 16.
      {&depths, 32, 1281, 1024, kForRun, 1280, 1024},
      {&depths, 16, 1281, 1024, kForRun, 800, 600},
      {&depths, 24, 1281, 1024, kForRun, 800, 600},
      // Nothing for the page at that depth: the mode nearest 800 x 600.
      {&wideOnly32, 16, 1281, 1024, kForRun, 640, 480},
      {&small, 32, 800, 600, kForRun, 720, 576},
      // No display's size: damage, replaced in the file too.
      {&common, 32, 2147483647, 600, kReplaced, 800, 600},
      {&common, 32, 16385, 1200, kReplaced, 800, 600},
      {&common, 32, 65536, 2, kReplaced, 800, 600},
      {&common, 32, 2, 65536, kReplaced, 800, 600},
      {&common, 32, 0, 0, kReplaced, 800, 600},
      {&common, 32, -5, -7, kReplaced, 800, 600},
      {&common, 32, 319, 240, kReplaced, 800, 600},
      {&single, 32, 2147483647, 2147483647, kReplaced, 1280, 1024},
      {&small, 32, 319, 240, kReplaced, 720, 576},
  };
  for (const Case& c : cases) {
    video_adapters::SetAdapters({*c.adapter});
    StoreDisplaySize(c.depth, c.width, c.height);
    const std::string note = CheckDisplaySize(g_App);
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    const std::string used = std::to_string(c.expectWidth) + " x " + std::to_string(c.expectHeight);
    SCOPED_TRACE(size + " at " + std::to_string(c.depth));
    EXPECT_EQ(g_App.m_iDisplayWidth, c.expectWidth);
    EXPECT_EQ(g_App.m_iDisplayHeight, c.expectHeight);
    switch (c.outcome) {
      case kStands: EXPECT_EQ(note, ""); break;
      case kForRun:
        EXPECT_EQ(note, "options.dat: the display size " + size + " does not fit the display; " + used +
                            " is used for this run, and options.dat keeps " + size);
        break;
      case kReplaced:
        EXPECT_EQ(note, "options.dat: the display size " + size + " is no display's size; " + used + " is used");
        break;
    }
    // The members go back into the store at shutdown: the file then holds
    // the user's size unless it was damage.
    WriteMembersIntoSettings(g_App);
    const bool keeps = c.outcome != kReplaced;
    EXPECT_EQ(SavedText("DisplayWidth"), std::to_string(keeps ? c.width : c.expectWidth));
    EXPECT_EQ(SavedText("DisplayHeight"), std::to_string(keeps ? c.height : c.expectHeight));
  }
}

// A size used for this run only gives way to one the user applies, and to
// one the run itself changed the member to; until then every save writes
// what the user stored.
TEST(DisplaySize, ARunOnlySizeGivesWayToAnAppliedOne) {
  RestoreDisplays restore;
  video_adapters::SetAdapters({Adapter({{800, 600}, {1024, 768}})});
  StoreDisplaySize(32, 2560, 1440);
  ASSERT_NE(CheckDisplaySize(g_App), "");
  ASSERT_EQ(g_App.m_iDisplayWidth, 800);
  WriteMembersIntoSettings(g_App);
  WriteMembersIntoSettings(g_App);
  EXPECT_EQ(SavedText("DisplayWidth"), "2560");
  int inRun = 0;
  ASSERT_TRUE(g_App.m_Settings.GetInt("DisplayWidth", &inRun));
  EXPECT_EQ(inRun, 800) << "the run reads the size it uses";

  // The Video page's Apply writes the store itself.
  g_App.m_iDisplayWidth = 1024;
  g_App.m_iDisplayHeight = 768;
  g_App.m_Settings.SetInt("DisplayWidth", 1024, false);
  WriteMembersIntoSettings(g_App);
  EXPECT_EQ(SavedText("DisplayWidth"), "1024");
  EXPECT_EQ(SavedText("DisplayHeight"), "768");
}
