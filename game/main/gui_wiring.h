#pragma once
#include <string>
// Start-up's wiring of the GUI toolkit (game/gui/gui_env.h) to the
// application: the install folder, the file plug-in, texture names, the
// application clock and the video mode's size.
void ConnectGuiServices();

// The main menu is the only way into a mission. Empty when its screen file
// gives its first page; else the line for the engine's log that says why
// not (the refused file itself is named by the toolkit as it loads).
std::string MainMenuRefusal();
// The file it is read from, below the installation folder.
inline constexpr const char* kMainMenuFile = "gfx/screens/menu/screen.xml";
