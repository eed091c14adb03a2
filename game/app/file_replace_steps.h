#pragma once
// The steps of a user file's save that the in-place save of linked
// settings (settings_record.cpp) takes as well: one copy of each, kept in
// file_replace.cpp.
#include <sys/types.h>

#include <string>

#include "platform/base/aside_name.h"

namespace user_file_steps {
// A new file of the game's own at a fresh temporary name beside path,
// never opening what is there: a descriptor, or -1 with errno set.
int CreateTempBeside(const std::string& path, mode_t mode, std::string& temp);
// All of bytes at the descriptor's position, or at its start; false with
// errno set.
bool WriteAll(int fd, const std::string& bytes);
bool PWriteAll(int fd, const std::string& bytes);
// The whole of an open regular file, up to the copy limit of a save.
bool ReadWhole(int fd, std::string& bytes);
// The hour-old temporary files of killed saves of path.
void RemoveOwnLeftovers(const std::string& path);
// Moves from to name, never over anything there (kTaken).
aside_name::Placing MoveTo(const std::string& from, const std::string& name);
}  // namespace user_file_steps
