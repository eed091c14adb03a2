#include "synth.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace soundgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

double Time(size_t i) { return static_cast<double>(i) / kRate; }

// A two-pole resonator: a band around its centre frequency, for formants.
struct Resonator {
  double y1 = 0, y2 = 0;
  double Run(double x, double hz, double bandwidth) {
    const double r = std::exp(-kPi * bandwidth / kRate);
    const double y = (1 - r) * x + 2 * r * std::cos(2 * kPi * hz / kRate) * y1 - r * r * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// A one-pole low-pass; its coefficient is the share of the new input.
struct LowPass {
  double y = 0;
  double Run(double x, double a) { return y += (x - y) * a; }
};

void Normalise(Samples& s, double peak) {
  double top = 0;
  for (double v : s) top = std::max(top, std::fabs(v));
  if (top > 0)
    for (double& v : s) v *= peak / top;
}

// ---- explosions and radio calls -------------------------------------------

Samples Explosion(size_t n, double pitch, Noise& noise) {
  Samples s(n);
  double low = 0, phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    const double env = std::exp(-t * 4.0) * (1 - std::exp(-t * 400.0));
    low += (noise.Next() - low) * (0.05 + 0.4 * std::exp(-t * 12.0));  // bright crack, then rumble
    phase += 2 * kPi * pitch * (1.0 - 0.5 * t) / kRate;
    s[i] = env * (0.8 * low + 0.3 * std::sin(phase));
  }
  return s;
}

Samples Fizzle(size_t n, double pitch, Noise& noise) {
  Samples s(n);
  double phase = 0, hiss = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    const double env = std::exp(-t * 3.0);
    hiss += (noise.Next() - hiss) * 0.6;
    phase += 2 * kPi * pitch * std::exp(-t * 1.5) / kRate;
    s[i] = env * (0.35 * hiss + 0.25 * std::sin(phase));
  }
  return s;
}

Samples Radio(size_t n, double pitch, Noise& noise, uint32_t seed) {
  Samples s(n);
  const int beeps = 2 + static_cast<int>(seed % 3);
  const double total = static_cast<double>(n) / kRate;
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    double v = 0.08 * noise.Next();                             // carrier hiss
    if (t < 0.06 || t > total - 0.05) v += 0.5 * noise.Next();  // squelch open and close
    const double span = (total - 0.2) / beeps;
    const double local = t - 0.1;
    if (local > 0 && local < span * beeps) {
      const int k = static_cast<int>(local / span);
      const double in = local - span * k;
      if (in < span * 0.6) v += 0.45 * std::sin(2 * kPi * pitch * (1 + 0.12 * ((seed + k) % 3)) * t);
    }
    s[i] = v;
  }
  return s;
}

