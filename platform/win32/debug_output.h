#pragma once
// The debugger output channel. Lines go to stderr when VELMORA_DEBUG_OUTPUT
// is set, and always to the capture that tests can read back.
#include <string>
#include <vector>

void OutputDebugStringA(const char* text);
