#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "platform/engine/vision.h"
#include "tests/support/temp_dir.h"

namespace {
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void Put32(std::vector<uint8_t>& out, uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
}

// Our raw heightmap form: "VHGT", width, height, bytes per value, values.
std::vector<uint8_t> Raw(uint32_t w, uint32_t h, uint32_t bpv, const std::vector<uint32_t>& values) {
  std::vector<uint8_t> out{'V', 'H', 'G', 'T'};
  Put32(out, w, false);
  Put32(out, h, false);
  Put32(out, bpv, false);
  for (uint32_t v : values)
    for (uint32_t i = 0; i < bpv; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

// A 16-bit greyscale PNG, built by hand since the image writer only makes
// 8-bit files.
std::vector<uint8_t> Png16(uint32_t w, uint32_t h, const std::vector<uint16_t>& values) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < w; ++x) {
      raw.push_back(static_cast<uint8_t>(values[y * w + x] >> 8));
      raw.push_back(static_cast<uint8_t>(values[y * w + x]));
    }
  }
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(zlen);
  compress(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(zlen);
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    Put32(png, static_cast<uint32_t>(data.size()), true);
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Put32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))), true);
  };
  std::vector<uint8_t> ihdr;
  Put32(ihdr, w, true);
  Put32(ihdr, h, true);
  ihdr.insert(ihdr.end(), {16, 0, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  return png;
}

uint32_t ValueAt(const Image_cl::Map* map, int i) {
  uint32_t v = 0;
  const uint8_t* p = map->GetData() + static_cast<size_t>(i) * map->GetBytesPerValue();
  if (map->GetBytesPerValue() == 1) v = p[0];
  if (map->GetBytesPerValue() == 2) {
    uint16_t x;
    std::memcpy(&x, p, 2);
    v = x;
  }
  if (map->GetBytesPerValue() == 4) std::memcpy(&v, p, 4);
  return v;
}

class ImageTest : public ::testing::Test {
 protected:
  TempDir dir{"velmora-image"};
  void SetUp() override {
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(dir.path.c_str());
  }
  void TearDown() override { Vision::File.RemoveAllDataDirectories(); }
};
}  // namespace

TEST_F(ImageTest, HeightmapsKeepTheirBitsPerValue) {
  std::vector<uint8_t> grey8{0, 128, 255, 7, 9, 200};
  stbi_write_png(dir.File("grey8.png").c_str(), 3, 2, 1, grey8.data(), 3);
  WriteBytes(dir.File("grey16.png"), Png16(3, 2, {0, 1, 256, 65535, 4660, 30000}));
  WriteBytes(dir.File("raw8.tex"), Raw(3, 2, 1, {0, 1, 2, 3, 4, 255}));
  WriteBytes(dir.File("raw16.tex"), Raw(3, 2, 2, {0, 65535, 2, 3, 4, 5}));
  WriteBytes(dir.File("raw32.tex"), Raw(3, 2, 4, {0, 0xFFFFFFFFu, 0x80000000u, 3, 4, 5}));

  struct Case {
    const char* file;
    int bytesPerValue;
    std::vector<uint32_t> values;
  } cases[] = {
      {"grey8.png", 1, {0, 128, 255, 7, 9, 200}},
      {"GREY16.PNG", 2, {0, 1, 256, 65535, 4660, 30000}},
      {"raw8.tex", 1, {0, 1, 2, 3, 4, 255}},
      {"raw16.tex", 2, {0, 65535, 2, 3, 4, 5}},
      {"raw32.tex", 4, {0, 0xFFFFFFFFu, 0x80000000u, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Image_cl image(1);
    ASSERT_EQ(image.Load(c.file, Vision::File.GetManager()), 0);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    ASSERT_TRUE(image.HasHeightMap());
    EXPECT_FALSE(image.HasColorMap());
    const auto* map = image.GetHeightMap(0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetBytesPerValue(), c.bytesPerValue);
    ASSERT_EQ(map->GetDataSize(), 6u * c.bytesPerValue);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ValueAt(map, i), c.values[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(image.GetHeightMap(1), nullptr);
  }
}

TEST_F(ImageTest, ColourFilesGiveAnRgbColourMap) {
  std::vector<uint8_t> rgba{10, 20, 30, 0, 40, 50, 60, 255};
  stbi_write_png(dir.File("colour.png").c_str(), 2, 1, 4, rgba.data(), 8);
  Image_cl image;
  ASSERT_EQ(image.Load("colour.png", nullptr), 0);
  EXPECT_FALSE(image.HasHeightMap());
  ASSERT_TRUE(image.HasColorMap());
  const auto* map = image.GetColorMap(0);
  EXPECT_EQ(map->GetBytesPerValue(), 3);
  std::vector<uint8_t> got(map->GetData(), map->GetData() + map->GetDataSize());
  EXPECT_EQ(got, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
}

TEST_F(ImageTest, BadFilesFailAndLeaveTheImageEmpty) {
  std::vector<uint8_t> full = Raw(2, 2, 2, {1, 2, 3, 4});
  std::vector<uint8_t> shortData(full.begin(), full.end() - 1);
  std::vector<uint8_t> longData = full;
  longData.push_back(0);
  WriteBytes(dir.File("short.tex"), shortData);
  WriteBytes(dir.File("long.tex"), longData);
  WriteBytes(dir.File("bpv3.tex"), Raw(1, 1, 3, {1}));
  WriteBytes(dir.File("zero.tex"), Raw(0, 5, 1, {}));
  WriteBytes(dir.File("huge.tex"), Raw(100000, 100000, 4, {}));
  WriteBytes(dir.File("header.tex"), {'V', 'H', 'G', 'T', 1, 0});
  WriteBytes(dir.File("garbage.tex"), {1, 2, 3, 4, 5, 6, 7, 8, 9});
  WriteBytes(dir.File("empty.tex"), {});
  std::vector<uint8_t> png = Png16(2, 2, {1, 2, 3, 4});
  WriteBytes(dir.File("cut.png"), std::vector<uint8_t>(png.begin(), png.begin() + 40));

  WriteBytes(dir.File("good.tex"), Raw(1, 1, 1, {9}));
  for (const char* file : {"missing.tex", "short.tex", "long.tex", "bpv3.tex", "zero.tex", "huge.tex", "header.tex",
                           "garbage.tex", "empty.tex", "cut.png"}) {
    SCOPED_TRACE(file);
    Image_cl image;
    ASSERT_EQ(image.Load("good.tex", nullptr), 0);
    EXPECT_LT(image.Load(file, nullptr), 0);
    EXPECT_FALSE(image.HasHeightMap());
    EXPECT_FALSE(image.HasColorMap());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeightMap(0), nullptr);
  }
}
