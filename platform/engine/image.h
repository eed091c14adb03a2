#pragma once
// Images read for their values rather than drawn: heightmaps (8, 16 or 32
// bits per value) and RGB colour maps. Grey PNG/TGA/BMP/PGM files give a
// heightmap (16-bit PNG and PGM keep their 16 bits); colour files (PNG,
// JPEG, BMP, TGA, binary PPM) give an RGB colour map. 32-bit heightmaps use a small raw form of our own:
//   "VHGT", uint32 width, uint32 height, uint32 bytes per value (1, 2 or 4),
//   then width * height values, little-endian, row after row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IVFileStreamManager;

class Image_cl {
 public:
  // One map of the image: its values row after row, in host byte order.
  class Map {
   public:
    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    // 1, 2 or 4 for a heightmap, 3 for a colour map.
    int GetBytesPerValue() const { return m_iBytesPerValue; }
    const uint8_t* GetData() const { return m_Data.data(); }
    size_t GetDataSize() const { return m_Data.size(); }

   private:
    friend class Image_cl;
    int m_iWidth = 0, m_iHeight = 0, m_iBytesPerValue = 0;
    std::vector<uint8_t> m_Data;
  };

  // Largest side accepted, so a hostile header cannot ask for gigabytes.
  static constexpr int kMaxSide = 16384;
  // Largest number of values accepted (8192 x 8192).
  static constexpr int64_t kMaxValues = int64_t{1} << 26;

  explicit Image_cl(int flags = 1) : m_iFlags(flags) {}

  // Reads a file through the stream manager (the engine's default when
  // none). 0 on success; negative when the file is missing (-1), cannot be
  // decoded (-2) or is too large or malformed (-3). A failed load leaves
  // the image empty.
  int Load(const char* file, IVFileStreamManager* manager);
  void Clear();

  int GetWidth() const { return m_iWidth; }
  int GetHeight() const { return m_iHeight; }
  bool HasHeightMap() const { return !m_HeightMaps.empty(); }
  bool HasColorMap() const { return !m_ColorMaps.empty(); }
  int GetHeightMapCount() const { return static_cast<int>(m_HeightMaps.size()); }
  int GetColorMapCount() const { return static_cast<int>(m_ColorMaps.size()); }
  // None for an index without a map.
  const Map* GetHeightMap(int index) const;
  const Map* GetColorMap(int index) const;
  int GetFlags() const { return m_iFlags; }

 private:
  int LoadBytes(const std::vector<uint8_t>& bytes);
  int m_iFlags;
  int m_iWidth = 0, m_iHeight = 0;
  std::vector<Map> m_HeightMaps;
  std::vector<Map> m_ColorMaps;
};

// The pixels of an image to draw or look up (PNG, JPEG, BMP or TGA, the
// formats textures come in) as RGBA, from a host file or from bytes in
// memory. False, nothing filled and what was wrong in `why` (when given),
// when it is of no such format, cannot be decoded, is shorter than the
// pixels its header promises or asks for more than Image_cl's limits: a
// hostile header cannot ask for gigabytes. path is one the engine's lookup
// has just found a regular file (FindExisting): it is not looked at again,
// only what its open gives is checked.
bool LoadRgbaFile(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba,
                  std::string* why = nullptr);
bool LoadRgbaBytes(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint8_t>* rgba,
                   std::string* why = nullptr);
