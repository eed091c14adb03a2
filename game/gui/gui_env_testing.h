#pragma once
// The GUI toolkit's services for tests: a fixed screen size, a clock the
// test sets, names taken as they are unless the test roots them somewhere,
// and textures resolved through the file plug-in the test gives. Each call
// is recorded by name so a test can see what the toolkit asked.
#include <functional>
#include <map>
#include <string>

#include "game/gui/gui_env.h"

namespace GuiEnv {

class cTestServices final : public Services {
 public:
  std::function<std::string(const char* relative)> installPath = [](const char* relative) {
    return std::string(relative);
  };
  cFileInterface* files = nullptr;
  // Unset: the extensions tried through files.
  std::function<std::string(const char* name)> resolveTextureFile;
  double now = 0.0;
  int screenWidth = 1024;
  int screenHeight = 768;
  // Calls by name.
  std::map<std::string, int> calls;

  std::string InstallPath(const char* relative) override {
    ++calls["InstallPath"];
    return installPath(relative ? relative : "");
  }
  cFileInterface* FileInterface() override {
    ++calls["FileInterface"];
    return files;
  }
  std::string ResolveTextureFile(const char* name) override {
    ++calls["ResolveTextureFile"];
    if (!name) return {};
    return resolveTextureFile ? resolveTextureFile(name) : ResolveTextureFileIn(files, name);
  }
  double AppTime() override {
    ++calls["AppTime"];
    return now;
  }
  int ScreenWidth() override {
    ++calls["ScreenWidth"];
    return screenWidth;
  }
  int ScreenHeight() override {
    ++calls["ScreenHeight"];
    return screenHeight;
  }
};

}  // namespace GuiEnv
