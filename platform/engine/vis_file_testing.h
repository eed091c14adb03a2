#pragma once
// Test controls of the engine's file lookup.
#include "platform/engine/vis_file.h"

namespace vis_file {
// Forgets the roots a test or a started game named, so names are taken as
// they stand again, and every name said once (run before every test).
void ResetForTests();
}  // namespace vis_file
