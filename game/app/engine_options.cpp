/*
 * Turns the application's options into the engine and video start-up records, and provides the way
 * down when those records prove too demanding. The two fill functions read the shared application
 * object, with safe mode overriding many of the user's choices. The two degrade functions then
 * work on the filled records, lowering one setting per call and keeping no state between calls, so
 * a caller can repeat them until they return false. The display size check is separate: it
 * compares the stored size with the modes the adapter offers and, when the size does not stand,
 * changes both the application's members and its settings store.
 */
#include "game/app/engine_options.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/settings_store.h"
#include "platform/engine/video.h"
#include "platform/win32/debug_output.h"

namespace {
// How an option is lowered: Level counts down to 0 one at a time, Switch goes from 1 to 0,
// GeomMemory halves 4 to 2 to 1, and RenderDepth drops straight to 16.
enum class Rule { Level, Switch, GeomMemory, RenderDepth };

// One entry of the walk. The member pointer lets a single loop reach fields of the record by table
// order, whatever their order in the record itself.
struct Step {
  const char* name;
  int VisConfig3_t::*field;
  Rule rule;
};

// The field name is used twice, as text for the debugger line and as the member pointer, so the
// reported name cannot drift from the field that is lowered.
#define STEP(field, rule) {#field, &VisConfig3_t::field, Rule::rule}
// The order in which options are given up: the cheapest loss of quality first.
const Step kEngineSteps[] = {
    STEP(shadowRayCastingAccuracy, Level), STEP(curveCollisionAccuracy, Level),
    STEP(curveLightingDetail, Level), STEP(curveDetail, Level),
    STEP(heightfieldCollisionAccurary, Level), STEP(heightfieldDetail, Level),
    STEP(modelShadowLOD, Level), STEP(objectLevelOfDetail, Level),
    STEP(portalCullingAccuracy, Level), STEP(shadowTextureDetail, Level),
    STEP(defaultPNTrianglesTessLevel, Level),
    STEP(dynamicShadowType, Switch),
    STEP(fastGeomMemoryType, GeomMemory),
    STEP(allowInaccurateLighting, Switch), STEP(allowModelSelfShadowing, Switch),
    STEP(allowModelsHWLightingFallback, Switch), STEP(allowProceduralTextures, Switch),
    STEP(bumpMap, Switch), STEP(collapsedGLLightingForModels, Switch),
    STEP(collapsedGLLightingForWorld, Switch), STEP(compressBumpMaps, Switch),
    STEP(coronaRotate, Switch), STEP(coronaSwitch, Switch),
    STEP(coronaUseBackBufferReadBack, Switch), STEP(curveDetailMorphing, Switch),
    STEP(curvedSurfaces, Switch), STEP(depthOffsetForFog, Switch),
    STEP(discreteTrisUseCVA, Switch), STEP(discreteTrisUseDrawElements, Switch),
    STEP(fastGeomMemoryStatus, Switch), STEP(hardware_LineMode, Switch),
    STEP(hardware_TextureMorphing, Switch), STEP(hardware_UseMipmaps, Switch),
    STEP(hardware_UseStencilBuffer, Switch), STEP(hardware_useTextureCompression, Switch),
    STEP(heightfieldEnabled, Switch), STEP(heightfieldUseDynamicLOD, Switch),
    STEP(interpolatedMuscleAnimations, Switch), STEP(interpolatedSkeletalAnimations, Switch),
    STEP(lensFlareSwitch, Switch), STEP(objectReceiveShadows, Switch),
    STEP(objectShadows, Switch), STEP(perPixelLightingModels, Switch),
    STEP(perPixelLightingWorld, Switch), STEP(specularity, Switch),
    STEP(specularPassForStaticLights, Switch), STEP(surfaceManipulations, Switch),
    STEP(triStripUseCVA, Switch), STEP(triStripUseDrawElements, Switch),
    STEP(triStripUseTriStrips, Switch), STEP(useGLSubImage, Switch),
    STEP(useLightmapTextureCompression, Switch), STEP(usePNTrianglesForModels, Switch),
    STEP(visibilityDrawPortals, Switch), STEP(visibilitySubDivideAreas, Switch),
    STEP(volumetricLighting, Switch), STEP(worldAnimations, Switch),
    STEP(worldReceiveShadows, Switch), STEP(worldShadows, Switch),
    STEP(shadowTexGenDevice, Switch),
    STEP(textureDetail, Level),
    STEP(renderDepth, RenderDepth),
};
#undef STEP
// Stops the build when a step is added or dropped without changing this number too.
static_assert(sizeof(kEngineSteps) / sizeof(kEngineSteps[0]) == 62, "the engine walk has 62 steps");

// Returns true only when the value really changed, which is what lets the caller move on to the
// next step. Each rule has a floor it does not go below, so repeated calls come to an end.
bool Lower(int& value, Rule rule) {
  switch (rule) {
    case Rule::Level:
      if (value >= 1) {
        --value;
        return true;
      }
      return false;
    case Rule::Switch:
      // Only exactly 1 counts as on; another value is left as it is and the walk passes over it.
      if (value == 1) {
        value = 0;
        return true;
      }
      return false;
    case Rule::GeomMemory:
      // A value of 4 takes two calls to reach 1; values other than 2 and 4 are not touched.
      if (value == 2 || value == 4) {
        value /= 2;
        return true;
      }
      return false;
    case Rule::RenderDepth:
      if (value > 16) {
        value = 16;
        return true;
      }
      return false;
  }
  return false;
}
}  // namespace

