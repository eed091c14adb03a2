#include "platform/engine/image.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

#include <stb_image.h>
#include <zlib.h>

#include "platform/base/load_phases.h"
#include "platform/engine/file_stream.h"

namespace {
// Files above this are refused before they are read whole.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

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

// The image library reads more formats than textures come in, and some of
// its readers trust a header's sizes further than the bytes go. So only
// the texture formats reach it (PNG, JPEG, BMP, TGA), each known by its
// own header before the library sees a byte, and only when the bytes can
// hold the pixels that header promises. The library still decodes; this
// only decides what it is given.
bool PngFits(const uint8_t* d, size_t size, int64_t* w, int64_t* h) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The signature, then the header chunk, which has to come first.
  if (size < 33 || std::memcmp(d, kSignature, 8) != 0) return false;
  if (ReadBe32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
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
    default: return false;
  }
  const bool depthOk = type == 0 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
                       : type == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                                   : (depth == 8 || depth == 16);
  if (!depthOk || d[26] != 0 || d[27] != 0 || d[28] > 1) return false;
  if (!SizeAllowed(*w, *h)) return false;
  // The filtered rows the pixels take, each with its filter byte; an
  // interlaced image stores its seven passes one after another.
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
    for (const auto& p : kPass)
      raw += rows((*w - p[0] + p[2] - 1) / p[2], (*h - p[1] + p[3] - 1) / p[3]);
  }
  // Deflate expands at most 1032 to 1: fewer compressed bytes than that
  // cannot hold every row.
  if (raw > static_cast<int64_t>(size) * 1032) return false;

  // Every chunk lies within the file (the library grows its buffer to a
  // chunk's declared length before it reads a byte of it), and the image
  // data, its chunks joined, inflates to no more than those rows and ends
  // (the library's inflater, once past the data, reads zeros and can go on
  // producing pixels without end).
  std::vector<uint8_t> packed;
  bool ended = false;
  for (size_t at = 8; !ended;) {
    if (size - at < 12) return false;
    const uint32_t length = ReadBe32(d + at);
    if (length > size - at - 12) return false;
    if (std::memcmp(d + at + 4, "IDAT", 4) == 0) packed.insert(packed.end(), d + at + 8, d + at + 8 + length);
    ended = std::memcmp(d + at + 4, "IEND", 4) == 0;
    at += 12 + size_t{length};
  }
  if (packed.empty()) return false;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = packed.data();
  stream.avail_in = static_cast<uInt>(packed.size());
  uint8_t scratch[16384];
  int64_t produced = 0;
  int result = Z_OK;
  while (result == Z_OK && produced <= raw) {
    stream.next_out = scratch;
    stream.avail_out = sizeof scratch;
    result = inflate(&stream, Z_NO_FLUSH);
    produced += static_cast<int64_t>(sizeof scratch - stream.avail_out);
    // Input used up without the stream's end: the data is cut short.
    if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) break;
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END && produced <= raw;
}

