#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_testing.h"
#include "plugins/sound/sound_buffer.h"
#include "plugins/sound/sound_driver.h"
#include "plugins/sound/sound_testing.h"

namespace {

// Hands out consecutive slices of a byte pattern, at most `chunk` per call.
class PatternSource : public cSoundStreamSource {
 public:
  explicit PatternSource(int chunk) : m_Chunk(chunk) {}
  float GetLength(cSoundBuffer*, int) override { return 12.5f; }
  bool SetPosition(cSoundBuffer*, int, float) override { return acceptsPosition; }
  float GetPositionOffset(cSoundBuffer*, int) override { return 0.0f; }
  bool IsReady(cSoundBuffer*, int) override { return true; }
  bool GetData(cSoundBuffer*, int user, void** data, int* bytes) override {
    lastUser = user;
    lastAsked = *bytes;
    ++calls;
    if (throwOnData) throw std::runtime_error("source failed");
    int n = std::min(*bytes, m_Chunk);
    m_Data.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) m_Data[i] = Byte(m_Offset + i);
    m_Offset += n;
    *data = m_Data.data();
    *bytes = n;
    return true;
  }
  bool GetReservedData(cSoundBuffer*, int, void**, int*) override { return false; }
  static uint8_t Byte(int64_t i) { return static_cast<uint8_t>((i * 7 + 3) & 0xFF); }

  std::atomic<int> calls{0};
  int lastUser = -1;
  int lastAsked = 0;
  bool throwOnData = false;
  bool acceptsPosition = false;

 private:
  int m_Chunk;
  int64_t m_Offset = 0;
  std::vector<uint8_t> m_Data;
};

// Answers IsReady and GetData as a test scripts them; the bytes handed out
// continue PatternSource's pattern from where the last answer ended.
class ScriptedSource : public cSoundStreamSource {
 public:
  struct Answer {
    bool ok;
    int bytes;
  };
  float GetLength(cSoundBuffer*, int) override { return 0.0f; }
  bool SetPosition(cSoundBuffer*, int, float) override { return false; }
  float GetPositionOffset(cSoundBuffer*, int) override { return 0.0f; }
  bool IsReady(cSoundBuffer*, int) override {
    ++readyCalls;
    return ready;
  }
  bool GetData(cSoundBuffer*, int, void** data, int* bytes) override {
    asked.push_back(*bytes);
    if (answers.empty()) return false;
    const Answer a = answers.front();
    answers.pop_front();
    m_Data.resize(static_cast<size_t>(std::max(a.bytes, 0)));
    for (size_t i = 0; i < m_Data.size(); ++i) m_Data[i] = PatternSource::Byte(m_Offset + static_cast<int64_t>(i));
    if (a.ok) m_Offset += static_cast<int64_t>(m_Data.size());
    *data = m_Data.data();
    *bytes = a.bytes;
    return a.ok;
  }
  bool GetReservedData(cSoundBuffer*, int, void**, int*) override { return false; }

  std::deque<Answer> answers;
  std::vector<int> asked;
  bool ready = true;
  int readyCalls = 0;

 private:
  int64_t m_Offset = 0;
  std::vector<uint8_t> m_Data;
};

class SoundPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsound_backend::Set(dsound_backend::Kind::Manual);
    dsound_test::SetSystemSpeakerConfig(DSSPEAKER_STEREO);
  }
  void TearDown() override {
    m_Driver.Shutdown();
    dsound_test::ClearFailures();
    dsound_backend::Set(dsound_backend::Kind::Default);
  }

  cSound2DBuffer* Make(int channels, int bits, int rate, int bytes) {
    return static_cast<cSound2DBuffer*>(m_Driver.CreateBuffer(false, channels, bits, rate, bytes));
  }

  static DWORD WriteCursor(cSound2DBuffer* b) {
    DWORD play = 0, write = 0;
    b->DsBuffer()->GetCurrentPosition(&play, &write);
    return write;
  }
  static std::vector<uint8_t> Contents(cSound2DBuffer* b) {
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(b->DsBuffer()->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::vector<uint8_t> out(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
    b->DsBuffer()->Unlock(p1, 0, p2, 0);  // nothing written
    return out;
  }
  // True when bytes [from, from + n) of the buffer hold the pattern from
  // pattern offset `at`.
  static bool HoldsPattern(const std::vector<uint8_t>& data, size_t from, size_t n, int64_t at) {
    for (size_t i = 0; i < n; ++i)
      if (data[from + i] != PatternSource::Byte(at + static_cast<int64_t>(i))) return false;
    return true;
  }

  // Runs the mixer in small steps with a refill pass after each, until
  // done() or the frames run out; answers done().
  template <typename Done>
  bool UpdateUntil(Done done, int frames, int step = 20) {
    for (int n = 0; n < frames && !done(); n += step) {
      if (!dsound_test::Advance(step)) return false;
      m_Driver.Update();
    }
    return done();
  }

  cDirectSoundDriver m_Driver;
};

TEST_F(SoundPluginTest, InitShutdownAndDeviceQueries) {
  EXPECT_TRUE(m_Driver.IsAvailable());
  EXPECT_STREQ(m_Driver.GetName(), "DirectX9 Sound Driver");
  EXPECT_EQ(m_Driver.GetPreferredSampleRate(), 0);
  EXPECT_EQ(m_Driver.CreateBuffer(false, 1, 16, 44100, 100), nullptr);  // no device yet
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  EXPECT_EQ(dsound_test::CooperativeLevel(), DSSCL_EXCLUSIVE);
  EXPECT_EQ(dsound_test::SystemSpeakerConfig(), DSSPEAKER_DIRECTOUT);
  EXPECT_TRUE(m_Driver.Has3DListener());
  EXPECT_TRUE(m_Driver.HasCapture());
  EXPECT_FALSE(m_Driver.IsHardware());
  EXPECT_EQ(m_Driver.GetPreferredSampleRate(), 44100);
  EXPECT_EQ(m_Driver.GetMaxChannels(), 2);
  EXPECT_EQ(m_Driver.GetMaxBits(), 16);
  EXPECT_TRUE(m_Driver.SetListenerPosition(1, 2, 3));
  EXPECT_TRUE(m_Driver.MoveListenerPosition(1, 1, 1));
  float x, y, z;
  ASSERT_TRUE(m_Driver.GetListenerPosition(&x, &y, &z));
  EXPECT_EQ(x, 2.0f);
  EXPECT_EQ(z, 4.0f);
  float f[6];
  ASSERT_TRUE(m_Driver.MoveListenerOrientation(1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(m_Driver.GetListenerOrientation(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]));
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[2], 1.0f);
  EXPECT_EQ(f[4], 1.0f);
  EXPECT_EQ(m_Driver.CreateReservedBuffer(1, 2, 3, 4, 5), nullptr);
  EXPECT_TRUE(m_Driver.DestroyBuffer(nullptr));
  EXPECT_FALSE(m_Driver.SetMuteAll(true));  // no buffer
  EXPECT_TRUE(m_Driver.Shutdown());
  EXPECT_EQ(dsound_test::SystemSpeakerConfig(), DSSPEAKER_STEREO);
  EXPECT_FALSE(m_Driver.Has3DListener());
  EXPECT_EQ(m_Driver.GetMaxChannels(), 0);
}

TEST_F(SoundPluginTest, InitFailures) {
  dsound_test::FailNext(dsound_test::Fail::Create);
  EXPECT_FALSE(m_Driver.Init(nullptr, false));
  dsound_test::FailNext(dsound_test::Fail::CooperativeLevel);
  EXPECT_FALSE(m_Driver.Init(nullptr, false));
  EXPECT_EQ(dsound_test::SystemSpeakerConfig(), DSSPEAKER_STEREO);
  dsound_test::FailNext(dsound_test::Fail::CaptureCreate);
  dsound_test::FailNext(dsound_test::Fail::QueryListener);
  ASSERT_TRUE(m_Driver.Init(nullptr, false));  // neither of these fails Init
  EXPECT_FALSE(m_Driver.HasCapture());
  EXPECT_FALSE(m_Driver.Has3DListener());
  EXPECT_FALSE(m_Driver.SetListenerPosition(0, 0, 0));
  dsound_test::FailNext(dsound_test::Fail::CreateBuffer);
  EXPECT_EQ(m_Driver.CreateBuffer(false, 1, 16, 44100, 100), nullptr);
  dsound_test::FailNext(dsound_test::Fail::Query3DBuffer);
  EXPECT_EQ(m_Driver.Create3DBuffer(false, 16, 44100, 100), nullptr);
  EXPECT_EQ(dsound_test::LiveBufferCount(), 0);
}

TEST_F(SoundPluginTest, CapsTables) {
  struct Case {
    DWORD flags, lo, hi;
    int channels, bits, rate;
  };
  const Case cases[] = {
      {DSCAPS_SECONDARYSTEREO | DSCAPS_PRIMARYMONO | DSCAPS_SECONDARY16BIT | DSCAPS_PRIMARY8BIT, 100, 200000, 2, 16,
       44100},
      {DSCAPS_SECONDARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_PRIMARY16BIT, 8000, 22050, 1, 8,
       22050},
      {DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY16BIT, 11025, 11025, 0, 0, 11025},
      {0, 30000, 40000, 0, 0, 5000},  // none of the listed rates: (max - min) / 2
  };
  for (const Case& c : cases) {
    DSCAPS caps;
    caps.dwSize = sizeof(DSCAPS);
    caps.dwFlags = c.flags;
    caps.dwMinSecondarySampleRate = c.lo;
    caps.dwMaxSecondarySampleRate = c.hi;
    dsound_test::SetCaps(caps);
    ASSERT_TRUE(m_Driver.Init(nullptr, false));
    EXPECT_EQ(m_Driver.GetMaxChannels(), c.channels) << c.flags;
    EXPECT_EQ(m_Driver.GetMaxBits(), c.bits) << c.flags;
    EXPECT_EQ(m_Driver.GetPreferredSampleRate(), c.rate) << c.lo;
    EXPECT_TRUE(m_Driver.IsHardware());
  }
}

TEST_F(SoundPluginTest, BufferSizesAndUnitMappings) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* big = Make(1, 16, 44100, 0);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->DsBuffer()->Size(), 1048576u);
  cSound2DBuffer* b = Make(2, 16, 44100, 44100);
  EXPECT_EQ(b->DsBuffer()->Size(), 44100u);
  EXPECT_FLOAT_EQ(b->GetLength(), 44100.0f / 176400.0f);
  EXPECT_FALSE(b->Is3D());
  EXPECT_FALSE(b->GetKindFlagA());
  EXPECT_TRUE(b->GetKindFlagB());

  struct VolumeCase {
    float in;
    LONG ds;
  };
  for (VolumeCase c : {VolumeCase{0.5f, -5000}, {1.5f, 0}, {-1.0f, -10000}, {1.0f, 0}, {0.25f, -7500}}) {
    ASSERT_TRUE(b->SetVolume(c.in));
    LONG d = 1;
    b->DsBuffer()->GetVolume(&d);
    EXPECT_EQ(d, c.ds) << c.in;
  }
  b->DsBuffer()->SetVolume(-2500);
  EXPECT_FLOAT_EQ(b->GetVolume(), 0.75f);
  for (VolumeCase c : {VolumeCase{-1.0f, -10000}, {0.0f, 0}, {1.0f, 10000}, {-3.0f, -10000}, {0.5f, 5000}}) {
    ASSERT_TRUE(b->SetPan(c.in));
    LONG d = 1;
    b->DsBuffer()->GetPan(&d);
    EXPECT_EQ(d, c.ds) << c.in;
    EXPECT_FLOAT_EQ(b->GetPan(), std::max(c.in, -1.0f));
  }
  ASSERT_TRUE(b->SetFrequency(22050));
  EXPECT_EQ(b->GetFrequency(), 22050);
  EXPECT_EQ(b->BytesPerSecond(), 88200u);
  ASSERT_TRUE(b->ChangeFrequency(50));
  EXPECT_EQ(b->GetFrequency(), 22100);

  auto* b3 = m_Driver.Create3DBuffer(true, 16, 22050, 0);
  ASSERT_NE(b3, nullptr);
  EXPECT_TRUE(b3->Is3D());
  EXPECT_FALSE(b3->SetPan(0.5f));
  EXPECT_EQ(b3->GetPan(), 0.0f);
  ASSERT_TRUE(b3->Set3DPosition(1, 2, 3));
  ASSERT_TRUE(b3->Move3DVelocity(0, 0, 5));
  float x, y, z;
  ASSERT_TRUE(b3->Get3DPosition(&x, &y, &z));
  EXPECT_EQ(y, 2.0f);
  ASSERT_TRUE(b3->Get3DVelocity(&x, &y, &z));
  EXPECT_EQ(z, 5.0f);
  EXPECT_FALSE(b->Set3DPosition(1, 2, 3));
}

