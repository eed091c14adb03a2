#include "game/main/screens_wiring.h"

#include <tinyxml.h>

#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/screens_env.h"
#include "platform/engine/xml_file.h"

namespace {

class cGameScreensServices final : public ScreensEnv::Services {
 public:
  cFileInterface* FileInterface() override { return g_App.m_pFileInterface; }
  std::string DataPath(const char* relative) override { return ::DataPath(relative ? relative : ""); }
  bool LoadXml(TiXmlDocument& doc, const char* name) override { return name && LoadXmlFile(doc, name); }
  std::string TodayText() override { return ScreensEnv::LocalDateText(); }
  void Log(const char* line) override { ScreensEnv::EngineLog(line); }
  cScreen* CreateGameScreen(const char* campaignName) override {
    return campaignName ? new cGameScreen(campaignName) : nullptr;
  }
};

}  // namespace

void ConnectScreensEnvServices() {
  static cGameScreensServices services;
  ScreensEnv::Install(&services);
}
