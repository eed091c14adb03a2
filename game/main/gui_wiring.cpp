/*
 * Passes the application's CARET_BLINK_RATE constant to the toolkit's static setter.
 */
#include "game/main/gui_wiring.h"

#include "game/app/constants.h"
#include "game/gui/gui_toolkit.h"

void SetUpGuiToolkit() { GuiToolkit::SetCaretBlinkRate(CARET_BLINK_RATE); }