TEST_F(SoundPluginTest, PlayStopRewindAnswers) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* b = Make(1, 16, 44100, 4000);
  EXPECT_FALSE(b->Stop());
  EXPECT_FALSE(b->Rewind());
  ASSERT_TRUE(b->Play(false));
  EXPECT_TRUE(b->IsPlaying());
  EXPECT_TRUE(b->IsActive());
  EXPECT_FALSE(b->Play(false));
  ASSERT_TRUE(dsound_test::Advance(500));
  EXPECT_FLOAT_EQ(b->GetPosition(), 1000.0f / 88200.0f);
  EXPECT_FALSE(b->Play(true));  // not restarted
  ASSERT_TRUE(dsound_test::Advance(500));
  EXPECT_FLOAT_EQ(b->GetPosition(), 2000.0f / 88200.0f);
  ASSERT_TRUE(b->Stop());
  EXPECT_FLOAT_EQ(b->GetPosition(), 0.0f);  // not playing
  EXPECT_FALSE(b->Rewind());                // stopped buffers are not rewound
  DWORD play = 0, write = 0;
  b->DsBuffer()->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 2000u);
  ASSERT_TRUE(b->Play(false));
  ASSERT_TRUE(b->Rewind());
  b->DsBuffer()->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_FALSE(b->SetPosition(4000.0f / 88200.0f));  // the end is outside
  EXPECT_TRUE(b->SetPosition(1000.0f / 88200.0f));
}

