#pragma once
// The screens' services for tests: the file plug-in and data folder the
// test gives, a fixed date, the XML load of the engine unless the test
// replaces it, and the log kept in lines. Each call is counted by name so a
// test can see what the screens asked.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/screens/screens_env.h"
#include "platform/engine/xml_file.h"

namespace ScreensEnv {

class cTestServices final : public Services {
 public:
  cFileInterface* files = nullptr;
  std::function<std::string(const char* relative)> dataPath = [](const char* relative) {
    return std::string(relative);
  };
  std::function<bool(TiXmlDocument& doc, const char* name)> loadXml = [](TiXmlDocument& doc, const char* name) {
    return LoadXmlFile(doc, name);
  };
  std::string today = "08.02.2007";
  std::vector<std::string> log;
  // The campaign names of the missions the screens started; the screen
  // made for them, none unless the test gives a maker.
  std::vector<std::string> started;
  std::function<cScreen*(const char* campaignName)> gameScreen;
  // Calls by name.
  std::map<std::string, int> calls;

  cFileInterface* FileInterface() override {
    ++calls["FileInterface"];
    return files;
  }
  std::string DataPath(const char* relative) override {
    ++calls["DataPath"];
    return dataPath(relative ? relative : "");
  }
  bool LoadXml(TiXmlDocument& doc, const char* name) override {
    ++calls["LoadXml"];
    return name && loadXml(doc, name);
  }
  std::string TodayText() override {
    ++calls["TodayText"];
    return today;
  }
  void Log(const char* line) override {
    ++calls["Log"];
    if (line) log.emplace_back(line);
  }
  cScreen* CreateGameScreen(const char* campaignName) override {
    ++calls["CreateGameScreen"];
    if (!campaignName) return nullptr;
    started.emplace_back(campaignName);
    return gameScreen ? gameScreen(campaignName) : nullptr;
  }
};

}  // namespace ScreensEnv