bool BmpFits(const uint8_t* d, size_t size, int64_t* w, int64_t* h) {
  if (size < 26 || d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t offset = ReadLe32(d + 10), headerSize = ReadLe32(d + 14);
  int bits = 0;
  if (headerSize == 12) {
    *w = ReadLe16(d + 18);
    *h = ReadLe16(d + 20);
    if (ReadLe16(d + 22) != 1) return false;
    bits = static_cast<int>(ReadLe16(d + 24));
  } else if (headerSize == 40 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    if (size < 14 + 40) return false;
    *w = static_cast<int32_t>(ReadLe32(d + 18));
    *h = static_cast<int32_t>(ReadLe32(d + 22));
    if (*h < 0) *h = -*h;  // rows stored top-down
    if (ReadLe16(d + 26) != 1) return false;
    bits = static_cast<int>(ReadLe16(d + 28));
    // Uncompressed, with or without channel masks: the library reads no
    // run-length bitmaps.
    const uint32_t compression = ReadLe32(d + 30);
    if (compression != 0 && compression != 3) return false;
  } else {
    return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (!SizeAllowed(*w, *h)) return false;
  // The pixels start at the offset the file header gives, after the
  // headers, and every row, padded to four bytes, is there.
  const int64_t stride = (*w * bits + 31) / 32 * 4;
  return offset >= 14 + headerSize && offset <= size && stride * *h <= static_cast<int64_t>(size - offset);
}

// TGA has no signature: every header field has to hold a value the format
// defines. The colour-map type (second byte) is 0 or 1, which no other
// format the library knows starts with, so these bytes go to its TGA
// reader and nowhere else.
bool TgaFits(const uint8_t* d, size_t size, int64_t* w, int64_t* h) {
  if (size < 18) return false;
  const int idLength = d[0], mapType = d[1], type = d[2];
  const uint32_t mapLength = ReadLe16(d + 5);
  const int mapBits = d[7], bits = d[16], descriptor = d[17];
  *w = ReadLe16(d + 12);
  *h = ReadLe16(d + 14);
  if (mapType == 1) {
    if (type != 1 && type != 9) return false;
    if (mapLength == 0 || (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)) return false;
    if (bits != 8 && bits != 16) return false;
  } else if (mapType == 0) {
    if (ReadLe16(d + 3) != 0 || mapLength != 0 || mapBits != 0) return false;
    if (type == 2 || type == 10) {
      if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
    } else if (type == 3 || type == 11) {
      if (bits != 8 && bits != 16) return false;
    } else {
      return false;
    }
  } else {
    return false;
  }
  // Interleaved rows (the top two bits) are not part of the format any more.
  if ((descriptor & 0xC0) != 0 || (descriptor & 0x0F) > 8) return false;
  if (!SizeAllowed(*w, *h)) return false;
  const int64_t pixelBytes = (bits + 7) / 8;
  const int64_t header = 18 + idLength + int64_t{mapLength} * ((mapBits + 7) / 8);
  const int64_t pixels = *w * *h;
  // Run-length packets cover at most 128 pixels, each with its count byte.
  const int64_t data = type >= 9 ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
  return header + data <= static_cast<int64_t>(size);
}

bool JpegFits(const uint8_t* d, size_t size, int64_t* w, int64_t* h) {
  if (size < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF) return false;
  int iw = 0, ih = 0, channels = 0;
  if (!stbi_info_from_memory(d, static_cast<int>(size), &iw, &ih, &channels)) return false;
  *w = iw;
  *h = ih;
  if (!SizeAllowed(*w, *h)) return false;
  // Every 8 x 8 block of the first component codes at least one bit; the
  // library makes up missing data as zeros, so a short file would
  // otherwise decode to a full-sized picture.
  const int64_t blocks = ((*w + 7) / 8) * ((*h + 7) / 8);
  return blocks / 8 <= static_cast<int64_t>(size);
}

// The size of a texture file in one of those formats whose bytes hold what
// its header promises; false for anything else.
bool TextureSize(const uint8_t* data, size_t size, int* width, int* height) {
  if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) return false;
  int64_t w = 0, h = 0;
  bool fits = false;
  if (size >= 2 && data[0] == 0x89 && data[1] == 'P') {
    fits = PngFits(data, size, &w, &h);
  } else if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    fits = JpegFits(data, size, &w, &h);
  } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    fits = BmpFits(data, size, &w, &h);
  } else {
    fits = TgaFits(data, size, &w, &h);
  }
  if (!fits) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// A binary grey (P5) or colour (P6) portable-map file, read here rather
// than by the image library: grey ones are a simple heightmap form. P5 with
// a maximum above 255 keeps two bytes, most significant first, per value.
struct PortableMap {
  int width = 0, height = 0, channels = 0, bytesPerValue = 0;
  const uint8_t* values = nullptr;
};

