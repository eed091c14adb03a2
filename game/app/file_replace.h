#pragma once
// Replacing a user file whole or not at all: the writer fills a new file in
// the same folder, which is moved over the old one only when the writer
// reports success. A crash or a full disk during the save leaves the old
// file as it was.
#include <functional>
#include <string>

// The writer gets the temporary file's path and answers whether it wrote
// everything. False, with the old file untouched and no temporary file left,
// when the writer fails or the file cannot be replaced.
bool SaveReplacing(const char* path, const std::function<bool(const char* tempPath)>& writer);

// Moves a damaged user file out of the way, so that the save which replaces
// it cannot take its bytes with it: to "<path>.bad", or "<path>.bad.1",
// ".2" ... when older damage is kept there already (never over it). The new
// name, or empty when the file could not be moved.
std::string KeepAside(const char* path);
