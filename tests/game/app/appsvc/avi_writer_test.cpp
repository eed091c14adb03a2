// The AVI writer's files, read back chunk by chunk.
#include "game/app/appsvc/avi_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the number from its lowest byte up, so it reads the same on any host: 10 00 00 00 in hex
// gives 16. Each byte is widened before the shift, as a top byte of 128 or more shifted by 24
// would overflow an int. Reading past the end throws and fails the test.
uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 | uint32_t{b.at(at + 3)} << 24;
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
std::string Tag(const Bytes& b, size_t at) { return std::string(reinterpret_cast<const char*>(&b.at(at)), 4); }

// For a LIST the stored size also counts the four-byte list type, so the end of any chunk is at +
// 8 + size, not data + size.
struct Chunk {
  std::string id;  // for a LIST: the list type
  size_t at;       // where the chunk header starts
  size_t data;     // where its data starts (after the list type for a LIST)
  uint32_t size;   // as stored
};

// The chunks inside [begin, end), in order; a LIST shows as its list type.
std::vector<Chunk> Chunks(const Bytes& b, size_t begin, size_t end) {
  std::vector<Chunk> out;
  size_t pos = begin;
  while (pos + 8 <= end) {
    std::string id = Tag(b, pos);
    uint32_t size = U32(b, pos + 4);
    // EXPECT rather than ASSERT, because the fatal form can only be used in functions that return
    // void.
    EXPECT_LE(pos + 8 + size, end) << "chunk " << id << " runs past its parent";
    if (id == "LIST")
      out.push_back({Tag(b, pos + 8), pos, pos + 12, size});
    else
      out.push_back({id, pos, pos + 8, size});
    // RIFF chunks start on even offsets: a chunk of 15 bytes is followed by one pad byte that its
    // size leaves out, so the step is 8 + 15 + 1 = 24.
    pos += 8 + size + (size & 1);
  }
  // Fails when one to seven stray bytes are left over, too few for a header, or when the last
  // chunk overran the range.
  EXPECT_EQ(pos, end);
  return out;
}

class AviWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    m_Folder = fs::temp_directory_path() / ("avi_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_Folder);
  }
  void TearDown() override { fs::remove_all(m_Folder); }
  Bytes Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // A frame whose bytes tell frame, row and byte apart.
  static Bytes Frame(int frame, int width, int height) {
    Bytes pixels(static_cast<size_t>(width * height * 3));
    // The value wraps at 256: byte 0 of frame 10 is 500 - 256 = 244.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(frame * 50 + i);
    return pixels;
  }
  fs::path m_Folder;
};

struct Shape {
  int width, height, fps, interval, frames;
};