// A source that moves its own position keeps the buffer where it is; one
// that cannot leaves the rewind to the buffer.
TEST_F(SoundPluginTest, RewindWithASource) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* b = Make(1, 16, 44100, 40000);
  PatternSource source(1 << 30);
  ASSERT_TRUE(b->SetStreamSource(&source, 0));
  for (bool accepts : {true, false}) {
    source.acceptsPosition = accepts;
    ASSERT_TRUE(b->Play(true));
    ASSERT_TRUE(dsound_test::Advance(1000));
    ASSERT_TRUE(b->Rewind());
    DWORD play = 0, write = 0;
    b->DsBuffer()->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, accepts ? 2000u : 0u) << accepts;
    EXPECT_EQ(b->GetLength(), 12.5f);  // the source's answer
    b->DsBuffer()->SetCurrentPosition(0);
  }
}

TEST_F(SoundPluginTest, MuteKeepsTheVolume) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* b = Make(1, 16, 44100, 4000);
  ASSERT_TRUE(b->SetVolume(0.8f));
  EXPECT_FALSE(b->SetMute(false));
  ASSERT_TRUE(b->SetMute(true));
  EXPECT_TRUE(b->IsMuted());
  EXPECT_FLOAT_EQ(b->GetVolume(), 0.8f);
  LONG d = 0;
  b->DsBuffer()->GetVolume(&d);
  EXPECT_EQ(d, -10000);
  EXPECT_FALSE(b->SetMute(true));
  ASSERT_TRUE(b->SetVolume(0.5f));  // only what unmuting restores
  b->DsBuffer()->GetVolume(&d);
  EXPECT_EQ(d, -10000);
  ASSERT_TRUE(b->SetMute(false));
  b->DsBuffer()->GetVolume(&d);
  EXPECT_EQ(d, -5000);
  ASSERT_TRUE(b->ToggleMute());
  ASSERT_TRUE(b->ToggleMute());
  EXPECT_FALSE(b->IsMuted());
  EXPECT_FLOAT_EQ(b->GetVolume(), 0.5f);
  ASSERT_TRUE(b->SetVolume(0.0f));
  EXPECT_TRUE(b->SetMute(true));
  EXPECT_FALSE(b->IsMuted());  // a silent buffer has nothing to save
  EXPECT_TRUE(m_Driver.SetMuteAll(false));
}

// Not a number and the infinities are refused and change nothing: not the
// device's volume or pan, and not the volume a muted buffer gives back.
TEST_F(SoundPluginTest, NonFiniteVolumeAndPanAreRefused) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* b = Make(1, 16, 44100, 4000);
  ASSERT_TRUE(b->SetVolume(0.5f));
  ASSERT_TRUE(b->SetPan(0.5f));
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  for (float bad : {kNan, kInf, -kInf}) {
    EXPECT_FALSE(b->SetVolume(bad)) << bad;
    EXPECT_FALSE(b->ChangeVolume(bad)) << bad;
    EXPECT_FALSE(b->SetPan(bad)) << bad;
    EXPECT_FALSE(b->ChangePan(bad)) << bad;
    LONG volume = 1, pan = 1;
    b->DsBuffer()->GetVolume(&volume);
    b->DsBuffer()->GetPan(&pan);
    EXPECT_EQ(volume, -5000) << bad;
    EXPECT_EQ(pan, 5000) << bad;

    ASSERT_TRUE(b->SetMute(true));
    EXPECT_FALSE(b->SetVolume(bad)) << bad;
    EXPECT_FLOAT_EQ(b->GetVolume(), 0.5f) << bad;
    ASSERT_TRUE(b->SetMute(false));
    b->DsBuffer()->GetVolume(&volume);
    EXPECT_EQ(volume, -5000) << bad;
  }
}

TEST_F(SoundPluginTest, DuplicatesShareDataButNoSource) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  auto* b3 = m_Driver.Create3DBuffer(false, 16, 22050, 1000);
  ASSERT_NE(b3, nullptr);
  cSoundBuffer* d = b3->Duplicate();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->Is3D());
  EXPECT_EQ(d->Duplicate(), nullptr);
  PatternSource source(100);
  EXPECT_FALSE(d->SetStreamSource(&source, 0));
  EXPECT_FLOAT_EQ(d->GetLength(), 0.0f);  // size 0
  EXPECT_TRUE(d->Play(false));
  EXPECT_EQ(dsound_test::LiveBufferCount(), 2);
  dsound_test::FailNext(dsound_test::Fail::Duplicate);
  EXPECT_EQ(b3->Duplicate(), nullptr);
  EXPECT_EQ(dsound_test::LiveBufferCount(), 2);
  EXPECT_TRUE(m_Driver.DestroyBuffer(d));
  EXPECT_EQ(dsound_test::LiveBufferCount(), 1);
}

