#include "game/app/app_settings.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/constants.h"
#include "game/app/file_replace.h"
#include "game/app/settings_store.h"
#include "platform/win32/files.h"

namespace {
// The file's own name, for the log.
const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// A value from the file as the log shows it: printable, and short enough
// for one line.
std::string Shown(const char* text) {
  std::string shown;
  for (const char* c = text; *c && shown.size() < 64; ++c)
    shown += (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) ? '?' : *c;
  if (std::strlen(text) > 64) shown += "...";
  return shown;
}

std::string Bound(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

bool OnlyBlanks(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  return *text == '\0';
}

// Why a value read from the file is not used as it stands, in the order in
// which the reasons are given: the first that holds is named.
enum class Misfit { kNone, kNotNumber, kNotFinite, kNotListed, kOutside, kTrailing, kNotBool };

// The value an option takes from its text, and what was wrong with the text.
struct Reading {
  double value = 0.0;
  Misfit misfit = Misfit::kNone;
};

Reading ReadNumber(const OptionSpec& row, const char* text) {
  Reading r;
  char* end = nullptr;
  if (row.type == OptionType::kInt) {
    const long long v = std::strtoll(text, &end, 10);
    if (end == text) return {row.fallback, Misfit::kNotNumber};
    r.value = static_cast<double>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  } else {
    const double v = settings_text::ParseFloatEnd(text, &end);
    if (end == text) return {row.fallback, Misfit::kNotNumber};
    // What the member holds is a float: a number beyond it is no number.
    if (!std::isfinite(static_cast<float>(v))) return {row.fallback, Misfit::kNotFinite};
    r.value = static_cast<float>(v);
  }
  if (!row.only.empty() && std::find(row.only.begin(), row.only.end(), r.value) == row.only.end())
    return {row.fallback, Misfit::kNotListed};
  if (r.value < row.low || r.value > row.high) {
    r.value = std::clamp(r.value, row.low, row.high);
    r.misfit = Misfit::kOutside;
  } else if (!OnlyBlanks(end)) {
    r.misfit = Misfit::kTrailing;
  }
  return r;
}

std::string Because(const OptionSpec& row, Misfit misfit) {
  switch (misfit) {
    case Misfit::kNone: return {};
    case Misfit::kNotNumber:
    case Misfit::kTrailing: return row.type == OptionType::kInt ? "not a whole number" : "not a number";
    case Misfit::kNotFinite: return "not a finite number";
    case Misfit::kNotListed: {
      std::string list;
      for (int v : row.only) list += (list.empty() ? "" : ", ") + std::to_string(v);
      return "not one of " + list;
    }
    case Misfit::kOutside: return "outside " + Bound(row.low) + " to " + Bound(row.high);
    case Misfit::kNotBool: return "not true or false";
  }
  return {};
}

void Report(SettingsNotes* notes, const OptionSpec& row, const char* text, Misfit misfit, const std::string& used) {
  if (notes && misfit != Misfit::kNone)
    notes->push_back(std::string("options.dat: \"") + row.key + "\" is \"" + Shown(text) + "\", " +
                     Because(row, misfit) + "; " + used + " is used");
}
}  // namespace

const std::vector<OptionSpec>& OptionSpecs() {
  // Built on first use, not at file scope: the mouse-speed factor is itself
  // computed before main. Its slider spans 0.25 to 1.75; a system mouse
  // speed past that still gives a default the range holds.
  static const std::vector<OptionSpec> specs = [] {
    using T = OptionType;
    const double mouse = MOUSE_SPEED_FACTOR;
    auto integer = [](const char* key, int32_t cAppGlobals::*member, double fallback, double low = -kNoLimit,
                      double high = kNoLimit, std::vector<int> only = {}) {
      OptionSpec row;
      row.key = key;
      row.type = T::kInt;
      row.intMember = member;
      row.fallback = fallback, row.low = low, row.high = high, row.only = std::move(only);
      return row;
    };
    auto real = [](const char* key, float cAppGlobals::*member, double fallback, double low, double high) {
      OptionSpec row;
      row.key = key;
      row.type = T::kFloat;
      row.floatMember = member;
      row.fallback = fallback, row.low = low, row.high = high;
      return row;
    };
    auto boolean = [](const char* key, bool cAppGlobals::*member, bool fallback) {
      OptionSpec row;
      row.key = key;
      row.type = T::kBool;
      row.boolMember = member;
      row.fallback = fallback ? 1.0 : 0.0;
      return row;
    };
    return std::vector<OptionSpec>{
        // Sixteen adapter records; the display size is held to what the
        // display can hold once it is known, for the run only
        // (CheckDisplaySize).
        integer("DisplayAdapter", &cAppGlobals::m_iDisplayAdapter, 0, 0, 15),
        integer("DisplayWidth", &cAppGlobals::m_iDisplayWidth, 800),
        integer("DisplayHeight", &cAppGlobals::m_iDisplayHeight, 600),
        // Any depth but 32 means the 16-bit modes, as on the Video page; the
        // stored number itself stays the user's.
        integer("DisplayDepth", &cAppGlobals::m_iDisplayDepth, 32),
        integer("DisplayRefresh", &cAppGlobals::m_iDisplayRefresh, 75),
        boolean("DisplayVSync", &cAppGlobals::m_bDisplayVSync, true),
        // The detail levels are indices into the options pages' lists, and
        // the engine steps a level down one at a time when it cannot start:
        // a level far outside its list would keep it stepping for hours.
        integer("GraphicTextureDetail", &cAppGlobals::m_iGraphicTextureDetail, 2, 0, 2),
        integer("GraphicShadowType", &cAppGlobals::m_iGraphicShadowType, 1),
        integer("GraphicShadowDetail", &cAppGlobals::m_iGraphicShadowDetail, 1, 0, 3),
        integer("GraphicMultiSampling", &cAppGlobals::m_iGraphicMultiSampling, 0, -kNoLimit, kNoLimit, {0, 2, 4, 8}),
        // The slider spans 1 to 256; safe mode stores 0.
        real("GraphicMaxAnisotropy", &cAppGlobals::m_fGraphicMaxAnisotropy, 1.0, 0.0, 256.0),
        boolean("GraphicUseBloom", &cAppGlobals::m_bGraphicUseBloom, false),
        real("GraphicGamma", &cAppGlobals::m_fGraphicGamma, 1.0, 0.25, 1.75),
        integer("GraphicDetailObjects", &cAppGlobals::m_iGraphicDetailObjects, 1, 0, 2),
        integer("GraphicDetailWorld", &cAppGlobals::m_iGraphicDetailWorld, 1, 0, 2),
        real("MediaMusicVolume", &cAppGlobals::m_fMediaMusicVolume, 1.0, 0.0, 1.0),
        real("MediaEffectVolume", &cAppGlobals::m_fMediaEffectVolume, 1.0, 0.0, 1.0),
        real("ControlMouseSensitivity", &cAppGlobals::m_fControlMouseSensitivity, mouse, std::min(0.25, mouse),
             std::max(1.75, mouse)),
        real("ControlJoystickSensitivity", &cAppGlobals::m_fControlJoystickSensitivity, 1.0, 0.25, 1.75),
        boolean("ControlEnableForceFeedback", &cAppGlobals::m_bControlEnableForceFeedback, true),
    };
  }();
  return specs;
}

void SetDefaultSettings(cAppGlobals& app) {
  cSettingsStore& s = app.m_Settings;
  for (const OptionSpec& row : OptionSpecs()) {
    switch (row.type) {
      case OptionType::kInt: s.SetInt(row.key, static_cast<int>(row.fallback), false); break;
      case OptionType::kFloat: s.SetFloat(row.key, static_cast<float>(row.fallback), false); break;
      case OptionType::kBool: s.SetBool(row.key, row.fallback != 0.0, false); break;
    }
  }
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
  // No file is a first start, not a damaged one. One that cannot be opened
  // or read whole is not damaged either: it stays, and is not saved over
  // this run.
  const FailedLoad found = JudgeFailedLoad(path, app.m_Settings.GetNotRead());
  if (found.kind == FailedLoad::kMissing) return;
  if (found.kind == FailedLoad::kUnread) {
    LeaveUnread(path);
    notes.push_back(std::string(BaseName(path)) + " cannot be read (" + found.why +
                    "): it is left as it is and not saved over this run; the default options are used");
    return;
  }
  // The damaged bytes go aside before a save can write the defaults over
  // them; where they cannot, no save of this run does.
  const std::string aside = KeepAside(path);
  std::string line = std::string(BaseName(path)) + " " + app.m_Settings.GetLoadError() + ": ";
  if (aside.empty()) LeaveUnread(path, "it is damaged and could not be kept aside");
  line += aside.empty() ? "it could not be kept aside, so it is left as it is and not saved over this run"
                        : "kept as " + std::string(BaseName(aside.c_str()));
  notes.push_back(line + "; the default options are used");
}

void ReadSettingsIntoMembers(cAppGlobals& app, SettingsNotes* notes) {
  cSettingsStore& s = app.m_Settings;
  // A key the file holds with no value keeps what the store held before
  // (an option's default, a switch's command line or nothing); the file
  // written at shutdown drops the blank, so it is named.
  const auto blank = [&](const char* key, const std::string& used) {
    if (notes && app.m_Settings.WasBlankInFile(key))
      notes->push_back(std::string("options.dat: \"") + key + "\" has no value; " + used + " is used");
  };
  const std::pair<const char*, bool cAppGlobals::*> switches[] = {
      {"windowed", &cAppGlobals::m_bWindowed},
      {"nosound", &cAppGlobals::m_bNoSound},
      {"nointro", &cAppGlobals::m_bNoIntro},
      {"verbose", &cAppGlobals::m_bVerbose},
      {"debugmode", &cAppGlobals::m_bDebugMode},
      {"safemode", &cAppGlobals::m_bSafeMode},
      {"shotmode", &cAppGlobals::m_bShotMode},
      {"quibbleton", &cAppGlobals::m_bCheatMode},
      {"soundmultithread", &cAppGlobals::m_bSoundMultithread},
      {"disablebufferswapdelay", &cAppGlobals::m_bDisableBufferSwapDelay},
  };
  for (const auto& [key, member] : switches) {
    s.GetBool(key, &(app.*member));
    blank(key, app.*member ? "true" : "false");
  }

  // Every option is held to its type and range here, where it is read: a
  // value that is not one is replaced in the member and in the store (so
  // no save writes it back), and named.
  for (const OptionSpec& row : OptionSpecs()) {
    char text[cSettingsStore::kValueSize] = {};
    if (!s.GetString(row.key, text)) continue;
    if (row.type == OptionType::kBool) {
      bool value = row.fallback != 0.0;
      s.GetBool(row.key, &value);
      app.*(row.boolMember) = value;
      // Any text reads as true but "0" and "false"; a word that is neither
      // is named, as it is written back as "true".
      const bool plain = ::strcasecmp(text, "true") == 0 || ::strcasecmp(text, "false") == 0 ||
                         std::strcmp(text, "0") == 0 || std::strcmp(text, "1") == 0;
      if (!plain) {
        s.SetBool(row.key, value, false);
        Report(notes, row, text, Misfit::kNotBool, value ? "true" : "false");
      }
      blank(row.key, value ? "true" : "false");
      continue;
    }
    const Reading r = ReadNumber(row, text);
    std::string used;
    if (row.type == OptionType::kInt) {
      const int value = static_cast<int>(r.value);
      app.*(row.intMember) = value;
      used = std::to_string(value);
      if (r.misfit != Misfit::kNone) s.SetInt(row.key, value, false);
    } else {
      const float value = static_cast<float>(r.value);
      app.*(row.floatMember) = value;
      used = settings_text::FormatFloat(value);
      if (r.misfit != Misfit::kNone) s.SetFloat(row.key, value, false);
    }
    Report(notes, row, text, r.misfit, used);
    blank(row.key, used);
  }
}

namespace {
// A value start-up took for this run only (SetForRun) stays one while the
// member still holds it: the save then writes what the user stored. A
// member that changed since (an applied option) is written as usual.
bool HoldsRunValue(const cSettingsStore& s, const char* key, const std::string& text) {
  const auto it = s.Entries().find(key);
  return it != s.Entries().end() && it->second.runOnly && text == it->second.value;
}
void PutInt(cSettingsStore& s, const char* key, int value) {
  if (!HoldsRunValue(s, key, std::to_string(value))) s.SetInt(key, value, false);
}
void PutFloat(cSettingsStore& s, const char* key, float value) {
  if (!HoldsRunValue(s, key, settings_text::FormatFloat(value))) s.SetFloat(key, value, false);
}
void PutBool(cSettingsStore& s, const char* key, bool value) {
  if (!HoldsRunValue(s, key, value ? "true" : "false")) s.SetBool(key, value, false);
}
}  // namespace

void WriteMembersIntoSettings(cAppGlobals& app) {
  cSettingsStore& s = app.m_Settings;
  PutBool(s, "ControlEnableForceFeedback", app.m_bControlEnableForceFeedback);
  PutFloat(s, "ControlJoystickSensitivity", app.m_fControlJoystickSensitivity);
  PutFloat(s, "ControlMouseSensitivity", app.m_fControlMouseSensitivity);
  PutInt(s, "DisplayAdapter", app.m_iDisplayAdapter);
  PutInt(s, "DisplayWidth", app.m_iDisplayWidth);
  PutInt(s, "DisplayHeight", app.m_iDisplayHeight);
  PutInt(s, "DisplayDepth", app.m_iDisplayDepth);
  PutInt(s, "DisplayRefresh", app.m_iDisplayRefresh);
  PutBool(s, "DisplayVSync", app.m_bDisplayVSync);
  PutFloat(s, "GraphicGamma", app.m_fGraphicGamma);
  PutFloat(s, "GraphicMaxAnisotropy", app.m_fGraphicMaxAnisotropy);
  PutInt(s, "GraphicMultiSampling", app.m_iGraphicMultiSampling);
  PutInt(s, "GraphicShadowType", app.m_iGraphicShadowType);
  PutInt(s, "GraphicShadowDetail", app.m_iGraphicShadowDetail);
  PutInt(s, "GraphicTextureDetail", app.m_iGraphicTextureDetail);
  PutBool(s, "GraphicUseBloom", app.m_bGraphicUseBloom);
  PutInt(s, "GraphicDetailObjects", app.m_iGraphicDetailObjects);
  PutInt(s, "GraphicDetailWorld", app.m_iGraphicDetailWorld);
  PutFloat(s, "MediaEffectVolume", app.m_fMediaEffectVolume);
  PutFloat(s, "MediaMusicVolume", app.m_fMediaMusicVolume);
}
