#pragma once
// The steps of a user file's save that the in-place save of linked
// settings (settings_record.cpp) takes as well: one copy of each, kept in
// file_replace.cpp.
#include <sys/types.h>

#include <string>

#include "platform/base/aside_name.h"
#include "platform/base/file_write.h"

namespace user_file_steps {
// How a file of the game's own is made beside a linked settings file:
// flushed, never over what holds a name there, the tests' hook asked.
file_write::Options OwnFileBeside();
// All of bytes from the descriptor's start; false with errno set.
bool PWriteAll(int fd, const std::string& bytes);
// The whole of an open regular file, up to the copy limit of a save.
bool ReadWhole(int fd, std::string& bytes);
// The hour-old temporary files of killed saves of path.
void RemoveOwnLeftovers(const std::string& path);
// Moves from to name, never over anything there (kTaken).
aside_name::Placing MoveTo(const std::string& from, const std::string& name);
}  // namespace user_file_steps
