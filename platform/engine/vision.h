#pragma once
// The engine's global services, reached as Vision::X like the engine they
// stand in for. Each service lives in its own header; this one gathers them.
#include "platform/engine/vis_file.h"

namespace Vision {
extern VisFile_cl File;
}  // namespace Vision
