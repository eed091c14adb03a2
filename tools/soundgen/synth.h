#pragma once
// The sound generator's core: a seeded noise source, the synthesised kinds
// and the WAV writer. Every sound is 22,050 Hz 16-bit mono; the same
// parameters always give the same samples.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace soundgen {

constexpr int kRate = 22050;

// A linear congruential noise source, uniform in [-1, 1).
class Noise {
 public:
  explicit Noise(uint32_t seed) : m_State(seed * 2654435761u + 1u) {}
  double Next() {
    m_State = m_State * 1664525u + 1013904223u;
    return static_cast<double>(m_State >> 8) / 8388608.0 - 1.0;
  }
  // A whole number in [0, n).
  uint32_t Below(uint32_t n) {
    Next();
    return n ? (m_State >> 8) % n : 0;
  }

 private:
  uint32_t m_State;
};

struct SoundParams {
  std::string kind;
  double seconds = 0;
  double hz = 0;   // the kind's main pitch or rate
  double hz2 = 0;  // the end pitch of a glide; the main pitch when not given
  uint32_t seed = 0;
};

// The names of every kind, for messages.
const char* KindList();
bool IsKind(const std::string& kind);

// The samples of one sound in [-1, 1]; empty for an unknown kind.
std::vector<double> Synthesise(const SoundParams& p);

// Writes the samples as a WAV file beside its target first and renames it
// into place, making the folders on the way.
bool WriteWav(const std::filesystem::path& file, const std::vector<double>& samples);

}  // namespace soundgen
