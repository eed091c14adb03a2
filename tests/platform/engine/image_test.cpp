#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <zlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "platform/engine/vision.h"
#include "tests/platform/engine/png_bytes.h"
#include "tests/support/temp_dir.h"

namespace {
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
  return png_bytes::FromRows(w, h, 16, 0, raw);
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
  // Binary grey maps: a comment in the header, two bytes a value above 255.
  const std::string pgm8 = std::string("P5\n# heights\n3 2\n255\n") + std::string("\0\x80\xff\x07\x09\xc8", 6);
  WriteBytes(dir.File("grey8.pgm"), std::vector<uint8_t>(pgm8.begin(), pgm8.end()));
  const std::string pgm16 = std::string("P5 3 2 65535\n") + std::string("\0\0\0\x01\x01\0\xff\xff\x12\x34\x75\x30", 12);
  WriteBytes(dir.File("grey16.pgm"), std::vector<uint8_t>(pgm16.begin(), pgm16.end()));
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
      {"grey8.pgm", 1, {0, 128, 255, 7, 9, 200}},
      {"grey16.pgm", 2, {0, 1, 256, 65535, 4660, 30000}},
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
  // 6 x 3620 values of two bytes each, one byte of them there: as found,
  // without the blank that ends a header, and with it.
  for (const auto& [file, text] : {std::pair<const char*, std::string>{"cut.pgm", "P56 3620\n555i"},
                                   std::pair<const char*, std::string>{"short.pgm", "P5 6 3620 555\ni"}})
    WriteBytes(dir.File(file), std::vector<uint8_t>(text.begin(), text.end()));
  // 3 x 2 values of two bytes each, cut to half its data: as many bytes as
  // it has values, which a length check that forgot the two bytes a value
  // would take for all of them.
  const std::string half = std::string("P5 3 2 65535\n") + std::string("\0\0\0\x01\x01\0", 6);
  WriteBytes(dir.File("half.pgm"), std::vector<uint8_t>(half.begin(), half.end()));

  WriteBytes(dir.File("good.tex"), Raw(1, 1, 1, {9}));
  for (const char* file : {"missing.tex", "short.tex", "long.tex", "bpv3.tex", "zero.tex", "huge.tex", "header.tex",
                           "garbage.tex", "empty.tex", "cut.png", "cut.pgm", "short.pgm", "half.pgm"}) {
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

namespace {
std::vector<uint8_t> Encoded(const std::function<int(stbi_write_func*, void*)>& write) {
  std::vector<uint8_t> out;
  write(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out);
  return out;
}

// A 16 x 8 picture: a gradient, alpha falling left to right.
constexpr int kW = 16, kH = 8;
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      rgba.insert(rgba.end(),
                  {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 32), 200, static_cast<uint8_t>(255 - x * 8)});
  return rgba;
}

struct TextureFiles {
  std::vector<uint8_t> png, bmp, tga, tgaRuns, jpg;
};

TextureFiles MakeTextureFiles() {
  const std::vector<uint8_t> px = Picture();
  TextureFiles f;
  f.png = Encoded(
      [&](stbi_write_func* fn, void* c) { return stbi_write_png_to_func(fn, c, kW, kH, 4, px.data(), kW * 4); });
  f.bmp = Encoded([&](stbi_write_func* fn, void* c) { return stbi_write_bmp_to_func(fn, c, kW, kH, 4, px.data()); });
  stbi_write_tga_with_rle = 0;
  f.tga = Encoded([&](stbi_write_func* fn, void* c) { return stbi_write_tga_to_func(fn, c, kW, kH, 4, px.data()); });
  stbi_write_tga_with_rle = 1;
  f.tgaRuns =
      Encoded([&](stbi_write_func* fn, void* c) { return stbi_write_tga_to_func(fn, c, kW, kH, 4, px.data()); });
  f.jpg =
      Encoded([&](stbi_write_func* fn, void* c) { return stbi_write_jpg_to_func(fn, c, kW, kH, 4, px.data(), 95); });
  return f;
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t keep) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(keep, bytes.size())));
}

// A copy with a big-endian width and height of `bytes` bytes each put in
// at the offsets given.
std::vector<uint8_t> WithSize(std::vector<uint8_t> file, size_t wAt, size_t hAt, int bytes, uint32_t w, uint32_t h) {
  for (int i = 0; i < bytes; ++i) {
    file[wAt + static_cast<size_t>(i)] = static_cast<uint8_t>(w >> (8 * (bytes - 1 - i)));
    file[hAt + static_cast<size_t>(i)] = static_cast<uint8_t>(h >> (8 * (bytes - 1 - i)));
  }
  return file;
}

