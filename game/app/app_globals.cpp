#include "game/app/app_globals.h"

#include "game/app/effect_library.h"
#include "game/app/music_player.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "platform/win32/system.h"

cAppGlobals::cAppGlobals() = default;
cAppGlobals::~cAppGlobals() = default;

cAppGlobals g_App;
// Built after the application object whose sound bank they use, and so
// destroyed before it.
cMusicPlayer g_MusicPlayer(g_App.m_SoundBank);
cEffectLibrary g_EffectLibrary(g_App.m_SoundBank);

bool ParseCommandLine(const char* commandLine) {
  if (!commandLine) return false;
  static const char* const kSwitches[] = {"soundmultithread", "windowed", "safemode",
                                          "shotmode",         "debugmode", "quibbleton",
                                          "nosound",          "nointro",   "disablebufferswapdelay"};
  std::string text = commandLine;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string token = text.substr(pos, end - pos);
    pos = end + 1;
    if (token.empty()) continue;
    const char* word = token.c_str();
    if (*word == '-' || *word == '/') ++word;
    for (const char* name : kSwitches) {
      if (::strcasecmp(word, name) == 0) {
        g_App.m_Settings.SetBool(name, true, true);
        break;
      }
    }
  }
  return true;
}

void ShowErrorBox(const char* text) { MessageBoxA(nullptr, text, "Error", MB_ICONERROR); }
