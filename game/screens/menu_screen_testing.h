#pragma once
// Test controls of the menu screen: its input can come from a test instead
// of the input manager.
#include "game/screens/menu_screen.h"

namespace MenuScreenTesting {

using InputSource = cMenuInputFrame (*)();

// Replaces the input manager as the menu's source of input; none restores
// the input manager.
void SetInputSource(InputSource source);

// Replaces the input manager's control detection of the capture.
using DetectSource = cMenuDetectedControl (*)();
void SetDetectSource(DetectSource source);

// Clears the menu's process-wide state and the input and detect sources.
void Reset();

}  // namespace MenuScreenTesting
