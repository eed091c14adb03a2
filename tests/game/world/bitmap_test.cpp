/*
 * Checks how a bitmap is stored and read back, both as a chunk in a chunk file and in an archive.
 * Either way the bytes are a six-byte header, a flag (1 for compressed, 0 for raw) and the pixel
 * data. Compressed data is a series of 32-bit codes: a positive n repeats the next word n times, a
 * negative one is followed by that many literal words. Helpers build such bytes by hand or through
 * the bitmap's own save, then load them from memory, so that the exact encoding, the error
 * messages and the pixels left by a failed load can all be compared.
 */
#include "game/world/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/engine/archive.h"
#include "platform/engine/chunk_file.h"
#include "tests/game/world/memory_streams.h"

namespace {
using world_test::MemIn;
using world_test::MemOut;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kBmp = VChunkFile::MakeID('B', 'M', 'P', ' ');

// The words come out low byte first: 0x01020304 becomes 4, 3, 2, 1. Negative run codes are passed
// as their unsigned 32-bit form.
Bytes Words(std::initializer_list<std::uint32_t> words) {
  Bytes out;
  byte_io::ByteWriter w(out);
  for (std::uint32_t v : words) w.U32(v);
  return out;
}

// Header bytes as stored: int16 width, int16 height, bytes per pixel, reserved.
void Header(byte_io::ByteWriter& w, int width, int height, int bpp) {
  // A negative width keeps its bit pattern: -1 is stored as 0xFFFF, which reads back as -1 in an
  // int16.
  w.U16(static_cast<std::uint16_t>(width));
  w.U16(static_cast<std::uint16_t>(height));
  w.U8(static_cast<std::uint8_t>(bpp));
  w.U8(0);
}

// Loads a bitmap from one chunk holding `payload` and reports the file's result.
class BitmapReader : public VChunkFile {
 public:
  cBitmap bitmap;
  // Stays false when parsing never reaches the chunk, so a true value proves that SerializeChunk
  // ran and succeeded.
  bool result = false;

