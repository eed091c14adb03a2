#include "game/main/gui_wiring.h"

#include "game/app/constants.h"
#include "game/app/paths.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_toolkit.h"

void SetUpGuiToolkit() { GuiToolkit::SetCaretBlinkRate(CARET_BLINK_RATE); }

std::string MainMenuRefusal() {
  const std::string file = ::InstallPath(kMainMenuFile);
  // Loaded as the menu loads it, into a manager of its own that goes again
  // before the first frame.
  cGuiManager probe;
  if (!probe.Load(file.c_str())) return "Main menu \"" + file + "\" cannot be loaded: its screen file is refused";
  if (!probe.Find("mainmenu")) return "Main menu \"" + file + "\" cannot be loaded: it has no page \"mainmenu\"";
  return {};
}
