#pragma once
// Filling the engine's two start-up records from the options, and stepping
// them down one setting at a time when the engine cannot come up with them.
#include <string>

#include "platform/engine/engine_config.h"

class cAppGlobals;

void FillEngineConfig(VisConfig3_t& config);
void FillVideoConfig(VVideoConfig& config);
// Lowers at most one engine option; true when it lowered one. Each step is
// reported on the debugger output as "> Option degraded [name]\n".
bool DegradeEngineOption(VisConfig3_t& config);
// Lowers at most one video setting; true when it lowered one.
bool DegradeVideoMode(VVideoConfig& config);
// The display size a mission switches to is the user's: any size the
// display can hold (at least 320 x 240, no larger than the adapter's largest
// mode at either depth) stands, listed on the Video page or not. Another
// size becomes the one the page shows in its place, the smallest size of at
// least 800 x 600 at the chosen depth (32 bits, any other depth 16), or
// without one the offered mode nearest 800 x 600. A size some display could
// have (up to 16384 a side; a second display absent at this start) is
// replaced for this run only: the members take the new size and the
// settings store holds it as a value for the run, so every save still
// writes the user's size until the user applies another. A size no display
// has (below 320 x 240, above 16384, a damaged value) is replaced in the
// store too. Call once the video mode is set, when the adapters are the
// real displays. A line for vision.log, or empty when the size stood.
std::string CheckDisplaySize(cAppGlobals& app);