// A 1 MB ring fed 256 KB at a time: the refill at Play writes the first
// quarter; the next one waits until the mark, a third of the buffer ahead of
// the write cursor, has come round to 262,144.
TEST_F(SoundPluginTest, RefillOfALargeRing) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* b = Make(1, 16, 44100, 0);  // 2 bytes a frame, lead 882 bytes
  PatternSource source(262144);
  ASSERT_TRUE(b->SetStreamSource(&source, 7));
  ASSERT_TRUE(b->Play(true));
  EXPECT_EQ(source.calls, 1);
  EXPECT_EQ(source.lastUser, 7);
  EXPECT_EQ(source.lastAsked, 524288);
  auto data = Contents(b);
  EXPECT_TRUE(HoldsPattern(data, 0, 262144, 0));
  EXPECT_EQ(data[262144], 0);

  // Play cursor 960,312 puts the write cursor at 961,194: mark 262,143.
  int frames = 0;
  while (frames + 10000 < 480156) {
    ASSERT_TRUE(dsound_test::Advance(10000));
    frames += 10000;
    EXPECT_EQ(m_Driver.Update(), 1);
  }
  ASSERT_TRUE(dsound_test::Advance(480156 - frames));
  EXPECT_EQ(WriteCursor(b), 961194u);
  m_Driver.Update();
  EXPECT_EQ(source.calls, 1);
  ASSERT_TRUE(dsound_test::Advance(1));  // mark 262,145
  m_Driver.Update();
  EXPECT_EQ(source.calls, 2);
  data = Contents(b);
  EXPECT_TRUE(HoldsPattern(data, 262144, 262144, 262144));
}

// A buffer as long as the sound: the first half at Play, the second once the
// write cursor has passed a sixth of the buffer.
TEST_F(SoundPluginTest, RefillOfASoundSizedBuffer) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* b = Make(1, 16, 44100, 100000);
  PatternSource source(1 << 30);
  ASSERT_TRUE(b->SetStreamSource(&source, 0));
  ASSERT_TRUE(b->Play(false));
  EXPECT_EQ(source.calls, 1);
  EXPECT_EQ(source.lastAsked, 50000);
  ASSERT_TRUE(dsound_test::Advance(7892));
  EXPECT_EQ(WriteCursor(b), 16666u);
  m_Driver.Update();
  EXPECT_EQ(source.calls, 1);
  ASSERT_TRUE(dsound_test::Advance(1));
  m_Driver.Update();
  EXPECT_EQ(source.calls, 2);
  auto data = Contents(b);
  EXPECT_TRUE(HoldsPattern(data, 0, 100000, 0));
}

// The refill is due when the mark stands exactly on the write position, and
// when the last mark did. A pass that let either go by would leave the piece
// until the mark came round the whole ring, and the buffer would play its
// old half again.
TEST_F(SoundPluginTest, RefillAtAMarkOnTheWritePosition) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  for (bool readyAtTheMark : {true, false}) {
    SCOPED_TRACE(readyAtTheMark ? "the mark on it" : "the last mark on it");
    cSound2DBuffer* b = Make(1, 16, 44100, 120000);  // a third 40,000, a half 60,000
    ScriptedSource source;
    source.answers = {{true, 60000}, {true, 60000}};
    ASSERT_TRUE(b->SetStreamSource(&source, 0));
    ASSERT_TRUE(b->Play(false));
    ASSERT_EQ(b->WritePosition(), 60000u);
    // Play cursor 19,118 puts the write cursor at 20,000: mark 60,000.
    ASSERT_TRUE(dsound_test::Advance(9559));
    ASSERT_EQ(WriteCursor(b), 20000u);
    source.ready = readyAtTheMark;
    m_Driver.Update();
    if (!readyAtTheMark) {
      EXPECT_EQ(source.asked.size(), 1u);
      source.ready = true;
      ASSERT_TRUE(dsound_test::Advance(1));  // mark 60,002
      m_Driver.Update();
    }
    EXPECT_EQ(source.asked.size(), 2u);
    EXPECT_EQ(b->WritePosition(), 0u);
    EXPECT_TRUE(HoldsPattern(Contents(b), 0, 120000, 0));
    m_Driver.DestroyBuffer(b);
  }
}

