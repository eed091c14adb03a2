/*
 * Turns image bytes into heightmaps and colour maps held by Image_cl, or into a plain RGBA buffer.
 * Load empties the object, reads a whole stream and hands the bytes to LoadBytes, which tries the
 * raw "VHGT" form, then binary portable maps, then the formats image_decode accepts. LoadBytes
 * stores a map and the image size only once the map is complete. LoadRgbaFile and LoadRgbaBytes
 * keep no state and share only the header check and decoder with that path.
 */
#include "platform/engine/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/load_phases.h"
#include "platform/engine/file_stream.h"
#include "platform/engine/image_decode.h"
#include "platform/win32/name_gate.h"

namespace {
// Files above this are refused before they are read whole.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

// Whether an image of that size is within the limits of Image_cl.
bool SizeAllowed(int64_t w, int64_t h) {
  // The side checks come first, so the product is at most 2^28 and cannot overflow. 16384 x 4096
  // is exactly 2^26 and passes; 16384 x 16384 passes the side checks but fails on the product.
  return w > 0 && h > 0 && w <= Image_cl::kMaxSide && h <= Image_cl::kMaxSide && w * h <= Image_cl::kMaxValues;
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A binary grey (P5) or colour (P6) portable-map file, read here rather
// than by the image library: grey ones are a simple heightmap form. P5 with
// a maximum above 255 keeps two bytes, most significant first, per value.
struct PortableMap {
  int width = 0, height = 0, channels = 0, bytesPerValue = 0;
  // Points into the vector given to ReadPortableMap, so it is valid only while that vector lives
  // unchanged.
  const uint8_t* values = nullptr;
};

// Some fields of map may already be written when this returns false, so callers may use it only
// after true.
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
      // Checked after each digit, so a long run of digits stops here before the field can
      // overflow.
      if (field > 1000000) return false;
    }
  }
  // One whitespace byte ends the header.
  if (at >= bytes.size() || !std::isspace(bytes[at])) return false;
  // Exactly one byte is skipped, because the first value may itself look like whitespace: a grey
  // value of 10 is a newline.
  ++at;
  const int64_t w = fields[0], h = fields[1], maximum = fields[2];
  map->channels = bytes[1] == '5' ? 1 : 3;
  if (!SizeAllowed(w, h) || maximum < 1 || maximum > (map->channels == 1 ? 65535 : 255)) return false;
  map->bytesPerValue = maximum > 255 ? 2 : 1;
  // Extra bytes after the values are accepted. A 4 x 2 grey map with maximum 65535 needs 4 * 2 * 1
  // * 2 = 16 bytes.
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

// The pointer leads into the image's own vector, so a later Clear or Load makes it invalid.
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
  if (in->GetSize() <= 0) {
    in->Close();
    return -3;
  }
  std::vector<uint8_t> bytes;
  const whole_file::Result read = ReadWholeStream(*in, kMaxFileBytes, bytes);
  // Closed before the outcome is looked at, so no return below leaves the stream open.
  in->Close();
  if (read.outcome == whole_file::Outcome::kTooLarge) return -3;
  if (!read.Whole()) return -2;
  int result = LoadBytes(bytes);
  if (result < 0) Clear();
  return result;
}

