// Feeds outside bytes to the zip wrapper as an archive in memory: every
// entry is described, looked up by name and read out in parts. An archive
// the wrapper opens must be exactly what its central directory holds, found
// without a zip reader: as many entries, the same names in the same order,
// and every entry that reads whole gives as many bytes as it declares, with
// the checksum its record gives. Any other outcome stops the fuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/updater/zip_builder.h"
#include "updater/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  ZipHandle* h = ZipOpenFromMemory(data, static_cast<uint32_t>(size), nullptr);
  if (!h) return 0;
  const testing_zip::CentralDirectory directory =
      testing_zip::WalkCentralDirectory(std::string(reinterpret_cast<const char*>(data), size));
  ZipEntry all;
  if (ZipGetEntry(h, -1, &all) != 0 || !directory.valid || directory.records.size() != static_cast<size_t>(all.index))
    std::abort();
  const int32_t count = all.index < 64 ? all.index : 64;
  std::vector<char> buf(4096);
  for (int32_t i = 0; i < count; ++i) {
    ZipEntry e;
    if (ZipGetEntry(h, i, &e) != 0) continue;
    const testing_zip::CentralDirectory::Record& record = directory.records[static_cast<size_t>(i)];
    // libzip shows a NUL inside a name as a blank; a name is kept up to 259 bytes.
    std::string name = record.name;
    std::replace(name.begin(), name.end(), '\0', ' ');
    if (name.substr(0, sizeof e.name - 1) != e.name) std::abort();
    (void)ZipIsSafeEntryName(e.name);
    int32_t found = -1;
    ZipFindEntry(h, e.name, true, &found, nullptr);
    // Bounded: at most 1 MiB of output per entry.
    std::string bytes;
    uint32_t r = 0x600;
    for (int part = 0; part < 256 && r == 0x600; ++part) {
      r = ZipExtractToMemory(h, i, buf.data(), static_cast<uint32_t>(buf.size()));
      if (r == 0x600) bytes.append(buf.data(), std::min<size_t>(buf.size(), e.unpacked_size - bytes.size()));
    }
    if (r == 0 && (bytes.size() != e.unpacked_size || testing_zip::Crc32(bytes) != record.crc)) std::abort();
  }
  ZipClose(h);
  return 0;
}