// A 1 x 1 picture whose image data inflates to `bytes` zero bytes: far
// more than its one row, which the image library would take as trailing
// rows to ignore, after growing its buffer to hold them.
std::vector<uint8_t> PngInflatingTo(size_t bytes) {
  return png_bytes::FromRows(1, 1, 8, 6, std::vector<uint8_t>(bytes, 0));
}

// The JPEG with its first Huffman table claiming 510 more codes than it
// has: more than the 256 a table may have.
std::vector<uint8_t> JpegWithOverfullTable(std::vector<uint8_t> jpg) {
  for (size_t i = 0; i + 21 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC4) {
      jpg[i + 5 + 14] = 255;  // codes of 15 and 16 bits
      jpg[i + 5 + 15] = 255;
      break;
    }
  return jpg;
}

// Where a JPEG's frame header keeps its height (the width follows).
size_t JpegFrameSize(const std::vector<uint8_t>& jpg) {
  for (size_t i = 2; i + 9 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) return i + 5;
  return 0;
}
}  // namespace

// Every texture format decodes to the picture it was written from (JPEG
// within its loss).
// A picture's file is opened at the gate: what is no file is refused at
// once, never waited on nor read without end.
TEST_F(ImageTest, APictureThatIsNoFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(dir.File("pipe.png").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path / "zero.png");
  std::filesystem::create_directory(dir.path / "folder.png");
  for (const char* name : {"pipe.png", "zero.png", "folder.png"}) {
    SCOPED_TRACE(name);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::string why;
    EXPECT_FALSE(LoadRgbaFile(dir.File(name), &w, &h, &rgba, &why));
    EXPECT_EQ(why, "it cannot be opened");
  }
}

