/*
 * Holds the process-wide settings, the mixer that turns playing buffers into stereo float frames,
 * and the test controls over both. Time advances by one of three routes: Sync follows the wall
 * clock and discards the sound, Advance steps on request and keeps it, and Render fills an output
 * block. All three go through MixLocked to MixBuffer, which moves each buffer's position and adds
 * its samples. The mixer's lock covers buffers and output, while a separate global lock covers the
 * settings.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/dsound/mixer.h"
#include "platform/win32/environment.h"

namespace dsound_detail {

Globals& G() {
  static Globals g;
  return g;
}

// Uses up one requested failure: after FailNext with 2, two calls return true and the third false.
// Takes the global lock, so the caller must not hold it.
bool TakeFailure(dsound_test::Fail what) {
  std::lock_guard<std::mutex> guard(G().lock);
  int& n = G().failures[static_cast<int>(what)];
  if (n <= 0) return false;
  --n;
  return true;
}

DSCAPS SoftwareCaps() {
  DSCAPS caps;
  caps.dwSize = sizeof(DSCAPS);
  caps.dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                 DSCAPS_PRIMARY16BIT | DSCAPS_CONTINUOUSRATE | DSCAPS_EMULDRIVER |
                 DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                 DSCAPS_SECONDARY16BIT;
  caps.dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
  caps.dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
  caps.dwPrimaryBuffers = 1;
  return caps;
}

float Gain(LONG centibels) {
  if (centibels <= DSBVOLUME_MIN) return 0.0f;
  // Hundredths of a decibel to an amplitude factor: -2000 is -20 dB and gives 0.1, and 0 gives 1.
  return static_cast<float>(std::pow(10.0, centibels / 2000.0));
}

Mixer::Mixer(Kind kind) : m_Kind(kind), m_Last(Clock::now()) {
  if (m_Kind == Kind::Sdl) {
    if (m_Sdl.Open(*this, kDefaultOutputRate))
      m_Rate = m_Sdl.rate();
    else
      m_Kind = Kind::Null;
  }
}

// Open was given a reference to this mixer, so the device is closed before the members go away.
Mixer::~Mixer() { m_Sdl.Close(); }

// Takes no lock itself, so the caller must hold the mixer's lock.
void Mixer::Sync() {
  if (m_Kind != Kind::Null) return;
  auto now = Clock::now();
  auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - m_Last).count();
  int64_t frames = elapsed * m_Rate / 1000000;
  if (frames <= 0) return;
  // Moves only by the time the whole frames stand for, so the remainder counts next time. At
  // 44100, 1000 microseconds give 44 frames and m_Last advances by 997.
  m_Last += std::chrono::microseconds(frames * 1000000 / m_Rate);
  // One call mixes at most a second's worth of frames; time beyond that is skipped.
  MixLocked(nullptr, static_cast<int>(std::min<int64_t>(frames, m_Rate)));
}

void Mixer::MixLocked(float* out, int frames) {
  for (BufferState* b : m_Buffers) {
    if (b->primary || !b->playing) continue;
    MixBuffer(*b, out, frames);
  }
}

void Mixer::Advance(int frames) {
  // Starts silent because MixBuffer adds to what is there. Unlike in Render, the sum is not
  // clamped, so a test may read values beyond 1.
  std::vector<float> block(static_cast<size_t>(frames) * 2, 0.0f);
  std::lock_guard<std::mutex> guard(m_Lock);
  MixLocked(block.data(), frames);
  m_Output.insert(m_Output.end(), block.begin(), block.end());
}
std::vector<float> Mixer::TakeOutput() {
  std::lock_guard<std::mutex> guard(m_Lock);
  std::vector<float> out;
  out.swap(m_Output);
  return out;
}
void Mixer::LoseAll() {
  std::lock_guard<std::mutex> guard(m_Lock);
  for (BufferState* b : m_Buffers) {
    if (b->primary) continue;
    b->lost = true;
    b->playing = false;
    b->looping = false;
    // Duplicates share their bytes, so the same memory may be filled more than once, with the same
    // result.
    std::fill(b->data->begin(), b->data->end(), b->format.wBitsPerSample == 8 ? 0x80 : 0x00);
  }
}

void Mixer::Render(float* out, int frames) {
  std::fill(out, out + frames * 2, 0.0f);
  std::lock_guard<std::mutex> guard(m_Lock);
  MixLocked(out, frames);
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Scales to -1 up to just under 1: a 16-bit -32768 and an 8-bit 0 both give -1, and an 8-bit 128
// gives 0. The 16-bit bytes are read low byte first.
float Mixer::Sample(const BufferState& b, DWORD frame, int channel) {
  const uint8_t* p = b.data->data() + static_cast<size_t>(frame) * b.format.nBlockAlign;
  if (b.format.wBitsPerSample == 16) {
    p += channel * 2;
    int16_t v = static_cast<int16_t>(p[0] | (p[1] << 8));
    return v / 32768.0f;
  }
  p += channel;
  return (static_cast<int>(p[0]) - 128) / 128.0f;
}

void Mixer::MixBuffer(BufferState& b, float* out, int frames) {
  const DWORD total = b.Frames();
  if (total == 0 || b.data->size() < static_cast<size_t>(total) * b.format.nBlockAlign) {
    b.playing = false;
    return;
  }
  const uint64_t end = static_cast<uint64_t>(total) << 32;
  // Source frames per output frame with 32 fraction bits: a 22050 buffer at an output rate of
  // 44100 moves half a frame each time.
  const uint64_t step = (static_cast<uint64_t>(b.frequency) << 32) / static_cast<uint64_t>(m_Rate);
  float gain = Gain(b.volume);
  float left = gain, right = gain;
  // Pan only weakens the opposite side: 2000 leaves the right at full gain and cuts the left to a
  // tenth.
  if (b.pan > 0) left *= b.pan >= DSBPAN_RIGHT ? 0.0f : Gain(-b.pan);
  if (b.pan < 0) right *= b.pan <= DSBPAN_LEFT ? 0.0f : Gain(b.pan);
  const bool stereo = b.format.nChannels == 2;

  if (!out) {
    // Without an output the position jumps in one step. The jump may span several loops, hence the
    // remainder: from frame 90 of 100, 250 frames on at equal rates lands on frame 40.
    uint64_t advance = step * static_cast<uint64_t>(frames);
    uint64_t next = b.position + advance;
    if (next >= end) {
      if (b.looping) {
        next %= end;
      } else {
        b.playing = false;
        next = 0;
      }
    }
    b.position = next;
    return;
  }
  for (int i = 0; i < frames; ++i) {
    DWORD f0 = static_cast<DWORD>(b.position >> 32);
    float frac = static_cast<float>(static_cast<uint32_t>(b.position)) / 4294967296.0f;
    DWORD f1 = f0 + 1;
    // The last frame blends into the first when looping, and otherwise into itself, so no read
    // passes the end.
    if (f1 >= total) f1 = b.looping ? 0 : f0;
    float l0 = Sample(b, f0, 0), l1 = Sample(b, f1, 0);
    float sl = l0 + (l1 - l0) * frac;
    float sr = sl;
    if (stereo) {
      float r0 = Sample(b, f0, 1), r1 = Sample(b, f1, 1);
      sr = r0 + (r1 - r0) * frac;
    }
    out[2 * i] += sl * left;
    out[2 * i + 1] += sr * right;
    b.position += step;
    if (b.position >= end) {
      if (b.looping) {
        b.position -= end;
      } else {
        b.playing = false;
        b.position = 0;
        return;
      }
    }
  }
}

// A kind set in code wins over the environment.
Kind ChooseBackend() {
  Kind kind;
  {
    std::lock_guard<std::mutex> guard(G().lock);
    kind = G().backend;
  }
  if (kind != Kind::Default) return kind;
  switch (platform_env::AudioRequest()) {
    case platform_env::Backend::Null: return Kind::Null;
    case platform_env::Backend::Manual: return Kind::Manual;
    default: return Kind::Sdl;  // falls back to null when no device opens
  }
}

std::shared_ptr<Mixer> Current() {
  std::lock_guard<std::mutex> guard(G().lock);
  // Empty once the mixer is gone; otherwise the returned pointer keeps it alive while the caller
  // uses it.
  return G().current.lock();
}

}  // namespace dsound_detail

using namespace dsound_detail;

namespace dsound_backend {
void Set(Kind kind) {
  std::lock_guard<std::mutex> guard(G().lock);
  G().backend = kind;
}
}  // namespace dsound_backend

namespace dsound_test {
void FailNext(Fail what, int times) {
  std::lock_guard<std::mutex> guard(G().lock);
  // Replaces any count still pending instead of adding to it.
  G().failures[static_cast<int>(what)] = times;
}
void ClearFailures() {
  std::lock_guard<std::mutex> guard(G().lock);
  G().failures.fill(0);
}
void SetCaps(const DSCAPS& caps) {
  std::lock_guard<std::mutex> guard(G().lock);
  G().caps = caps;
  G().customCaps = true;
}
void ResetCaps() {
  std::lock_guard<std::mutex> guard(G().lock);
  G().customCaps = false;
}
DWORD SystemSpeakerConfig() {
  std::lock_guard<std::mutex> guard(G().lock);
  return G().speakerConfig;
}
void SetSystemSpeakerConfig(DWORD config) {
  std::lock_guard<std::mutex> guard(G().lock);
  G().speakerConfig = config;
}
dsound_backend::Kind CurrentBackend() {
  auto mixer = Current();
  // Reports the kind in effect, so a device that fell back from SDL shows as Null.
  return mixer ? mixer->kind() : dsound_backend::Kind::Default;
}
int OutputRate() {
  auto mixer = Current();
  return mixer ? mixer->rate() : 0;
}
bool Advance(int frames) {
  auto mixer = Current();
  // Negative counts are refused here because Mixer::Advance converts the count to an unsigned
  // size.
  if (!mixer || mixer->kind() != dsound_backend::Kind::Manual || frames < 0) return false;
  mixer->Advance(frames);
  return true;
}
std::vector<float> TakeOutput() {
  auto mixer = Current();
  return mixer ? mixer->TakeOutput() : std::vector<float>{};
}
void LoseAllBuffers() {
  // LoseAll takes the mixer's lock itself, so it must not be held here.
  if (auto mixer = Current()) mixer->LoseAll();
}
int LiveBufferCount() {
  auto mixer = Current();
  if (!mixer) return 0;
  std::lock_guard<std::mutex> guard(mixer->lock());
  return mixer->SecondaryCount();
}
DWORD CooperativeLevel() {
  auto mixer = Current();
  if (!mixer) return 0;
  std::lock_guard<std::mutex> guard(mixer->lock());
  return mixer->cooperativeLevel;
}
}  // namespace dsound_test