// Writes only part of the record: a field not assigned here keeps what the caller put in it, so
// the record must hold usable values beforehand.
void FillEngineConfig(VisConfig3_t& c) {
  const cAppGlobals& a = g_App;
  const bool safe = a.m_bSafeMode;
  const int onUnlessSafe = safe ? 0 : 1;

  c.renderDepth = safe ? 16 : 32;
  for (int VisConfig3_t::*f :
       {&VisConfig3_t::interpolatedMuscleAnimations, &VisConfig3_t::interpolatedSkeletalAnimations,
        &VisConfig3_t::worldAnimations, &VisConfig3_t::surfaceManipulations, &VisConfig3_t::heightfieldUseDynamicLOD,
        &VisConfig3_t::specularPassForStaticLights, &VisConfig3_t::bumpMap, &VisConfig3_t::coronaSwitch,
        &VisConfig3_t::coronaUseBackBufferReadBack, &VisConfig3_t::hardware_useTextureCompression,
        &VisConfig3_t::useLightmapTextureCompression, &VisConfig3_t::hardware_UseMipmaps,
        &VisConfig3_t::hardware_UseStencilBuffer, &VisConfig3_t::hardware_TextureMorphing})
    c.*f = onUnlessSafe;
  c.textureDetail = safe ? 0 : a.m_iGraphicTextureDetail;
  // Outside safe mode these detail fields are not written at all and keep the record's incoming
  // values.
  if (safe) {
    for (int VisConfig3_t::*f : {&VisConfig3_t::objectLevelOfDetail, &VisConfig3_t::curvedSurfaces,
                                 &VisConfig3_t::curveDetail, &VisConfig3_t::curveLightingDetail,
                                 &VisConfig3_t::curveDetailMorphing, &VisConfig3_t::curveCollisionAccuracy,
                                 &VisConfig3_t::heightfieldDetail})
      c.*f = 0;
    c.heightfieldCollisionAccurary = 1;
  }
  // These two run the other way round from the switches above: on in safe mode, off otherwise.
  c.visibilityDrawPortals = safe ? 1 : 0;
  c.visibilitySubDivideAreas = safe ? 1 : 0;
  c.dynamicShadowType = a.m_iGraphicShadowType == 1 ? 1 : 0;
  // Shadows need type 0 or 1 and a detail above 0. Type 1 with detail 2 gives 1, while type 2
  // gives 0 whatever the detail.
  const int shadows = (!safe && a.m_iGraphicShadowType < 2 && a.m_iGraphicShadowDetail > 0) ? 1 : 0;
  for (int VisConfig3_t::*f : {&VisConfig3_t::objectShadows, &VisConfig3_t::worldShadows,
                               &VisConfig3_t::objectReceiveShadows, &VisConfig3_t::worldReceiveShadows,
                               &VisConfig3_t::allowModelSelfShadowing, &VisConfig3_t::allowModelSelfShadowingOnWorld})
    c.*f = shadows;
  c.perPixelLightingWorld = (!safe && a.m_iGraphicDetailWorld != 0) ? 1 : 0;
  c.perPixelLightingModels = (!safe && a.m_iGraphicDetailObjects != 0) ? 1 : 0;
  c.allowProceduralTextures = a.m_bDebugMode ? 1 : 0;
  c.useGLSubImageForUpdates = a.m_bDebugMode ? 1 : 0;
  c.waitForVerticalRetrace = a.m_bDisplayVSync ? 1 : 0;
  c.swapIntervalOverride = 0;
}

