#include "game/app/app_settings.h"

#include <cmath>
#include <cstring>

#include "game/app/app_globals.h"
#include "game/app/constants.h"
#include "game/app/file_replace.h"
#include "game/app/settings_store.h"
#include "platform/win32/files.h"

namespace {
// The detail levels are indices into the options pages' lists, and the
// engine steps a level down one at a time when it cannot start: a level from
// a hand-edited file far outside its list would keep it stepping for hours.
struct LevelRange {
  int cAppGlobals::*member;
  int low, high;
};
const LevelRange kLevelRanges[] = {
    {&cAppGlobals::m_iGraphicTextureDetail, 0, 2},
    {&cAppGlobals::m_iGraphicShadowDetail, 0, 3},
    {&cAppGlobals::m_iGraphicDetailObjects, 0, 2},
    {&cAppGlobals::m_iGraphicDetailWorld, 0, 2},
};

// The float options with their defaults. A function, not a table at file
// scope: the mouse-speed factor is itself computed before main.
struct FloatOption {
  const char* key;
  float cAppGlobals::*member;
  float fallback;
};
std::vector<FloatOption> FloatOptions() {
  return {
      {"GraphicMaxAnisotropy", &cAppGlobals::m_fGraphicMaxAnisotropy, 1.0f},
      {"GraphicGamma", &cAppGlobals::m_fGraphicGamma, 1.0f},
      {"MediaMusicVolume", &cAppGlobals::m_fMediaMusicVolume, 1.0f},
      {"MediaEffectVolume", &cAppGlobals::m_fMediaEffectVolume, 1.0f},
      {"ControlMouseSensitivity", &cAppGlobals::m_fControlMouseSensitivity, MOUSE_SPEED_FACTOR},
      {"ControlJoystickSensitivity", &cAppGlobals::m_fControlJoystickSensitivity, 1.0f},
  };
}

// The file's own name, for the log.
const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}
}  // namespace

void SetDefaultSettings(cAppGlobals& app) {
  cSettingsStore& s = app.m_Settings;
  s.SetInt("DisplayAdapter", 0, false);
  s.SetInt("DisplayWidth", 800, false);
  s.SetInt("DisplayHeight", 600, false);
  s.SetInt("DisplayDepth", 32, false);
  s.SetInt("DisplayRefresh", 75, false);
  s.SetBool("DisplayVSync", true, false);
  s.SetInt("GraphicTextureDetail", 2, false);
  s.SetInt("GraphicShadowType", 1, false);
  s.SetInt("GraphicShadowDetail", 1, false);
  s.SetInt("GraphicMultiSampling", 0, false);
  s.SetBool("GraphicUseBloom", false, false);
  s.SetInt("GraphicDetailObjects", 1, false);
  s.SetInt("GraphicDetailWorld", 1, false);
  for (const FloatOption& option : FloatOptions()) s.SetFloat(option.key, option.fallback, false);
  s.SetBool("ControlEnableForceFeedback", true, false);
  s.SetBool("optionsDegraded", false, true);
}

void ApplySafeModeSettings(cAppGlobals& app) {
  cSettingsStore& s = app.m_Settings;
  s.SetInt("DisplayWidth", 1024, false);
  s.SetInt("DisplayHeight", 768, false);
  s.SetInt("DisplayDepth", 16, false);
  s.SetInt("DisplayRefresh", 0, false);
  s.SetInt("GraphicTextureDetail", 0, false);
  s.SetInt("GraphicShadowType", 0, false);
  s.SetInt("GraphicShadowDetail", 0, false);
  s.SetInt("GraphicMultiSampling", 0, false);
  s.SetFloat("GraphicMaxAnisotropy", 0.0f, false);
  s.SetBool("GraphicUseBloom", false, false);
  s.SetInt("GraphicDetailObjects", 0, false);
  s.SetInt("GraphicDetailWorld", 0, false);
  s.SetFloat("MediaMusicVolume", 0.0f, false);
  s.SetFloat("MediaEffectVolume", 0.0f, false);
  // For this run only; a switch the user wrote into the file stays there.
  s.SetForRun("windowed", "true");
  s.SetForRun("nosound", "true");
  s.SetForRun("nointro", "true");
  s.SetForRun("verbose", "true");
  s.SetForRun("soundmultithread", "false");
  s.SetForRun("disablebufferswapdelay", "true");
}

void LoadSettingsFile(cAppGlobals& app, const char* path, SettingsNotes& notes) {
  if (!path || app.m_Settings.Load(path)) return;
  // No file is a first start, not a damaged one.
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return;
  const std::string aside = KeepAside(path);
  std::string line = std::string(BaseName(path)) + " " + app.m_Settings.GetLoadError() + ": ";
  line += aside.empty() ? "it could not be kept aside" : "kept as " + std::string(BaseName(aside.c_str()));
  notes.push_back(line + "; the default options are used");
}