// A voice over the radio: syllables of a buzzing voice through moving vowel
// formants, with hissed consonants, squeezed into the radio's band and
// framed by the squelch. The seed picks the syllables; the pitch is the
// speaker's.
Samples Voice(size_t n, double pitch, Noise& noise) {
  struct Vowel {
    double f1, f2;
  };
  static const Vowel kVowels[] = {{730, 1090}, {530, 1840}, {270, 2290}, {570, 840}, {300, 870}, {660, 1700}};
  const double total = static_cast<double>(n) / kRate;
  const double speechStart = 0.09, speechEnd = std::max(speechStart, total - 0.09);
  Samples s(n, 0.0);

  // The syllables: start, length, vowel, pitch factor, consonant.
  struct Syllable {
    double start, length, factor;
    int vowel;
    bool consonant;
  };
  std::vector<Syllable> syllables;
  for (double t = speechStart; t < speechEnd - 0.06;) {
    Syllable y{};
    y.start = t;
    y.length = std::min(0.08 + 0.14 * (noise.Next() + 1) / 2, speechEnd - t);
    y.vowel = static_cast<int>(noise.Below(6));
    // The phrase falls towards its end, each syllable a little off it.
    y.factor = (1.12 - 0.22 * (t - speechStart) / std::max(0.1, speechEnd - speechStart)) * (1 + 0.07 * noise.Next());
    y.consonant = noise.Below(10) < 6;
    syllables.push_back(y);
    t += y.length + (noise.Below(4) == 0 ? 0.05 + 0.07 * (noise.Next() + 1) / 2 : 0.01);
  }

  Resonator r1, r2, r3;
  double phase = 0, f1 = kVowels[0].f1, f2 = kVowels[0].f2;
  size_t current = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    while (current + 1 < syllables.size() && t >= syllables[current + 1].start) ++current;
    double source = 0;
    if (!syllables.empty()) {
      const Syllable& y = syllables[current];
      const double in = t - y.start;
      if (in >= 0 && in < y.length) {
        const double env = std::min(1.0, in / 0.015) * std::sin(kPi * std::min(1.0, in / y.length));
        // Formants glide towards the syllable's vowel.
        f1 += (kVowels[y.vowel].f1 - f1) * 0.004;
        f2 += (kVowels[y.vowel].f2 - f2) * 0.004;
        phase += pitch * y.factor / kRate;
        phase -= std::floor(phase);
        source = (2 * phase - 1) * env;
        if (y.consonant && in < 0.035) source = noise.Next() * 0.9 * (1 - in / 0.035) + source * in / 0.035;
      }
    }
    s[i] = r1.Run(source, f1, 90) * 3.0 + r2.Run(source, f2, 120) * 2.2 + r3.Run(source, 2600, 200) * 0.8;
  }
  // The radio's band: no deep lows, no highs; a little overdriven.
  LowPass low, high;
  for (double& v : s) {
    const double band = low.Run(v, 0.45) - high.Run(v, 0.08);
    v = band;
  }
  Normalise(s, 1.0);
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    double v = std::tanh(2.2 * s[i]) * 0.7 + 0.03 * noise.Next();
    if (t < 0.06 || t > total - 0.05) v += 0.35 * noise.Next();  // squelch open and close
    s[i] = v;
  }
  return s;
}

// ---- machines --------------------------------------------------------------

// Noise thumps at hz blade passes a second; loops cleanly when the length
// holds whole passes.
Samples Rotor(size_t n, double hz, Noise& noise) {
  Samples s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    const double p = std::fmod(t * hz, 1.0);
    s[i] = noise.Next() * std::exp(-p * 9.0) * 0.7 + std::sin(2 * kPi * 55.0 * t) * 0.15;
  }
  return s;
}

Samples Gun(size_t n, double hz, Noise& noise) {
  Samples s(n);
  for (size_t i = 0; i < n; ++i) {
    const double p = std::fmod(Time(i) * hz, 1.0) / hz;
    s[i] = noise.Next() * std::exp(-p * 90.0) * 0.9;
  }
  return s;
}

Samples Shot(size_t n, double hz, Noise& noise) {
  Samples s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    s[i] = noise.Next() * std::exp(-t * 40.0) * 0.8 + std::sin(2 * kPi * hz * t) * std::exp(-t * 8.0) * 0.3;
  }
  return s;
}

Samples Whine(size_t n, double hz, double hz2) {
  Samples s(n);
  double phase = 0;
  const double seconds = static_cast<double>(n) / kRate;
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    phase += 2 * kPi * (hz + (hz2 - hz) * t / seconds) / kRate;
    s[i] = (std::sin(phase) * 0.4 + std::sin(phase * 2.0) * 0.15) * std::min(1.0, t * 20.0);
  }
  return s;
}

Samples Clank(size_t n, double hz, Noise& noise) {
  Samples s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    s[i] = (std::sin(2 * kPi * hz * t) + 0.5 * std::sin(2 * kPi * hz * 2.76 * t)) * std::exp(-t * 18.0) * 0.5 +
           noise.Next() * std::exp(-t * 120.0) * 0.3;
  }
  return s;
}