 protected:
  void OnChunk(uint32_t) override { result = bitmap.SerializeChunk(*this, false); }
};

// Keeps two verdicts apart: whether the file as a whole opened and closed without error, and what
// SerializeChunk itself returned.
struct ChunkLoad {
  bool ok;
  bool result;
  std::string error;
};

ChunkLoad LoadFromChunk(const Bytes& payload, cBitmap* out = nullptr) {
  Bytes file;
  byte_io::ByteWriter w(file);
  // A chunk is its id, the payload's length in bytes, then the payload.
  w.U32(kBmp);
  w.U32(static_cast<std::uint32_t>(payload.size()));
  w.Bytes(payload.data(), payload.size());
  BitmapReader reader;
  bool ok = reader.Open(new MemIn(file));
  reader.ParseFile();
  std::string error = reader.GetLastError();
  // Close comes first in the expression so that it runs even when Open failed. It also reports
  // errors met while parsing, which is how a bad payload turns ok false.
  ok = reader.Close() && ok;
  if (out && ok) {
    // The reader's bitmap dies with this function, so its pixels are copied into one of the same
    // shape. A map of width 0 has a null data pointer, hence the size check before memcpy.
    out->Create(reader.bitmap.GetWidth(), reader.bitmap.GetHeight(), reader.bitmap.GetBytesPerPixel());
    out->Allocate();
    if (out->GetDataSize()) std::memcpy(out->GetData(), reader.bitmap.GetData(), out->GetDataSize());
  }
  return {ok, reader.result, error};
}

Bytes SaveToChunk(cBitmap& bitmap, bool compress) {
  Bytes file;
  VChunkFile writer;
  EXPECT_TRUE(writer.Create(new MemOut(file)));
  writer.StartChunk(kBmp);
  EXPECT_TRUE(bitmap.SerializeChunk(writer, compress));
  writer.EndChunk();
  EXPECT_TRUE(writer.Close());
  // Drops the four bytes of id and four of length, leaving what LoadFromChunk wraps again.
  return Bytes(file.begin() + 8, file.end());  // the payload
}

// A byte and the one four places on differ by 1, -2, 14 or 11, so no two neighbouring words are
// equal and the pattern alone offers the encoder no repeats.
void FillPattern(cBitmap& bitmap) {
  for (std::size_t i = 0; i < bitmap.GetDataSize(); ++i)
    bitmap.GetData()[i] = static_cast<std::uint8_t>((i / 7) * 13 + (i % 3));
}

// Pins the encoder's exact output, not just that it can be decoded. In {a, a, b} the last word
// gets a literal of its own, -2 a a -1 b, although -3 a a b would decode to the same words.
TEST(BitmapEncoder, WorkedExamples) {
  const std::uint32_t a = 0x11111111, b = 0x22222222, c = 0x33333333, d = 0x44444444;
  struct Case {
    const char* name;
    Bytes words;
    Bytes expected;
  };
  Bytes oneColour;
  // 65536 equal words shrink to a single run of two words, so a run's length must not be limited
  // to 16 bits.
  for (int i = 0; i < 256 * 256; ++i) {
    Bytes px = Words({0x80FF4020});
    oneColour.insert(oneColour.end(), px.begin(), px.end());
  }
  const Case cases[] = {
      {"one colour map is one run", oneColour, Words({65536, 0x80FF4020})},
      {"literal, repeat of four, literal", Words({a, a, b, c, c, c, c, d}),
       Words({static_cast<std::uint32_t>(-3), a, a, b, 4, c, static_cast<std::uint32_t>(-1), d})},
      {"repeat of two only at the end", Words({a, b, b}), Words({static_cast<std::uint32_t>(-1), a, 2, b})},
      {"two equal words before the end stay literal", Words({a, a, b}),
       Words({static_cast<std::uint32_t>(-2), a, a, static_cast<std::uint32_t>(-1), b})},
      {"four equal words inside a literal start a run", Words({a, b, c, c, c, c}),
       Words({static_cast<std::uint32_t>(-2), a, b, 4, c})},
      {"three equal words inside a literal stay in it", Words({a, b, c, c, c, d}),
       Words({static_cast<std::uint32_t>(-5), a, b, c, c, c, static_cast<std::uint32_t>(-1), d})},
      // Three equal words at the start are no run: a repeat needs four.
      {"three equal words then four", Words({a, a, a, b, c, c, c, c}),
       Words({static_cast<std::uint32_t>(-4), a, a, a, b, 4, c})},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The words are held as bytes, while the encoder takes a count of 32-bit words, hence the
    // division by 4.
    EXPECT_EQ(cBitmap::EncodeWords(tc.words.data(), tc.words.size() / 4), tc.expected);
  }
}

TEST(BitmapChunk, RoundTripsRawAndCompressed) {
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "raw");
    cBitmap source;
    ASSERT_TRUE(source.Create(17, 9, 4));
    source.Allocate();
    FillPattern(source);
    // A stretch of one colour so the compressed form holds repeats as well.
    std::memset(source.GetData() + 100, 7, 200);
    const Bytes payload = SaveToChunk(source, compress);
    // Byte 6 is the flag, right after the six-byte header.
    EXPECT_EQ(payload[6], compress ? 1 : 0);
    cBitmap loaded;
    ChunkLoad result = LoadFromChunk(payload, &loaded);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(loaded.GetDataSize(), source.GetDataSize());
    EXPECT_EQ(0, std::memcmp(loaded.GetData(), source.GetData(), source.GetDataSize()));
  }
}

TEST(BitmapChunk, OddSizedRgbKeepsItsLastBytes) {
  cBitmap source;
  ASSERT_TRUE(source.Create(3, 1, 3));  // 9 bytes: two words and one byte
  source.Allocate();
  // The ninth byte is 13 + 2 = 15, so a tail lost and left at zero would show in the comparison.
  FillPattern(source);
  cBitmap loaded;
  ChunkLoad result = LoadFromChunk(SaveToChunk(source, true), &loaded);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(0, std::memcmp(loaded.GetData(), source.GetData(), 9));
}

