#pragma once
// Filling the engine's two start-up records from the options, and stepping
// them down one setting at a time when the engine cannot come up with them.
#include "platform/engine/engine_config.h"

class cAppGlobals;

void FillEngineConfig(VisConfig3_t& config);
void FillVideoConfig(VVideoConfig& config);
// Lowers at most one engine option; true when it lowered one. Each step is
// reported on the debugger output as "> Option degraded [name]\n".
bool DegradeEngineOption(VisConfig3_t& config);
// Lowers at most one video setting; true when it lowered one.
bool DegradeVideoMode(VVideoConfig& config);
