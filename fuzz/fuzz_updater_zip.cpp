// Feeds outside bytes to the zip wrapper as an archive in memory: every
// entry is described, looked up by name and read out in parts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "updater/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  ZipHandle* h = ZipOpenFromMemory(data, static_cast<uint32_t>(size), nullptr);
  if (!h) return 0;
  ZipEntry all;
  if (ZipGetEntry(h, -1, &all) == 0) {
    int32_t count = all.index < 64 ? all.index : 64;
    std::vector<char> buf(4096);
    for (int32_t i = 0; i < count; ++i) {
      ZipEntry e;
      if (ZipGetEntry(h, i, &e) != 0) continue;
      (void)ZipIsSafeEntryName(e.name);
      int32_t found = -1;
      ZipFindEntry(h, e.name, true, &found, nullptr);
      // Bounded: at most 1 MiB of output per entry.
      for (int part = 0; part < 256; ++part) {
        if (ZipExtractToMemory(h, i, buf.data(), static_cast<uint32_t>(buf.size())) != 0x600) break;
      }
    }
  }
  ZipClose(h);
  return 0;
}