// ---- interface sounds ------------------------------------------------------

// A soft tick for the pointer entering a button.
Samples Blip(size_t n, double hz) {
  Samples s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    s[i] = std::sin(2 * kPi * hz * t) * std::min(1.0, t / 0.002) * std::exp(-t * 70.0) * 0.5;
  }
  return s;
}

// A press: a short knock and two tones, the second an octave step away.
Samples Click(size_t n, double hz, double hz2, Noise& noise) {
  Samples s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    s[i] = noise.Next() * std::exp(-t * 600.0) * 0.4 +
           (std::sin(2 * kPi * hz * t) * 0.35 + std::sin(2 * kPi * hz2 * t) * 0.2) * std::exp(-t * 35.0) *
               std::min(1.0, t / 0.001);
  }
  return s;
}

// A warning: tone pulses alternating between the two pitches.
Samples Beep(size_t n, double hz, double hz2) {
  Samples s(n);
  constexpr double kPulse = 0.12, kGap = 0.04;
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    const int k = static_cast<int>(t / (kPulse + kGap));
    const double in = t - k * (kPulse + kGap);
    if (in >= kPulse) continue;
    const double f = (k % 2) ? hz2 : hz;
    const double w = 2 * kPi * f * t;
    const double edge = std::min({1.0, in / 0.005, (kPulse - in) / 0.005});
    s[i] = (std::sin(w) + std::sin(3 * w) / 3 + std::sin(5 * w) / 5) * 0.35 * edge;
  }
  return s;
}

// ---- loops -----------------------------------------------------------------

// Adds a note into a loop, wrapping its tail round to the loop's start.
void AddWrapped(Samples& loop, size_t start, const Samples& note) {
  for (size_t i = 0; i < note.size(); ++i) loop[(start + i) % loop.size()] += note[i];
}

double Semitones(double hz, int steps) { return hz * std::pow(2.0, steps / 12.0); }

Samples Pluck(double hz, double seconds, double decay, double bright) {
  Samples s(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = Time(i);
    const double w = 2 * kPi * hz * t;
    s[i] = (std::sin(w) + bright * std::sin(2 * w) * std::exp(-t * 6) + 0.3 * bright * std::sin(3 * w)) *
           std::exp(-t * decay) * std::min(1.0, t / 0.004);
  }
  return s;
}

Samples Pad(double root, const int* chord, double seconds) {
  Samples s(static_cast<size_t>(seconds * kRate));
  for (int v = 0; v < 3; ++v) {
    const double hz = Semitones(root, chord[v]);
    for (int detune : {-1, 1}) {
      const double f = hz * (1 + detune * 0.003);
      double phase = v * 0.31 + (detune > 0 ? 0.5 : 0);
      for (size_t i = 0; i < s.size(); ++i) {
        phase += f / kRate;
        phase -= std::floor(phase);
        const double t = Time(i);
        const double env = std::min({1.0, t / 0.4, (seconds - t) / 0.5});
        // A rounded saw: the first three partials.
        const double w = 2 * kPi * phase;
        s[i] += (std::sin(w) + std::sin(2 * w) / 2 + std::sin(3 * w) / 3) * 0.08 * std::max(0.0, env);
      }
    }
  }
  return s;
}

Samples Kick() {
  Samples s(static_cast<size_t>(0.3 * kRate));
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = Time(i);
    phase += 2 * kPi * (50 + 90 * std::exp(-t * 25)) / kRate;
    s[i] = std::sin(phase) * std::exp(-t * 9) * 0.9;
  }
  return s;
}

Samples Hat(Noise& noise, double length) {
  Samples s(static_cast<size_t>(length * kRate));
  double last = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double x = noise.Next();
    s[i] = (x - last) * std::exp(-Time(i) * 60) * 0.18;  // differenced: only the highs
    last = x;
  }
  return s;
}