bool ReadPortableMap(const std::vector<uint8_t>& bytes, PortableMap* map) {
  if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) return false;
  size_t at = 2;
  int64_t fields[3] = {0, 0, 0};
  for (int64_t& field : fields) {
    // Whitespace and comments, then at least one digit.
    for (;;) {
      if (at >= bytes.size()) return false;
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(bytes[at])) {
        ++at;
      } else {
        break;
      }
    }
    if (!std::isdigit(bytes[at])) return false;
    while (at < bytes.size() && std::isdigit(bytes[at])) {
      field = field * 10 + (bytes[at++] - '0');
      if (field > 1000000) return false;
    }
  }
  // One whitespace byte ends the header.
  if (at >= bytes.size() || !std::isspace(bytes[at])) return false;
  ++at;
  const int64_t w = fields[0], h = fields[1], maximum = fields[2];
  map->channels = bytes[1] == '5' ? 1 : 3;
  if (!SizeAllowed(w, h) || maximum < 1 || maximum > (map->channels == 1 ? 65535 : 255)) return false;
  map->bytesPerValue = maximum > 255 ? 2 : 1;
  if (static_cast<int64_t>(bytes.size() - at) < w * h * map->channels * map->bytesPerValue) return false;
  map->width = static_cast<int>(w);
  map->height = static_cast<int>(h);
  map->values = bytes.data() + at;
  return true;
}
}  // namespace

void Image_cl::Clear() {
  m_iWidth = m_iHeight = 0;
  m_HeightMaps.clear();
  m_ColorMaps.clear();
}

const Image_cl::Map* Image_cl::GetHeightMap(int index) const {
  return index >= 0 && index < GetHeightMapCount() ? &m_HeightMaps[static_cast<size_t>(index)] : nullptr;
}

const Image_cl::Map* Image_cl::GetColorMap(int index) const {
  return index >= 0 && index < GetColorMapCount() ? &m_ColorMaps[static_cast<size_t>(index)] : nullptr;
}

