/*
 * Defines the global application object, binds it to its settings store and turns command-line
 * words into settings. ParseCommandLine writes through g_App, so it must run after that object is
 * built.
 */
#include "game/app/app_globals.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "game/app/settings_store.h"
#include "platform/win32/system.h"

namespace {
// Built while the application object is built, and so released after it.
cXmlSettingsStore& SettingsInstance() {
  static cXmlSettingsStore settings;
  return settings;
}
}  // namespace

cAppGlobals::cAppGlobals() : m_Settings(SettingsInstance()) {}
cAppGlobals::~cAppGlobals() = default;

cAppGlobals g_App;

bool ParseCommandLine(const char* commandLine) {
  if (!commandLine) return false;
  static const char* const kSwitches[] = {"soundmultithread", "windowed", "safemode",
                                          "shotmode",         "debugmode", "quibbleton",
                                          "nosound",          "nointro",   "disablebufferswapdelay"};
  std::string text = commandLine;
  size_t pos = 0;
  // pos passes the size only after the last word: "-windowed nosound" has 17 characters, so pos
  // goes 0, 10, 18 and the loop ends. A trailing space gives one empty token, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string token = text.substr(pos, end - pos);
    pos = end + 1;
    if (token.empty()) continue;
    const char* word = token.c_str();
    // Only one leading sign is removed, so "--windowed" matches nothing; unknown words are passed
    // over silently.
    if (*word == '-' || *word == '/') ++word;
    for (const char* name : kSwitches) {
      if (::strcasecmp(word, name) == 0) {
        // A switch the user also wrote into options.dat stays there.
        g_App.m_Settings.SetForRun(name, "true");
        break;
      }
    }
  }
  return true;
}

void ShowErrorBox(const char* text) { MessageBoxA(nullptr, text, "Error", MB_ICONERROR); }