TEST(TextureBytes, EachTextureFormatDecodesToItsPixels) {
  const TextureFiles f = MakeTextureFiles();
  const std::vector<uint8_t> px = Picture();
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
    bool alpha;
    int tolerance;
  } cases[] = {
      {"png", f.png, true, 0},          {"bmp", f.bmp, true, 0},   {"tga", f.tga, true, 0},
      {"tga runs", f.tgaRuns, true, 0}, {"jpg", f.jpg, false, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(LoadRgbaBytes(c.bytes.data(), c.bytes.size(), &w, &h, &rgba));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    ASSERT_EQ(rgba.size(), px.size());
    int worst = 0;
    for (size_t i = 0; i < px.size(); ++i) {
      if (i % 4 == 3 && !c.alpha) {
        EXPECT_EQ(rgba[i], 255);
        continue;
      }
      worst = std::max(worst, std::abs(int{rgba[i]} - int{px[i]}));
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

// Bytes of no texture format, and files shorter than the pixels their
// header promises, give no texture, and say what was wrong. The PNM is a
// 6 x 3620 16-bit grey map with one byte of pixels, on which the image
// library read past its own buffer; a cut file is refused whether or not
// the library would have noticed, and a header that claims a picture far
// larger than its bytes can hold is refused before anything is allocated
// for it. What the library refuses itself is named with its reason.
TEST(TextureBytes, OtherFormatsAndShortFilesGiveNoTexture) {
  const TextureFiles f = MakeTextureFiles();
  const std::string pnm = "P56 3620\n555i";
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const size_t frame = JpegFrameSize(f.jpg);
  ASSERT_NE(frame, 0u);
  // The header of a 2 x 1 GIF and of an 8-bit PGM, each with its pixels.
  const std::vector<uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0,    0, 0, 255, 255,
                                 255, ',', 0,   0,   0,   0,   2, 0, 1, 0, 0,    2, 2, 0x44, 1, 0, ';'};
  const std::string other = "it is not a PNG, JPEG, BMP or TGA picture";
  const std::string cut = "it is cut short: its bytes cannot hold the pixels its header promises";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string why;
  } cases[] = {
      {"pnm of 16-bit samples, one byte of pixels", bytes(pnm), other},
      {"8-bit pgm", bytes("P5 2 1 255\n\x10\x20"), other},
      {"gif", gif, other},
      {"empty", {}, "it is empty"},
      {"png cut in its pixel data", Cut(f.png, f.png.size() - 20), cut},
      {"png header only", Cut(f.png, 33), cut},
      {"png claiming 16384 x 4096", WithSize(f.png, 16, 20, 4, 16384, 4096), cut},
      {"png claiming 16385 x 1", WithSize(f.png, 16, 20, 4, 16385, 1),
       "its header asks for 16385 x 1 pixels, more than a picture may have"},
      // A 4 x 3 grey PNG of 91 bytes whose data chunk declares 637 MB, for
      // which the image library grew its buffer before reading a byte.
      {"png with a chunk beyond its end",
       {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00, 0x00, 0x00, 0x91, 0x9f, 0xf1,
        0x1a, 0x26, 0x00, 0x00, 0x17, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xb0, 0xa9, 0xd8,
        0xc2, 0xc0, 0x68, 0x5b, 0xb9, 0x95, 0x81, 0xc9, 0xae, 0x6a, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0xfb, 0xff, 0xff, 0xff, 0xff, 0x1b, 0x00, 0x1c, 0x61, 0x04, 0x45, 0xe0, 0xff, 0x62, 0x89, 0xff,
        0xff, 0xff, 0xff, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82},
       cut},
      {"png whose one row inflates to 16 MB", PngInflatingTo(16u << 20),
       "its data would decode to far more than its pixels"},
      {"png whose last row has a filter that does not exist", png_bytes::Rgba(64, 64, 1, 7),
       "the image library refuses it (invalid filter)"},
      {"png with a damaged header",
       [&] {
         auto p = f.png;
         p[24] = 3;
         return p;
       }(),
       "its PNG header is damaged"},
      {"bmp missing its last byte", Cut(f.bmp, f.bmp.size() - 1), cut},
      {"bmp headers only", Cut(f.bmp, 54), cut},
      {"tga missing its last byte", Cut(f.tga, f.tga.size() - 1), cut},
      {"tga header only", Cut(f.tga, 18), cut},
      {"tga runs header only", Cut(f.tgaRuns, 18), cut},
      {"jpg up to its frame header", Cut(f.jpg, frame + 4), "its JPEG header is damaged"},
      {"jpg claiming 16384 x 4096", WithSize(f.jpg, frame + 2, frame, 2, 16384, 4096), cut},
      // The image library wrote such a table's codes past its arrays.
      {"jpg with a code table of more than 256 codes", JpegWithOverfullTable(f.jpg), "its JPEG header is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int w = -1, h = -1;
    std::vector<uint8_t> rgba{1, 2, 3};
    std::string why;
    EXPECT_FALSE(LoadRgbaBytes(c.bytes.data(), c.bytes.size(), &w, &h, &rgba, &why));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(why, c.why);
  }
}

namespace {
// A segment (marker, its length, its bytes) put into a JPEG at `at`.
std::vector<uint8_t> WithSegment(std::vector<uint8_t> jpg, size_t at, uint8_t marker,
                                 const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> segment{0xFF, marker, static_cast<uint8_t>((payload.size() + 2) >> 8),
                               static_cast<uint8_t>(payload.size() + 2)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  jpg.insert(jpg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
  return jpg;
}

// The bytes of a code-table segment holding one table of the given class
// and number with `codes` codes (of 15 and 16 bits beyond 255), each
// value 0.
std::vector<uint8_t> CodeTable(int tableClass, int number, int codes) {
  std::vector<uint8_t> table{static_cast<uint8_t>(tableClass << 4 | number)};
  for (int bits = 1; bits <= 16; ++bits) {
    const int here = bits == 16 ? std::min(codes, 255) : bits == 15 ? std::max(codes - 255, 0) : 0;
    table.push_back(static_cast<uint8_t>(here));
  }
  table.insert(table.end(), static_cast<size_t>(codes), 0);
  return table;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
}  // namespace

// The code tables of a JPEG are found as the image library finds them, by
// walking the segments: bytes 0xFF 0xC4 inside an EXIF block, an ICC
// profile or a comment are no table, even when what follows them would
// read as one with far more than 256 codes, and such a file decodes to the
// pixels it holds. A real table of more than 256 codes is refused wherever
// the library would read it: before the frame, before the first scan, or
// after a scan (as a progressive file keeps its tables between scans).
TEST(TextureBytes, JpegCodeTablesAreThoseTheLibraryReads) {
  const TextureFiles f = MakeTextureFiles();
  int w = 0, h = 0;
  std::vector<uint8_t> plain;
  ASSERT_TRUE(LoadRgbaBytes(f.jpg.data(), f.jpg.size(), &w, &h, &plain));
  const size_t frame = JpegFrameSize(f.jpg) - 5;  // where the frame header's marker is
  const size_t scan = [&] {
    for (size_t i = 2; i + 1 < f.jpg.size(); ++i)
      if (f.jpg[i] == 0xFF && f.jpg[i + 1] == 0xDA) return i;
    return size_t{0};
  }();
  ASSERT_NE(scan, 0u);
  const size_t end = f.jpg.size() - 2;  // the end-of-image marker
  ASSERT_EQ(f.jpg[end], 0xFF);
  ASSERT_EQ(f.jpg[end + 1], 0xD9);
  // What a code-table segment of 4080 codes starts with, found loose.
  const std::vector<uint8_t> lookalike{0xFF, 0xC4, 0x00, 0x13, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::string damaged = "its JPEG header is damaged";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string why;  // empty: it decodes to the plain file's pixels
  } cases[] = {
      {"exif block", WithSegment(f.jpg, 2, 0xE1, Joined(Text(std::string("Exif\0\0", 6)), lookalike)), ""},
      {"icc profile", WithSegment(f.jpg, 2, 0xE2, Joined(Text(std::string("ICC_PROFILE\0\1\1", 14)), lookalike)), ""},
      {"comment", WithSegment(f.jpg, frame, 0xFE, Joined(Text("made by hand "), lookalike)), ""},
      {"comment between scan and end", WithSegment(f.jpg, end, 0xFE, lookalike), ""},
      {"a table of 256 codes after the scan", WithSegment(f.jpg, end, 0xC4, CodeTable(1, 3, 256)), ""},
      {"a table of 257 codes before the frame", WithSegment(f.jpg, 2, 0xC4, CodeTable(0, 2, 257)), damaged},
      {"a table of 257 codes before the scan", WithSegment(f.jpg, scan, 0xC4, CodeTable(1, 2, 257)), damaged},
      {"a table of 510 codes after the scan", WithSegment(f.jpg, end, 0xC4, CodeTable(1, 0, 510)), damaged},
      {"a second table of 257 codes in one segment",
       WithSegment(f.jpg, scan, 0xC4, Joined(CodeTable(0, 2, 12), CodeTable(1, 2, 257))), damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> rgba;
    std::string why;
    const bool loads = LoadRgbaBytes(c.bytes.data(), c.bytes.size(), &w, &h, &rgba, &why);
    if (c.why.empty()) {
      EXPECT_TRUE(loads) << why;
      EXPECT_EQ(rgba, plain);
    } else {
      EXPECT_FALSE(loads);
      EXPECT_EQ(why, c.why);
    }
  }
}

// The image library asks for memory as it decodes, some of it by what the
// data inflates to rather than by the header: each buffer is held to what
// an honest picture of that size needs, its rows grown once by doubling,
// and a few MB for the library's tables. For a 1 x 1 picture the library
// doubles its buffer from the 5 bytes of its one row: up to 2.5 MB fits
// within the cap (the rows past the first are ignored), 5 MB does not. A
// large honest picture still decodes: the cap grows with the pixels.
TEST(TextureBytes, TheDecoderAllocatesWithinItsCap) {
  std::vector<uint8_t> bigRows;
  constexpr uint32_t kBigW = 2048, kBigH = 1024;
  for (uint32_t y = 0; y < kBigH; ++y) {
    bigRows.push_back(0);
    for (uint32_t x = 0; x < kBigW * 8; ++x) bigRows.push_back(static_cast<uint8_t>(x + y));
  }
  const std::string tooMuch = "its data would decode to far more than its pixels";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int width;  // 0: refused
  } cases[] = {
      {"1 x 1 inflating to 2.5 MB", PngInflatingTo(5u << 19), 1},
      {"1 x 1 inflating to one byte more", PngInflatingTo((5u << 19) + 1), 0},
      {"1 x 1 inflating to 3 MB", PngInflatingTo(3u << 20), 0},
      {"2048 x 1024 of 16-bit samples, 16 MB of rows", png_bytes::FromRows(kBigW, kBigH, 16, 6, bigRows),
       static_cast<int>(kBigW)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::string why;
    EXPECT_EQ(LoadRgbaBytes(c.bytes.data(), c.bytes.size(), &w, &h, &rgba, &why), c.width != 0) << why;
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(why, c.width ? "" : tooMuch);
  }
}
