#pragma once
// Start-up's setting of the GUI toolkit (game/gui/gui_toolkit.h): the
// caret's blink rate.
void SetUpGuiToolkit();