Samples Snare(Noise& noise) {
  Samples s(static_cast<size_t>(0.25 * kRate));
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = Time(i);
    s[i] = (noise.Next() * 0.5 + std::sin(2 * kPi * 190 * t) * 0.4) * std::exp(-t * 18) * 0.5;
  }
  return s;
}

// A music loop of whole bars in a minor key on the root pitch: bass, a
// chord pad, an arpeggio and drums. The seed picks the chord progression
// and how busy the drums are. Every tail wraps round, so the loop repeats
// without a seam.
Samples Music(size_t n, double root, Noise& noise, uint32_t seed) {
  static const int kProgressions[][4] = {{0, 8, 3, 10}, {0, 5, 8, 7}, {0, 10, 8, 10}, {0, 3, 5, 7}};
  const int* progression = kProgressions[seed % 4];
  const bool busy = (seed / 4) % 2 == 1;
  Samples loop(n, 0.0);
  const int bars = n >= static_cast<size_t>(12 * kRate) ? 8 : 4;
  const int eighths = bars * 8;
  auto at = [&](int eighth) { return static_cast<size_t>(static_cast<uint64_t>(n) * eighth / eighths); };
  const double eighth = static_cast<double>(n) / kRate / eighths;
  for (int bar = 0; bar < bars; ++bar) {
    const int degree = progression[bar % 4];
    const bool major = degree == 3 || degree == 8 || degree == 10;
    const int chord[3] = {degree, degree + (major ? 4 : 3), degree + 7};
    AddWrapped(loop, at(bar * 8), Pad(Semitones(root, 12), chord, eighth * 8 + 0.4));
    for (int k = 0; k < 8; ++k) {
      const int e = bar * 8 + k;
      // Bass on the first and fifth eighth, a pickup before the next bar.
      if (k == 0 || k == 4 || (busy && k == 7))
        AddWrapped(loop, at(e), Pluck(Semitones(root / 2, degree + (k == 7 ? 7 : 0)), eighth * 3, 5, 0.6));
      // The arpeggio climbs and falls through the chord.
      static const int kArp[8] = {0, 1, 2, 1, 0, 2, 1, 2};
      const int note = chord[kArp[k]] + (k >= 4 ? 12 : 0);
      AddWrapped(loop, at(e), Pluck(Semitones(root * 2, note), eighth * 2.5, 9, 0.3));
      if (k % 4 == 0) AddWrapped(loop, at(e), Kick());
      if (k % 4 == 2 && busy) AddWrapped(loop, at(e), Snare(noise));
      AddWrapped(loop, at(e), Hat(noise, k % 2 ? 0.04 : 0.07));
    }
  }
  // Smoothed twice round the loop, so the filter's state joins at the seam.
  LowPass soft;
  for (double v : loop) soft.Run(v, 0.6);
  for (double& v : loop) v = soft.Run(v, 0.6);
  Normalise(loop, 0.7);
  return loop;
}

