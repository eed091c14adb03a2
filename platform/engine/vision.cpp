#include "platform/engine/vision.h"

namespace Vision {
VisFile_cl File;
}  // namespace Vision
