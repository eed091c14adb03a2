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
// The display size a mission switches to must be one the Video options
// page can show, so that the page names the mode the missions run in: a
// size the adapter offers at the chosen depth (32 bits, or else 16) of at
// least 800 x 600. Any other size (a fresh options file on a display
// without 800 x 600, a damaged file) becomes the one the page shows in its
// place, the smallest such size, in the members and in the settings store,
// so that it is saved. When the adapter offers no size for the page, the
// size only has to fit: at least 320 x 240 and no larger than its largest
// mode, else the offered mode nearest the default 800 x 600. Call once the
// video mode is set, when the adapters are the real displays. A line for
// vision.log, or empty when the size stood.
std::string CheckDisplaySize(cAppGlobals& app);
