#pragma once
// Whole-buffer reads and writes through the file plug-in. User files are
// replaced through ReplaceUserFile (game/app/file_replace.h).
#include <cstddef>

#include "plugins/api/file_interface.h"

// True when the plug-in reported success and moved exactly size bytes.
bool ReadExactly(cFileInterface& files, FileHandle file, void* buffer, std::size_t size);
bool WriteExactly(cFileInterface& files, FileHandle file, const void* buffer, std::size_t size);
