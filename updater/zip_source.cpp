/*
 * Gives an open file, a named file and a block of memory the same read, seek, tell and size calls.
 * The kind is settled on opening; after that is_file sends each call either to stdio or to
 * arithmetic on memory_position. Tell, size and seeks from the start count from start_offset,
 * where the file stood when opened, so the data may begin inside a larger file.
 */
#include "updater/zip_source.h"

#include <sys/types.h>

#include <cstring>

ZipSource* ZipSourceOpen(const void* target, uint32_t size, int kind, uint32_t* result) {
  uint32_t dummy = 0;
  if (!result) result = &dummy;
  *result = 0;
  if (kind == kZipSourceMemory) {
    auto* s = new ZipSource;
    s->seekable = true;
    // The block is borrowed, not copied, so it must stay valid until the source is closed.
    s->memory = static_cast<const uint8_t*>(target);
    s->memory_size = target ? size : 0;
    return s;
  }
  FILE* f = nullptr;
  bool owns = false;
  if (kind == kZipSourceHandle) {
    f = static_cast<FILE*>(const_cast<void*>(target));
  } else if (kind == kZipSourceFile) {
    f = target ? std::fopen(static_cast<const char*>(target), "rb") : nullptr;
    owns = true;
    if (!f) {
      *result = 0x200;
      return nullptr;
    }
  } else {
    *result = 0x10000;
    return nullptr;
  }
  if (!f) {
    *result = 0x10000;
    return nullptr;
  }
  auto* s = new ZipSource;
  s->is_file = true;
  s->file = f;
  s->owns_handle = owns;
  long pos = std::ftell(f);
  // A stream without a position, such as a pipe, can still be read, but seeking it returns 29 and
  // its size is -1.
  s->seekable = pos >= 0;
  s->start_offset = pos >= 0 ? static_cast<uint32_t>(pos) : 0;
  return s;
}

int ZipSourceClose(ZipSource* source) {
  if (!source) return -1;
  // A handle passed in by the caller stays open.
  if (source->owns_handle && source->file) std::fclose(source->file);
  delete source;
  return 0;
}

bool ZipSourceHasError(const ZipSource* source) { return source && source->is_file && source->error; }

uint32_t ZipSourceTell(ZipSource* source) {
  if (!source) return 0;
  if (!source->is_file) return source->memory_position;
  if (!source->seekable) return 0;
  long pos = std::ftell(source->file);
  return pos < 0 ? 0 : static_cast<uint32_t>(pos) - source->start_offset;
}

int ZipSourceSeek(ZipSource* source, int64_t offset, int origin) {
  if (!source) return 29;
  if (source->is_file) {
    if (!source->seekable) return 29;
    int whence;
    switch (origin) {
      case 0:
        whence = SEEK_SET;
        // With a start_offset of 100, offset 20 lands on byte 120 of the file.
        offset += source->start_offset;
        break;
      case 1: whence = SEEK_CUR; break;
      case 2: whence = SEEK_END; break;
      default: return 19;
    }
    return std::fseek(source->file, static_cast<long>(offset), whence) == 0 ? 0 : 29;
  }
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = source->memory_position; break;
    case 2: base = source->memory_size; break;
    default: return 0;
  }
  int64_t pos = base + offset;
  if (pos < 0 || pos > static_cast<int64_t>(UINT32_MAX)) return 29;
  source->memory_position = static_cast<uint32_t>(pos);
  return 0;
}

int ZipSourceRead(void* buffer, uint32_t item_size, uint32_t count, ZipSource* source) {
  if (!source || !buffer || item_size == 0) return 0;
  uint64_t want = static_cast<uint64_t>(item_size) * count;
  if (source->is_file) {
    size_t got = std::fread(buffer, 1, want, source->file);
    if (got < want && std::ferror(source->file)) source->error = true;
    return static_cast<int>(got / item_size);
  }
  // A seek may land past the block's end; the comparison keeps the unsigned subtraction from
  // wrapping, and the read returns 0.
  uint64_t left = source->memory_position < source->memory_size ? source->memory_size - source->memory_position : 0;
  uint64_t n = want < left ? want : left;
  // With 4-byte items and 10 bytes left, 8 are copied and 2 stay unread.
  n -= n % item_size;  // whole items only
  if (n) std::memcpy(buffer, source->memory + source->memory_position, n);
  source->memory_position += static_cast<uint32_t>(n);
  return static_cast<int>(n / item_size);
}

int64_t ZipSourceSize(ZipSource* source) {
  if (!source) return -1;
  if (!source->is_file) return source->memory_size;
  // Measuring leaves the file at its end, so seek before reading again.
  if (!source->seekable || fseeko(source->file, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(source->file);
  return end < static_cast<off_t>(source->start_offset) ? -1 : static_cast<int64_t>(end) - source->start_offset;
}
