#pragma once
// Test controls of the user-file saves.
namespace user_files {
// Forgets the files left unread and the folders already named as refused.
void ResetForTests();
}  // namespace user_files
