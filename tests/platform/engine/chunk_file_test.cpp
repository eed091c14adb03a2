/*
 * Drives VChunkFile and VArchive against streams held in memory, checking the bytes written and
 * what comes back from good and damaged input. Save builds one sample file, Reader parses it
 * through OnChunk, and the damage cases patch that sample at fixed offsets, so a change to Save's
 * layout moves those offsets. Failures are expected to last: one met while parsing or writing must
 * still show in Close. Streams are made with new and handed over to the object that opens them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/archive.h"
#include "platform/engine/chunk_file.h"
#include "platform/engine/file_stream.h"
#include "tests/support/memory_streams.h"

namespace {
using MemIn = test_streams::MemoryIn<std::string>;
using MemOut = test_streams::MemoryOut<std::string>;

std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}
// Gives the bytes of v from lowest to highest whatever the host's byte order, so LE(-2) is FE FF
// FF FF. The cast back to int is needed because a uint32_t in a braced list of ints is a narrowing
// error.
std::string LE(int32_t v) {
  return Bytes(
      {v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, static_cast<int>((static_cast<uint32_t>(v) >> 24) & 0xFF)});
}

constexpr uint32_t kDECO = VChunkFile::MakeID('D', 'E', 'C', 'O');
constexpr uint32_t kNAME = VChunkFile::MakeID('N', 'A', 'M', 'E');

// Reads what Save wrote; keeps what it saw.
class Reader : public VChunkFile {
 public:
  std::vector<uint32_t> ids;
  int32_t number = 0;
  float value = 0;
  char name[8] = {};
  std::string inner;
  std::vector<std::string> errors;

 protected:
  // Runs for top-level chunks only: NAME lies inside DECO, so it is opened here by hand and does
  // not appear in ids. The reads must keep the order of the writes in Save.
  void OnChunk(uint32_t id) override {
    ids.push_back(id);
    if (id == kDECO) {
      Read(&number, 4, "i");
      Read(&value, 4, "f");
      // Keeps 7 characters of a longer string but must move past all its stored bytes, or
      // OpenChunk below would take the rest of "crate_broken" for a chunk header.
      ReadString(name, sizeof(name));
      uint32_t sub;
      if (OpenChunk(sub) && sub == kNAME) ReadString(inner);
      EndReadChunk();
    }
  }
  void OnError(const char* text, uint32_t id, int64_t) override {
    errors.push_back(std::string(text) + (id == kDECO ? " in DECO" : ""));
  }
};

std::string Save(const char* name = "crate_broken") {
  std::string out;
  VChunkFile f;
  EXPECT_TRUE(f.Create(new MemOut(out)));
  f.StartChunk(kDECO, -1);
  int32_t number = 0x1234 | (5 << 16);
  float value = 1.5f;
  f.Write(&number, 4, "i");
  f.Serialize(&value, 4, "f");
  f.WriteString(name);
  f.StartChunk(kNAME);
  f.WriteString("inner");
  f.EndChunk();
  f.EndChunk();
  f.StartChunk(VChunkFile::MakeID('E', 'M', 'P', 'T'));
  f.EndChunk();
  EXPECT_TRUE(f.Close());
  return out;
}
}  // namespace

TEST(ChunkFile, WritesTheFramingByteForByte) {
  // DECO's length covers the nested chunk with its header: 12 bytes for the number, the float and
  // the string length, 12 characters, 8 for NAME's header and 4 + 5 for "inner", 41 in all.
  // Strings are stored without a terminator.
  const std::string expected = LE(static_cast<int32_t>(kDECO)) + LE(4 + 4 + 4 + 12 + 8 + 4 + 5) + LE(0x51234) +
                               Bytes({0x00, 0x00, 0xC0, 0x3F}) + LE(12) + "crate_broken" +
                               LE(static_cast<int32_t>(kNAME)) + LE(9) + LE(5) + "inner" + "TPME" + LE(0);
  EXPECT_EQ(Save(), expected);
  EXPECT_EQ(kDECO, 0x4445434Fu);
}

TEST(ChunkFile, RoundTripCutsLongStringsToTheBuffer) {
  Reader r;
  ASSERT_TRUE(r.Open(new MemIn(Save())));
  EXPECT_TRUE(r.ParseFile());
  EXPECT_TRUE(r.Close());
  EXPECT_EQ(r.ids, (std::vector<uint32_t>{kDECO, VChunkFile::MakeID('E', 'M', 'P', 'T')}));
  EXPECT_EQ(r.number, 0x51234);
  EXPECT_EQ(r.value, 1.5f);
  EXPECT_STREQ(r.name, "crate_b");  // 7 bytes and the terminator
  EXPECT_EQ(r.inner, "inner");
  EXPECT_TRUE(r.errors.empty());
}

TEST(ChunkFile, DamagedFilesAreErrorsAndCloseFails) {
  // The two-letter name fixes the offsets patched below: chunk id at 0, chunk length at 4, number
  // at 8, float at 12, string length at 16, characters at 20. DECO's payload is then 31 bytes and
  // the file 47.
  const std::string good = Save("ab");
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string longString = good;
  longString.replace(16, 4, LE(1000));  // string length past the chunk
  std::string negativeString = good;
  negativeString.replace(16, 4, LE(-5));
  std::string longChunk = good;
  longChunk.replace(4, 4, LE(0x7FFFFFF0));
  std::string negativeChunk = good;
  negativeChunk.replace(4, 4, LE(-1));
  // The first cut leaves 6 of the 31 payload bytes that DECO claims. The second leaves 5 of the 8
  // header bytes of EMPT, with DECO still whole before it.
  const Case cases[] = {
      {"cut inside the payload", good.substr(0, 14)}, {"cut inside a header", good.substr(0, good.size() - 3)},
      {"string longer than its chunk", longString},   {"negative string length", negativeString},
      {"chunk longer than the file", longChunk},      {"negative chunk length", negativeChunk},
  };
  for (const auto& c : cases) {
    Reader r;
    ASSERT_TRUE(r.Open(new MemIn(c.bytes))) << c.what;
    EXPECT_FALSE(r.ParseFile()) << c.what;
    EXPECT_TRUE(r.HasError()) << c.what;
    EXPECT_STRNE(r.GetLastError(), "") << c.what;
    EXPECT_FALSE(r.errors.empty()) << c.what;
    EXPECT_FALSE(r.Close()) << c.what;
  }
}

// ReadBytes hands out the chunk's next bytes in place, as stored, and
// stops at the chunk's end like Read: asking for more than is left is an
// error and gives nothing.
TEST(ChunkFile, ReadBytesGivesTheStoredBytesInsideTheChunk) {
  class BytesReader : public VChunkFile {
   public:
    std::string first, second;
    bool pastTheEnd = false;

   protected:
    void OnChunk(uint32_t) override {
      const std::uint8_t* a = ReadBytes(4);
      if (a) first.assign(reinterpret_cast<const char*>(a), 4);
      const std::uint8_t* b = ReadBytes(2);
      if (b) second.assign(reinterpret_cast<const char*>(b), 2);
      pastTheEnd = ReadBytes(1) == nullptr;
    }
  };
  // The chunk claims 6 bytes, 1 2 3 4 9 8. The 7 after them is in the file but outside the chunk,
  // so a check against the file's end alone would wrongly hand it out.
  const std::string file = LE(static_cast<int32_t>(kNAME)) + LE(6) + LE(0x04030201) + Bytes({9, 8}) + Bytes({7});
  BytesReader r;
  ASSERT_TRUE(r.Open(new MemIn(file)));
  EXPECT_FALSE(r.ParseFile());
  EXPECT_EQ(r.first, Bytes({1, 2, 3, 4}));
  EXPECT_EQ(r.second, Bytes({9, 8}));
  EXPECT_TRUE(r.pastTheEnd) << "the byte after the chunk is not the chunk's";
  EXPECT_STREQ(r.GetLastError(), "read past the end of the chunk");
  EXPECT_FALSE(r.Close());
}

TEST(ChunkFile, OwnErrorsAndFailedWritesFailClose) {
  {
    // The program's own error, as a loader reports a bad model index.
    class Picky : public VChunkFile {
     protected:
      void OnChunk(uint32_t) override { SetError("Invalid object model"); }
    } r;
    ASSERT_TRUE(r.Open(new MemIn(Save())));
    EXPECT_FALSE(r.ParseFile());
    EXPECT_STREQ(r.GetLastError(), "Invalid object model");
    EXPECT_FALSE(r.Close());
  }
  {
    std::string out;
    VChunkFile f;
    ASSERT_TRUE(f.Create(new MemOut(out)));
    f.StartChunk(kDECO);
    f.SetError("cannot save");
    f.EndChunk();
    EXPECT_FALSE(f.Close());
    EXPECT_TRUE(out.empty());  // nothing half-written
  }
  {
    std::string out;
    VChunkFile f;
    // The chunk needs 8 + 4 + 29 = 41 bytes and the stream takes only 10. No write call is checked
    // here, so Close has to report the loss.
    ASSERT_TRUE(f.Create(new MemOut(out, 10)));
    f.StartChunk(kDECO);
    f.WriteString("a string longer than the disk");
    f.EndChunk();
    EXPECT_FALSE(f.Close());
  }
  {
    std::string out;
    VChunkFile f;
    ASSERT_TRUE(f.Create(new MemOut(out)));
    f.StartChunk(kDECO);
    EXPECT_FALSE(f.Close());  // a chunk left open
  }
  VChunkFile none;
  EXPECT_FALSE(none.Open(nullptr));
  EXPECT_FALSE(none.Create(nullptr));
  EXPECT_TRUE(Reader().Open(new MemIn(std::string())));  // an empty file has no chunks
}

TEST(Archive, RoundTripAndBoundedStrings) {
  std::string out;
  {
    VArchive ar(new MemOut(out), 8);  // a small buffer crosses its edge
    EXPECT_FALSE(ar.IsLoading());
    ar.WriteInt(-2);
    ar.WriteUInt(0xDEADBEEF);
    ar.WriteFloat(0.25f);
    ar.WriteVector(VisVector_cl(1, 2, 3));
    ar.WriteString("hello, archive");
    // Null and empty must stay apart in the file: read back below, the null gives false without
    // raising an error, while "" gives true.
    ar.WriteCString(nullptr);
    ar.WriteCString("");
    EXPECT_TRUE(ar.Close());
  }
  EXPECT_EQ(out.substr(0, 8), LE(-2) + Bytes({0xEF, 0xBE, 0xAD, 0xDE}));
  {
    VArchive ar(new MemIn(out), 8);
    EXPECT_TRUE(ar.IsLoading());
    EXPECT_EQ(ar.ReadInt(), -2);
    EXPECT_EQ(ar.ReadUInt(), 0xDEADBEEFu);
    EXPECT_EQ(ar.ReadFloat(), 0.25f);
    const VisVector_cl v = ar.ReadVector();
    EXPECT_EQ(v.z, 3.0f);
    std::string s;
    EXPECT_TRUE(ar.ReadString(s));
    EXPECT_EQ(s, "hello, archive");
    EXPECT_FALSE(ar.ReadCString(s));
    EXPECT_FALSE(ar.HasError());
    EXPECT_TRUE(ar.ReadCString(s));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(ar.Close());
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case bad[] = {
      {"length past the end", LE(1 << 30) + "abc"},
      {"negative length", LE(-7) + "abc"},
      {"cut length", Bytes({1, 0})},
  };
  for (const auto& c : bad) {
    VArchive ar(new MemIn(c.bytes));
    std::string s;
    EXPECT_FALSE(ar.ReadString(s)) << c.what;
    EXPECT_TRUE(s.empty()) << c.what;
    EXPECT_FALSE(ar.Close()) << c.what;
  }
  std::string full;
  // The first int fills the 4 bytes the stream takes and the second does not fit. Buffering may
  // delay the failure, so only Close is asked.
  VArchive ar(new MemOut(full, 4), 4);
  ar.WriteInt(1);
  ar.WriteInt(2);
  EXPECT_FALSE(ar.Close());
}

namespace {
// A stream over bytes that hands out at most `piece` bytes a read and may
// claim more bytes than it has; it counts what it was asked for.
struct StreamLog {
  std::size_t largestAsk = 0, given = 0;
  int closes = 0;
};
// Close deletes the object, so it must be made with new and not touched afterwards. The counts
// live in a StreamLog held by reference, which has to outlive it.
class PieceIn final : public IVFileInStream {
 public:
  PieceIn(std::string bytes, std::size_t piece, std::size_t claimedExtra, StreamLog& log)
      : bytes_(std::move(bytes)), piece_(piece), extra_(claimedExtra), log_(log) {}
  size_t Read(void* buffer, size_t size) override {
    log_.largestAsk = std::max(log_.largestAsk, size);
    // At the end of the bytes this gives 0. pos_ grows by no more than what is left, so the
    // subtraction cannot wrap.
    const size_t n = std::min({size, piece_, bytes_.size() - pos_});
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    log_.given += n;
    return n;
  }
  int64_t GetSize() override { return static_cast<int64_t>(bytes_.size() + extra_); }
  // Seeking always fails, so a reader can pass over an unread chunk only by reading through it.
  bool SetPos(int64_t) override { return false; }
  int64_t GetPos() override { return static_cast<int64_t>(pos_); }
  void Close() override {
    ++log_.closes;
    delete this;
  }
  const char* GetFileName() override { return "pieces"; }

 private:
  std::string bytes_;
  size_t piece_, extra_, pos_ = 0;
  StreamLog& log_;
};
}  // namespace

// A file is read from its stream as its chunks are: a large read goes to
// the caller's memory, a chunk nobody reads is passed over, small reads
// and ReadBytes see the same bytes as ever, however the stream hands them
// out; a stream that ends early fails the load; the stream is closed once.
TEST(ChunkFile, ChunksAreReadFromTheStreamAsTheyAreParsed) {
  constexpr uint32_t kBIGS = VChunkFile::MakeID('B', 'I', 'G', 'S');
  constexpr uint32_t kSKIP = VChunkFile::MakeID('S', 'K', 'I', 'P');
  std::string big;
  // i * 7 alone repeats every 256 bytes; adding i / 251 breaks that cycle, so a block read twice
  // or from the wrong place shows in the comparison.
  for (int i = 0; i < 100000; ++i) big += static_cast<char>(i * 7 + i / 251);
  std::string skipped(50000, 'x');
  const std::string file = LE(static_cast<int32_t>(kNAME)) + LE(4) + LE(77) + LE(static_cast<int32_t>(kBIGS)) +
                           LE(4 + 100000) + LE(-5) + big + LE(static_cast<int32_t>(kSKIP)) + LE(50000) + skipped +
                           LE(static_cast<int32_t>(kDECO)) + LE(6) + Bytes({1, 2, 3, 4, 5, 6});
  class Loader : public VChunkFile {
   public:
    int32_t name = 0, lead = 0;
    std::string bigRead, tail;

   protected:
    // SKIP matches no branch, so its 50000 bytes are left for the base class to pass over. DECO
    // comes out right only if exactly that many are dropped.
    void OnChunk(uint32_t id) override {
      if (id == kNAME) Read(&name, 4, "i");
      if (id == MakeID('B', 'I', 'G', 'S')) {
        Read(&lead, 4, "i");
        bigRead.assign(100000, '\0');
        // Read must give the full count even when the stream hands out 7 bytes at a time. A short
        // read clears the string, so the comparison with big fails.
        if (Read(bigRead.data(), 100000) != 100000) bigRead.clear();
      }
      if (id == kDECO) {
        const std::uint8_t* rest = ReadBytes(0);  // the chunk's remaining bytes, in place
        if (rest) tail.assign(reinterpret_cast<const char*>(rest), 6);
      }
    }
  };
  struct Case {
    const char* name;
    std::size_t piece, claimedExtra;
    bool ok;
  };
  const Case cases[] = {
      {"whole reads", SIZE_MAX, 0, true},
      {"a thousand bytes a read", 1000, 0, true},
      {"seven bytes a read", 7, 0, true},
      {"the stream ends 3 bytes early", SIZE_MAX, 3, false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    StreamLog log;
    Loader r;
    ASSERT_TRUE(r.Open(new PieceIn(file, tc.piece, tc.claimedExtra, log)));
    EXPECT_EQ(r.ParseFile(), tc.ok);
    EXPECT_EQ(r.Close(), tc.ok);
    EXPECT_EQ(log.closes, 1);
    EXPECT_EQ(r.name, 77);
    EXPECT_EQ(r.lead, -5);
    EXPECT_EQ(r.bigRead, big);
    if (!tc.ok) {
      EXPECT_STREQ(r.GetLastError(), "the file could not be read whole");
      continue;
    }
    EXPECT_EQ(r.tail, Bytes({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(log.given, file.size());  // every byte taken once
    // The bound lies below 100000 to leave room for the part of the large block that a buffer may
    // already hold when the read starts.
    if (tc.piece == SIZE_MAX) {
      EXPECT_GE(log.largestAsk, 60000u) << "the large read went through the buffer";
    }
  }
  // A stream that cannot give its first bytes fails the open.
  StreamLog log;
  Loader r;
  // The stream claims 10 bytes and gives none, unlike the empty file that opens without error. A
  // failed Open closes the stream too, so the caller must not close it again.
  EXPECT_FALSE(r.Open(new PieceIn("", SIZE_MAX, 10, log)));
  EXPECT_EQ(log.closes, 1);
}
