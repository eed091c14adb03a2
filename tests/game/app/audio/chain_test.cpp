// A sound file through the whole chain: bank slot, voice, plug-in buffer and
// mixer, with the mixed output read back from the manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "game/app/audio/mp3_decoder.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/audio/buffer_voice.h"
#include "game/app/audio/sound_voice.h"
#include "tests/game/app/audio/audio_rig.h"
#include "tests/support/host_files.h"

using namespace audio_fixtures;

namespace {

// Each test works out the gains from the volume and pan the plug-in's buffer holds, scales the
// source PCM by them and compares that with the mixer's output frame by frame. An error in
// decoding, refilling or mixing thus shows at an exact frame, while the bank's own volume scale is
// checked only where a test names the decibels.
class ChainTest : public AudioRig {
 protected:
  void TearDown() override {
    // Voices go before the driver that owns the mixer is shut down. Tests that have already
    // released or shut down simply pass through here again.
    m_Bank.ReleaseAll();
    AudioRig::TearDown();
  }

  // The gains the mixer applies to the slot's one voice, from the values
  // its buffer holds.
  void Gains(int slot, float* left, float* right) {
    auto* voice = dynamic_cast<cBufferVoice*>(m_Bank.GetVoice(slot, 0));
    // A failed ASSERT leaves only this helper, so callers start both gains at 0.
    ASSERT_NE(voice, nullptr);
    IDirectSoundBuffer8* ds = Plugin(voice->Buffer())->DsBuffer();
    LONG volume = 0, pan = 0;
    ds->GetVolume(&volume);
    ds->GetPan(&pan);
    // DirectSound counts in hundredths of a decibel: -1000 is -10 dB, a factor of about 0.316. Pan
    // only ever weakens one side, the left when positive and the right when negative.
    const float g = std::pow(10.0f, volume / 2000.0f);
    *left = g * (pan > 0 ? std::pow(10.0f, -pan / 2000.0f) : 1.0f);
    *right = g * (pan < 0 ? std::pow(10.0f, pan / 2000.0f) : 1.0f);
  }

  // Compares the mixed output with the PCM at the slot's gains, then
  // silence.
  void ExpectMixed(const std::vector<float>& out, const std::vector<int16_t>& pcm, int channels, int slot) {
    float left = 0, right = 0;
    Gains(slot, &left, &right);
    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    // The output is interleaved stereo whatever the source is. Callers must run at least 100
    // frames past the sound so the silence check has something to read.
    ASSERT_GE(out.size() / 2, frames + 100);
    for (size_t i = 0; i < frames; ++i) {
      const float l = pcm[i * channels] / 32768.0f;
      // For mono this is the same sample as the left one; for stereo it is the second of the pair.
      const float r = pcm[i * channels + channels - 1] / 32768.0f;
      ASSERT_NEAR(out[2 * i], l * left, 1e-5) << "frame " << i;
      ASSERT_NEAR(out[2 * i + 1], r * right, 1e-5) << "frame " << i;
    }
    for (size_t i = frames; i < frames + 100; ++i) {
      ASSERT_EQ(out[2 * i], 0.0f) << "frame " << i;
      ASSERT_EQ(out[2 * i + 1], 0.0f) << "frame " << i;
    }
  }

