#include "platform/engine/image.h"

#include <cstring>
#include <fstream>

#include <stb_image.h>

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

  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return -3;
  const auto* data = bytes.data();
  int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &channels)) return -2;
  if (!SizeAllowed(w, h)) return -3;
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
      map.m_iBytesPerValue = 2;
      map.m_Data.resize(count * 2);
      std::memcpy(map.m_Data.data(), px, count * 2);
      stbi_image_free(px);
    } else {
      stbi_uc* px = stbi_load_from_memory(data, len, &gotW, &gotH, &gotN, 1);
      if (!px) return -2;
      map.m_iBytesPerValue = 1;
      map.m_Data.assign(px, px + count);
      stbi_image_free(px);
    }
    m_HeightMaps.push_back(std::move(map));
  } else {
    stbi_uc* px = stbi_load_from_memory(data, len, &gotW, &gotH, &gotN, 3);
    if (!px) return -2;
    map.m_iBytesPerValue = 3;
    map.m_Data.assign(px, px + count * 3);
    stbi_image_free(px);
    m_ColorMaps.push_back(std::move(map));
  }
  m_iWidth = w;
  m_iHeight = h;
  return 0;
}

bool LoadRgbaBytes(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint8_t>* rgba) {
  if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) return false;
  const int len = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &channels)) return false;
  if (!SizeAllowed(w, h)) return false;
  int gotW = 0, gotH = 0, gotN = 0;
  stbi_uc* px = stbi_load_from_memory(data, len, &gotW, &gotH, &gotN, 4);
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