// A buffer that plays through within a frame gets its second piece at Play,
// into the room the first left, since a refill pass a frame later would
// come after the play cursor had passed the half. Longer ones keep to one
// piece there.
TEST_F(SoundPluginTest, ShortBufferGetsItsSecondPieceAtPlay) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  using A = ScriptedSource::Answer;
  struct Case {
    const char* name;
    int bits, bytes;
    std::vector<A> answers;
    std::vector<int> asked;
    uint32_t written;
  };
  const Case cases[] = {
      {"40 ms, two halves", 16, 3528, {{true, 1764}, {true, 1764}}, {1764, 1764}, 3528},
      {"an odd size", 8, 1411, {{true, 705}, {true, 706}}, {705, 706}, 1411},
      {"a short first piece", 16, 3528, {{true, 1000}, {true, 2528}}, {1764, 2528}, 3528},
      {"nothing more", 16, 3528, {{true, 1764}, {false, 0}}, {1764, 1764}, 1764},
      {"just over 40 ms", 16, 3530, {{true, 1765}, {true, 1765}}, {1765}, 1765},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cSound2DBuffer* b = Make(1, c.bits, 44100, c.bytes);
    ASSERT_NE(b, nullptr);
    ScriptedSource source;
    source.answers.assign(c.answers.begin(), c.answers.end());
    ASSERT_TRUE(b->SetStreamSource(&source, 0));
    ASSERT_TRUE(b->Play(false));
    EXPECT_EQ(source.asked, c.asked);
    EXPECT_EQ(b->WritePosition(), c.written % static_cast<uint32_t>(c.bytes));
    EXPECT_TRUE(HoldsPattern(Contents(b), 0, c.written, 0));
    m_Driver.DestroyBuffer(b);
  }
}

TEST_F(SoundPluginTest, LostBufferIsRestoredByTheRefill) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* b = Make(1, 16, 44100, 1000);
  PatternSource source(1 << 30);
  ASSERT_TRUE(b->SetStreamSource(&source, 0));
  dsound_test::LoseAllBuffers();
  ASSERT_TRUE(b->Play(false));
  auto data = Contents(b);
  EXPECT_TRUE(HoldsPattern(data, 0, 500, 0));
}

TEST_F(SoundPluginTest, ThrowingSourceIsDropped) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* b = Make(1, 16, 44100, 100000);
  PatternSource source(1 << 30);
  source.throwOnData = true;
  ASSERT_TRUE(b->SetStreamSource(&source, 0));
  ASSERT_TRUE(b->Play(true));  // the refill at Play catches and drops it
  EXPECT_EQ(source.calls, 1);
  EXPECT_TRUE(b->IsPlaying());
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(dsound_test::Advance(10000));
    m_Driver.Update();
  }
  EXPECT_EQ(source.calls, 1);
  EXPECT_FLOAT_EQ(b->GetLength(), 100000.0f / 88200.0f);  // no source any more
}

// Counts a file may claim are refused before the format's sizes are
// worked out from them; what the mixer plays is still made.
TEST_F(SoundPluginTest, AbsurdFormatsAreRefused) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  struct Case {
    int channels, bits, rate;
    bool made;
  };
  const Case cases[] = {
      {65535, 65535, 44100, false}, {65535, 16, 44100, false},  {2, 65535, 44100, false},   {9, 16, 44100, false},
      {2, 33, 44100, false},        {8, 32, 2147483647, false}, {-1, 16, 44100, false},     {2, 16, -44100, false},
      {2, 0, 44100, false},         {1, 65535, 44100, false},   {1, 16, 2147483647, false}, {1, 8, 22050, true},
      {2, 16, 44100, true},
  };
  for (const Case& c : cases) {
    cSoundBuffer* b = m_Driver.CreateBuffer(false, c.channels, c.bits, c.rate, 4000);
    EXPECT_EQ(b != nullptr, c.made) << c.channels << " x " << c.bits << " at " << c.rate;
    if (b) {
      EXPECT_EQ(static_cast<cSound2DBuffer*>(b)->BytesPerSecond(),
                static_cast<uint32_t>(c.channels * c.bits / 8 * c.rate));
    }
    m_Driver.DestroyBuffer(b);
    if (c.channels != 1) continue;
    cSoundBuffer* b3 = m_Driver.Create3DBuffer(false, c.bits, c.rate, 4000);
    EXPECT_EQ(b3 != nullptr, c.made) << c.bits << " at " << c.rate;
    m_Driver.DestroyBuffer(b3);
  }
  EXPECT_EQ(dsound_test::LiveBufferCount(), 0);
}