TEST(BitmapChunk, DecoderErrors) {
  struct Case {
    const char* name;
    int width, height, bpp;
    int flag;
    Bytes data;
    const char* error;  // null: loads
  };
  const std::uint32_t w = 0xAABBCCDD;
  // A map of 2 x 1 with four bytes per pixel needs exactly two words. Runs must cover both and go
  // no further: {3, w} is one too many and {1, w} one too few. The code 0x80000000 has no positive
  // counterpart in 32 bits, so negating it cannot give a usable length. Width and height may reach
  // 2048, and width 0 loads with no data at all.
  const Case cases[] = {
      {"zero code", 2, 1, 4, 1, Words({0}), "Corrupted bitmap compression"},
      {"repeat past the end", 2, 1, 4, 1, Words({3, w}), "Corrupted bitmap compression"},
      {"literal past the end", 2, 1, 4, 1, Words({static_cast<std::uint32_t>(-3), w, w, w}),
       "Corrupted bitmap compression"},
      {"short literal", 2, 1, 4, 1, Words({static_cast<std::uint32_t>(-2), w}), "Corrupted bitmap compression"},
      {"repeat without its word", 2, 1, 4, 1, Words({2}), "Corrupted bitmap compression"},
      {"runs end before the bitmap", 2, 1, 4, 1, Words({1, w}), "Corrupted bitmap compression"},
      {"most negative code", 2, 1, 4, 1, Words({0x80000000u}), "Corrupted bitmap compression"},
      {"short raw data", 2, 1, 4, 0, Bytes(7, 1), "Failed to load bitmap data"},
      {"width 2049", 2049, 1, 4, 1, Words({2049, w}), "Failed to serialize bitmap header"},
      {"negative width", -1, 1, 4, 1, Bytes{}, "Failed to serialize bitmap header"},
      {"height 2049", 1, 2049, 4, 1, Words({2049, w}), "Failed to serialize bitmap header"},
      {"two bytes per pixel", 2, 1, 2, 1, Words({1, w}), "Failed to serialize bitmap header"},
      {"width 2048", 2048, 1, 4, 1, Words({2048, w}), nullptr},
      {"width 0", 0, 5, 4, 1, Bytes{}, nullptr},
      {"exact runs", 2, 1, 4, 1, Words({1, w, static_cast<std::uint32_t>(-1), w}), nullptr},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Bytes payload;
    byte_io::ByteWriter writer(payload);
    Header(writer, tc.width, tc.height, tc.bpp);
    writer.U8(static_cast<std::uint8_t>(tc.flag));
    writer.Bytes(tc.data.data(), tc.data.size());
    ChunkLoad result = LoadFromChunk(payload);
    if (tc.error) {
      EXPECT_FALSE(result.ok);
      EXPECT_FALSE(result.result);
      EXPECT_EQ(result.error, tc.error);
    } else {
      EXPECT_TRUE(result.ok) << result.error;
      EXPECT_TRUE(result.result);
    }
  }
}

TEST(BitmapChunk, ShortHeaderFails) {
  // Four bytes where the header needs six.
  ChunkLoad result = LoadFromChunk(Bytes{4, 0, 4, 0});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "Failed to serialize bitmap header");
}

TEST(BitmapChunk, SavingAnInvalidHeaderFails) {
  cBitmap bitmap;
  // Two bytes per pixel is refused here, and the bitmap then cannot be saved either. The failed
  // save sticks to the writer: Close returns false although the chunk was ended in the usual way.
  EXPECT_FALSE(bitmap.Create(4, 4, 2));
  Bytes file;
  VChunkFile writer;
  ASSERT_TRUE(writer.Create(new MemOut(file)));
  writer.StartChunk(kBmp);
  EXPECT_FALSE(bitmap.SerializeChunk(writer, true));
  writer.EndChunk();
  EXPECT_FALSE(writer.Close());
  EXPECT_STREQ(writer.GetLastError(), "Failed to serialize bitmap header");
}

struct ArchiveLoad {
  bool ok;
  std::string error;
};

