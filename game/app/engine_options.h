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
// The display size a mission switches to must be one the display can show:
// at least 320 x 240 and no larger than the largest mode the adapter
// offers. Any other size (a damaged options file) is replaced by the
// offered mode nearest the default 800 x 600, in the members and in the
// settings store, so that it is saved. Call once the video mode is set, when
// the adapters are the real displays. A line for vision.log, or empty when
// the size stood.
std::string CheckDisplaySize(cAppGlobals& app);