  cSoundBank m_Bank;
};

TEST_F(ChainTest, WaveAtItsGainAndPan) {
  const std::vector<int16_t> pcm = Sine(1, 44100, 20000, 441.0, 0.8);
  m_Files.files["tone.wav"] = Wav(1, 44100, 16, Samples(pcm));
  const int slot = m_Bank.Load("tone.wav", 1, 1, 1);
  m_Bank.SetVolume(slot, 0.6f);
  m_Bank.SetPan(slot, -0.1f);
  ASSERT_TRUE(m_Bank.Play(slot, false));
  Run(21000);
  std::vector<float> out = dsound_test::TakeOutput();
  float left = 0, right = 0;
  Gains(slot, &left, &right);
  EXPECT_NEAR(left, std::pow(10.0f, -1000 / 2000.0f), 1e-6);  // 0.6 on the bank's scale is 0.9: -10 dB
  EXPECT_NEAR(right, left * std::pow(10.0f, -1000 / 2000.0f), 1e-6);
  ExpectMixed(out, pcm, 1, slot);
  EXPECT_FALSE(m_Bank.GetVoice(slot, 0)->IsPlaying());
}

TEST_F(ChainTest, WaveRefilledByTheWorker) {
  // SetUp started the driver without a worker. It is restarted before any load, and the test calls
  // Advance rather than Run, so no Update pass does the refilling instead.
  m_Driver.Shutdown();
  ASSERT_TRUE(m_Driver.Init(nullptr, true));
  const std::vector<int16_t> pcm = Sine(2, 44100, 20000, 300.0, 0.5);
  m_Files.files["tone.wav"] = Wav(2, 44100, 16, Samples(pcm));
  const int slot = m_Bank.Load("tone.wav", 1, 1, 1);
  m_Bank.SetPan(slot, 0.05f);
  ASSERT_TRUE(m_Bank.Play(slot, false));
  auto* voice = dynamic_cast<cBufferVoice*>(m_Bank.GetVoice(slot, 0));
  ASSERT_NE(voice, nullptr);
  // Past a sixth of the buffer the worker writes the second half.
  ASSERT_TRUE(dsound_test::Advance(4000));
  // Byte offset of the last frame's left sample: 40000 samples make 80000 bytes, so 79996. The
  // tone is not at zero there, so a nonzero value means the end has been written.
  const size_t last = pcm.size() * 2 - 4;
  // The mixer's clock stands still while real time passes, so playback can't overtake the worker.
  // The bound keeps a stalled worker from hanging the test.
  for (int i = 0; i < 5000; ++i) {
    std::vector<uint8_t> in = Contents(voice->Buffer());
    if (in[last] != 0 || in[last + 1] != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(dsound_test::Advance(17000));
  ExpectMixed(dsound_test::TakeOutput(), pcm, 2, slot);
  m_Bank.ReleaseAll();
  EXPECT_TRUE(m_Driver.Shutdown());
  EXPECT_FALSE(m_Driver.HasWorker());
}

TEST_F(ChainTest, Mp3AtItsGainAndPan) {
  if (!HaveLame()) GTEST_SKIP() << "lame is not installed (scripts/setup-deps.sh)";
  TempDir dir;
  std::vector<int16_t> tone;
  // Pitch and level differ per side, so swapped channels would show.
  for (int i = 0; i < 22050; ++i) {
    tone.push_back(static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 440.0 * i / 44100))));
    tone.push_back(static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * 660.0 * i / 44100))));
  }
  const std::string wav = dir.Write("tone.wav", Wav(2, 44100, 16, Samples(tone)));
  const std::string mp3 = dir.File("tone.mp3");
  ASSERT_TRUE(EncodeMp3(wav, mp3));

  // What the decoder makes of the file is what must come out of the mixer.
  cHostFiles host;
  std::vector<int16_t> pcm;
  {
    FileHandle f = host.Open(mp3.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    cAudioDecoderState* state = nullptr;
    int channels = 0, bits = 0, rate = 0;
    ASSERT_TRUE(Mp3Decoder().Open(&state, &host, f, &channels, &bits, &rate));
    ASSERT_EQ(channels, 2);
    std::vector<uint8_t> block(524288);
    for (;;) {
      // Going in, true asks the decoder to end rather than loop; coming back, it tells whether the
      // end was reached.
      bool stop = true;
      int n = static_cast<int>(block.size());
      if (!Mp3Decoder().Decode(&state, &host, f, &stop, block.data(), &n) || n == 0) break;
      for (int i = 0; i + 1 < n; i += 2) pcm.push_back(static_cast<int16_t>(block[i] | (block[i + 1] << 8)));
      if (stop) break;
    }
    Mp3Decoder().Close(&state);
    host.Close(f);
  }
  // 22050 stereo frames are 44100 samples, and the encoder's padding adds more.
  ASSERT_GT(pcm.size(), 44100u);

  g_App.m_pFileInterface = &host;
  const int slot = m_Bank.Load(mp3.c_str(), 1, 1, 2);
  m_Bank.SetVolume(slot, 0.8f);
  m_Bank.SetPan(slot, 0.08f);
  ASSERT_TRUE(m_Bank.Play(slot, false));
  Run(static_cast<int>(pcm.size() / 2) + 1000);
  ExpectMixed(dsound_test::TakeOutput(), pcm, 2, slot);
  // The host file system is local to this test and gone by TearDown, so the voices are released
  // and the global pointer is put back here.
  m_Bank.ReleaseAll();
  g_App.m_pFileInterface = &m_Files;
}

}  // namespace