// The bitmap belongs to the caller, so its pixels can still be examined after a failed load. The
// error text comes back through the string argument, whereas a chunk file keeps its own.
ArchiveLoad LoadFromArchive(const Bytes& bytes, cBitmap& bitmap) {
  VArchive ar(new MemIn(bytes));
  std::string error;
  bool ok = bitmap.SerializeArchive(ar, error);
  ok = ar.Close() && ok;
  return {ok, error};
}

TEST(BitmapArchive, RoundTripAlwaysCompressed) {
  cBitmap source;
  ASSERT_TRUE(source.Create(256, 256, 4));
  source.Allocate();
  ASSERT_TRUE(source.Fill(VColorRef(10, 20, 30, 40)));
  Bytes bytes;
  {
    VArchive ar(new MemOut(bytes));
    std::string error;
    ASSERT_TRUE(source.SerializeArchive(ar, error)) << error;
    ASSERT_TRUE(ar.Close());
  }
  // SerializeArchive has no compress argument, and the flag is 1. The whole 256 x 256 map takes 15
  // bytes: six of header, one flag, four for the run length and four for the colour.
  Bytes expected;
  byte_io::ByteWriter w(expected);
  Header(w, 256, 256, 4);
  w.U8(1);
  w.I32(65536);
  w.U8(10), w.U8(20), w.U8(30), w.U8(40);
  EXPECT_EQ(bytes, expected);

  cBitmap loaded;
  ArchiveLoad result = LoadFromArchive(bytes, loaded);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(loaded.LookupTexel(200, 100), VColorRef(10, 20, 30, 40));
}

TEST(BitmapArchive, DecoderErrors) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  // The height is fixed at 1, so a width of 2 with four bytes per pixel again means two words to
  // fill.
  auto make = [](int width, int bpp, int flag, const Bytes& data) {
    Bytes out;
    byte_io::ByteWriter w(out);
    Header(w, width, 1, bpp);
    w.U8(static_cast<std::uint8_t>(flag));
    w.Bytes(data.data(), data.size());
    return out;
  };
  const std::uint32_t v = 0x01020304;
  // The same kinds of damage as in the chunk test, but a bad header has a different message here:
  // "load" in place of "serialize".
  const Case cases[] = {
      {"short header", Bytes{2, 0, 1}, "Failed to load bitmap header"},
      {"width 2049", make(2049, 4, 1, Words({2049, v})), "Failed to load bitmap header"},
      {"two bytes per pixel", make(2, 2, 1, Words({1, v})), "Failed to load bitmap header"},
      {"zero code", make(2, 4, 1, Words({0})), "Corrupted bitmap compression"},
      {"run past the end", make(2, 4, 1, Words({5, v})), "Corrupted bitmap compression"},
      {"short literal", make(2, 4, 1, Words({static_cast<std::uint32_t>(-2), v})), "Corrupted bitmap compression"},
      {"data ends before the runs cover the bitmap", make(2, 4, 1, Words({1, v})), "Corrupted bitmap compression"},
      {"short raw data", make(2, 4, 0, Bytes(5, 0)), "Failed to load bitmap data"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    cBitmap bitmap;
    ArchiveLoad result = LoadFromArchive(tc.bytes, bitmap);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, tc.error);
  }
}

TEST(BitmapArchive, WidthZeroSavesAndLoadsWithoutPixels) {
  cBitmap source;
  ASSERT_TRUE(source.Create(0, 7, 4));
  source.Allocate();
  EXPECT_EQ(source.GetData(), nullptr);
  Bytes bytes;
  {
    VArchive ar(new MemOut(bytes));
    std::string error;
    ASSERT_TRUE(source.SerializeArchive(ar, error)) << error;
    ASSERT_TRUE(ar.Close());
  }
  // Header and flag only: with no pixels there is no run to write, and the height of 7 still
  // survives the trip.
  EXPECT_EQ(bytes.size(), 7u);
  cBitmap loaded;
  ArchiveLoad result = LoadFromArchive(bytes, loaded);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(loaded.GetHeight(), 7);
  EXPECT_EQ(loaded.GetData(), nullptr);
}

