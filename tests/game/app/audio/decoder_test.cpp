#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "game/app/audio/mp3_decoder.h"
#include "game/app/audio/wave_decoder.h"
#include "platform/win32/debug_output.h"
#include "tests/game/app/audio/audio_fixtures.h"
#include "tests/support/host_files.h"

using namespace audio_fixtures;

namespace {

struct Opened {
  bool ok = false;
  int channels = 0, bits = 0, rate = 0;
};

class DecoderTest : public ::testing::Test {
 protected:
  ~DecoderTest() override { Reset(); }
  void Reset() {
    if (m_State) m_Decoder->Close(&m_State);
    if (m_File) m_Files.Close(m_File);
    m_State = nullptr;
    m_File = 0;
  }
  Opened Open(cAudioDecoder& decoder, const Bytes& bytes) { return OpenPath(decoder, m_Dir.Write("f.bin", bytes)); }
  Opened OpenPath(cAudioDecoder& decoder, const std::string& path) {
    m_Decoder = &decoder;
    m_File = m_Files.Open(path.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    Opened o;
    o.ok = decoder.Open(&m_State, &m_Files, m_File, &o.channels, &o.bits, &o.rate);
    if (!o.ok) {
      EXPECT_EQ(m_State, nullptr);
    }
    return o;
  }
  // One Decode call: answer, bytes, end flag on return.
  struct Block {
    bool ok;
    int bytes;
    bool end;
    Bytes data;
  };
  Block Decode(int capacity, bool stopAtEnd) {
    Bytes buffer(static_cast<size_t>(capacity), 0xEE);
    Block b;
    b.end = stopAtEnd;
    b.bytes = capacity;
    b.ok = m_Decoder->Decode(&m_State, &m_Files, m_File, &b.end, buffer.data(), &b.bytes);
    for (size_t i = static_cast<size_t>(std::max(b.bytes, 0)); i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], 0) << "the rest of the buffer is cleared";
    b.data.assign(buffer.begin(), buffer.begin() + std::max(b.bytes, 0));
    return b;
  }
  // Everything up to the end, told to stop there; bounded so a hang fails.
  Bytes DecodeAll(int capacity) {
    Bytes all;
    for (int i = 0; i < 100000; ++i) {
      Block b = Decode(capacity, true);
      if (!b.ok) break;
      all.insert(all.end(), b.data.begin(), b.data.end());
      if (b.end) break;
    }
    return all;
  }

  TempDir m_Dir;
  cHostFiles m_Files;
  FileHandle m_File = 0;
  cAudioDecoder* m_Decoder = nullptr;
  cAudioDecoderState* m_State = nullptr;
};

TEST_F(DecoderTest, Names) {
  EXPECT_STREQ(WaveDecoder().GetName(), "Wave File Decoder");
  EXPECT_STREQ(Mp3Decoder().GetName(), "MP3 File Decoder");
  EXPECT_EQ(WaveDecoder().GetBlockSize(), 1);
  EXPECT_EQ(Mp3Decoder().GetBlockSize(), 2304);
}

// What a file's layout makes of it: understood or not, its format, and the
// data that comes out.
TEST_F(DecoderTest, WaveLayouts) {
  const Bytes data = Ramp(1000);
  const Bytes odd = Ramp(7, 100);
  struct Case {
    const char* name;
    Bytes file;
    bool opens;
    int channels, bits, rate;
    Bytes expected;
  };
  const Case cases[] = {
      {"16-byte fmt", Riff({Chunk("fmt ", Fmt(16, 2, 22050, 16)), Chunk("data", data)}), true, 2, 16, 22050, data},
      {"14-byte fmt is 8 bit", Riff({Chunk("fmt ", Fmt(14, 1, 11025, 16)), Chunk("data", data)}), true, 1, 8, 11025,
       data},
      {"18-byte fmt", Riff({Chunk("fmt ", Fmt(18, 1, 44100, 16)), Chunk("data", data)}), true, 1, 16, 44100, data},
      {"20-byte fmt", Riff({Chunk("fmt ", Fmt(20, 1, 44100, 16)), Chunk("data", data)}), false, 0, 0, 0, {}},
      {"12-byte fmt", Riff({Chunk("fmt ", Fmt(12, 1, 44100, 16)), Chunk("data", data)}), false, 0, 0, 0, {}},
      {"not PCM", Riff({Chunk("fmt ", Fmt(16, 1, 44100, 16, 3)), Chunk("data", data)}), false, 0, 0, 0, {}},
      {"chunk before fmt", Riff({Chunk("LIST", Ramp(10)), Chunk("fmt ", Fmt(16, 1, 44100, 16)), Chunk("data", data)}),
       false, 0, 0, 0, {}},
      {"LIST before data", Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("LIST", Ramp(30)), Chunk("data", data)}),
       true, 1, 8, 8000, data},
      {"no data chunk", Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("LIST", Ramp(30))}), true, 1, 8, 8000, {}},
      {"truncated data", [&] {
         Bytes f = Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("data", data, false, 5000)});
         return f;
       }(),
       true, 1, 8, 8000, data},
      {"odd chunk, padded", Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("note", odd, true), Chunk("data", data)}),
       true, 1, 8, 8000, data},
      {"odd chunk, unpadded",
       Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("note", odd, false), Chunk("data", data)}), true, 1, 8, 8000,
       data},
      {"odd data, then a chunk", Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("data", odd, true), Chunk("LIST", data)}),
       true, 1, 8, 8000, odd},
      {"huge chunk size", Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("junk", Ramp(8), false, 0xFFFFFFF8u),
                                Chunk("data", data)}),
       true, 1, 8, 8000, {}},
      {"not RIFF", [&] {
         Bytes f = Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("data", data)});
         f[0] = 'X';
         return f;
       }(),
       false, 0, 0, 0, {}},
      {"short header", Bytes{'R', 'I', 'F', 'F', 0, 0}, false, 0, 0, 0, {}},
      {"fmt body cut short", [&] {
         Bytes f = Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8))});
         f.resize(28);
         return f;
       }(),
       false, 0, 0, 0, {}},
      {"empty file", Bytes{}, false, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Opened o = Open(WaveDecoder(), c.file);
    ASSERT_EQ(o.ok, c.opens);
    if (!o.ok) continue;
    EXPECT_EQ(o.channels, c.channels);
    EXPECT_EQ(o.bits, c.bits);
    EXPECT_EQ(o.rate, c.rate);
    EXPECT_EQ(DecodeAll(4096), c.expected);
  }
}

