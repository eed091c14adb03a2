#pragma once
// The three path builders. Each keeps its base folder (built on first use)
// and a ring of 16 result buffers of 260 bytes: a result stays valid until
// 16 further calls of the same builder, so callers that keep one copy it.
// '\' in a result is turned into '/'. A base and suffix that do not fit in
// 260 bytes give an empty text, so the file operation that follows fails
// instead of writing past the buffer.

// The install folder (the parent of the folder holding the program, ending
// in '/') followed by the suffix. The first call makes the install folder
// the current folder.
const char* InstallPath(const char* suffix = nullptr);
// The data folder: Tumblewick/KAVEN below the common application-data
// folder, or "_data" in the install folder when that cannot be had.
const char* DataPath(const char* suffix = nullptr);
// The images folder: KAVEN below the pictures folder, or "_images" in the
// install folder.
const char* ImagesPath(const char* suffix = nullptr);

namespace app_paths {
// Forgets the three bases and rewinds the rings (tests only).
void ResetForTests();
}
