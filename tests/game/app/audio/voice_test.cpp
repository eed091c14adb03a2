#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "game/app/audio/memory_voice.h"
#include "game/app/audio/streamed_voice.h"
#include "game/app/audio/wave_decoder.h"
#include "tests/game/app/audio/audio_rig.h"

using namespace audio_fixtures;

namespace {

class VoiceTest : public AudioRig {
 protected:
  std::unique_ptr<cMemoryVoice> Memory(const Bytes& data, int channels = 1, int bits = 16) {
    m_Files.files["s.wav"] = Wav(channels, 44100, bits, data);
    return std::make_unique<cMemoryVoice>(&m_Driver, &m_Files, &WaveDecoder(), "s.wav");
  }
};

TEST_F(VoiceTest, SoundSizedBufferFilledInTwoHalves) {
  const Bytes data = Ramp(100000);
  auto voice = Memory(data);
  ASSERT_NE(voice->Buffer(), nullptr);
  EXPECT_EQ(voice->DataSize(), 100000);
  EXPECT_EQ(Plugin(voice->Buffer())->DsBuffer()->Size(), 100000u);
  EXPECT_EQ(m_Files.openHandles, 0);  // the file is closed once decoded
  ASSERT_TRUE(voice->Play(false));
  Bytes in = Contents(voice->Buffer());
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 50000, in.begin()));
  EXPECT_EQ(in[50000], 0);
  Run(9000);
  EXPECT_EQ(Contents(voice->Buffer()), data);
  // All handed over: nothing more unless it loops.
  void* p = nullptr;
  int n = 50000;
  ASSERT_TRUE(voice->GetData(voice->Buffer(), 0, &p, &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(p, nullptr);
}

TEST_F(VoiceTest, SoundsLongerThanTheFirstWorkBufferKeepEveryByte) {
  // Sizes around the first buffer, its doublings and the decode block.
  for (int size : {cMemoryVoice::kGrowBytes - cMemoryVoice::kBlockBytes, cMemoryVoice::kGrowBytes + 1,
                   3 * cMemoryVoice::kGrowBytes + 12345}) {
    const Bytes data = Ramp(static_cast<size_t>(size));
    auto voice = Memory(data);
    ASSERT_EQ(voice->DataSize(), size);
    void* p = nullptr;
    int n = size;
    ASSERT_TRUE(voice->GetData(voice->Buffer(), 0, &p, &n));
    ASSERT_EQ(n, size);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), static_cast<uint8_t*>(p))) << size;
  }
}

// Voices made one after another, long and short, each keep exactly their
// own sound while the others live: nothing of an earlier or a later decode
// shows in a voice's data.
TEST_F(VoiceTest, VoicesMadeInTurnKeepTheirOwnBytes) {
  const int sizes[] = {cMemoryVoice::kGrowBytes + 4321, 3000, cMemoryVoice::kBlockBytes, 17,
                       2 * cMemoryVoice::kGrowBytes};
  std::vector<Bytes> sounds;
  std::vector<std::unique_ptr<cMemoryVoice>> voices;
  for (const int size : sizes) {
    // A ramp of its own start for each: no two agree where they overlap.
    sounds.push_back(Ramp(static_cast<size_t>(size), 7 * static_cast<int>(sounds.size()) + 1));
    voices.push_back(Memory(sounds.back()));
  }
  for (size_t i = 0; i < voices.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    ASSERT_EQ(voices[i]->DataSize(), sizes[i]);
    void* p = nullptr;
    int n = sizes[i];
    ASSERT_TRUE(voices[i]->GetData(voices[i]->Buffer(), 0, &p, &n));
    ASSERT_EQ(n, sizes[i]);
    const auto* bytes = static_cast<const uint8_t*>(p);
    const auto diff = std::mismatch(sounds[i].begin(), sounds[i].end(), bytes);
    EXPECT_TRUE(diff.first == sounds[i].end()) << "first wrong byte at " << (diff.first - sounds[i].begin());
  }
}

TEST_F(VoiceTest, LoopingVoiceWrapsItsReadPosition) {
  const Bytes data = Ramp(10000);  // long enough to get one half at Play
  auto voice = Memory(data);
  ASSERT_TRUE(voice->Play(true));  // hands out 0..4999
  EXPECT_TRUE(voice->IsLooping());
  void* p = nullptr;
  int n = 7000;
  ASSERT_TRUE(voice->GetData(voice->Buffer(), 0, &p, &n));
  EXPECT_EQ(n, 5000);
  n = 3000;
  ASSERT_TRUE(voice->GetData(voice->Buffer(), 0, &p, &n));
  EXPECT_EQ(n, 3000);
  EXPECT_EQ(static_cast<uint8_t*>(p)[0], data[0]);
}

