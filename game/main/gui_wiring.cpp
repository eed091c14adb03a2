#include "game/main/gui_wiring.h"

#include "game/app/app_globals.h"
#include "game/app/constants.h"
#include "game/app/paths.h"
#include "game/app/resources.h"
#include "game/gui/gui_env.h"
#include "game/gui/gui_manager.h"
#include "platform/engine/vision.h"

namespace {

class cGameGuiServices final : public GuiEnv::Services {
 public:
  std::string InstallPath(const char* relative) override { return ::InstallPath(relative ? relative : ""); }
  cFileInterface* FileInterface() override { return g_App.m_pFileInterface; }
  std::string ResolveTextureFile(const char* name) override {
    return name ? std::string(::ResolveTextureFile(name)) : std::string();
  }
  double AppTime() override { return g_App.m_Timer.GetTime(); }
  int ScreenWidth() override { return Vision::Video.GetScreenWidth(); }
  int ScreenHeight() override { return Vision::Video.GetScreenHeight(); }
};

}  // namespace

void ConnectGuiServices() {
  static cGameGuiServices services;
  GuiEnv::Install(&services);
  GuiEnv::SetCaretBlinkRate(CARET_BLINK_RATE);
}

std::string MainMenuRefusal() {
  const std::string file = ::InstallPath(kMainMenuFile);
  // Loaded as the menu loads it, into a manager of its own that goes again
  // before the first frame.
  cGuiManager probe;
  if (!probe.Load(file.c_str())) return "Main menu \"" + file + "\" cannot be loaded: its screen file is refused";
  if (!probe.Find("mainmenu")) return "Main menu \"" + file + "\" cannot be loaded: it has no page \"mainmenu\"";
  return {};
}
