#pragma once
// The decoder of the texture formats (PNG, JPEG, BMP, TGA): the image
// library, compiled into image_decode.cpp with the rest of the engine's
// flags (so the sanitizers and the fuzzers see inside it) and with only
// those formats, behind a check of each file's header. Image_cl and the
// RGBA loads of image.h go through it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image_decode {

struct Header {
  int width = 0, height = 0;
  // Samples a pixel in the file (1 grey, 2 grey and alpha, 3 colour, 4
  // colour and alpha; a palette counts as its colours).
  int channels = 0;
  // Whether the samples keep 16 bits (PNG only).
  bool sixteenBit = false;
};

// The header of a picture in one of the texture formats whose size is
// within Image_cl's limits and whose bytes can hold the pixels it
// promises. False, with what was wrong in `why` (when given), for anything
// else; nothing is decoded.
bool ReadHeader(const std::uint8_t* data, std::size_t size, Header* header, std::string* why);

// The pixels of a picture whose header ReadHeader read: `channels` samples
// a pixel (1 to 4), of 16 bits in host order when `sixteenBit` (from a
// 16-bit file only) or else 8, rows top to bottom. False, with what was
// wrong in `why`, and `out` untouched, when the library refuses the bytes
// or they decode to another size than the header's.
bool Decode(const std::uint8_t* data, std::size_t size, const Header& header, int channels, bool sixteenBit,
            std::vector<std::uint8_t>* out, std::string* why);

}  // namespace image_decode