TEST_F(AviWriterTest, FileStructureHeadersAndIndex) {
  const Shape shapes[] = {
      {5, 3, 25, 2, 3},    // rows of 15 bytes, padded to 16
      {4, 2, 30, 1, 2},    // rows of 12 bytes, no padding
      {7, 1, 15, 5, 11},   // key frames 0, 5, 10
      {2, 2, 60, 1, 0},    // no frame at all
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " frames " << s.frames);
    fs::path path = m_Folder / "movie.avi";
    {
      // The writer is destroyed at the end of this block, before the file is read, so the checks
      // below see the finished sizes, counts and index.
      cAviWriter writer(path.c_str(), s.fps, s.width, s.height, false, s.interval);
      ASSERT_TRUE(writer.IsOpen());
      for (int f = 0; f < s.frames; ++f) ASSERT_TRUE(writer.WriteFrame(Frame(f, s.width, s.height).data()));
      EXPECT_EQ(writer.GetFrameCount(), s.frames);
    }
    const Bytes b = Read(path);
    // Rounds up to a multiple of four: width 5 gives (15 + 3) & ~3 = 16, width 4 gives 12, width 7
    // gives 24.
    const uint32_t row = (static_cast<uint32_t>(s.width) * 3 + 3) & ~3u;
    const uint32_t image = row * static_cast<uint32_t>(s.height);

    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(Tag(b, 0), "RIFF");
    // The RIFF size leaves out its own tag and size field, eight bytes together.
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(Tag(b, 8), "AVI ");
    auto top = Chunks(b, 12, b.size());
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].id, "hdrl");
    EXPECT_EQ(top[1].id, "movi");
    EXPECT_EQ(top[2].id, "idx1");

    auto hdrl = Chunks(b, top[0].data, top[0].at + 8 + top[0].size);
    ASSERT_EQ(hdrl.size(), 2u);
    ASSERT_EQ(hdrl[0].id, "avih");
    ASSERT_EQ(hdrl[0].size, 56u);
    size_t a = hdrl[0].data;
    // Rounded to the nearest microsecond: 60 frames a second give 1000030 / 60 = 16667, where
    // plain division would give 16666.
    EXPECT_EQ(U32(b, a + 0), (1000000u + s.fps / 2) / s.fps);  // microseconds per frame
    EXPECT_EQ(U32(b, a + 12), 0x10u);                              // has an index
    EXPECT_EQ(U32(b, a + 16), static_cast<uint32_t>(s.frames));
    EXPECT_EQ(U32(b, a + 24), 1u);                                 // streams
    EXPECT_EQ(U32(b, a + 32), static_cast<uint32_t>(s.width));
    EXPECT_EQ(U32(b, a + 36), static_cast<uint32_t>(s.height));

    ASSERT_EQ(hdrl[1].id, "strl");
    auto strl = Chunks(b, hdrl[1].data, hdrl[1].at + 8 + hdrl[1].size);
    ASSERT_EQ(strl.size(), 2u);
    ASSERT_EQ(strl[0].id, "strh");
    ASSERT_EQ(strl[0].size, 56u);
    size_t h = strl[0].data;
    EXPECT_EQ(Tag(b, h), "vids");
    EXPECT_EQ(U32(b, h + 4), 0u);                                // no handler
    EXPECT_EQ(U32(b, h + 20), 1u);                               // scale
    EXPECT_EQ(U32(b, h + 24), static_cast<uint32_t>(s.fps));     // rate
    EXPECT_EQ(U32(b, h + 32), static_cast<uint32_t>(s.frames));  // length
    EXPECT_EQ(U32(b, h + 36), image);                            // suggested buffer
    // The last four 16-bit fields are the stream's rectangle: left, top, right, bottom.
    EXPECT_EQ(U16(b, h + 48), 0u);
    EXPECT_EQ(U16(b, h + 50), 0u);
    EXPECT_EQ(U16(b, h + 52), s.width);
    EXPECT_EQ(U16(b, h + 54), s.height);

    ASSERT_EQ(strl[1].id, "strf");
    ASSERT_EQ(strl[1].size, 40u);
    size_t f = strl[1].data;
    EXPECT_EQ(U32(b, f + 0), 40u);
    EXPECT_EQ(static_cast<int32_t>(U32(b, f + 4)), s.width);
    EXPECT_EQ(static_cast<int32_t>(U32(b, f + 8)), s.height);  // positive: bottom-up
    EXPECT_EQ(U16(b, f + 12), 1u);                              // planes
    EXPECT_EQ(U16(b, f + 14), 24u);                             // bits per pixel
    EXPECT_EQ(U32(b, f + 16), 0u);                              // uncompressed RGB
    EXPECT_EQ(U32(b, f + 20), image);

    // Four bytes before top[1].data, which lies behind the tag. The first frame's index offset is
    // therefore 4, and with 48-byte images the second is 4 + 8 + 48 = 60.
    const size_t moviTag = top[1].at + 8;
    auto movi = Chunks(b, top[1].data, top[1].at + 8 + top[1].size);
    ASSERT_EQ(movi.size(), static_cast<size_t>(s.frames));
    // One entry of 16 bytes a frame: tag, flags, offset, size. Without frames both the list and
    // the index are still there, but empty.
    ASSERT_EQ(top[2].size, 16u * s.frames);
    for (int i = 0; i < s.frames; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(movi[i].id, "00db");
      EXPECT_EQ(movi[i].size, image);
      // Rows as given, each padded with zeros to four bytes.
      Bytes pixels = Frame(i, s.width, s.height);
      for (int y = 0; y < s.height; ++y) {
        const uint8_t* stored = &b[movi[i].data + y * row];
        // The source rows are packed and the stored ones padded, so the two advance differently:
        // at width 5, row 2 starts at byte 30 in the source and at 32 in the file.
        EXPECT_EQ(0, std::memcmp(stored, &pixels[static_cast<size_t>(y * s.width * 3)], s.width * 3u));
        for (uint32_t p = s.width * 3u; p < row; ++p) EXPECT_EQ(stored[p], 0);
      }
      size_t e = top[2].data + 16u * i;
      EXPECT_EQ(Tag(b, e), "00db");
      EXPECT_EQ(U32(b, e + 4), i % s.interval == 0 ? cAviWriter::kKeyFrameFlag : 0u);
      EXPECT_EQ(moviTag + U32(b, e + 8), movi[i].at);  // offsets count from the 'movi' tag
      EXPECT_EQ(U32(b, e + 12), image);
    }
  }
}

