#pragma once
// The SDL2 audio device behind the mixer's sdl backend: a stereo float
// stream that SDL's audio thread fills from Mixer::Render.
#include <cstdint>

namespace dsound_detail {

class Mixer;

class SdlOutput {
 public:
  SdlOutput() = default;
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;
  ~SdlOutput() { Close(); }

  // Opens the default device at about `rate` frames a second and starts it;
  // false when no device opens, with the reason as one line of SDL's log
  // (the audio libraries' own messages on stderr are held back meanwhile).
  bool Open(Mixer& mixer, int rate);
  // Stops the device; waits for a running callback. Safe to call twice.
  void Close();
  // The rate the device runs at, once open.
  int rate() const { return m_Rate; }

 private:
  uint32_t m_Device = 0;
  int m_Rate = 0;
};

}  // namespace dsound_detail
