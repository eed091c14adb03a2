/*
 * Checks the byte writer and reader against each other and against bytes spelled out by hand, so a
 * mistake made alike on both sides still shows. Values pass from ByteWriter through its Written()
 * buffer into a ByteReader, which must ask for them in the same order and sizes, since the bytes
 * carry no types or lengths. The later tests pin down the edges: overlapping stores, reads past
 * the end and empty buffers.
 */
#include "platform/base/byte_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using byte_io::ByteReader;
using byte_io::ByteWriter;

TEST(ByteIo, WriterLaysOutValuesLowByteFirst) {
  ByteWriter w;
  w.U8(0x01);
  w.U16(0x0302);
  w.U32(0x07060504);
  w.I32(-2);
  w.F32(1.0f);
  w.Text("RIFF");
  // -2 is FE FF FF FF in two's complement, and 1.0f is 0x3F800000, so it ends in 80 3F. Text adds
  // its four letters with no length or terminator.
  const std::vector<std::uint8_t> expected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFE, 0xFF, 0xFF,
                                              0xFF, 0x00, 0x00, 0x80, 0x3F, 'R',  'I',  'F',  'F'};
  EXPECT_EQ(w.Written(), expected);
}

TEST(ByteIo, WriterAppendsToAGivenVector) {
  std::vector<std::uint8_t> out = {0xAA};
  ByteWriter w(out);
  w.U16(0xBBCC);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xAA, 0xCC, 0xBB}));
  // Written() is the caller's own vector, not a copy, so the vector must outlive the writer's use.
  EXPECT_EQ(&w.Written(), &out);
}

TEST(ByteIo, ReaderReadsBackWhatTheWriterWrote) {
  ByteWriter w;
  w.U8(0xFE);
  w.U16(0xBEEF);
  w.U32(0xDEADBEEF);
  w.I32(-123456);
  w.F32(-0.375f);
  w.Text("tail");
  ByteReader r(w.Written());
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  float f = 0;
  char tail[4];
  // && runs the reads left to right, in the order written; together they take all 19 bytes.
  ASSERT_TRUE(r.U8(u8) && r.U16(u16) && r.U32(u32) && r.I32(i32) && r.F32(f) && r.Bytes(tail, 4));
  EXPECT_EQ(u8, 0xFE);
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(u32, 0xDEADBEEFu);
  EXPECT_EQ(i32, -123456);
  EXPECT_EQ(f, -0.375f);
  EXPECT_EQ(std::memcmp(tail, "tail", 4), 0);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_FALSE(r.Failed());
}

TEST(ByteIo, FloatBitsKeepEveryPattern) {
  // A NaN's payload and the sign of zero survive the round trip.
  for (std::uint32_t bits : {0x00000000u, 0x80000000u, 0x7FC00001u, 0x3F800000u, 0xFF800000u})
    EXPECT_EQ(byte_io::FloatBits(byte_io::BitsFloat(bits)), bits);
  EXPECT_TRUE(std::signbit(byte_io::BitsFloat(0x80000000u)));
}

TEST(ByteIo, FixedOffsetLoadsAndStores) {
  std::uint8_t b[6] = {};
  byte_io::StoreU32(b + 1, 0x11223344);
  byte_io::StoreU16(b + 4, 0x5566);  // overlaps the last byte of the value
  EXPECT_EQ(b[0], 0);
  // The first store puts 44 33 22 11 in b[1] to b[4]; the second replaces that 11 with 66, the
  // value's top byte.
  EXPECT_EQ(byte_io::LoadU32(b + 1), 0x66223344u);
  EXPECT_EQ(byte_io::LoadU16(b + 4), 0x5566);
  const std::uint8_t high[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(byte_io::LoadU32(high), 0xFFFFFFFFu);
}

// A read that does not fit takes nothing, and the reader stays failed.
TEST(ByteIo, ShortReadsFailAndStick) {
  const std::uint8_t data[] = {1, 2, 3};
  struct Case {
    const char* what;
    bool (*read)(ByteReader&);
    bool fits;
  };
  // The u32 and "bytes 4" readers also return true if a failed read changed its output, so
  // expecting false checks both.
  const Case cases[] = {
      {"u8", [](ByteReader& r) { std::uint8_t v = 0; return r.U8(v); }, true},
      {"u16", [](ByteReader& r) { std::uint16_t v = 0; return r.U16(v); }, true},
      {"u32", [](ByteReader& r) { std::uint32_t v = 7; return r.U32(v) || v != 7; }, false},
      {"i32", [](ByteReader& r) { std::int32_t v = 0; return r.I32(v); }, false},
      {"f32", [](ByteReader& r) { float v = 0; return r.F32(v); }, false},
      {"bytes 3", [](ByteReader& r) { char b[3]; return r.Bytes(b, 3); }, true},
      {"bytes 4", [](ByteReader& r) { char b[4] = {9, 9, 9, 9}; return r.Bytes(b, 4) || b[0] != 9; }, false},
      {"skip 3", [](ByteReader& r) { return r.Skip(3); }, true},
      {"skip huge", [](ByteReader& r) { return r.Skip(SIZE_MAX); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Failure sticks, so each case needs a fresh reader.
    ByteReader r(data, sizeof data);
    EXPECT_EQ(c.read(r), c.fits);
    EXPECT_EQ(r.Failed(), !c.fits);
    if (!c.fits) {
      EXPECT_EQ(r.Position(), 0u);
      std::uint8_t v;
      EXPECT_FALSE(r.U8(v));  // a byte is left, but the reader has failed
    }
  }
}

TEST(ByteIo, EmptyBuffersReadNothing) {
  ByteReader r(nullptr, 0);
  // Zero bytes can be read even from and to null; only the U8 below asks for more than there is.
  EXPECT_TRUE(r.Bytes(nullptr, 0));
  EXPECT_TRUE(r.Skip(0));
  std::uint8_t v;
  EXPECT_FALSE(r.U8(v));
  EXPECT_TRUE(r.Failed());
}