void FillVideoConfig(VVideoConfig& v) {
  const cAppGlobals& a = g_App;
  v.m_iXRes = a.m_iDisplayWidth;
  v.m_iYRes = a.m_iDisplayHeight;
  v.m_iColorBits = a.m_iDisplayDepth;
  v.m_iAdapter = a.m_iDisplayAdapter;
  v.m_bWaitVRetrace = a.m_bDisplayVSync;
  // A rate of 0 names no particular refresh rate; DegradeVideoMode falls back to the same value.
  v.m_iRefreshRate = a.m_bSafeMode ? 0 : a.m_iDisplayRefresh;
  v.m_bFullScreen = !a.m_bWindowed && !a.m_bSafeMode;
  v.m_szWindowTitle = "Build [Feb 13 2007]";
  // Maps a sample count to its power of two: 8 samples become type 3. A count not listed, such as
  // 6, turns multisampling off. Because of this scale, taking 1 off the type in DegradeVideoMode
  // halves the samples, from 8 to 4.
  switch (a.m_iGraphicMultiSampling) {
    case 2: v.m_iMultiSamplingType = 1; break;
    case 4: v.m_iMultiSamplingType = 2; break;
    case 8: v.m_iMultiSamplingType = 3; break;
    case 16: v.m_iMultiSamplingType = 4; break;
    default: v.m_iMultiSamplingType = 0; break;
  }
}

// Starts from the top of the table on each call, so an option is used up before a later one is
// touched. With shadowRayCastingAccuracy at 2 and curveCollisionAccuracy at 1, two calls lower the
// first to 0 and the third call lowers the second. False means nothing is left to lower.
bool DegradeEngineOption(VisConfig3_t& config) {
  for (const Step& step : kEngineSteps) {
    if (Lower(config.*(step.field), step.rule)) {
      std::string line = std::string("> Option degraded [") + step.name + "]\n";
      OutputDebugStringA(line.c_str());
      return true;
    }
  }
  return false;
}

// The order of the tests is the order of sacrifice: picture extras and depths go first, full
// screen and the chosen adapter last. Each branch returns at once and makes its own condition
// false or smaller, so a loop over this function ends.
bool DegradeVideoMode(VVideoConfig& v) {
  if (v.m_bTripleBuffering) {
    v.m_bTripleBuffering = false;
    return true;
  }
  if (v.m_iMultiSamplingType > 0) {
    --v.m_iMultiSamplingType;
    return true;
  }
  if (v.m_iRefreshRate > 0) {
    v.m_iRefreshRate = 0;
    return true;
  }
  if (v.m_iColorBits > 16) {
    v.m_iColorBits = 16;
    return true;
  }
  if (v.m_iDepthBufferBits > 16) {
    v.m_iDepthBufferBits = 16;
    return true;
  }
  if (v.m_iBackBufferBits > 16) {
    v.m_iBackBufferBits = 16;
    return true;
  }
  if (v.m_bHardwareVertexProcessing) {
    v.m_bHardwareVertexProcessing = false;
    return true;
  }
  if (v.m_bFullScreen) {
    v.m_bFullScreen = false;
    return true;
  }
  if (v.m_iAdapter > 0) {
    v.m_iAdapter = 0;
    return true;
  }
  return false;
}

namespace {

// The modes an adapter offers at one depth.
std::vector<VVideoMode> OfferedModes(int adapter, int bpp) {
  // A negative count is raised to 0 before the cast, which would otherwise turn it into an
  // enormous size.
  std::vector<VVideoMode> modes(static_cast<size_t>(std::max(VVideo::GetAdapterModeCount(adapter, bpp), 0)));
  // Cuts the list to the number the second call reports, so no unfilled entries stay at the end.
  modes.resize(static_cast<size_t>(std::max(VVideo::EnumAdapterModes(adapter, bpp, modes.data()), 0)));
  return modes;
}

// Width and height are the rejected size; the replacement is read from the application's members,
// so UseDisplaySize must have run first.
std::string DisplaySizeNote(int width, int height, const cAppGlobals& app, bool forRun) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  const std::string used = std::to_string(app.m_iDisplayWidth) + " x " + std::to_string(app.m_iDisplayHeight);
  if (forRun)
    return "options.dat: the display size " + size + " does not fit the display; " + used +
           " is used for this run, and options.dat keeps " + size;
  return "options.dat: the display size " + size + " is no display's size; " + used + " is used";
}

