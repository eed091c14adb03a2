#pragma once
// The input the zip reader takes its bytes from: an open file, a named file
// or a block of memory. Positions of a file are relative to where the file
// stood when the source was made.
#include <cstdint>
#include <cstdio>

enum ZipSourceKind : int { kZipSourceHandle = 1, kZipSourceFile = 2, kZipSourceMemory = 3 };

struct ZipSource {
  bool is_file = false;
  bool seekable = false;
  FILE* file = nullptr;
  bool error = false;
  uint32_t start_offset = 0;
  bool owns_handle = false;
  const uint8_t* memory = nullptr;
  uint32_t memory_size = 0;
  uint32_t memory_position = 0;
};

// target: a FILE* (kind 1, not owned), a file name (kind 2) or a memory block
// of size bytes (kind 3). Null on failure, with result 0x200 (file cannot be
// opened) or 0x10000 (another kind).
ZipSource* ZipSourceOpen(const void* target, uint32_t size, int kind, uint32_t* result);
int ZipSourceClose(ZipSource* source);
bool ZipSourceHasError(const ZipSource* source);
uint32_t ZipSourceTell(ZipSource* source);
// origin 0 start, 1 current, 2 end. 0 on success; a file answers 19 for
// another origin and 29 when it cannot seek.
int ZipSourceSeek(ZipSource* source, int64_t offset, int origin);
// Reads item_size * count bytes; returns the whole items read.
int ZipSourceRead(void* buffer, uint32_t item_size, uint32_t count, ZipSource* source);
// The bytes from the source's start to its end; -1 when that cannot be told
// (a file that cannot seek).
int64_t ZipSourceSize(ZipSource* source);
