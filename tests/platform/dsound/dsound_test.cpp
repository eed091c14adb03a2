/*
 * Checks the DirectSound layer by playing small buffers and comparing cursors, status bits and
 * mixed samples with values worked out by hand. The fixture tests run on the manual backend: they
 * fill a buffer, start it, move the clock with dsound_test::Advance, counted in output frames, and
 * fetch the mix with TakeOutput as interleaved left and right floats. Time stands still between
 * those calls, so their results are exact. The null and SDL backends run in real time instead, and
 * their tests poll with a limit on the wait. The backend has to be chosen before the device is
 * created.
 */
#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_testing.h"
#include "tests/support/global_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Owns only the device. Buffers are made and released by the tests themselves, which matters where
// live buffers are counted.
class DsoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before DirectSoundCreate8, since a device keeps the backend that was chosen when it
    // was made.
    dsound_backend::Set(dsound_backend::Kind::Manual);
    ASSERT_EQ(DirectSoundCreate8(nullptr, &m_Device, nullptr), DS_OK);
  }
  void TearDown() override {
    if (m_Device) m_Device->Release();
    dsound_backend::Set(dsound_backend::Kind::Default);
  }

  // Returns null when the buffer is refused, because the result of CreateSoundBuffer is not
  // checked here; the failure test relies on that. The size is in bytes, not frames.
  IDirectSoundBuffer8* Make(int channels, int bits, int rate, DWORD bytes, DWORD flags = 0xE0) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<uint16_t>(channels);
    f.wBitsPerSample = static_cast<uint16_t>(bits);
    f.nSamplesPerSec = static_cast<uint32_t>(rate);
    // Bytes per frame over all channels: 16-bit stereo gives 2 * 16 / 8 = 4, and at 44100 Hz
    // 176400 bytes per second.
    f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    DSBUFFERDESC d;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    m_Device->CreateSoundBuffer(&d, &b, nullptr);
    return b;
  }

  // The offset is in bytes, while the samples are counted in 16-bit values. A failed assertion
  // leaves only this helper, and the calling test goes on.
  static void Fill16(IDirectSoundBuffer8* b, DWORD offset, const std::vector<int16_t>& samples) {
    void *p1, *p2;
    DWORD n1, n2;
    DWORD bytes = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(b->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, samples.data(), n1);
    // When the range runs past the end of the buffer, Lock gives a second region at its start. The
    // source for it continues n1 bytes in, hence the cast to a byte pointer.
    if (n2) std::memcpy(p2, reinterpret_cast<const uint8_t*>(samples.data()) + n1, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }

  // Gives a byte offset, so a 16-bit mono buffer moves it by 2 per frame. It uses EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  static DWORD PlayCursor(IDirectSoundBuffer8* b) {
    DWORD play = 0, write = 0;
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    return play;
  }

  IDirectSound8* m_Device = nullptr;
};

TEST_F(DsoundTest, NewBuffersAreSilentAndLockWrapsInTwoRegions) {
  IDirectSoundBuffer8* b = Make(1, 16, 44100, 100);
  void *p1, *p2;
  DWORD n1, n2;
  // 20 bytes from offset 90 of 100: 10 up to the end and 10 more from the start.
  ASSERT_EQ(b->Lock(90, 20, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 10u);
  EXPECT_EQ(n2, 10u);
  for (DWORD i = 0; i < n1; ++i) EXPECT_EQ(static_cast<uint8_t*>(p1)[i], 0);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  ASSERT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 0u);
  auto* all = static_cast<uint8_t*>(p1);
  // The wrapped second region landed at bytes 0 to 9 and the first at 90 to 99; the bytes between
  // keep their silence.
  EXPECT_EQ(all[0], 0x22);
  EXPECT_EQ(all[9], 0x22);
  EXPECT_EQ(all[10], 0);
  EXPECT_EQ(all[89], 0);
  EXPECT_EQ(all[90], 0x11);
  EXPECT_EQ(all[99], 0x11);
  EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  // An offset equal to the size is already outside, and a length above the size is refused instead
  // of wrapping over itself.
  EXPECT_EQ(b->Lock(100, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 101, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  b->Release();
}

TEST_F(DsoundTest, CursorsOneShotStopAndLoop) {
  IDirectSoundBuffer8* b = Make(1, 16, 44100, 2000);  // 1000 frames
  DWORD play, write;
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);  // stopped: both at the same place
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  ASSERT_TRUE(dsound_test::Advance(300));
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 600u);
  // 10 ms at 44100 Hz are 441 frames of 2 bytes, so the write cursor stands at 600 + 882 = 1482.
  EXPECT_EQ(write, 600u + 441u * 2u);  // 10 ms lead
  ASSERT_EQ(b->Stop(), DS_OK);
  ASSERT_TRUE(dsound_test::Advance(300));
  EXPECT_EQ(PlayCursor(b), 600u);  // stop keeps the position
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // Play went on from frame 300, which leaves 700 of the 1000 frames. After 699 the buffer still
  // plays, and one more frame ends it.
  ASSERT_TRUE(dsound_test::Advance(699));
  DWORD status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  ASSERT_TRUE(dsound_test::Advance(1));
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);  // a one-shot stops at its end with the cursor at 0
  EXPECT_EQ(PlayCursor(b), 0u);

  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_TRUE(dsound_test::Advance(1250));
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // 1250 frames are one full round of 1000 and 250 more, at 2 bytes each.
  EXPECT_EQ(PlayCursor(b), 500u);
  ASSERT_EQ(b->SetCurrentPosition(1001), DS_OK);
  // 1001 falls inside a 2-byte block and is rounded down to its start.
  EXPECT_EQ(PlayCursor(b), 1000u);  // whole blocks
  EXPECT_EQ(b->SetCurrentPosition(2000), DSERR_INVALIDPARAM);
  b->Release();
}

