#pragma once
#include <string>
// Start-up's setting of the GUI toolkit (game/gui/gui_toolkit.h): the
// caret's blink rate.
void SetUpGuiToolkit();

// The main menu is the only way into a mission. Empty when its screen file
// gives its first page; else the line for the engine's log that says why
// not (the refused file itself is named by the toolkit as it loads).
std::string MainMenuRefusal();
// The file it is read from, below the installation folder.
inline constexpr const char* kMainMenuFile = "gfx/screens/menu/screen.xml";