// The forced step at Play over the source's possible answers: an empty
// answer is asked once more with 0 on entry, too much is cut to half the
// buffer, and a refusal writes nothing and keeps the write position.
TEST_F(SoundPluginTest, RefillStepAnswers) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  using A = ScriptedSource::Answer;
  struct Case {
    const char* name;
    std::vector<A> answers;
    std::vector<int> asked;
    uint32_t written;
  };
  const Case cases[] = {
      {"a piece", {{true, 700}}, {2000}, 700},
      {"too much", {{true, 3000}}, {2000}, 2000},
      {"refused", {{false, 0}}, {2000}, 0},
      {"empty, then a piece", {{true, 0}, {true, 300}}, {2000, 0}, 300},
      {"empty, then too much", {{true, 0}, {true, 2600}}, {2000, 0}, 2000},
      {"empty twice", {{true, 0}, {true, 0}}, {2000, 0}, 0},
      {"empty, then refused", {{true, 0}, {false, 0}}, {2000, 0}, 0},
      {"negative, then a piece", {{true, -5}, {true, 40}}, {2000, 0}, 40},
  };
  for (const Case& c : cases) {
    cSound2DBuffer* b = Make(1, 16, 44100, 4000);
    ASSERT_NE(b, nullptr);
    ScriptedSource source;
    source.answers.assign(c.answers.begin(), c.answers.end());
    ASSERT_TRUE(b->SetStreamSource(&source, 0));
    ASSERT_TRUE(b->Play(false));
    EXPECT_EQ(source.asked, c.asked) << c.name;
    EXPECT_EQ(b->WritePosition(), c.written) << c.name;
    const auto data = Contents(b);
    EXPECT_TRUE(HoldsPattern(data, 0, c.written, 0)) << c.name;
    EXPECT_EQ(data[c.written], 0) << c.name;  // nothing past the piece
    m_Driver.DestroyBuffer(b);
  }
}

// A source that is not ready when its piece is due is asked for nothing and
// loses nothing: the piece goes to the same place at the next crossing.
TEST_F(SoundPluginTest, RefillWaitsForASourceThatIsNotReady) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* b = Make(1, 16, 44100, 4000);
  ScriptedSource source;
  source.ready = false;
  source.answers = {{true, 1000}, {true, 1000}};
  ASSERT_TRUE(b->SetStreamSource(&source, 0));
  ASSERT_TRUE(b->Play(true));
  EXPECT_EQ(source.readyCalls, 1);
  EXPECT_TRUE(source.asked.empty());
  EXPECT_EQ(b->WritePosition(), 0u);
  EXPECT_EQ(Contents(b), std::vector<uint8_t>(4000, 0));
  m_Driver.DestroyBuffer(b);

  // Once ready, the first piece; then not ready at the crossing of 1000.
  source.ready = true;
  cSound2DBuffer* fresh = Make(1, 16, 44100, 4000);
  ASSERT_TRUE(fresh->SetStreamSource(&source, 0));
  ASSERT_TRUE(fresh->Play(true));
  ASSERT_EQ(fresh->WritePosition(), 1000u);
  source.ready = false;
  const int before = source.readyCalls;
  ASSERT_TRUE(UpdateUntil([&] { return source.readyCalls > before; }, 4000));
  EXPECT_EQ(source.asked.size(), 1u);
  EXPECT_EQ(fresh->WritePosition(), 1000u);
  source.ready = true;
  ASSERT_TRUE(UpdateUntil([&] { return source.asked.size() == 2; }, 4000));
  EXPECT_EQ(fresh->WritePosition(), 2000u);
  const auto data = Contents(fresh);
  EXPECT_TRUE(HoldsPattern(data, 0, 2000, 0));
  EXPECT_EQ(data[2000], 0);
}

// A piece that runs past the end of the ring goes on at its start, through
// the second region Lock hands out.
TEST_F(SoundPluginTest, RefillWrapsIntoTheSecondRegion) {
  ASSERT_TRUE(m_Driver.Init(nullptr, false));
  cSound2DBuffer* b = Make(1, 16, 44100, 4000);
  ScriptedSource source;
  source.answers = {{true, 1500}, {true, 1500}, {true, 1500}};
  ASSERT_TRUE(b->SetStreamSource(&source, 0));
  ASSERT_TRUE(b->Play(true));
  ASSERT_TRUE(UpdateUntil([&] { return source.asked.size() == 3; }, 4000));
  EXPECT_EQ(b->WritePosition(), 500u);
  const auto data = Contents(b);
  EXPECT_TRUE(HoldsPattern(data, 500, 3500, 500));
  EXPECT_TRUE(HoldsPattern(data, 0, 500, 4000));  // the wrapped part
}

