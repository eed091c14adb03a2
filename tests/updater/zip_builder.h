#pragma once
// Builds zip archives for tests with minizip's writer.
#include <zip.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_zip {

struct Item {
  Item(std::string n, std::string d, uint32_t h = 0, uint32_t ext = 0x20)
      : name(std::move(n)), data(std::move(d)), host(h), external(ext) {}
  std::string name;
  std::string data;
  uint32_t host = 0;         // high byte of version-made-by: 0 MS-DOS, 3 Unix
  uint32_t external = 0x20;  // external attributes
  uint32_t dos_date = 0;     // 0: 2020-06-15 12:30:10
  std::string local_extra;   // extra field of the local header
};

inline uint32_t DosDate(int y, int mo, int d, int h, int mi, int s) {
  return (static_cast<uint32_t>(y - 1980) << 25) | (static_cast<uint32_t>(mo) << 21) |
         (static_cast<uint32_t>(d) << 16) | (static_cast<uint32_t>(h) << 11) | (static_cast<uint32_t>(mi) << 5) |
         static_cast<uint32_t>(s / 2);
}

// An "UT" block with the given flags and times in order.
inline std::string UtBlock(uint8_t flags, std::vector<int32_t> times) {
  std::string data(1, static_cast<char>(flags));
  for (int32_t t : times) {
    uint32_t u = static_cast<uint32_t>(t);
    for (int i = 0; i < 4; ++i) data += static_cast<char>((u >> (8 * i)) & 0xFF);
  }
  std::string block = "UT";
  block += static_cast<char>(data.size() & 0xFF);
  block += static_cast<char>(data.size() >> 8);
  return block + data;
}

inline bool Write(const std::string& path, const std::vector<Item>& items) {
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return false;
  for (const Item& it : items) {
    zip_fileinfo info{};
    info.dosDate = it.dos_date ? it.dos_date : DosDate(2020, 6, 15, 12, 30, 10);
    info.external_fa = it.external;
    int rc = zipOpenNewFileInZip4(zf, it.name.c_str(), &info, it.local_extra.empty() ? nullptr : it.local_extra.data(),
                                  static_cast<uInt>(it.local_extra.size()), nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                  0, it.host << 8, 0);
    if (rc != ZIP_OK) return false;
    if (!it.data.empty() && zipWriteInFileInZip(zf, it.data.data(), static_cast<unsigned>(it.data.size())) != ZIP_OK)
      return false;
    zipCloseFileInZip(zf);
  }
  return zipClose(zf, nullptr) == ZIP_OK;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Bytes that do not repeat, so they do not shrink much when deflated.
inline std::string Noise(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

}  // namespace testing_zip
