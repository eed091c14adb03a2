#pragma once
// Test controls of the engine's host-file streams.
#include "platform/engine/file_stream.h"

namespace file_streams {
// Tests make every Open or Create fail while set.
void SetFailOpen(bool fail);
void SetFailCreate(bool fail);
}  // namespace file_streams
