#pragma once
// Test controls of the engine's host-file streams.
#include <cstddef>

#include "platform/engine/file_stream.h"

namespace file_streams {
// Tests make every Open or Create fail while set.
void SetFailOpen(bool fail);
void SetFailCreate(bool fail);
// Whether a finished save waits for its bytes to reach the disk before the
// rename (on unless a fuzzer, saving thousands of times a second, turns it
// off; a test of durability cannot see the difference).
void SetSyncOnClose(bool sync);
// The next count opens (or reads) of host files fail with error, as a disk
// that answers an error for a moment: the ones after them succeed. A count
// of 0 ends what is left of an earlier call. A failing read first delivers
// up to cutAt bytes, as a read cut short partway.
void FailNextOpens(int count, int error);
void FailNextReads(int count, int error, size_t cutAt = 0);
}  // namespace file_streams