TEST_F(DsoundTest, MixAppliesVolumeAndPan) {
  IDirectSoundBuffer8* b = Make(1, 16, 44100, 8);
  Fill16(b, 0, {16384, 16384, -16384, 8192});
  ASSERT_EQ(b->SetVolume(-600), DS_OK);  // about half
  ASSERT_EQ(b->SetPan(2000), DS_OK);     // left 6 dB down more
  // Drops whatever was mixed before, so that the first float taken below belongs to the first
  // frame of this buffer.
  dsound_test::TakeOutput();
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // The 8 bytes hold 4 frames. Six are mixed to see silence after the end of the one-shot: 6
  // frames of 2 channels make the 12 floats.
  ASSERT_TRUE(dsound_test::Advance(6));
  std::vector<float> out = dsound_test::TakeOutput();
  ASSERT_EQ(out.size(), 12u);
  // Volume and pan are in hundredths of a decibel, so the gain is 10^(value / 2000): about 0.501
  // for -600. The pan of 2000 takes the left side down by a further factor of 0.1, to about
  // 0.0501, and leaves the right alone.
  const float g = std::pow(10.0f, -600 / 2000.0f);
  const float l = g * std::pow(10.0f, -2000 / 2000.0f);
  // Samples are scaled by 1/32768, so 16384 becomes 0.5 and 8192 becomes 0.25.
  const float expected[] = {0.5f, 0.5f, -0.5f, 0.25f, 0.0f, 0.0f};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(out[2 * i], expected[i] * l, 1e-5) << i;
    EXPECT_NEAR(out[2 * i + 1], expected[i] * g, 1e-5) << i;
  }
  // Volume only attenuates, with 0 as the loudest setting, and pan ends at 10000 on either side.
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
  b->Release();
}

TEST_F(DsoundTest, StereoEightBitAndFullPan) {
  IDirectSoundBuffer8* b = Make(2, 8, 44100, 4);
  void *p1, *p2;
  DWORD n1, n2;
  ASSERT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(static_cast<uint8_t*>(p1)[0], 0x80);  // 8-bit silence
  // Unsigned samples centred on 128, left and right in turn: 192 becomes (192 - 128) / 128 = 0.5.
  // The right samples 64 and 255 are far from silence, so zeros on that side can only come from
  // the pan.
  const uint8_t bytes[] = {192, 64, 128, 255};
  std::memcpy(p1, bytes, 4);
  ASSERT_EQ(b->Unlock(p1, 4, nullptr, 0), DS_OK);
  ASSERT_EQ(b->SetPan(DSBPAN_LEFT), DS_OK);
  dsound_test::TakeOutput();
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  ASSERT_TRUE(dsound_test::Advance(2));
  std::vector<float> out = dsound_test::TakeOutput();
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);  // the right side is silent at full left
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  EXPECT_FLOAT_EQ(out[3], 0.0f);
  b->Release();
}

TEST_F(DsoundTest, FrequencyResamples) {
  IDirectSoundBuffer8* b = Make(1, 16, 44100, 8);
  Fill16(b, 0, {0, 16384, 0, -16384});
  ASSERT_EQ(b->SetFrequency(22050), DS_OK);
  DWORD hz = 0;
  ASSERT_EQ(b->GetFrequency(&hz), DS_OK);
  EXPECT_EQ(hz, 22050u);
  dsound_test::TakeOutput();
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_TRUE(dsound_test::Advance(8));
  std::vector<float> out = dsound_test::TakeOutput();
  // At half the output rate each output frame moves half a source frame, and the values between
  // are interpolated: 0.25 lies midway between 0 and 0.5. The last one lies between -0.5 and the
  // first sample again, which needs the loop.
  const float expected[] = {0, 0.25f, 0.5f, 0.25f, 0, -0.25f, -0.5f, -0.25f};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[2 * i], expected[i], 1e-5) << i;
  EXPECT_EQ(PlayCursor(b), 0u);  // 8 output frames = 4 source frames, wrapped
  EXPECT_EQ(b->SetFrequency(50), DSERR_INVALIDPARAM);
  // A frequency of 0 is no rate but a request for the one in the buffer's format, while 50 is
  // refused as too low.
  ASSERT_EQ(b->SetFrequency(0), DS_OK);
  ASSERT_EQ(b->GetFrequency(&hz), DS_OK);
  EXPECT_EQ(hz, 44100u);
  b->Release();
}