// Short effects with the refill pass run once a 1/60 s frame, as the frame
// loop does without the sound worker: every sample comes out, each time
// they are played.
TEST_F(VoiceTest, ShortEffectsPlayWholeWithARefillEachFrame) {
  constexpr int kFrame = 735;             // 1/60 s at 44,100 Hz
  for (int frames : {441, 1102, 1764}) {  // 10, 25 and 40 ms
    SCOPED_TRACE(frames);
    const std::vector<int16_t> pcm = Sine(1, 44100, frames, 441.0, 0.5);
    m_Files.files["s.wav"] = Wav(1, 44100, 16, Samples(pcm));
    cMemoryVoice voice(&m_Driver, &m_Files, &WaveDecoder(), "s.wav");
    for (int round = 0; round < 2; ++round) {
      dsound_test::TakeOutput();
      ASSERT_TRUE(voice.Play(false));
      Run(frames + kFrame, kFrame);
      const std::vector<float> out = dsound_test::TakeOutput();
      ASSERT_GE(out.size(), 2 * pcm.size());
      for (size_t i = 0; i < pcm.size(); ++i) ASSERT_NEAR(out[2 * i], pcm[i] / 32768.0f, 1e-6) << i;
      EXPECT_FALSE(voice.IsPlaying());
    }
  }
}

TEST_F(VoiceTest, RetriggerWhilePlayingKeepsTheFeed) {
  const Bytes data = Ramp(100000);
  auto voice = Memory(data);
  ASSERT_TRUE(voice->Play(false));
  Run(1024);
  EXPECT_FALSE(voice->Play(false));  // still playing: not restarted
  Run(9000);
  EXPECT_EQ(Contents(voice->Buffer()), data);  // the second half is the sound's second half
}

// Stop rewinds: the next play starts from the beginning, and a sound stopped
// before its second half was written still gets that half.
TEST_F(VoiceTest, StopRewindsAndKeepsTheFeed) {
  const std::vector<int16_t> pcm = Sine(1, 44100, 20000, 441.0, 0.5);
  m_Files.files["s.wav"] = Wav(1, 44100, 16, Samples(pcm));
  cMemoryVoice voice(&m_Driver, &m_Files, &WaveDecoder(), "s.wav");
  ASSERT_TRUE(voice.Play(false));
  Run(1024);  // stopped before the second half is due
  ASSERT_TRUE(voice.Stop());
  DWORD play = 1, write = 1;
  Plugin(voice.Buffer())->DsBuffer()->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  dsound_test::TakeOutput();
  ASSERT_TRUE(voice.Play(false));
  Run(20100);
  std::vector<float> out = dsound_test::TakeOutput();
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_NEAR(out[2 * i], pcm[i] / 32768.0f, 1e-6) << i;
  EXPECT_EQ(out[2 * pcm.size()], 0.0f);
  // Played whole, it plays whole again.
  ASSERT_TRUE(voice.Play(false));
  Run(20100);
  out = dsound_test::TakeOutput();
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_NEAR(out[2 * i], pcm[i] / 32768.0f, 1e-6) << i;
}

// The work buffer grows by whole megabytes while the decode runs in
// half-megabyte blocks: every byte must come out where it was in the file,
// across each growth and each block.
TEST_F(VoiceTest, GrowsAcrossMegabytes) {
  Bytes data = Ramp(2500000);
  auto voice = Memory(data, 2, 16);
  EXPECT_EQ(voice->DataSize(), 2500000);
  ASSERT_NE(voice->Buffer(), nullptr);
  EXPECT_EQ(Plugin(voice->Buffer())->DsBuffer()->Size(), 2500000u);
  ASSERT_TRUE(voice->Play(false));
  Run(110000);  // past a sixth of the buffer: the second half is in
  const Bytes in = Contents(voice->Buffer());
  ASSERT_EQ(in.size(), data.size());
  const auto diff = std::mismatch(in.begin(), in.end(), data.begin());
  EXPECT_TRUE(diff.first == in.end()) << "first wrong byte at " << (diff.first - in.begin());
}

TEST_F(VoiceTest, EmptySoundGetsDefaultBufferAndNoData) {
  auto voice = Memory({});
  ASSERT_NE(voice->Buffer(), nullptr);
  EXPECT_EQ(Plugin(voice->Buffer())->DsBuffer()->Size(), 1048576u);
  void* p = nullptr;
  int n = 100;
  EXPECT_FALSE(voice->GetData(voice->Buffer(), 0, &p, &n));
}

TEST_F(VoiceTest, MissingOrBadFileGivesNoBuffer) {
  cMemoryVoice missing(&m_Driver, &m_Files, &WaveDecoder(), "nothing.wav");
  EXPECT_EQ(missing.Buffer(), nullptr);
  EXPECT_FALSE(missing.Play(false));
  EXPECT_FALSE(missing.SetVolume(0.5f));
  EXPECT_EQ(missing.GetVolume(), 0.0f);
  EXPECT_EQ(missing.GetFrequency(), 0);
  m_Files.files["bad.wav"] = Bytes(100, 'x');
  cMemoryVoice bad(&m_Driver, &m_Files, &WaveDecoder(), "bad.wav");
  EXPECT_EQ(bad.Buffer(), nullptr);
  EXPECT_EQ(m_Files.openHandles, 0);
  cMemoryVoice noSound(nullptr, &m_Files, &WaveDecoder(), "bad.wav");
  EXPECT_EQ(noSound.Buffer(), nullptr);
  EXPECT_EQ(dsound_test::LiveBufferCount(), 0);
}

