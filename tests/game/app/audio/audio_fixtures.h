#pragma once
// Builders for the audio tests: RIFF WAVE bytes, temporary files, and an MP3
// made from a WAV by the lame encoder when it is installed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace audio_fixtures {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// One chunk: id, size (the body's unless given), body, and a pad byte when
// asked for after an odd body.
inline Bytes Chunk(const char* id, const Bytes& body, bool pad = false, int64_t size = -1) {
  Bytes b(id, id + 4);
  Put32(b, size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size));
  b.insert(b.end(), body.begin(), body.end());
  if (pad && (body.size() & 1)) b.push_back(0);
  return b;
}

// A format body of 14, 16 or 18 bytes.
inline Bytes Fmt(int size, int channels, int rate, int bits, int tag = 1) {
  Bytes b;
  Put16(b, static_cast<uint32_t>(tag));
  Put16(b, static_cast<uint32_t>(channels));
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate * channels * bits / 8));
  Put16(b, static_cast<uint32_t>(channels * bits / 8));
  if (size >= 16) Put16(b, static_cast<uint32_t>(bits));
  b.resize(static_cast<size_t>(size), 0);
  return b;
}

inline Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes b = {'R', 'I', 'F', 'F'};
  size_t total = 4;
  for (const Bytes& c : chunks) total += c.size();
  Put32(b, static_cast<uint32_t>(total));
  b.insert(b.end(), {'W', 'A', 'V', 'E'});
  for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// Data bytes 0, 1, 2, ... (mod 251, so a wrap shows).
inline Bytes Ramp(size_t n, int start = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i + static_cast<size_t>(start)) % 251);
  return b;
}

// 16-bit samples, interleaved.
inline Bytes Samples(const std::vector<int16_t>& s) {
  Bytes b;
  for (int16_t v : s) Put16(b, static_cast<uint16_t>(v));
  return b;
}

inline Bytes Wav(int channels, int rate, int bits, const Bytes& data) {
  return Riff({Chunk("fmt ", Fmt(16, channels, rate, bits)), Chunk("data", data)});
}

inline bool HaveLame() { return std::system("command -v lame >/dev/null 2>&1") == 0; }

// Encodes a WAV file to MP3 with lame at a constant bit rate; false when
// lame is missing or fails.
inline bool EncodeMp3(const std::string& wav, const std::string& mp3, int kbps = 192) {
  if (!HaveLame()) return false;
  std::string cmd = "lame --quiet --nohist --noreplaygain -t -b " + std::to_string(kbps) + " --cbr \"" + wav +
                    "\" \"" + mp3 + "\"";
  return std::system(cmd.c_str()) == 0;
}

// A sine tone of the given frequency and amplitude (0..1), as 16-bit PCM.
inline std::vector<int16_t> Sine(int channels, int rate, int frames, double hz, double amplitude) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i) {
    double v = amplitude * 32767.0 * std::sin(2 * M_PI * hz * i / rate);
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<int16_t>(std::lround(v)));
  }
  return s;
}

}  // namespace audio_fixtures