// forRun: for this run only; the store keeps the user's size for every
// save, as long as nobody applies another. Otherwise the size replaces a
// damaged one in the store too, as every damaged option is replaced.
void UseDisplaySize(cAppGlobals& app, const VVideoMode& mode, bool forRun) {
  app.m_iDisplayWidth = mode.m_iXRes;
  app.m_iDisplayHeight = mode.m_iYRes;
  if (forRun) {
    app.m_Settings.SetForRun("DisplayWidth", std::to_string(app.m_iDisplayWidth).c_str());
    app.m_Settings.SetForRun("DisplayHeight", std::to_string(app.m_iDisplayHeight).c_str());
  } else {
    app.m_Settings.SetInt("DisplayWidth", app.m_iDisplayWidth, false);
    app.m_Settings.SetInt("DisplayHeight", app.m_iDisplayHeight, false);
  }
}

}  // namespace

std::string CheckDisplaySize(cAppGlobals& app) {
  // No display is smaller or larger than these: a size outside them is
  // damage, not a display of the user's.
  constexpr int kMinWidth = 320, kMinHeight = 240, kMaxSide = 16384;
  constexpr int kDefaultWidth = 800, kDefaultHeight = 600;
  // The Video page offers the sizes of at least 800 x 600 that the adapter
  // has at the chosen depth (32 bits, any other depth 16), smallest first.
  constexpr int kPageWidth = 800, kPageHeight = 600;
  // An adapter number out of range is read as 0 for this check only; the stored adapter number is
  // not changed.
  const int adapter =
      app.m_iDisplayAdapter >= 0 && app.m_iDisplayAdapter < VVideo::GetAdapterCount() ? app.m_iDisplayAdapter : 0;
  // Copied now because UseDisplaySize overwrites the members before the note is written.
  const int width = app.m_iDisplayWidth, height = app.m_iDisplayHeight;

  std::vector<VVideoMode> modes = OfferedModes(adapter, 16);
  const std::vector<VVideoMode> more = OfferedModes(adapter, 32);
  modes.insert(modes.end(), more.begin(), more.end());
  // Without a list the defaults are all there is to fall back to.
  if (modes.empty()) modes.push_back({kDefaultWidth, kDefaultHeight, 32, 0});
  // The two limits are taken separately and may come from different modes: 1920 x 1080 and 1600 x
  // 1200 give 1920 and 1200.
  int maxWidth = 0, maxHeight = 0;
  for (const VVideoMode& m : modes) {
    maxWidth = std::max(maxWidth, m.m_iXRes);
    maxHeight = std::max(maxHeight, m.m_iYRes);
  }
  // A size the Video page does not list (a window's 1280 x 800, a laptop
  // panel) is the user's to keep: the missions open it. A size the display
  // cannot hold (a second display absent at this start) is replaced for
  // this run only.
  const bool plausible = width >= kMinWidth && height >= kMinHeight && width <= kMaxSide && height <= kMaxSide;
  if (plausible && width <= maxWidth && height <= maxHeight) return {};

  // The size the page shows in its place, the smallest it lists; without
  // one, the offered mode nearest the default.
  const VVideoMode* first = nullptr;
  const std::vector<VVideoMode> pageModes = OfferedModes(adapter, app.m_iDisplayDepth == 32 ? 32 : 16);
  // The product is formed in 64 bits so that large sides cannot overflow an int.
  const auto area = [](const VVideoMode& m) { return static_cast<int64_t>(m.m_iXRes) * m.m_iYRes; };
  for (const VVideoMode& m : pageModes) {
    if (m.m_iXRes < kPageWidth || m.m_iYRes < kPageHeight) continue;
    // Smallest area wins, and between equal areas the lower refresh rate: 800 x 600 at 60 is taken
    // over 800 x 600 at 75.
    if (!first || area(m) < area(*first) || (area(m) == area(*first) && m.m_iRefreshRate < first->m_iRefreshRate))
      first = &m;
  }
  if (!first) {
    const auto distance = [&](const VVideoMode& m) {
      // Adds the differences of both sides: 640 x 480 is 160 + 120 = 280 away, 720 x 480 is 80 +
      // 120 = 200, so the latter is chosen.
      return std::abs(m.m_iXRes - kDefaultWidth) + std::abs(m.m_iYRes - kDefaultHeight);
    };
    // The list cannot be empty here, since the default mode was added when the adapter offered
    // none.
    first = &modes.front();
    for (const VVideoMode& m : modes)
      if (distance(m) < distance(*first)) first = &m;
  }
  // A plausible size that merely does not fit is replaced for the run, an implausible one in the
  // store: 2560 x 1440 on a smaller display is kept for later, 0 x 0 is not.
  UseDisplaySize(app, *first, plausible);
  return DisplaySizeNote(width, height, app, plausible);
}