TEST_F(VoiceTest, PauseMuteAndControls) {
  auto voice = Memory(Ramp(20000));
  EXPECT_TRUE(voice->SetPause(true));  // not playing: nothing to do
  ASSERT_TRUE(voice->Play(true));
  EXPECT_TRUE(voice->SetPause(false));  // playing already
  ASSERT_TRUE(voice->SetPause(true));
  EXPECT_FALSE(voice->IsPlaying());
  ASSERT_TRUE(voice->SetPause(false));
  EXPECT_TRUE(voice->IsPlaying());

  ASSERT_TRUE(voice->SetVolume(0.8f));
  voice->SetMute(true);
  EXPECT_TRUE(voice->IsMuted());
  EXPECT_FLOAT_EQ(voice->GetVolume(), 0.0f);
  voice->SetMute(false);
  EXPECT_FLOAT_EQ(voice->GetVolume(), 0.8f);
  voice->SetMute(true);
  voice->SetVolume(0.6f);  // kept for the unmute; the buffer stays silent
  EXPECT_FLOAT_EQ(voice->GetVolume(), 0.0f);
  voice->SetMute(false);
  EXPECT_FLOAT_EQ(voice->GetVolume(), 0.6f);
  ASSERT_TRUE(voice->ChangeVolume(0.1f));
  EXPECT_FLOAT_EQ(voice->GetVolume(), 0.7f);

  ASSERT_TRUE(voice->SetPan(-0.5f));
  ASSERT_TRUE(voice->ChangePan(0.25f));
  EXPECT_FLOAT_EQ(voice->GetPan(), -0.25f);
  ASSERT_TRUE(voice->SetFrequency(22050));
  ASSERT_TRUE(voice->ChangeFrequency(50));
  EXPECT_EQ(voice->GetFrequency(), 22100);
  ASSERT_TRUE(voice->Stop());
  EXPECT_FALSE(voice->IsPlaying());
}

TEST_F(VoiceTest, StreamedVoiceRunsOutAndStartsOver) {
  const Bytes data = Ramp(1000);
  m_Files.files["s.wav"] = Wav(1, 44100, 16, data);
  cStreamedVoice voice(&m_Driver, &m_Files, &WaveDecoder(), "s.wav", 262144);
  EXPECT_EQ(voice.DecodeSize(), 262144);
  ASSERT_NE(voice.Buffer(), nullptr);
  EXPECT_EQ(Plugin(voice.Buffer())->DsBuffer()->Size(), 1048576u);
  EXPECT_EQ(m_Files.openHandles, 1);  // open for the voice's life
  ASSERT_TRUE(voice.Play(false));
  Bytes in = Contents(voice.Buffer());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), in.begin()));
  // The next refill finds the end and stops the ring.
  Run(400000);
  EXPECT_FALSE(voice.IsPlaying());
  // Ready to play again from the start.
  void* p = nullptr;
  int n = 524288;
  ASSERT_TRUE(voice.GetData(voice.Buffer(), 0, &p, &n));
  EXPECT_EQ(n, 1000);
  EXPECT_EQ(static_cast<uint8_t*>(p)[0], data[0]);
}

TEST_F(VoiceTest, StreamedDecodeSizeIsWholeBlocks) {
  m_Files.files["s.wav"] = Wav(1, 44100, 16, Ramp(10));
  struct OddBlocks final : cAudioDecoder {
    const char* GetName() override { return "odd"; }
    bool Open(cAudioDecoderState** s, cFileInterface* f, FileHandle h, int* c, int* b, int* r) override {
      return WaveDecoder().Open(s, f, h, c, b, r);
    }
    bool Decode(cAudioDecoderState** s, cFileInterface* f, FileHandle h, bool* e, void* buf, int* n) override {
      return WaveDecoder().Decode(s, f, h, e, buf, n);
    }
    bool Close(cAudioDecoderState** s) override { return WaveDecoder().Close(s); }
    float GetLength(cAudioDecoderState**) override { return 0; }
    float GetPosition(cAudioDecoderState**) override { return 0; }
    bool SetPosition(cAudioDecoderState**, float) override { return true; }
    int GetBlockSize() override { return 2304; }
  } decoder;
  cStreamedVoice voice(&m_Driver, &m_Files, &decoder, "s.wav", 262144);
  EXPECT_EQ(voice.DecodeSize(), 260352);
}

}  // namespace