TEST_F(DecoderTest, WaveEndAndLoop) {
  const Bytes data = Ramp(1000);
  ASSERT_TRUE(Open(WaveDecoder(), Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("LIST", Ramp(9), true),
                                         Chunk("data", data)}))
                  .ok);
  Block b = Decode(4096, false);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.bytes, 1000);
  EXPECT_FALSE(b.end);
  EXPECT_EQ(b.data, data);
  b = Decode(600, false);  // starts over
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.data, Bytes(data.begin(), data.begin() + 600));
  b = Decode(600, true);
  EXPECT_EQ(b.data, Bytes(data.begin() + 600, data.end()));
  b = Decode(600, true);  // the end, told to stop
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.bytes, 0);
  EXPECT_TRUE(b.end);
}

TEST_F(DecoderTest, WaveLoopWithoutDataEnds) {
  ASSERT_TRUE(Open(WaveDecoder(), Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("LIST", Ramp(30))})).ok);
  Block b = Decode(4096, false);
  EXPECT_FALSE(b.ok);  // nothing to loop over
  EXPECT_EQ(b.bytes, 0);
}

TEST_F(DecoderTest, WaveTruncatedDataLoops) {
  const Bytes data = Ramp(100);
  ASSERT_TRUE(Open(WaveDecoder(), Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("data", data, false, 999)})).ok);
  EXPECT_EQ(Decode(4096, false).data, data);
  EXPECT_EQ(Decode(4096, false).data, data);
}

// A WAV followed by a long run of zeros (a sparse GiB, as a copy or a disk
// may leave one): its samples play and loop, and what follows the data
// chunk is never walked, at any pass. The reads are held to a budget far
// below what walking the zeros would take, so a walk fails rather than
// hangs.
TEST_F(DecoderTest, WaveZerosAfterTheDataAreNeverWalked) {
  const Bytes data = Ramp(1000);
  const std::string path =
      m_Dir.Write("tail.wav", Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8)), Chunk("LIST", Ramp(9), true),
                                     Chunk("data", data)}));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(std::filesystem::file_size(path) + (1u << 30))), 0);
  ASSERT_TRUE(OpenPath(WaveDecoder(), path).ok);
  m_Files.readBudget = 64 * 1024;
  Block first = Decode(4096, false);
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.data, data);
  // Every later pass starts over at the samples themselves: one read each,
  // the chunks before them not walked again.
  for (int pass = 0; pass < 4; ++pass) {
    SCOPED_TRACE(pass);
    const int before = m_Files.reads;
    Block b = Decode(4096, false);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.data, data);
    EXPECT_EQ(m_Files.reads - before, 1);
  }
  // Told to stop: the end, with nothing read.
  const int before = m_Files.reads;
  Block end = Decode(4096, true);
  EXPECT_TRUE(end.ok);
  EXPECT_EQ(end.bytes, 0);
  EXPECT_TRUE(end.end);
  EXPECT_EQ(m_Files.reads, before);
}

