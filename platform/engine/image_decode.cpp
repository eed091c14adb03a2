#include "platform/engine/image_decode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/engine/image.h"

namespace {
// The largest single buffer the image library may ask for while it decodes
// one picture (set around each decode, on the decoding thread); beyond it
// an allocation fails and the library refuses the picture.
thread_local std::size_t t_allocationLimit = std::numeric_limits<std::size_t>::max();

// Fresh buffers are zeroed: the library reads a Huffman table that a
// JPEG's scan names but never defined from memory it never wrote, and
// indexes its arrays by what it finds there; zeros make such a table
// decode nothing.
void* LimitedMalloc(std::size_t size) { return size <= t_allocationLimit ? std::calloc(1, size) : nullptr; }
void* LimitedRealloc(void* p, std::size_t size) { return size <= t_allocationLimit ? std::realloc(p, size) : nullptr; }
}  // namespace

// The image library from the header Debian ships, compiled into this file
// alone: its functions are private to it, only the formats textures come
// in are built, and its own side limit is the engine's.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS 16384
#define STBI_MALLOC(size) LimitedMalloc(size)
#define STBI_REALLOC(p, size) LimitedRealloc(p, size)
#define STBI_FREE(p) std::free(p)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wtype-limits"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == Image_cl::kMaxSide);

namespace {
using image_decode::Header;

enum class Verdict { kFits, kOtherFormat, kDamagedHeader, kTooLarge, kCutShort };

// Whether an image of that size is within the limits of Image_cl.
bool SizeAllowed(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= Image_cl::kMaxSide && h <= Image_cl::kMaxSide && w * h <= Image_cl::kMaxValues;
}

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint32_t ReadLe16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t ReadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The library reads some formats further than their bytes go (it makes up
// zeros past the end of a BMP, TGA or JPEG and decodes a full-sized
// picture from a cut file), and it asks for memory by a header's word. So
// each file is known by its own header before the library sees a byte,
// and reaches it only when its bytes can hold the pixels that header
// promises. What the library checks itself (a PNG's filters, checksums
// and compressed data, a JPEG's codes) is left to it.
Verdict PngFits(const uint8_t* d, size_t size, int64_t* w, int64_t* h) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(d, kSignature, 8) != 0) return Verdict::kOtherFormat;
  // The header chunk, which has to come first.
  if (size < 33 || ReadBe32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) return Verdict::kDamagedHeader;
  *w = ReadBe32(d + 16);
  *h = ReadBe32(d + 20);
  const int depth = d[24], type = d[25];
  int samples = 0;
  switch (type) {
    case 0: samples = 1; break;
    case 2: samples = 3; break;
    case 3: samples = 1; break;
    case 4: samples = 2; break;
    case 6: samples = 4; break;
    default: return Verdict::kDamagedHeader;
  }
  const bool depthOk = type == 0   ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
                       : type == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                                   : (depth == 8 || depth == 16);
  if (!depthOk || d[26] != 0 || d[27] != 0 || d[28] > 1) return Verdict::kDamagedHeader;
  if (!SizeAllowed(*w, *h)) return Verdict::kTooLarge;
  // The filtered rows the pixels take, each with its filter byte; an
  // interlaced image stores its seven passes one after another. Deflate
  // expands at most 1032 to 1: fewer compressed bytes than that cannot
  // hold every row.
  const int64_t bitsPerPixel = int64_t{samples} * depth;
  auto rows = [bitsPerPixel](int64_t width, int64_t height) {
    return width > 0 && height > 0 ? height * (1 + (width * bitsPerPixel + 7) / 8) : 0;
  };
  int64_t raw = 0;
  if (d[28] == 0) {
    raw = rows(*w, *h);
  } else {
    static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : kPass) raw += rows((*w - p[0] + p[2] - 1) / p[2], (*h - p[1] + p[3] - 1) / p[3]);
  }
  if (raw > static_cast<int64_t>(size) * 1032) return Verdict::kCutShort;
  // Every chunk lies within the file, up to the end chunk: the library
  // grows its buffer to an image-data chunk's declared length before it
  // reads a byte of it. Only the chunks' headers are read here; their data
  // is the library's to check and inflate.
  for (size_t at = 8;;) {
    if (size - at < 12) return Verdict::kCutShort;
    const uint32_t length = ReadBe32(d + at);
    if (length > size - at - 12) return Verdict::kCutShort;
    if (std::memcmp(d + at + 4, "IEND", 4) == 0) return Verdict::kFits;
    at += 12 + size_t{length};
  }
}