TEST(Bitmap, LookupTexelClampsToTheEdge) {
  cBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(2, 2, 3));
  bitmap.Allocate();
  const std::uint8_t px[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::memcpy(bitmap.GetData(), px, sizeof px);
  struct Case {
    int x, y;
    VColorRef expected;
  };
  // Each coordinate is clamped by itself: (9, 0) reads (1, 0) and (0, 100) reads (0, 1). With 1 <<
  // 30 the clamp has to come before the index is computed, as y * width would already overflow an
  // int. Alpha reads as 255 because the map stores none.
  const Case cases[] = {
      {0, 0, {1, 2, 3, 255}}, {1, 1, {10, 11, 12, 255}}, {-5, -5, {1, 2, 3, 255}},
      {9, 0, {4, 5, 6, 255}}, {0, 100, {7, 8, 9, 255}},  {1 << 30, 1 << 30, {10, 11, 12, 255}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.x << "," << tc.y);
    EXPECT_EQ(bitmap.LookupTexel(tc.x, tc.y), tc.expected);
  }
}

TEST(Bitmap, FillNeedsPixelsAndKeepsRgbToThreeBytes) {
  cBitmap bitmap;
  ASSERT_TRUE(bitmap.Create(2, 1, 3));
  // Without Allocate there is nothing to fill, and the call says so by returning false.
  EXPECT_FALSE(bitmap.Fill(VColorRef(1, 2, 3, 4)));
  bitmap.Allocate();
  ASSERT_TRUE(bitmap.Fill(VColorRef(1, 2, 3, 4)));
  const Bytes expected{1, 2, 3, 1, 2, 3};
  EXPECT_EQ(Bytes(bitmap.GetData(), bitmap.GetData() + 6), expected);
}

}  // namespace

// The pixels of a compressed load are not cleared before the runs fill
// them: where the runs stop early, the words they did not reach (and the
// bytes past the last whole word) are zero, in a chunk file and in an
// archive alike, rather than whatever the memory held.
TEST(BitmapLoad, RunsThatStopEarlyLeaveTheRestZero) {
  struct Case {
    const char* name;
    int width, bpp;
    Bytes runs;
    Bytes expected;
  };
  const std::uint32_t v = 0x01020304;
  // In the second case the first run fills two words, then a literal promises two but has one.
  // That one is not kept: words three and four are both zero. In the third, 3 x 3 = 9 bytes hold
  // two whole words and a tail byte, which is missing from the data and stays zero.
  const Case cases[] = {
      {"one repeated word of four, then the end", 4, 4, Words({1, v}),
       Bytes{4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a literal cut short", 4, 4, Words({2, v, static_cast<std::uint32_t>(-2), v}),
       Bytes{4, 3, 2, 1, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"whole words, no tail byte", 3, 3, Words({2, v}), Bytes{4, 3, 2, 1, 4, 3, 2, 1, 0}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Bytes payload;
    byte_io::ByteWriter writer(payload);
    Header(writer, tc.width, 1, tc.bpp);
    writer.U8(1);
    writer.Bytes(tc.runs.data(), tc.runs.size());
    {
      Bytes file;
      byte_io::ByteWriter w(file);
      w.U32(kBmp);
      w.U32(static_cast<std::uint32_t>(payload.size()));
      w.Bytes(payload.data(), payload.size());
      BitmapReader reader;
      ASSERT_TRUE(reader.Open(new MemIn(file)));
      reader.ParseFile();
      EXPECT_FALSE(reader.Close());
      // A failed load keeps its pixel buffer, so what it holds can be seen by the caller and must
      // be the same on every run.
      ASSERT_NE(reader.bitmap.GetData(), nullptr);
      EXPECT_EQ(Bytes(reader.bitmap.GetData(), reader.bitmap.GetData() + reader.bitmap.GetDataSize()), tc.expected);
    }
    // The same payload goes in without the chunk's id and length, and must leave identical pixels.
    cBitmap bitmap;
    EXPECT_FALSE(LoadFromArchive(payload, bitmap).ok);
    ASSERT_NE(bitmap.GetData(), nullptr);
    EXPECT_EQ(Bytes(bitmap.GetData(), bitmap.GetData() + bitmap.GetDataSize()), tc.expected);
  }
}
