#include "game/screens/screens_env.h"

#include <cstdio>
#include <ctime>

#include <tinyxml.h>

#include "game/app/app_globals.h"
#include "game/app/hook_defaults.h"
#include "game/app/paths.h"
#include "platform/engine/vision.h"
#include "platform/engine/xml_file.h"

namespace ScreensEnv {
namespace {

// What the screens get before start-up installs the application's
// services: each call says once that it is not connected and then reaches
// the application's own service directly.
class cUnconnected final : public Services {
 public:
  cFileInterface* FileInterface() override {
    Unconnected("FileInterface");
    return g_App.m_pFileInterface;
  }
  std::string DataPath(const char* relative) override {
    Unconnected("DataPath");
    return ::DataPath(relative ? relative : "");
  }
  bool LoadXml(TiXmlDocument& doc, const char* name) override {
    if (!name) return false;
    Unconnected("XmlLoad");
    return LoadXmlFile(doc, name);
  }
  std::string TodayText() override {
    Unconnected("Date");
    return LocalDateText();
  }
  void Log(const char* line) override {
    if (!line) return;
    Unconnected("Log");
    EngineLog(line);
  }
  cScreen* CreateGameScreen(const char*) override {
    Unconnected("GameScreen");
    return nullptr;
  }

 private:
  static void Unconnected(const char* name) { HookDefaults::Called("ScreensEnv", name); }
};

cUnconnected g_Unconnected;
Services* g_Services = &g_Unconnected;

}  // namespace

void Install(Services* services) { g_Services = services ? services : &g_Unconnected; }
Services& Get() { return *g_Services; }
bool Installed() { return g_Services != &g_Unconnected; }
void Reset() { Install(nullptr); }

std::string LocalDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return text;
}

void EngineLog(const char* line) {
  if (line) Vision::Error.Log(line);
}

}  // namespace ScreensEnv
