#pragma once
// Start-up's wiring of the GUI toolkit (game/gui/gui_env.h) to the
// application: the install folder, the file plug-in, texture names, the
// application clock and the video mode's size.
void ConnectGuiServices();
