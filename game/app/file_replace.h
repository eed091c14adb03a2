#pragma once
// Replacing a user file whole or not at all: the writer fills a new file in
// the same folder, which is moved over the old one only when the writer
// reports success. A crash or a full disk during the save leaves the old
// file as it was.
#include <functional>

// The writer gets the temporary file's path and answers whether it wrote
// everything. False, with the old file untouched and no temporary file left,
// when the writer fails or the file cannot be replaced.
bool SaveReplacing(const char* path, const std::function<bool(const char* tempPath)>& writer);