// An outdoor atmosphere loop: a breathing noise bed, insects and bird calls
// near the given pitch. Everything repeats within the loop or wraps round.
Samples Ambience(size_t n, double hz, Noise& noise, uint32_t seed) {
  Samples loop(n, 0.0);
  const double seconds = static_cast<double>(n) / kRate;
  // The bed: low-passed noise, filtered twice round so that it joins.
  Samples bed(n);
  for (double& v : bed) v = noise.Next();
  LowPass bedFilter;
  for (int lap = 0; lap < 2; ++lap)
    for (size_t i = 0; i < n; ++i) {
      const double v = bedFilter.Run(bed[i], 0.03);
      if (lap) loop[i] += v * 1.6 * (0.75 + 0.25 * std::sin(2 * kPi * 2 * Time(i) / seconds));
    }
  // Insects: a high chirr whose loudness swells a whole number of times.
  const double insect = hz * 2.3;
  for (size_t i = 0; i < n; ++i) {
    const double t = Time(i);
    const double swell = 0.5 + 0.5 * std::sin(2 * kPi * 3 * t / seconds + seed);
    const double buzz = 0.5 + 0.5 * std::sin(2 * kPi * 37 * t);
    loop[i] += std::sin(2 * kPi * insect * t) * buzz * swell * 0.05;
  }
  // Birds: calls of two to four glides each.
  const int calls = 3 + static_cast<int>(seconds / 2);
  for (int c = 0; c < calls; ++c) {
    const size_t start = noise.Below(static_cast<uint32_t>(n));
    const double base = hz * (0.8 + 0.5 * (noise.Next() + 1) / 2);
    const int notes = 2 + static_cast<int>(noise.Below(3));
    size_t offset = start;
    for (int k = 0; k < notes; ++k) {
      Samples note(static_cast<size_t>((0.07 + 0.08 * (noise.Next() + 1) / 2) * kRate));
      double phase = 0;
      const double len = static_cast<double>(note.size()) / kRate;
      for (size_t i = 0; i < note.size(); ++i) {
        const double t = Time(i);
        const double f = base * (1 + 0.6 * t / len) * (1 + 0.03 * std::sin(2 * kPi * 30 * t));
        phase += 2 * kPi * f / kRate;
        note[i] = std::sin(phase) * std::sin(kPi * t / len) * 0.22;
      }
      AddWrapped(loop, offset, note);
      offset += note.size() + static_cast<size_t>(0.04 * kRate);
    }
  }
  Normalise(loop, 0.6);
  return loop;
}

}  // namespace

const char* KindList() {
  return "explosion, fizzle, radio, voice, rotor, gun, shot, whine, clank, blip, click, beep, music, ambience";
}

bool IsKind(const std::string& k) {
  for (const char* name : {"explosion", "fizzle", "radio", "voice", "rotor", "gun", "shot", "whine", "clank", "blip",
                           "click", "beep", "music", "ambience"})
    if (k == name) return true;
  return false;
}

std::vector<double> Synthesise(const SoundParams& p) {
  const size_t n = static_cast<size_t>(p.seconds * kRate);
  Noise noise(p.seed);
  const std::string& k = p.kind;
  if (k == "explosion") return Explosion(n, p.hz, noise);
  if (k == "fizzle") return Fizzle(n, p.hz, noise);
  if (k == "radio") return Radio(n, p.hz, noise, p.seed);
  if (k == "voice") return Voice(n, p.hz, noise);
  if (k == "rotor") return Rotor(n, p.hz, noise);
  if (k == "gun") return Gun(n, p.hz, noise);
  if (k == "shot") return Shot(n, p.hz, noise);
  if (k == "whine") return Whine(n, p.hz, p.hz2);
  if (k == "clank") return Clank(n, p.hz, noise);
  if (k == "blip") return Blip(n, p.hz);
  if (k == "click") return Click(n, p.hz, p.hz2, noise);
  if (k == "beep") return Beep(n, p.hz, p.hz2);
  if (k == "music") return Music(n, p.hz, noise, p.seed);
  if (k == "ambience") return Ambience(n, p.hz, noise, p.seed);
  return {};
}

namespace {
void Put16(std::string& b, uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<uint16_t>(v >> 16));
}
}  // namespace

bool WriteWav(const std::filesystem::path& file, const std::vector<double>& s) {
  const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
  std::string b = "RIFF";
  Put32(b, 36 + bytes);
  b += "WAVEfmt ";
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, kRate);
  Put32(b, kRate * 2);
  Put16(b, 2);
  Put16(b, 16);
  b += "data";
  Put32(b, bytes);
  for (double v : s) {
    const double c = std::clamp(v, -1.0, 1.0);
    Put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32000.0))));
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary);
    if (!out.write(b.data(), static_cast<std::streamsize>(b.size()))) return false;
  }
  std::filesystem::rename(temp, file, ec);
  if (!ec) return true;
  std::filesystem::remove(temp, ec);
  return false;
}

}  // namespace soundgen