void ReadSettingsIntoMembers(cAppGlobals& app, SettingsNotes* notes) {
  cSettingsStore& s = app.m_Settings;
  s.GetBool("windowed", &app.m_bWindowed);
  s.GetBool("nosound", &app.m_bNoSound);
  s.GetBool("nointro", &app.m_bNoIntro);
  s.GetBool("verbose", &app.m_bVerbose);
  s.GetBool("debugmode", &app.m_bDebugMode);
  s.GetBool("safemode", &app.m_bSafeMode);
  s.GetBool("shotmode", &app.m_bShotMode);
  s.GetBool("quibbleton", &app.m_bCheatMode);
  s.GetBool("soundmultithread", &app.m_bSoundMultithread);
  s.GetBool("disablebufferswapdelay", &app.m_bDisableBufferSwapDelay);

  s.GetInt("DisplayAdapter", &app.m_iDisplayAdapter);
  s.GetInt("DisplayWidth", &app.m_iDisplayWidth);
  s.GetInt("DisplayHeight", &app.m_iDisplayHeight);
  s.GetInt("DisplayDepth", &app.m_iDisplayDepth);
  s.GetInt("DisplayRefresh", &app.m_iDisplayRefresh);
  s.GetBool("DisplayVSync", &app.m_bDisplayVSync);
  s.GetInt("GraphicTextureDetail", &app.m_iGraphicTextureDetail);
  s.GetInt("GraphicShadowType", &app.m_iGraphicShadowType);
  s.GetInt("GraphicShadowDetail", &app.m_iGraphicShadowDetail);
  s.GetInt("GraphicMultiSampling", &app.m_iGraphicMultiSampling);
  s.GetBool("GraphicUseBloom", &app.m_bGraphicUseBloom);
  s.GetInt("GraphicDetailObjects", &app.m_iGraphicDetailObjects);
  s.GetInt("GraphicDetailWorld", &app.m_iGraphicDetailWorld);
  s.GetBool("ControlEnableForceFeedback", &app.m_bControlEnableForceFeedback);
  // "nan" or "inf" in the file would reach the menu pointer, the mixer and
  // the renderer, and be saved again at every shutdown: the default stands
  // in for it, in the store too, so no save writes it back.
  for (const FloatOption& option : FloatOptions()) {
    float value = 0.0f;
    if (!s.GetFloat(option.key, &value)) continue;
    if (std::isfinite(value)) {
      app.*(option.member) = value;
      continue;
    }
    char text[cSettingsStore::kValueSize] = {};
    s.GetString(option.key, text);
    app.*(option.member) = option.fallback;
    s.SetFloat(option.key, option.fallback, false);
    if (notes)
      notes->push_back(std::string("options.dat: \"") + option.key + "\" is \"" + text + "\", not a finite number; " +
                       settings_text::FormatFloat(option.fallback) + " is used");
  }
  for (const LevelRange& r : kLevelRanges) {
    int& level = app.*(r.member);
    if (level < r.low) level = r.low;
    if (level > r.high) level = r.high;
  }
}

void WriteMembersIntoSettings(cAppGlobals& app) {
  cSettingsStore& s = app.m_Settings;
  s.SetBool("ControlEnableForceFeedback", app.m_bControlEnableForceFeedback, false);
  s.SetFloat("ControlJoystickSensitivity", app.m_fControlJoystickSensitivity, false);
  s.SetFloat("ControlMouseSensitivity", app.m_fControlMouseSensitivity, false);
  s.SetInt("DisplayAdapter", app.m_iDisplayAdapter, false);
  s.SetInt("DisplayWidth", app.m_iDisplayWidth, false);
  s.SetInt("DisplayHeight", app.m_iDisplayHeight, false);
  s.SetInt("DisplayDepth", app.m_iDisplayDepth, false);
  s.SetInt("DisplayRefresh", app.m_iDisplayRefresh, false);
  s.SetBool("DisplayVSync", app.m_bDisplayVSync, false);
  s.SetFloat("GraphicGamma", app.m_fGraphicGamma, false);
  s.SetFloat("GraphicMaxAnisotropy", app.m_fGraphicMaxAnisotropy, false);
  s.SetInt("GraphicMultiSampling", app.m_iGraphicMultiSampling, false);
  s.SetInt("GraphicShadowType", app.m_iGraphicShadowType, false);
  s.SetInt("GraphicShadowDetail", app.m_iGraphicShadowDetail, false);
  s.SetInt("GraphicTextureDetail", app.m_iGraphicTextureDetail, false);
  s.SetBool("GraphicUseBloom", app.m_bGraphicUseBloom, false);
  s.SetInt("GraphicDetailObjects", app.m_iGraphicDetailObjects, false);
  s.SetInt("GraphicDetailWorld", app.m_iGraphicDetailWorld, false);
  s.SetFloat("MediaEffectVolume", app.m_fMediaEffectVolume, false);
  s.SetFloat("MediaMusicVolume", app.m_fMediaMusicVolume, false);
}
