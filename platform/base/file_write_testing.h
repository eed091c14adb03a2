#pragma once
// Test view of the one writer.
namespace file_write::testing {
// How many flushes (of a file or a folder) the writer has asked the system
// for since the program started.
long Flushes();
}  // namespace file_write::testing