int Image_cl::Load(const char* file, IVFileStreamManager* manager) {
  Clear();
  if (!manager) manager = VBase_GetFileStreamManager();
  IVFileInStream* in = file && *file ? manager->Open(file) : nullptr;
  if (!in) return -1;
  int64_t size = in->GetSize();
  if (size <= 0 || size > kMaxFileBytes) {
    in->Close();
    return -3;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t got = in->Read(bytes.data(), bytes.size());
  in->Close();
  if (got != bytes.size()) return -2;
  int result = LoadBytes(bytes);
  if (result < 0) Clear();
  return result;
}

int Image_cl::LoadBytes(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "VHGT", 4) == 0) {
    if (bytes.size() < 16) return -3;
    uint32_t w = ReadLe32(&bytes[4]), h = ReadLe32(&bytes[8]), bpv = ReadLe32(&bytes[12]);
    if (!SizeAllowed(w, h)) return -3;
    if (bpv != 1 && bpv != 2 && bpv != 4) return -3;
    size_t count = size_t{w} * h;
    if (bytes.size() - 16 != count * bpv) return -3;
    Map map;
    map.m_iWidth = static_cast<int>(w);
    map.m_iHeight = static_cast<int>(h);
    map.m_iBytesPerValue = static_cast<int>(bpv);
    map.m_Data.resize(count * bpv);
    const uint8_t* src = bytes.data() + 16;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* v = src + i * bpv;
      uint8_t* out = map.m_Data.data() + i * bpv;
      if (bpv == 1) {
        out[0] = v[0];
      } else if (bpv == 2) {
        uint16_t x = static_cast<uint16_t>(v[0] | (v[1] << 8));
        std::memcpy(out, &x, 2);
      } else {
        uint32_t x = ReadLe32(v);
        std::memcpy(out, &x, 4);
      }
    }
    m_iWidth = map.m_iWidth;
    m_iHeight = map.m_iHeight;
    m_HeightMaps.push_back(std::move(map));
    return 0;
  }

  PortableMap portable;
  if (ReadPortableMap(bytes, &portable)) {
    Map map;
    map.m_iWidth = portable.width;
    map.m_iHeight = portable.height;
    const size_t count = static_cast<size_t>(portable.width) * static_cast<size_t>(portable.height);
    if (portable.channels == 1 && portable.bytesPerValue == 2) {
      map.m_iBytesPerValue = 2;
      map.m_Data.resize(count * 2);
      for (size_t i = 0; i < count; ++i) {
        const uint16_t v = static_cast<uint16_t>((portable.values[2 * i] << 8) | portable.values[2 * i + 1]);
        std::memcpy(map.m_Data.data() + 2 * i, &v, 2);
      }
    } else {
      map.m_iBytesPerValue = portable.channels;
      map.m_Data.assign(portable.values, portable.values + count * static_cast<size_t>(portable.channels));
    }
    (portable.channels == 1 ? m_HeightMaps : m_ColorMaps).push_back(std::move(map));
    m_iWidth = portable.width;
    m_iHeight = portable.height;
    return 0;
  }

  const auto* data = bytes.data();
  int w = 0, h = 0, channels = 0;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return -3;
  if (!TextureSize(data, bytes.size(), &w, &h)) return -2;
  const int len = static_cast<int>(bytes.size());
  int infoW = 0, infoH = 0;
  if (!stbi_info_from_memory(data, len, &infoW, &infoH, &channels) || infoW != w || infoH != h) return -2;
  Map map;
  map.m_iWidth = w;
  map.m_iHeight = h;
  size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  int gotW = 0, gotH = 0, gotN = 0;
  if (channels <= 2) {
    // Grey (with or without alpha): the grey channel is the height.
    if (stbi_is_16_bit_from_memory(data, len)) {
      stbi_us* px = stbi_load_16_from_memory(data, len, &gotW, &gotH, &gotN, 1);
      if (!px) return -2;
      if (gotW == w && gotH == h) {
        map.m_iBytesPerValue = 2;
        map.m_Data.resize(count * 2);
        std::memcpy(map.m_Data.data(), px, count * 2);
      }
      stbi_image_free(px);
    } else {
      stbi_uc* px = stbi_load_from_memory(data, len, &gotW, &gotH, &gotN, 1);
      if (!px) return -2;
      if (gotW == w && gotH == h) {
        map.m_iBytesPerValue = 1;
        map.m_Data.assign(px, px + count);
      }
      stbi_image_free(px);
    }
    // The size checked is the size the pixels were copied at.
    if (map.m_Data.empty()) return -2;
    m_HeightMaps.push_back(std::move(map));
  } else {
    stbi_uc* px = stbi_load_from_memory(data, len, &gotW, &gotH, &gotN, 3);
    if (!px) return -2;
    if (gotW == w && gotH == h) {
      map.m_iBytesPerValue = 3;
      map.m_Data.assign(px, px + count * 3);
    }
    stbi_image_free(px);
    if (map.m_Data.empty()) return -2;
    m_ColorMaps.push_back(std::move(map));
  }
  m_iWidth = w;
  m_iHeight = h;
  return 0;
}

bool LoadRgbaBytes(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint8_t>* rgba) {
  int w = 0, h = 0;
  if (!TextureSize(data, size, &w, &h)) return false;
  int gotW = 0, gotH = 0, gotN = 0;
  stbi_uc* px = stbi_load_from_memory(data, static_cast<int>(size), &gotW, &gotH, &gotN, 4);
  if (!px) return false;
  // The size checked above is the size the pixels are copied at.
  const bool asChecked = gotW == w && gotH == h;
  if (asChecked) rgba->assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(px);
  if (!asChecked) return false;
  *width = w;
  *height = h;
  return true;
}

bool LoadRgbaFile(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba) {
  const load_phases::Timer timer(load_phases::Phase::Textures);
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  load_phases::FileOpened(path, size);
  if (size <= 0 || size > kMaxFileBytes) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
  return LoadRgbaBytes(bytes.data(), bytes.size(), width, height, rgba);
}
