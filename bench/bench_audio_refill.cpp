// The sound plug-in's refill pass over many voices, and decoding a sound
// file into memory as the sound bank does at load time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/app/audio/memory_voice.h"
#include "game/app/audio/wave_decoder.h"
#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_testing.h"
#include "plugins/sound/sound_driver.h"

namespace {

// One in-memory RIFF WAVE file.
class cOneFile final : public cFileInterface {
 public:
  explicit cOneFile(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
  int GetVersion() override { return 1; }
  bool CreateFolder(const char*) override { return false; }
  bool FolderExists(const char*) override { return false; }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char*) override { return true; }
  bool DeleteFile(const char*) override { return false; }
  bool RenameFile(const char*, const char*) override { return false; }
  int GetFileSize(const char*) override { return static_cast<int>(m_Bytes.size()); }
  int GetSize(FileHandle) override { return static_cast<int>(m_Bytes.size()); }
  bool IsEndOfFile(FileHandle) override { return m_Pos >= m_Bytes.size(); }
  // Any name opens the same bytes, and there is one read position whatever the handle, so opening
  // again rewinds it for an earlier reader too.
  FileHandle Open(const char*, int, int) override {
    m_Pos = 0;
    return 1;
  }
  bool Read(FileHandle, void* buffer, int* count) override {
    // The inner min keeps the subtraction from wrapping when Seek has put the position past the
    // end: with 100 bytes and position 120 it gives 100 - 100 = 0, so nothing is copied. A short
    // read shows in count alone, as the result is true even at the end.
    size_t n = std::min(m_Bytes.size() - std::min(m_Pos, m_Bytes.size()), static_cast<size_t>(*count));
    if (n) std::memcpy(buffer, m_Bytes.data() + m_Pos, n);
    m_Pos += n;
    *count = static_cast<int>(n);
    return true;
  }
  bool Write(FileHandle, const void*, int*) override { return false; }
  int Tell(FileHandle) override { return static_cast<int>(m_Pos); }
  bool Seek(FileHandle, int origin, int offset) override {
    m_Pos = static_cast<size_t>((origin == FILE_SEEK_BEGIN ? 0 : static_cast<int64_t>(m_Pos)) + offset);
    return true;
  }
  void Close(FileHandle) override {}
  bool FlushFile(FileHandle) override { return false; }
  bool ReplaceFile(const char*, const char*) override { return false; }

 private:
  std::vector<uint8_t> m_Bytes;
  size_t m_Pos = 0;
};

// Builds a 16-bit stereo PCM file at 44100 Hz: a 44-byte header, then dataBytes bytes of a
// repeating pattern.
std::vector<uint8_t> Wave(uint32_t dataBytes) {
  std::vector<uint8_t> b;
  auto put32 = [&](uint32_t v) {
    // RIFF numbers are little-endian, so the low byte goes first.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the fmt chunk and 8 of the data
  // chunk's header make 36.
  put32(36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(176400);
  put16(4);
  put16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(dataBytes);
  for (uint32_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<uint8_t>(i * 13));
  return b;
}

void BM_RefillPass(benchmark::State& state) {
  dsound_backend::Set(dsound_backend::Kind::Manual);
  cDirectSoundDriver driver;
  driver.Init(nullptr, false);
  // One second of sound: 44100 frames of 4 bytes.
  cOneFile files(Wave(176400));
  std::vector<std::unique_ptr<cMemoryVoice>> voices;
  for (int i = 0; i < state.range(0); ++i) {
    voices.push_back(std::make_unique<cMemoryVoice>(&driver, &files, &WaveDecoder(), "x.wav"));
    voices.back()->Play(true);
  }
  for (auto _ : state) {
    dsound_test::Advance(735);  // one frame at 60 Hz
    dsound_test::TakeOutput();
    benchmark::DoNotOptimize(driver.Update());
  }
  // The voices were given the driver's address, so they go before it shuts down.
  voices.clear();
  driver.Shutdown();
}
BENCHMARK(BM_RefillPass)->Arg(8)->Arg(64);

// Each pass builds and drops a whole voice with no driver behind it, so the time is that of
// loading and decoding; the file itself is made once, outside the loop.
void BM_DecodeIntoMemory(benchmark::State& state) {
  cOneFile files(Wave(static_cast<uint32_t>(state.range(0))));
  for (auto _ : state) {
    cMemoryVoice voice(nullptr, &files, &WaveDecoder(), "x.wav");
    benchmark::DoNotOptimize(voice.DataSize());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeIntoMemory)->Arg(1 << 20)->Arg(8 << 20)->Arg(40 << 20);

}  // namespace