// The worker sleeps between its passes. Here its waits drive the manual
// clock, so the mixer moves only as far as the worker lets time pass: the
// second half of a sound-sized buffer must still be in long before the play
// cursor gets there, and every sample comes out as the source gave it.
TEST_F(SoundPluginTest, WorkerSleepsAndStillRefillsInTime) {
  constexpr int kFrames = 4410;  // 100 ms, mono 16 bit
  constexpr int kMixed = kFrames + 1000;
  std::atomic<bool> armed{false};
  std::atomic<int> mixed{0};
  std::atomic<int64_t> shortest{INT64_MAX};
  sound_plugin_test::SetWorkerWait([&](std::chrono::microseconds wait) {
    int64_t seen = shortest;
    while (wait.count() < seen && !shortest.compare_exchange_weak(seen, wait.count())) {
    }
    if (!armed || mixed >= kMixed) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    const int n = static_cast<int>(wait.count() * dsound_test::OutputRate() / 1000000);
    dsound_test::Advance(n);
    mixed += n;
  });
  ASSERT_TRUE(m_Driver.Init(nullptr, true));
  cSound2DBuffer* b = Make(1, 16, 44100, kFrames * 2);
  ASSERT_NE(b, nullptr);

  struct CursorSource : PatternSource {
    using PatternSource::PatternSource;
    bool GetData(cSoundBuffer* buffer, int user, void** data, int* bytes) override {
      DWORD play = 0, write = 0;
      static_cast<cSound2DBuffer*>(buffer)->DsBuffer()->GetCurrentPosition(&play, &write);
      playAtCall.push_back(play);
      return PatternSource::GetData(buffer, user, data, bytes);
    }
    std::vector<DWORD> playAtCall;
  } source(kFrames);  // at most what it is asked for: half the buffer
  ASSERT_TRUE(b->SetStreamSource(&source, 0));
  dsound_test::TakeOutput();
  ASSERT_TRUE(b->Play(false));
  armed = true;
  for (int i = 0; i < 10000 && mixed < kMixed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(mixed, kMixed) << "the worker never let the clock move";
  const std::vector<float> out = dsound_test::TakeOutput();
  ASSERT_TRUE(m_Driver.Shutdown());
  sound_plugin_test::SetWorkerWait(nullptr);

  EXPECT_GE(shortest, cDirectSoundDriver::kWorkerMinWait.count());  // it never spins
  ASSERT_GE(source.playAtCall.size(), 2u);
  EXPECT_LT(source.playAtCall[1], static_cast<DWORD>(kFrames) / 2) << "second half written late";
  ASSERT_GE(out.size(), 2u * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    const auto sample = static_cast<int16_t>(PatternSource::Byte(2 * i) | (PatternSource::Byte(2 * i + 1) << 8));
    ASSERT_NEAR(out[2 * i], sample / 32768.0f, 1e-6) << "frame " << i;
  }
}

TEST_F(SoundPluginTest, WorkerRunsTheRefillsAndStops) {
  ASSERT_TRUE(m_Driver.Init(nullptr, true));
  EXPECT_EQ(m_Driver.Update(), -1);
  cSound2DBuffer* b = Make(1, 16, 44100, 100000);
  PatternSource source(1 << 30);
  ASSERT_TRUE(b->SetStreamSource(&source, 0));
  ASSERT_TRUE(b->Play(false));
  ASSERT_TRUE(dsound_test::Advance(7893));
  for (int i = 0; i < 2000 && source.calls < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(source.calls, 2);
  // Buffers come and go while the worker runs.
  for (int i = 0; i < 50; ++i) {
    cSoundBuffer* t = m_Driver.CreateBuffer(false, 2, 16, 22050, 2000);
    ASSERT_NE(t, nullptr);
    PatternSource s(100);
    t->SetStreamSource(&s, 0);
    t->Play(true);
    dsound_test::Advance(10);
    t->SetStreamSource(nullptr, 0);
    EXPECT_TRUE(m_Driver.DestroyBuffer(t));
  }
  EXPECT_TRUE(m_Driver.Shutdown());
  EXPECT_FALSE(m_Driver.HasWorker());
  EXPECT_EQ(m_Driver.Update(), 0);
}

TEST(SoundPluginLibrary, ExportsGetInterface) {
  std::string path = std::string(VELMORA_STAGE_DIR) + "/bin/s_Marimba.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto get = reinterpret_cast<void* (*)()>(dlsym(lib, "GetInterface"));
  ASSERT_NE(get, nullptr);
  auto* sound = static_cast<cSoundInterface*>(get());
  ASSERT_NE(sound, nullptr);
  EXPECT_STREQ(sound->GetName(), "DirectX9 Sound Driver");
  EXPECT_EQ(dlsym(lib, "DirectSoundCreate8"), nullptr);  // nothing else leaks out
  dlclose(lib);
}

}  // namespace