// Appends to the map lists without emptying them, so it relies on Load having called Clear.
int Image_cl::LoadBytes(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "VHGT", 4) == 0) {
    if (bytes.size() < 16) return -3;
    uint32_t w = ReadLe32(&bytes[4]), h = ReadLe32(&bytes[8]), bpv = ReadLe32(&bytes[12]);
    if (!SizeAllowed(w, h)) return -3;
    if (bpv != 1 && bpv != 2 && bpv != 4) return -3;
    size_t count = size_t{w} * h;
    // The size must match exactly, trailing bytes included: 3 x 2 values of 2 bytes make a 28-byte
    // file. The check for 16 bytes above keeps the subtraction from wrapping.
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
        // The file's low byte comes first: 0x34 0x12 becomes 0x1234, which memcpy then stores in
        // host order.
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
        // Here the high byte comes first: 0x01 0x02 becomes 258. Values are not rescaled to the
        // file's maximum.
        const uint16_t v = static_cast<uint16_t>((portable.values[2 * i] << 8) | portable.values[2 * i + 1]);
        std::memcpy(map.m_Data.data() + 2 * i, &v, 2);
      }
    } else {
      // With one byte per channel, the channel count is also the bytes per value: 1 for grey, 3
      // for colour.
      map.m_iBytesPerValue = portable.channels;
      map.m_Data.assign(portable.values, portable.values + count * static_cast<size_t>(portable.channels));
    }
    (portable.channels == 1 ? m_HeightMaps : m_ColorMaps).push_back(std::move(map));
    m_iWidth = portable.width;
    m_iHeight = portable.height;
    return 0;
  }

  image_decode::Header header;
  if (!image_decode::ReadHeader(bytes.data(), bytes.size(), &header, nullptr)) return -2;
  Map map;
  map.m_iWidth = header.width;
  map.m_iHeight = header.height;
  // Grey (with or without alpha) gives a heightmap, its grey channel the
  // height, 16-bit files keeping their 16 bits; colour gives a colour map.
  const bool grey = header.channels <= 2;
  // Has to agree with the channels and depth asked of Decode below: 16-bit grey gives 1 * 2 bytes,
  // colour 3 * 1, as 16-bit colour is taken at 8 bits.
  map.m_iBytesPerValue = grey ? (header.sixteenBit ? 2 : 1) : 3;
  if (!image_decode::Decode(bytes.data(), bytes.size(), header, grey ? 1 : 3, grey && header.sixteenBit, &map.m_Data,
                            nullptr))
    return -2;
  (grey ? m_HeightMaps : m_ColorMaps).push_back(std::move(map));
  m_iWidth = header.width;
  m_iHeight = header.height;
  return 0;
}

// Decodes into a local buffer and writes the outputs only after both steps succeed, so a failure
// leaves the caller's values alone. Four channels are always requested, so a 2 x 2 picture gives
// 16 bytes.
bool LoadRgbaBytes(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint8_t>* rgba,
                   std::string* why) {
  image_decode::Header header;
  std::vector<uint8_t> pixels;
  if (!image_decode::ReadHeader(data, size, &header, why) ||
      !image_decode::Decode(data, size, header, 4, false, &pixels, why))
    return false;
  *rgba = std::move(pixels);
  *width = header.width;
  *height = header.height;
  return true;
}

bool LoadRgbaFile(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba, std::string* why) {
  const load_phases::Timer timer(load_phases::Phase::Textures);
  std::string scratch;
  // Lets every failure below write its reason without testing for null.
  if (!why) why = &scratch;
  // Through the gate, after the lookup's look: only a regular file is
  // opened, and nothing there can make the open wait (what it refuses, it
  // names).
  struct stat st;
  const int fd = name_gate::OpenLooked(path, name_gate::Kind::kFile, O_RDONLY, 0, &st);
  if (fd < 0) {
    *why = "it cannot be opened";
    return false;
  }
  const int64_t size = static_cast<int64_t>(st.st_size);
  load_phases::FileOpened(path, size);
  std::vector<uint8_t> bytes;
  // An empty file skips the read; its default Result is never consulted, because the check after
  // the close tests size first. Closing before any check keeps the descriptor from leaking on the
  // failure returns.
  const whole_file::Result read =
      size > 0 ? whole_file::ReadDescriptor(fd, size, kMaxFileBytes, bytes) : whole_file::Result{};
  ::close(fd);
  if (size <= 0 || read.outcome == whole_file::Outcome::kTooLarge) {
    *why = size <= 0 ? "it is empty" : "it is larger than any picture the engine reads";
    return false;
  }
  if (!read.Whole()) {
    *why = "it cannot be read";
    return false;
  }
  return LoadRgbaBytes(bytes.data(), bytes.size(), width, height, rgba, why);
}