TEST_F(AviWriterTest, CompressOptionWritesTheSameUncompressedFile) {
  Bytes pixels = Frame(1, 3, 3);
  {
    // Rows of 9 bytes are padded to 12, so comparing whole files covers the padding as well as
    // headers and index.
    cAviWriter plain((m_Folder / "plain.avi").c_str(), 10, 3, 3, false, 1);
    cAviWriter asked((m_Folder / "asked.avi").c_str(), 10, 3, 3, true, 1);
    ASSERT_TRUE(plain.WriteFrame(pixels.data()));
    ASSERT_TRUE(asked.WriteFrame(pixels.data()));
  }
  EXPECT_EQ(Read(m_Folder / "plain.avi"), Read(m_Folder / "asked.avi"));
}

TEST_F(AviWriterTest, BadSettingsLeaveTheWriterClosed) {
  // One setting is out of range in each row. The last asks for 90000 bytes a row times 30000 rows,
  // 2.7 billion bytes a frame, more than a signed 32-bit number holds.
  const Shape bad[] = {
      {0, 3, 25, 1, 0}, {3, 0, 25, 1, 0}, {-4, 3, 25, 1, 0}, {3, 3, 0, 1, 0},
      {3, 3, 25, 0, 0}, {40000, 1, 25, 1, 0}, {30000, 30000, 25, 1, 0},
  };
  // Only 768 bytes, while a frame 40000 wide would take 120000: WriteFrame has to refuse before it
  // touches the pixels.
  Bytes pixels(16 * 16 * 3);
  for (const Shape& s : bad) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " fps " << s.fps << " interval " << s.interval);
    fs::path path = m_Folder / "closed.avi";
    {
      cAviWriter writer(path.c_str(), s.fps, s.width, s.height, false, s.interval);
      EXPECT_FALSE(writer.IsOpen());
      EXPECT_FALSE(writer.WriteFrame(pixels.data()));
      EXPECT_EQ(writer.GetFrameCount(), 0);
    }
    // All rows share this path, so a file left by one of them would also fail the rows after it.
    EXPECT_FALSE(fs::exists(path));  // nothing written
  }
  // The settings are valid here; the folder does not exist, and the writer is expected to stay
  // closed rather than create it.
  cAviWriter nowhere((m_Folder / "missing" / "movie.avi").c_str(), 25, 4, 4, false, 1);
  EXPECT_FALSE(nowhere.IsOpen());
  cAviWriter open((m_Folder / "open.avi").c_str(), 25, 4, 4, false, 1);
  // A null frame is refused and must not be counted.
  EXPECT_FALSE(open.WriteFrame(nullptr));
  EXPECT_EQ(open.GetFrameCount(), 0);
}

}  // namespace
