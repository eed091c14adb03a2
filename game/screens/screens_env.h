#pragma once
// What the campaign data and the menus take from the application above
// them: the file plug-in, the data folder, the XML load, today's date and
// the log. One services object answers them; start-up installs the
// application's (game/main/screens_wiring.cpp), tests install the double
// of screens_env_testing.h, so the screens' data runs on its own.
#include <string>

class cFileInterface;
class cScreen;
class TiXmlDocument;

namespace ScreensEnv {

class Services {
 public:
  virtual ~Services() = default;
  // The file plug-in.
  virtual cFileInterface* FileInterface() = 0;
  // The data-folder path of a relative name (none counts as "").
  virtual std::string DataPath(const char* relative) = 0;
  // Loads an XML document by name; a missing name loads nothing.
  virtual bool LoadXml(TiXmlDocument& doc, const char* name) = 0;
  // Today's local date as the short date text of the highscore table.
  virtual std::string TodayText() = 0;
  // One line for the engine log (vision.log); none is dropped.
  virtual void Log(const char* line) = 0;
  // The screen a chosen mission runs in, made from its campaign name (the
  // in-game screen in the running game); none starts no mission.
  virtual cScreen* CreateGameScreen(const char* campaignName) = 0;
};

// Installs the services (the caller keeps them alive); none goes back to
// the unconnected default, which says once per call name that it is not
// connected (game/app/hook_defaults.h) and then reaches the application's
// own: g_App's file plug-in, DataPath, the engine's XML load, the local
// clock's date and the engine's log; it starts no mission.
void Install(Services* services);
Services& Get();
bool Installed();
// Back to the unconnected default (tests' reset table).
void Reset();

// The local clock's date in the highscore table's form, "dd.mm.yyyy".
std::string LocalDateText();
// The engine's log ("vision.log"); none is dropped.
void EngineLog(const char* line);

}  // namespace ScreensEnv
