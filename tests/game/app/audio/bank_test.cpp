#include <gtest/gtest.h>
#include <unistd.h>

#include "game/app/audio/buffer_voice.h"
#include "game/app/audio/memory_voice.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/audio/sound_voice.h"
#include "tests/game/app/audio/audio_rig.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

using namespace audio_fixtures;

namespace {

class BankTest : public AudioRig {
 protected:
  void SetUp() override {
    AudioRig::SetUp();
    m_Files.files["a.wav"] = Wav(1, 44100, 16, Ramp(20000));
  }
  // As at the game's shutdown: the bank lets go of its voices before the
  // plug-in goes down.
  void TearDown() override {
    m_Bank.ReleaseAll();
    AudioRig::TearDown();
  }
  cSoundBank m_Bank;
};

TEST_F(BankTest, SlotOrderAndReuse) {
  EXPECT_EQ(m_Bank.Load("a.wav", 1, 1, 1), 0);
  EXPECT_EQ(m_Bank.Load("a.wav", 1, 1, 1), 1);
  EXPECT_TRUE(m_Bank.Release(0));
  EXPECT_EQ(m_Bank.Load("a.wav", 1, 1, 1), 0);
  EXPECT_EQ(m_Bank.Load("a.wav", 1, 1, 1), 2);
  EXPECT_TRUE(m_Bank.Release(1));
  EXPECT_TRUE(m_Bank.Release(0));
  EXPECT_FALSE(m_Bank.Release(0));  // not in use any more
  EXPECT_EQ(m_Bank.Load("a.wav", 1, 1, 1), 0);
  EXPECT_EQ(m_Bank.Load("a.wav", 1, 1, 1), 1);
  EXPECT_FALSE(m_Bank.Release(-1));
  EXPECT_FALSE(m_Bank.Release(128));
  EXPECT_EQ(m_Bank.UsedCount(), 3);
}

TEST_F(BankTest, FullBankAnswersMinusOne) {
  for (int i = 0; i < 128; ++i) ASSERT_EQ(m_Bank.Load("missing.wav", 1, 1, 1), i);
  EXPECT_EQ(m_Bank.Load("a.wav", 1, 1, 1), -1);
  EXPECT_TRUE(m_Bank.Release(77));
  EXPECT_EQ(m_Bank.Load("a.wav", 1, 1, 1), 77);
  EXPECT_TRUE(m_Bank.ReleaseAll());
  EXPECT_EQ(m_Bank.UsedCount(), 0);
  EXPECT_EQ(dsound_test::LiveBufferCount(), 0);
}

TEST_F(BankTest, VolumeScaleAndFrequency) {
  int slot = m_Bank.Load("a.wav", 2, 1, 1);
  m_Bank.SetVolume(slot, 0.5f);
  for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(m_Bank.GetVoice(slot, i)->GetVolume(), 0.875f);
  EXPECT_FLOAT_EQ(m_Bank.GetVolume(slot), 0.5f);
  m_Bank.ChangeVolume(slot, 0.25f);
  EXPECT_FLOAT_EQ(m_Bank.GetVolume(slot), 0.75f);
  m_Bank.SetVolume(slot, 0.0f);
  EXPECT_FLOAT_EQ(m_Bank.GetVoice(slot, 0)->GetVolume(), 0.0f);
  EXPECT_FLOAT_EQ(m_Bank.GetVolume(slot), 0.0f);
  m_Bank.SetVolume(slot, 0.001f);  // just above 0 is -25 dB, not silence
  EXPECT_NEAR(m_Bank.GetVoice(slot, 0)->GetVolume(), 0.75f, 0.001f);
  m_Bank.SetFrequency(slot, 22050.9f);
  EXPECT_EQ(m_Bank.GetVoice(slot, 0)->GetFrequency(), 22050);
  EXPECT_EQ(m_Bank.GetVoice(slot, 1)->GetFrequency(), 22050);
  m_Bank.ChangeFrequency(slot, 50.0f);
  EXPECT_FLOAT_EQ(m_Bank.GetFrequency(slot), 22100.0f);
  m_Bank.SetPan(slot, 0.5f);
  m_Bank.ChangePan(slot, -0.25f);
  EXPECT_FLOAT_EQ(m_Bank.GetPan(slot), 0.25f);
  m_Bank.SetMute(slot, true);
  EXPECT_TRUE(m_Bank.IsMuted(slot));
  EXPECT_EQ(m_Bank.GetVoiceCount(slot), 2);
  EXPECT_EQ(m_Bank.GetVoice(slot, 2), nullptr);
  EXPECT_EQ(m_Bank.GetVoiceCount(-1), 0);
}

TEST_F(BankTest, GroupsAndMaskZero) {
  int effect = m_Bank.Load("a.wav", 1, 1, 1);
  int music = m_Bank.Load("a.wav", 1, 1, 2);
  int any = m_Bank.Load("a.wav", 1, 1, 0);
  int menu = m_Bank.Load("a.wav", 1, 1, 4 | 1);
  m_Bank.SetGroupVolume(1, 0.5f);
  EXPECT_FLOAT_EQ(m_Bank.GetVolume(effect), 0.5f);
  EXPECT_FLOAT_EQ(m_Bank.GetVolume(menu), 0.5f);
  EXPECT_FLOAT_EQ(m_Bank.GetVolume(any), 0.5f);
  EXPECT_FLOAT_EQ(m_Bank.GetVolume(music), 1.0f);
  m_Bank.SetGroupMute(4, true);
  EXPECT_TRUE(m_Bank.IsMuted(menu));
  EXPECT_FALSE(m_Bank.IsMuted(effect));
  EXPECT_TRUE(m_Bank.ReleaseGroup(2));
  EXPECT_FALSE(m_Bank.IsUsed(music));
  EXPECT_FALSE(m_Bank.IsUsed(any));
  EXPECT_TRUE(m_Bank.IsUsed(effect));
  EXPECT_TRUE(m_Bank.IsUsed(menu));
  EXPECT_FALSE(m_Bank.ReleaseGroup(2));
}

TEST_F(BankTest, VoicesTakeTurns) {
  int slot = m_Bank.Load("a.wav", 3, 1, 1);
  auto playing = [&] {
    std::string s;
    for (int i = 0; i < 3; ++i) s += m_Bank.GetVoice(slot, i)->IsPlaying() ? '1' : '0';
    return s;
  };
  ASSERT_TRUE(m_Bank.Play(slot, false));
  EXPECT_EQ(playing(), "010");
  ASSERT_TRUE(m_Bank.Play(slot, false));
  EXPECT_EQ(playing(), "011");
  ASSERT_TRUE(m_Bank.Play(slot, false));
  EXPECT_EQ(playing(), "111");
  EXPECT_FALSE(m_Bank.Play(slot, false));  // voice 1 still plays; the turn moves on
  EXPECT_FALSE(m_Bank.Play(-1, false));
}

TEST_F(BankTest, PlayingVoiceIsNotRestarted) {
  int slot = m_Bank.Load("a.wav", 1, 1, 1);
  ASSERT_TRUE(m_Bank.Play(slot, false));
  Run(1000);
  EXPECT_FALSE(m_Bank.Play(slot, false));
  Run(1000);
  // 2000 of its 10000 frames: still going, not started over.
  EXPECT_TRUE(m_Bank.GetVoice(slot, 0)->IsPlaying());
  Run(7999);
  EXPECT_TRUE(m_Bank.GetVoice(slot, 0)->IsPlaying());
  Run(1);
  EXPECT_FALSE(m_Bank.GetVoice(slot, 0)->IsPlaying());
}

TEST_F(BankTest, SilentMode) {
  g_App.m_bNoSound = true;
  int slot = m_Bank.Load("a.wav", 3, 1, 2);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(m_Bank.GetVoiceCount(slot), 0);
  EXPECT_TRUE(m_Bank.Play(slot, true));
  EXPECT_TRUE(m_Bank.Play(-1, true));
  EXPECT_TRUE(m_Bank.Stop(slot));
  EXPECT_EQ(m_Bank.GetVolume(slot), 0.0f);
  EXPECT_EQ(dsound_test::LiveBufferCount(), 0);
  EXPECT_STREQ(m_Bank.FileName(slot), "a.wav");
  EXPECT_FALSE(m_Bank.Release(slot));  // it had no voices, but the slot is free again
  EXPECT_EQ(m_Bank.UsedCount(), 0);
}

TEST_F(BankTest, DecoderAndVoiceKindFromTheLoad) {
  m_Files.files["wave.mp3"] = Wav(1, 44100, 16, Ramp(2000));  // named .mp3: the MP3 decoder refuses it
  m_Files.files["wave.MP3"] = Wav(1, 44100, 16, Ramp(2000));  // the test is case-sensitive
  int mp3 = m_Bank.Load("wave.mp3", 1, 1, 1);
  int upper = m_Bank.Load("wave.MP3", 1, 1, 1);
  EXPECT_FALSE(m_Bank.Play(mp3, false));
  EXPECT_TRUE(m_Bank.Play(upper, false));
  int streamed = m_Bank.Load("a.wav", 1, 0, 1);
  ASSERT_TRUE(m_Bank.Play(streamed, false));
  EXPECT_EQ(m_Files.openHandles, 1);  // a streamed voice keeps its file
  m_Bank.Release(streamed);
  EXPECT_EQ(m_Files.openHandles, 0);
  int missing = m_Bank.Load("none.wav", 0, 1, 1);
  EXPECT_EQ(m_Bank.GetVoiceCount(missing), 1);  // at least one voice
  EXPECT_FALSE(m_Bank.Play(missing, false));
}

}  // namespace