TEST_F(DsoundTest, LostBufferNeedsRestore) {
  IDirectSoundBuffer8* b = Make(1, 16, 44100, 8);
  Fill16(b, 0, {100, 200, 300, 400});
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  dsound_test::LoseAllBuffers();
  DWORD status = 0;
  b->GetStatus(&status);
  // The playing and looping bits are gone along with the memory; the lost bit stands alone.
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  void *p1, *p2;
  DWORD n1, n2;
  EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  // Restore makes the buffer usable again but brings back no sound, so a caller has to fill it
  // anew before playing.
  ASSERT_EQ(b->Restore(), DS_OK);
  ASSERT_EQ(b->Lock(0, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
  int16_t first;
  std::memcpy(&first, p1, 2);
  EXPECT_EQ(first, 0);  // the content did not survive
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  b->Release();
}

TEST_F(DsoundTest, DuplicateSharesDataWithOwnCursor) {
  IDirectSoundBuffer8* b = Make(1, 16, 44100, 8);
  Fill16(b, 0, {1000, 2000, 3000, 4000});
  IDirectSoundBuffer* d = nullptr;
  ASSERT_EQ(m_Device->DuplicateSoundBuffer(b, &d), DS_OK);
  EXPECT_EQ(dsound_test::LiveBufferCount(), 2);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_TRUE(dsound_test::Advance(1));
  // Playing the original leaves the duplicate's cursor where it was.
  EXPECT_EQ(PlayCursor(d), 0u);
  // Discards the frame mixed from the original, which is then stopped, so the output below comes
  // from the duplicate alone.
  dsound_test::TakeOutput();
  ASSERT_EQ(b->Stop(), DS_OK);
  ASSERT_EQ(d->Play(0, 0, 0), DS_OK);
  ASSERT_TRUE(dsound_test::Advance(2));
  std::vector<float> out = dsound_test::TakeOutput();
  // The samples were written through the original only; hearing them from the duplicate shows that
  // both read the same data. Indices 0 and 2 are the left side of the first two frames.
  EXPECT_NEAR(out[0], 1000 / 32768.0f, 1e-6);
  EXPECT_NEAR(out[2], 2000 / 32768.0f, 1e-6);
  b->Release();
  d->Release();
  EXPECT_EQ(dsound_test::LiveBufferCount(), 0);
}

TEST_F(DsoundTest, PrimaryListenerThreeDAndSpeakerConfig) {
  DSBUFFERDESC d;
  d.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(m_Device->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
  IDirectSound3DListener8* listener = nullptr;
  ASSERT_EQ(primary->QueryInterface(REFIID::IDirectSound3DListener, reinterpret_cast<void**>(&listener)),
            DS_OK);
  // The listener holds a reference of its own, so it stays usable after the buffer interface it
  // came from is released.
  primary->Release();
  ASSERT_EQ(listener->SetPosition(1, 2, 3, DS3D_IMMEDIATE), DS_OK);
  D3DVECTOR v, top;
  ASSERT_EQ(listener->GetPosition(&v), DS_OK);
  EXPECT_EQ(v.z, 3.0f);
  ASSERT_EQ(listener->GetOrientation(&v, &top), DS_OK);
  // The orientation was never set: by default the listener faces +z with +y up.
  EXPECT_EQ(v.z, 1.0f);
  EXPECT_EQ(top.y, 1.0f);
  listener->Release();

  IDirectSoundBuffer8* b = Make(1, 16, 22050, 100, 0xB0);
  IDirectSound3DBuffer8* b3 = nullptr;
  ASSERT_EQ(b->QueryInterface(REFIID::IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), DS_OK);
  ASSERT_EQ(b3->SetVelocity(4, 5, 6, DS3D_IMMEDIATE), DS_OK);
  ASSERT_EQ(b3->GetVelocity(&v), DS_OK);
  EXPECT_EQ(v.y, 5.0f);
  b3->Release();
  b->Release();

  // This setting belongs to the system and outlives the device, so it is put to a known value
  // first and back to stereo at the end.
  dsound_test::SetSystemSpeakerConfig(DSSPEAKER_STEREO);
  ASSERT_EQ(m_Device->SetSpeakerConfig(DSSPEAKER_DIRECTOUT), DS_OK);
  EXPECT_EQ(dsound_test::SystemSpeakerConfig(), DSSPEAKER_DIRECTOUT);
  dsound_test::SetSystemSpeakerConfig(DSSPEAKER_STEREO);
}

TEST_F(DsoundTest, RefusedFormatsAndInjectedFailures) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.wBitsPerSample = 16;
  f.nSamplesPerSec = 44100;
  f.nBlockAlign = 4;
  DSBUFFERDESC d;
  d.dwFlags = 0xB0;  // 3-D buffers are mono
  d.dwBufferBytes = 400;
  d.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  EXPECT_EQ(m_Device->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);
  f.wBitsPerSample = 24;
  // Kept consistent with the new depth, 2 * 24 / 8 = 6, and the flags go back to those used for
  // plain buffers, so that the 24 bits are what gets refused.
  f.nBlockAlign = 6;
  d.dwFlags = 0xE0;
  EXPECT_EQ(m_Device->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(b, nullptr);

  dsound_test::FailNext(dsound_test::Fail::CreateBuffer);
  // The injected failure is used up by one call: the same request succeeds right after it.
  EXPECT_EQ(Make(1, 8, 8000, 10), nullptr);
  IDirectSoundBuffer8* ok = Make(1, 8, 8000, 10);
  ASSERT_NE(ok, nullptr);
  void* out = nullptr;
  dsound_test::FailNext(dsound_test::Fail::QueryBuffer8);
  EXPECT_EQ(ok->QueryInterface(REFIID::IDirectSoundBuffer8, &out), DSERR_NOINTERFACE);
  ok->Release();

  IDirectSound8* dev = nullptr;
  dsound_test::FailNext(dsound_test::Fail::Create);
  EXPECT_EQ(DirectSoundCreate8(nullptr, &dev, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(dev, nullptr);
}

// The null backend follows the wall clock and mixes into nowhere.
TEST(DsoundNull, CursorFollowsTheClock) {
  dsound_backend::Set(dsound_backend::Kind::Null);
  IDirectSound8* device = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
  // Put back at once, so an assertion that ends this test early leaves no other test on the null
  // backend. The device stays on it all the same, as the next line checks.
  dsound_backend::Set(dsound_backend::Kind::Default);
  EXPECT_EQ(dsound_test::CurrentBackend(), dsound_backend::Kind::Null);
  EXPECT_FALSE(dsound_test::Advance(10));  // no manual clock here
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.wBitsPerSample = 16;
  f.nSamplesPerSec = 44100;
  f.nBlockAlign = 2;
  DSBUFFERDESC d;
  d.dwFlags = 0xE0;
  // 441 frames of 2 bytes.
  d.dwBufferBytes = 882;  // 10 ms
  d.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  DWORD status = DSBSTATUS_PLAYING;
  // Ends as soon as the status is 0 and gives up after 500 sleeps of 5 ms, at least 2.5 seconds,
  // so a loaded machine has plenty of time for the 10 ms of sound.
  for (int i = 0; i < 500 && status; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
  }
  EXPECT_EQ(status, 0u);  // a one-shot ends on its own
  b->Release();
  device->Release();
}

// The SDL backend mixes on SDL's audio thread (the dummy driver in CI).
TEST(DsoundSdl, PlaysOnTheAudioThread) {
  // The last argument of 0 keeps a driver already named in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  dsound_backend::Set(dsound_backend::Kind::Sdl);
  IDirectSound8* device = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
  dsound_backend::Set(dsound_backend::Kind::Default);
  // Creating the device can succeed without SDL audio, on another backend. The test is then
  // skipped, and the device is released first because the skip returns from here.
  if (dsound_test::CurrentBackend() != dsound_backend::Kind::Sdl) {
    device->Release();
    GTEST_SKIP() << "no SDL audio device";
  }
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.wBitsPerSample = 16;
  f.nSamplesPerSec = 44100;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 88200;
  DSBUFFERDESC d;
  d.dwFlags = 0xE0;
  d.dwBufferBytes = 88200;
  d.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DWORD play = 0, write = 0;
  // The audio thread moves the cursor in its own time, so it is polled for about 5 seconds at
  // least. The one-second buffer loops, so playback does not end and put the cursor back to 0 for
  // good between two polls.
  for (int i = 0; i < 500 && play == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  }
  EXPECT_GT(play, 0u);
  b->Release();
  device->Release();
}

}  // namespace

// The mixer's own resets run before every test of this program.
TEST(DsoundResets, TheMixerResetsResolve) {
  // rfind from position 0 matches only at the very start, so this tests for the prefix. Unresolved
  // resets of other modules do not fail this test.
  for (const std::string& name : UnresolvedGlobalStateResets()) EXPECT_EQ(name.rfind("dsound_test::", 0), std::string::npos) << name;
}
