// Synthesises the machines' sound effects as 16-bit mono WAV files from a text
// description, one sound per line:
//   sound <name> <kind> <milliseconds> <hz> [<hz2>]
// written to <out>/<name>.wav. Kinds:
//   rotor    noise thumps at <hz> blade passes a second (loops cleanly when
//            the length holds whole passes)
//   gun      noise cracks at <hz> shots a second
//   shot     one crack with a ringing tail at <hz>
//   whine    a motor tone gliding from <hz> to <hz2>
//   clank    a metallic knock at <hz>
// '#' starts a comment line. The output is the same on every run.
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
  uint32_t state = 22222;
  double Next() {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) & 0xFFFF) / 32767.5 - 1.0;
  }
};

std::vector<double> Make(const std::string& kind, int ms, double hz, double hz2, bool& ok) {
  const int n = kRate * ms / 1000;
  std::vector<double> s(static_cast<size_t>(n), 0.0);
  Noise noise;
  ok = true;
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    if (kind == "rotor") {
      const double p = std::fmod(t * hz, 1.0);
      v = noise.Next() * std::exp(-p * 9.0) * 0.7 + std::sin(2 * kPi * 55.0 * t) * 0.15;
    } else if (kind == "gun") {
      const double p = std::fmod(t * hz, 1.0) / hz;
      v = noise.Next() * std::exp(-p * 90.0) * 0.9;
    } else if (kind == "shot") {
      v = noise.Next() * std::exp(-t * 40.0) * 0.8 + std::sin(2 * kPi * hz * t) * std::exp(-t * 8.0) * 0.3;
    } else if (kind == "whine") {
      const double f = hz + (hz2 - hz) * t * 1000.0 / ms;
      phase += 2 * kPi * f / kRate;
      v = (std::sin(phase) * 0.4 + std::sin(phase * 2.0) * 0.15) * std::min(1.0, t * 20.0);
    } else if (kind == "clank") {
      v = (std::sin(2 * kPi * hz * t) + 0.5 * std::sin(2 * kPi * hz * 2.76 * t)) * std::exp(-t * 18.0) * 0.5 +
          noise.Next() * std::exp(-t * 120.0) * 0.3;
    } else {
      ok = false;
      return {};
    }
    s[static_cast<size_t>(i)] = v;
  }
  return s;
}

void Put16(std::string& b, int v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool WriteWav(const std::filesystem::path& path, const std::vector<double>& s) {
  std::string b = "RIFF";
  const uint32_t data = static_cast<uint32_t>(s.size() * 2);
  Put32(b, 36 + data);
  b += "WAVEfmt ";
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 1);
  Put32(b, kRate);
  Put32(b, kRate * 2);
  Put16(b, 2);
  Put16(b, 16);
  b += "data";
  Put32(b, data);
  for (double v : s) Put16(b, static_cast<int>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32000.0)));
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    if (!out.write(b.data(), static_cast<std::streamsize>(b.size()))) return false;
  }
  std::filesystem::rename(tmp, path, ec);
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
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string cmd, name, kind;
    int ms = 0;
    double hz = 0.0, hz2 = 0.0;
    if (!(ls >> cmd >> name >> kind >> ms >> hz) || cmd != "sound" || ms <= 0 || ms > 10000 || hz <= 0.0 ||
        name.find("..") != std::string::npos || name.empty() || name[0] == '/') {
      std::fprintf(stderr, "%s:%d: bad sound line\n", argv[1], lineNo);
      return 1;
    }
    if (!(ls >> hz2)) hz2 = hz;
    bool ok = false;
    const std::vector<double> samples = Make(kind, ms, hz, hz2, ok);
    if (!ok) {
      std::fprintf(stderr, "%s:%d: unknown kind %s\n", argv[1], lineNo, kind.c_str());
      return 1;
    }
    if (!WriteWav(std::filesystem::path(argv[2]) / (name + ".wav"), samples)) {
      std::fprintf(stderr, "soundgen: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