// A sound file that is there but can never sound (empty, not a sound, a
// header without a data chunk, a data chunk of nothing) still gets its slot,
// and is named once in the engine's log however often a screen loads it;
// good and missing files (optional sounds) are not named.
TEST_F(BankTest, AnUnplayableSoundIsNamedOnce) {
  const struct Case {
    const char* file;
    Bytes bytes;
    const char* why;  // none: nothing is named
  } cases[] = {
      {"empty.wav", {}, "it is empty"},
      {"noise.wav",
       {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'},
       "its header is not one the Wave File Decoder reads"},
      {"nodata.wav", Riff({Chunk("fmt ", Fmt(16, 1, 22050, 16)), Chunk("LIST", Ramp(12))}), "it holds no sound data"},
      {"silent.wav", Wav(1, 22050, 16, {}), "it holds no sound data"},
      {"good.wav", Wav(1, 22050, 16, Ramp(400)), nullptr},
      {"missing.wav", {}, nullptr},
  };
  EngineLogFile log;
  for (const Case& c : cases)
    if (std::string(c.file) != "missing.wav") m_Files.files[c.file] = c.bytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (int kind : {0, 1}) {
      const int slot = m_Bank.Load(c.file, 1, kind, 1);
      EXPECT_GE(slot, 0);
      m_Bank.Release(slot);
    }
    const std::string named = "Sound \"" + std::string(c.file) + "\" is refused: ";
    EXPECT_EQ(log.Count(named), c.why ? 1 : 0) << log.Text();
    if (c.why) {
      EXPECT_EQ(log.Count(named + c.why), 1) << log.Text();
    }
  }
}

