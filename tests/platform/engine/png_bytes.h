#pragma once
// PNG files built by hand from their filtered rows (each row its filter
// byte, then its samples), so a test can give a file what the image
// writer never makes: 16-bit samples, a filter that does not exist, image
// data that runs past its rows. Level 0 stores the rows uncompressed, so
// files whose rows differ only in one byte have the same size.
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace png_bytes {

inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
}

// Colour type as the format numbers it: 0 grey, 2 colour, 4 grey and
// alpha, 6 colour and alpha.
inline std::vector<uint8_t> FromRows(uint32_t w, uint32_t h, int depth, int colourType,
                                     const std::vector<uint8_t>& rows, int level = Z_DEFAULT_COMPRESSION) {
  uLongf zlen = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> z(zlen);
  compress2(z.data(), &zlen, rows.data(), static_cast<uLong>(rows.size()), level);
  z.resize(zlen);
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    PutBe32(png, static_cast<uint32_t>(data.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBe32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
  };
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, w);
  PutBe32(ihdr, h);
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  return png;
}

// An 8-bit colour-and-alpha picture of w x h, every row filtered with
// `filter` but the last, which has `lastFilter` (0 to 4 exist).
inline std::vector<uint8_t> Rgba(uint32_t w, uint32_t h, int filter, int lastFilter,
                                 int level = Z_DEFAULT_COMPRESSION) {
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < h; ++y) {
    rows.push_back(static_cast<uint8_t>(y + 1 == h ? lastFilter : filter));
    for (uint32_t x = 0; x < w * 4; ++x) rows.push_back(static_cast<uint8_t>(x * 7 + y));
  }
  return FromRows(w, h, 8, 6, rows, level);
}

}  // namespace png_bytes