Verdict BmpFits(const uint8_t* d, size_t size, int64_t* w, int64_t* h) {
  if (size < 26) return Verdict::kCutShort;
  const uint32_t offset = ReadLe32(d + 10), headerSize = ReadLe32(d + 14);
  int bits = 0;
  if (headerSize == 12) {
    *w = ReadLe16(d + 18);
    *h = ReadLe16(d + 20);
    if (ReadLe16(d + 22) != 1) return Verdict::kDamagedHeader;
    bits = static_cast<int>(ReadLe16(d + 24));
  } else if (headerSize == 40 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    if (size < 14 + 40) return Verdict::kCutShort;
    *w = static_cast<int32_t>(ReadLe32(d + 18));
    *h = static_cast<int32_t>(ReadLe32(d + 22));
    if (*h < 0) *h = -*h;  // rows stored top-down
    if (ReadLe16(d + 26) != 1) return Verdict::kDamagedHeader;
    bits = static_cast<int>(ReadLe16(d + 28));
    // Uncompressed, with or without channel masks: the library reads no
    // run-length bitmaps.
    const uint32_t compression = ReadLe32(d + 30);
    if (compression != 0 && compression != 3) return Verdict::kDamagedHeader;
  } else {
    return Verdict::kDamagedHeader;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return Verdict::kDamagedHeader;
  if (!SizeAllowed(*w, *h)) return Verdict::kTooLarge;
  // The pixels start at the offset the file header gives, after the
  // headers, and every row, padded to four bytes, is there.
  const int64_t stride = (*w * bits + 31) / 32 * 4;
  if (offset < 14 + headerSize) return Verdict::kDamagedHeader;
  return offset <= size && stride * *h <= static_cast<int64_t>(size - offset) ? Verdict::kFits : Verdict::kCutShort;
}

// TGA has no signature: every header field has to hold a value the format
// defines. The colour-map type (second byte) is 0 or 1, which no other
// format the library knows starts with, so these bytes go to its TGA
// reader and nowhere else.
Verdict TgaFits(const uint8_t* d, size_t size, int64_t* w, int64_t* h) {
  if (size < 18) return Verdict::kOtherFormat;
  const int idLength = d[0], mapType = d[1], type = d[2];
  const uint32_t mapLength = ReadLe16(d + 5);
  const int mapBits = d[7], bits = d[16], descriptor = d[17];
  *w = ReadLe16(d + 12);
  *h = ReadLe16(d + 14);
  if (mapType == 1) {
    if (type != 1 && type != 9) return Verdict::kOtherFormat;
    if (mapLength == 0 || (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32))
      return Verdict::kOtherFormat;
    if (bits != 8 && bits != 16) return Verdict::kOtherFormat;
  } else if (mapType == 0) {
    if (ReadLe16(d + 3) != 0 || mapLength != 0 || mapBits != 0) return Verdict::kOtherFormat;
    if (type == 2 || type == 10) {
      if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return Verdict::kOtherFormat;
    } else if (type == 3 || type == 11) {
      if (bits != 8 && bits != 16) return Verdict::kOtherFormat;
    } else {
      return Verdict::kOtherFormat;
    }
  } else {
    return Verdict::kOtherFormat;
  }
  // Interleaved rows (the top two bits) are not part of the format any more.
  if ((descriptor & 0xC0) != 0 || (descriptor & 0x0F) > 8) return Verdict::kOtherFormat;
  if (!SizeAllowed(*w, *h)) return Verdict::kTooLarge;
  const int64_t pixelBytes = (bits + 7) / 8;
  const int64_t header = 18 + idLength + int64_t{mapLength} * ((mapBits + 7) / 8);
  const int64_t pixels = *w * *h;
  // Run-length packets cover at most 128 pixels, each with its count byte.
  const int64_t data = type >= 9 ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
  return header + data <= static_cast<int64_t>(size) ? Verdict::kFits : Verdict::kCutShort;
}

// Whether every Huffman table a JPEG defines has at most the 256 codes the
// format allows. The library copies a table's codes into arrays of 256
// (and 257 sizes) without counting them: more would write past them.
// The file is walked as the library walks it: segment by segment, each
// skipped by its length, a table segment by the tables it holds; after a
// scan's header, its coded data up to the next marker (in coded data a
// 0xFF is followed by a stuffed zero or a restart marker; any other marker
// ends the scan). Tables before the frame, between the frame and the first
// scan and between scans (as a progressive file has them) are all read
// here, and the bytes inside other segments (an EXIF block, an ICC
// profile, a comment) are never taken for a marker. Where the library
// would stop at a marker it does not know, the walk goes on by its length,
// and where it would stop at a byte that is no marker, the walk looks for
// the next one: it may look at more than the library reads, never at less.
// Past the end the library reads zeros, and so does the walk.
bool JpegTablesFit(const uint8_t* d, size_t size) {
  auto byte = [&](size_t at) -> unsigned { return at < size ? d[at] : 0u; };
  size_t at = 2;  // past the start-of-image marker
  while (at < size) {
    if (d[at] != 0xFF) {
      ++at;  // coded data, or bytes the library would refuse
      continue;
    }
    while (at < size && d[at] == 0xFF) ++at;  // fill bytes
    if (at >= size) break;
    const unsigned marker = d[at++];
    // A stuffed zero in coded data, a restart marker or one without a
    // segment: no length follows.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (marker == 0xD9) break;  // the end of the image: the library reads no further
    const size_t length = byte(at) << 8 | byte(at + 1);
    if (marker != 0xC4) {
      // Any other segment, a scan's header included, is skipped whole; a
      // length too short to count itself gives nothing to skip.
      at += std::max<size_t>(length, 2);
      continue;
    }
    int64_t left = static_cast<int64_t>(length) - 2;
    at += 2;
    while (left > 0 && at < size) {
      const unsigned q = byte(at++);
      if ((q >> 4) > 1 || (q & 15) > 3) break;  // the library stops there too
      int64_t codes = 0;
      for (int i = 0; i < 16; ++i) codes += byte(at++);
      if (codes > 256) return false;
      at += static_cast<size_t>(codes);
      left -= 17 + codes;
    }
  }
  return true;
}

Verdict JpegFits(const uint8_t* d, size_t size, int64_t* w, int64_t* h) {
  if (size < 4 || d[2] != 0xFF) return Verdict::kDamagedHeader;
  if (!JpegTablesFit(d, size)) return Verdict::kDamagedHeader;
  int iw = 0, ih = 0, channels = 0;
  if (!stbi_info_from_memory(d, static_cast<int>(size), &iw, &ih, &channels)) return Verdict::kDamagedHeader;
  *w = iw;
  *h = ih;
  if (!SizeAllowed(*w, *h)) return Verdict::kTooLarge;
  // Every 8 x 8 block of the first component codes at least one bit; the
  // library makes up missing data as zeros, so a short file would
  // otherwise decode to a full-sized picture.
  const int64_t blocks = ((*w + 7) / 8) * ((*h + 7) / 8);
  return blocks / 8 <= static_cast<int64_t>(size) ? Verdict::kFits : Verdict::kCutShort;
}

// Sets the allocation limit for one decode and restores it after.
class AllocationLimit {
 public:
  explicit AllocationLimit(std::size_t limit) : m_Saved(t_allocationLimit) { t_allocationLimit = limit; }
  ~AllocationLimit() { t_allocationLimit = m_Saved; }
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;

 private:
  std::size_t m_Saved;
};

// The largest buffer an honest decode of such a picture asks for: its
// inflated rows (up to 8 bytes a pixel and a filter byte a row) grown once
// by doubling, its compressed data (no more than the file) grown the same
// way, its 16-bit output, and the library's own tables. Image data that
// inflates to far more than its rows (deflate gives up to 1032 bytes a
// byte, and the library takes rows past the last as harmless) or a chunk
// of data the file cannot hold asks for more, and is refused.
std::size_t LimitFor(const Header& header, std::size_t fileSize) {
  const std::size_t w = static_cast<std::size_t>(header.width), h = static_cast<std::size_t>(header.height);
  return 2 * (h * (1 + w * 8)) + 8 * w * h + 2 * fileSize + (std::size_t{4} << 20);
}

std::string LibraryRefusal() {
  const char* reason = stbi_failure_reason();
  if (!reason) return "the image library refuses it";
  if (std::strcmp(reason, "outofmem") == 0) return "its data would decode to far more than its pixels";
  return std::string("the image library refuses it (") + reason + ")";
}
}  // namespace