// A WAV whose data chunk claims more bytes than the file holds (a download
// or copy cut short) plays what it holds, and is named once as cut short,
// with how much is missing; a whole file, one with a chunk after its data,
// and one cut before any sample (refused as soundless) are not.
TEST_F(BankTest, AWaveCutShortPlaysWhatItHoldsAndIsNamedOnce) {
  const Bytes data = Ramp(2000);
  const Bytes whole = Wav(1, 22050, 16, data);  // a 44-byte header, then the samples
  auto cut = [&](size_t n) { return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)); };
  Bytes trailed = whole;
  const Bytes list = Chunk("LIST", Ramp(12));
  trailed.insert(trailed.end(), list.begin(), list.end());
  const struct Case {
    const char* file;
    Bytes bytes;
    int held;  // -1: not cut short
  } cases[] = {
      {"cut54.wav", cut(54), 10},
      {"cut100.wav", cut(100), 56},
      {"cuthalf.wav", cut(whole.size() / 2), static_cast<int>(whole.size() / 2) - 44},
      {"whole.wav", whole, -1},
      {"trailed.wav", trailed, -1},
      {"cut44.wav", cut(44), -1},
  };
  EngineLogFile log;
  for (const Case& c : cases) m_Files.files[c.file] = c.bytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (int kind : {1, 0, 1}) {
      const int slot = m_Bank.Load(c.file, 1, kind, 1);
      ASSERT_GE(slot, 0);
      if (kind == 1 && c.held > 0) {
        // The memory voice holds every sample that is there, and plays them.
        auto* voice = static_cast<cMemoryVoice*>(m_Bank.GetVoice(slot, 0));
        ASSERT_TRUE(voice && voice->Buffer());
        EXPECT_EQ(voice->DataSize(), c.held);
        ASSERT_TRUE(m_Bank.Play(slot, false));
        Run(4096);
        const std::vector<uint8_t> held = Contents(voice->Buffer());
        ASSERT_GE(held.size(), static_cast<size_t>(c.held));
        EXPECT_EQ(Bytes(held.begin(), held.begin() + c.held), Bytes(data.begin(), data.begin() + c.held));
      }
      m_Bank.Release(slot);
    }
    const std::string named = "Sound \"" + std::string(c.file) + "\" is cut short";
    if (c.held < 0) {
      EXPECT_EQ(log.Count(named), 0) << log.Text();
    } else {
      EXPECT_EQ(log.Count(named + ": its data chunk claims 2000 bytes, the file holds " + std::to_string(c.held) +
                          " of them; what is there plays"),
                1)
          << log.Text();
      EXPECT_EQ(log.Count(named), 1) << log.Text();
      EXPECT_EQ(log.Count("Sound \"" + std::string(c.file) + "\" is refused"), 0) << log.Text();
    }
  }
}

