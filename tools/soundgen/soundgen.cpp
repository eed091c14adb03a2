// Synthesises short sound effects from a text description
// (data/sounddesc/*.txt) as 22,050 Hz 16-bit mono WAV files:
//   sound <path> <seconds> <kind> <pitch Hz> <seed>
// Kinds: explosion, fizzle, radio. The same description always gives the
// same bytes.
// Usage: soundgen <description> <output folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Noise {
  uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

std::vector<double> Explosion(int n, double pitch, Noise& noise) {
  std::vector<double> s(static_cast<size_t>(n));
  double low = 0, phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = std::exp(-t * 4.0) * (1 - std::exp(-t * 400.0));
    low += (noise.Next() - low) * (0.05 + 0.4 * std::exp(-t * 12.0));  // bright crack, then rumble
    phase += 2 * kPi * pitch * (1.0 - 0.5 * t) / kRate;
    s[static_cast<size_t>(i)] = env * (0.8 * low + 0.3 * std::sin(phase));
  }
  return s;
}

std::vector<double> Fizzle(int n, double pitch, Noise& noise) {
  std::vector<double> s(static_cast<size_t>(n));
  double phase = 0, hiss = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = std::exp(-t * 3.0);
    hiss += (noise.Next() - hiss) * 0.6;
    phase += 2 * kPi * pitch * std::exp(-t * 1.5) / kRate;
    s[static_cast<size_t>(i)] = env * (0.35 * hiss + 0.25 * std::sin(phase));
  }
  return s;
}

std::vector<double> Radio(int n, double pitch, Noise& noise, uint32_t seed) {
  std::vector<double> s(static_cast<size_t>(n));
  const int beeps = 2 + static_cast<int>(seed % 3);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double total = static_cast<double>(n) / kRate;
    double v = 0.08 * noise.Next();                       // carrier hiss
    if (t < 0.06 || t > total - 0.05) v += 0.5 * noise.Next();  // squelch open and close
    const double span = (total - 0.2) / beeps;
    const double local = t - 0.1;
    if (local > 0 && local < span * beeps) {
      const int k = static_cast<int>(local / span);
      const double in = local - span * k;
      if (in < span * 0.6) v += 0.45 * std::sin(2 * kPi * pitch * (1 + 0.12 * ((seed + k) % 3)) * t);
    }
    s[static_cast<size_t>(i)] = v;
  }
  return s;
}

void Put16(std::ofstream& out, uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  out.write(b, 2);
}
void Put32(std::ofstream& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

bool WriteWav(const std::filesystem::path& file, const std::vector<double>& s) {
  std::filesystem::create_directories(file.parent_path());
  const std::filesystem::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary);
    if (!out) return false;
    const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
    out.write("RIFF", 4);
    Put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, bytes);
    for (double v : s) {
      const double c = v > 1 ? 1 : (v < -1 ? -1 : v);
      Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32000.0))));
    }
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: soundgen <description> <output folder>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "soundgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string keyword, path, kind;
    double seconds = 0, pitch = 0;
    uint32_t seed = 0;
    words >> keyword >> path >> seconds >> kind >> pitch >> seed;
    if (keyword != "sound" || !words || !(seconds > 0 && seconds <= 10) || !(pitch > 0 && pitch < 10000) ||
        path.find("..") != std::string::npos || (kind != "explosion" && kind != "fizzle" && kind != "radio")) {
      std::fprintf(stderr, "%s:%d: cannot read \"%s\"\n", argv[1], number, line.c_str());
      return 1;
    }
    Noise noise{seed * 2654435761u + 1u};
    const int n = static_cast<int>(seconds * kRate);
    std::vector<double> s = kind == "explosion" ? Explosion(n, pitch, noise)
                            : kind == "fizzle"  ? Fizzle(n, pitch, noise)
                                                : Radio(n, pitch, noise, seed);
    if (!WriteWav(std::filesystem::path(argv[2]) / (path + ".wav"), s)) {
      std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
