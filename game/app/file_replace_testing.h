#pragma once
// Test controls of the user-file saves.
#include <functional>
#include <string>

namespace user_files {
// Forgets the files left unread, the folders already named as refused and
// the hook below.
void ResetForTests();
// Called with each name at which a file of the game's own is about to be
// created for a linked settings file (the temporary file of a save through
// the link, beside the file it leads to; a damaged copy being kept aside,
// beside the link), just before it is: the
// hook may put something at that name, as another process could, or
// answer an error number the creation then fails with (a folder that
// takes no new file, for a test that runs as root). 0 goes on.
void SetBeforeTempCreate(std::function<int(const std::string& temp)> hook);
}  // namespace user_files
