#pragma once
// What the device, the buffers, the mixer and the SDL output share inside the
// mixer library. Not for callers outside platform/dsound.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/dsound/sdl_output.h"

namespace dsound_detail {

using Clock = std::chrono::steady_clock;
using dsound_backend::Kind;

constexpr int kDefaultOutputRate = 44100;
constexpr int kLeadMs = 10;

struct BufferState {
  std::shared_ptr<std::vector<uint8_t>> data;  // shared with duplicates
  WAVEFORMATEX format;
  DWORD flags = 0;
  DWORD size = 0;
  bool primary = false;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  uint64_t position = 0;  // frames, 32.32 fixed point
  LONG volume = 0;
  LONG pan = 0;
  DWORD frequency = 0;
  D3DVECTOR position3d;
  D3DVECTOR velocity3d;

  DWORD Frames() const { return format.nBlockAlign ? size / format.nBlockAlign : 0; }
  DWORD PlayCursor() const { return static_cast<DWORD>(position >> 32) * format.nBlockAlign; }
  DWORD Lead() const {
    DWORD lead = format.nSamplesPerSec * kLeadMs / 1000 * format.nBlockAlign;
    return size ? std::min(lead, size - format.nBlockAlign) : 0;
  }
};

struct Listener {
  D3DVECTOR position;
  D3DVECTOR front{0, 0, 1};
  D3DVECTOR top{0, 1, 0};
};

// Global switches shared by every device.
struct Globals {
  std::mutex lock;
  Kind backend = Kind::Default;
  std::array<int, static_cast<int>(dsound_test::Fail::Count)> failures{};
  DSCAPS caps;
  bool customCaps = false;
  DWORD speakerConfig = DSSPEAKER_STEREO;
  std::weak_ptr<Mixer> current;
};
Globals& G();
// Takes one pending failure of that kind, if a test asked for one.
bool TakeFailure(dsound_test::Fail what);
DSCAPS SoftwareCaps();
// Hundredths of a decibel to a linear factor.
float Gain(LONG centibels);

class Mixer {
 public:
  explicit Mixer(Kind kind);
  ~Mixer();

  Kind kind() const { return m_Kind; }
  int rate() const { return m_Rate; }
  std::mutex& lock() { return m_Lock; }

  // Under the lock: the null backend follows the wall clock.
  void Sync();

  void Add(BufferState* state) { m_Buffers.push_back(state); }
  void Remove(BufferState* state) {
    m_Buffers.erase(std::remove(m_Buffers.begin(), m_Buffers.end(), state), m_Buffers.end());
  }
  int SecondaryCount() const {
    return static_cast<int>(std::count_if(m_Buffers.begin(), m_Buffers.end(),
                                          [](const BufferState* b) { return !b->primary; }));
  }

  // Mixes frames output frames of every playing buffer into out (interleaved
  // stereo, added), or only advances the cursors when out is null.
  void MixLocked(float* out, int frames);
  // What an output device plays next: the mix of frames frames, clipped,
  // taken under the lock (the SDL backend calls it on its audio thread).
  void Render(float* out, int frames);

  void Advance(int frames);
  std::vector<float> TakeOutput();
  void LoseAll();

  Listener listener;
  DWORD cooperativeLevel = 0;

 private:
  static float Sample(const BufferState& b, DWORD frame, int channel);
  void MixBuffer(BufferState& b, float* out, int frames);

  Kind m_Kind;
  int m_Rate = kDefaultOutputRate;
  SdlOutput m_Sdl;
  Clock::time_point m_Last;
  std::mutex m_Lock;
  std::vector<BufferState*> m_Buffers;
  std::vector<float> m_Output;
};

Kind ChooseBackend();

// Takes the mixer's lock and brings the null backend's clock up to date.
class Guard {
 public:
  explicit Guard(Mixer& mixer) : m_Lock(mixer.lock()) { mixer.Sync(); }

 private:
  std::lock_guard<std::mutex> m_Lock;
};

std::shared_ptr<Mixer> Current();

}  // namespace dsound_detail