// Bytes that are no chunk header end the walk for the data chunk: zeros
// before any data leave a file without sound, found at once.
TEST_F(DecoderTest, WaveZerosBeforeTheDataEndTheChunks) {
  Bytes file = Riff({Chunk("fmt ", Fmt(16, 1, 8000, 8))});
  file.resize(file.size() + 4096, 0);
  const Bytes after = Chunk("data", Ramp(100));
  file.insert(file.end(), after.begin(), after.end());
  ASSERT_TRUE(Open(WaveDecoder(), file).ok);
  EXPECT_EQ(DecodeAll(4096), Bytes{});
  EXPECT_LE(m_Files.reads, 8);
}

// An MP3 made by lame from a stereo tone.
class Mp3Test : public DecoderTest {
 protected:
  void SetUp() override {
    if (!HaveLame()) GTEST_SKIP() << "lame is not installed (scripts/setup-deps.sh)";
    std::string wav = m_Dir.Write("tone.wav", Wav(2, 44100, 16, Samples(Sine(2, 44100, 44100, 440.0, 0.5))));
    m_Mp3 = m_Dir.File("tone.mp3");
    ASSERT_TRUE(EncodeMp3(wav, m_Mp3));
  }
  std::string m_Mp3;
};

TEST_F(Mp3Test, DecodesWholeFramesOfTheTone) {
  Opened o = OpenPath(Mp3Decoder(), m_Mp3);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.channels, 2);
  EXPECT_EQ(o.bits, 16);
  EXPECT_EQ(o.rate, 44100);
  Bytes all;
  int blocks = 0;
  for (;;) {
    Block b = Decode(2304 * 10, true);
    if (!b.ok) break;
    ASSERT_EQ(b.bytes % 4608, 0) << "whole frames";
    all.insert(all.end(), b.data.begin(), b.data.end());
    ASSERT_LT(++blocks, 1000);
  }
  // A second of sound plus the encoder's padding, in whole frames.
  EXPECT_GE(all.size(), 44100u * 4);
  EXPECT_LE(all.size(), 44100u * 4 + 4 * 4608);
  // The tone is there at about its level: RMS of 0.5 amplitude is 0.354.
  double sum = 0;
  size_t n = all.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    int16_t v = static_cast<int16_t>(all[2 * i] | (all[2 * i + 1] << 8));
    sum += (v / 32768.0) * (v / 32768.0);
  }
  EXPECT_NEAR(std::sqrt(sum / n), 0.354, 0.03);
}

TEST_F(Mp3Test, LoopsWithoutStopAtEnd) {
  ASSERT_TRUE(OpenPath(Mp3Decoder(), m_Mp3).ok);
  size_t first = 0;
  for (int i = 0; i < 100; ++i) {
    Block b = Decode(524288, false);
    ASSERT_TRUE(b.ok);
    if (i == 0) {
      first = b.data.size();
      EXPECT_GT(first, 0u);
    } else if (i == 1) {
      EXPECT_EQ(b.data.size(), first);  // started over
      break;
    }
  }
}

TEST_F(Mp3Test, CorruptMiddleResynchronises) {
  // Garbage over a stretch in the middle of the file.
  FILE* f = std::fopen(m_Mp3.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, size / 2, SEEK_SET);
  for (int i = 0; i < 700; ++i) std::fputc((i * 37 + 11) & 0xFF, f);
  std::fclose(f);
  ASSERT_TRUE(OpenPath(Mp3Decoder(), m_Mp3).ok);
  Bytes all = DecodeAll(524288);
  // Most of the second survives: the frames after the damage are decoded.
  EXPECT_GT(all.size(), 44100u * 4 * 8 / 10);
}

TEST_F(DecoderTest, Mp3RefusesWhatIsNotMpeg) {
  Opened o = Open(Mp3Decoder(), Bytes(3000, 0));
  EXPECT_FALSE(o.ok);
  Opened e = Open(Mp3Decoder(), Bytes{});
  EXPECT_FALSE(e.ok);
}

}  // namespace