// A sound file larger than any sound can be (a sparse 3 GiB WAV) is
// refused by its size and named once, and not a byte of it is read; one
// whose samples are more than a sound held in memory may take (128 MiB of
// silence, sparse) is refused as an effect, named once, and plays streamed.
TEST_F(BankTest, ASoundLargerThanItsKindCanBeIsRefused) {
  TempDir dir;
  cHostFiles host;
  g_App.m_pFileInterface = &host;
  const std::string huge = dir.Write("huge.wav", Wav(1, 22050, 16, Ramp(400)));
  ASSERT_EQ(::truncate(huge.c_str(), off_t{3} << 30), 0);
  const std::uint32_t longData = static_cast<std::uint32_t>(kMaxMemorySoundBytes) + 2;
  const std::string big =
      dir.Write("big.wav", Riff({Chunk("fmt ", Fmt(16, 1, 22050, 16)), Chunk("data", Ramp(400), false, longData)}));
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(44 + longData)), 0);
  EngineLogFile log;
  for (int kind : {0, 1}) {
    const int slot = m_Bank.Load(huge.c_str(), 1, kind, 1);
    ASSERT_GE(slot, 0);
    auto* voice = static_cast<cBufferVoice*>(m_Bank.GetVoice(slot, 0));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->Buffer(), nullptr) << kind;
    m_Bank.Release(slot);
  }
  EXPECT_EQ(host.reads, 0);
  EXPECT_EQ(log.Count("Sound \"" + huge + "\" is refused: it is larger than 2 GiB, more than the 2147483647 such a "
                      "file may have"),
            1)
      << log.Text();

  for (int kind : {0, 1, 1}) {
    const int slot = m_Bank.Load(big.c_str(), 1, kind, 1);
    ASSERT_GE(slot, 0);
    auto* voice = static_cast<cBufferVoice*>(m_Bank.GetVoice(slot, 0));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->Buffer() != nullptr, kind == 0) << kind;
    m_Bank.Release(slot);
  }
  EXPECT_EQ(log.Count("Sound \"" + big + "\""), 1) << log.Text();
  EXPECT_EQ(log.Count("Sound \"" + big + "\" is refused: its samples are more than the " +
                      std::to_string(kMaxMemorySoundBytes) + " bytes a sound held in memory may have"),
            1)
      << log.Text();
  EXPECT_EQ(host.opens, host.closes);
  g_App.m_pFileInterface = &m_Files;
}