namespace image_decode {

bool ReadHeader(const uint8_t* data, size_t size, Header* header, std::string* why) {
  std::string scratch;
  if (!why) why = &scratch;
  if (!data || size == 0) {
    *why = "it is empty";
    return false;
  }
  if (size > static_cast<size_t>(INT32_MAX)) {
    *why = "it is larger than any picture the engine reads";
    return false;
  }
  int64_t w = 0, h = 0;
  Verdict verdict = Verdict::kOtherFormat;
  const char* format = "TGA";
  if (size >= 2 && data[0] == 0x89 && data[1] == 'P') {
    format = "PNG";
    verdict = PngFits(data, size, &w, &h);
  } else if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    format = "JPEG";
    verdict = JpegFits(data, size, &w, &h);
  } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    format = "BMP";
    verdict = BmpFits(data, size, &w, &h);
  } else {
    verdict = TgaFits(data, size, &w, &h);
  }
  switch (verdict) {
    case Verdict::kFits: break;
    case Verdict::kOtherFormat: *why = "it is not a PNG, JPEG, BMP or TGA picture"; return false;
    case Verdict::kDamagedHeader: *why = std::string("its ") + format + " header is damaged"; return false;
    case Verdict::kTooLarge:
      *why = "its header asks for " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels, more than a picture may have";
      return false;
    case Verdict::kCutShort:
      *why = "it is cut short: its bytes cannot hold the pixels its header promises";
      return false;
  }
  // The library reads the same header to the same size.
  int infoW = 0, infoH = 0, channels = 0;
  const int len = static_cast<int>(size);
  if (!stbi_info_from_memory(data, len, &infoW, &infoH, &channels) || infoW != w || infoH != h || channels < 1 ||
      channels > 4) {
    *why = LibraryRefusal();
    return false;
  }
  header->width = infoW;
  header->height = infoH;
  header->channels = channels;
  header->sixteenBit = stbi_is_16_bit_from_memory(data, len) != 0;
  return true;
}

bool Decode(const uint8_t* data, size_t size, const Header& header, int channels, bool sixteenBit,
            std::vector<uint8_t>* out, std::string* why) {
  std::string scratch;
  if (!why) why = &scratch;
  if (channels < 1 || channels > 4 || (sixteenBit && !header.sixteenBit)) {
    *why = "it cannot be decoded to that form";
    return false;
  }
  const AllocationLimit limit(LimitFor(header, size));
  const int len = static_cast<int>(size);
  int w = 0, h = 0, n = 0;
  void* pixels = sixteenBit ? static_cast<void*>(stbi_load_16_from_memory(data, len, &w, &h, &n, channels))
                            : static_cast<void*>(stbi_load_from_memory(data, len, &w, &h, &n, channels));
  if (!pixels) {
    *why = LibraryRefusal();
    return false;
  }
  // The size checked is the size the pixels are copied at.
  const bool asChecked = w == header.width && h == header.height;
  if (asChecked) {
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    out->assign(bytes, bytes + static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(channels) *
                                   (sixteenBit ? 2u : 1u));
  } else {
    *why = "it decodes to another size than its header gives";
  }
  stbi_image_free(pixels);
  return asChecked;
}

}  // namespace image_decode
