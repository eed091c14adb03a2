// Synthesises sounds from a text description (data/sounddesc/*.txt) as
// 22,050 Hz 16-bit mono WAV files below an output folder, one sound per
// line. Two line forms are read:
//   sound <path> <seconds> <kind> <pitch Hz> <seed>
//   sound <name> <kind> <milliseconds> <hz> [<hz2> [<seed>]]
// The first names the file by a path (weapons, music), the second by a name
// (the effects of a family); both write <output folder>/<path or name>.wav.
// Kinds:
//   explosion  a noise blast with a falling rumble
//   fizzle     a hiss that dies away with a falling whistle
//   radio      a squelch, a run of beeps whose pattern the seed picks, a click
//   voice      a voice over the radio; the seed picks its syllables
//   rotor      noise thumps at <hz> blade passes a second (loops cleanly when
//              the length holds whole passes)
//   gun        noise cracks at <hz> shots a second
//   shot       one crack with a ringing tail at <hz>
//   whine      a motor tone gliding from <hz> to <hz2>
//   clank      a metallic knock at <hz>
//   blip       a soft tick at <hz>
//   click      a knock with two tones at <hz> and <hz2>
//   beep       warning pulses alternating between <hz> and <hz2>
//   music      a loop of whole bars in a minor key on the root <hz>; the seed
//              picks the chords and the drums
//   ambience   an outdoor loop: wind, insects and birds near <hz>
// '#' starts a comment line. The same description always gives the same
// bytes. Usage: soundgen <description> <output folder>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "synth.h"

namespace {

constexpr double kLongest = 60.0;  // seconds

bool Number(const std::string& word, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(word.c_str(), &end);
  return errno == 0 && end && *end == '\0';
}

bool Seed(const std::string& word, uint32_t& out) {
  if (word.empty() || word[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(word.c_str(), &end, 10);
  if (errno != 0 || !end || *end != '\0' || v > 0xFFFFFFFFul) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// A file below the output folder: relative, and never leaving it.
bool SafeName(const std::string& name) {
  return !name.empty() && name[0] != '/' && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

bool Pitch(double hz) { return hz > 0 && hz < 10000; }

// Reads one "sound" line into a file name and the sound's parameters; says
// why not otherwise.
bool ReadLine(const std::string& line, std::string& name, soundgen::SoundParams& p, std::string& why) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.size() < 5 || w[0] != "sound") {
    why = "expected \"sound\" and at least four values";
    return false;
  }
  name = w[1];
  if (!SafeName(name)) {
    why = "the name must stay below the output folder";
    return false;
  }
  double seconds = 0;
  if (Number(w[2], seconds)) {
    // sound <path> <seconds> <kind> <pitch> <seed>
    if (w.size() != 6 || !Number(w[4], p.hz) || !Seed(w[5], p.seed)) {
      why = "expected sound <path> <seconds> <kind> <pitch Hz> <seed>";
      return false;
    }
    p.kind = w[3];
    p.seconds = seconds;
    p.hz2 = p.hz;
  } else {
    // sound <name> <kind> <milliseconds> <hz> [<hz2> [<seed>]]
    double ms = 0;
    if (w.size() > 7 || !Number(w[3], ms) || !Number(w[4], p.hz) || (w.size() > 5 && !Number(w[5], p.hz2)) ||
        (w.size() > 6 && !Seed(w[6], p.seed))) {
      why = "expected sound <name> <kind> <milliseconds> <hz> [<hz2> [<seed>]]";
      return false;
    }
    if (w.size() <= 5) p.hz2 = p.hz;
    p.kind = w[2];
    p.seconds = ms / 1000.0;
  }
  if (!soundgen::IsKind(p.kind)) {
    why = "unknown kind \"" + p.kind + "\" (known: " + soundgen::KindList() + ")";
    return false;
  }
  if (!(p.seconds > 0 && p.seconds <= kLongest) || static_cast<int>(p.seconds * soundgen::kRate) < 1) {
    why = "the length must be above 0 and at most 60 seconds";
    return false;
  }
  if (!Pitch(p.hz) || !Pitch(p.hz2)) {
    why = "pitches must lie between 0 and 10000 Hz";
    return false;
  }
  return true;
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
  // Every line is read before anything is written: a bad description
  // leaves the output folder as it was.
  struct Job {
    std::string name;
    soundgen::SoundParams params;
  };
  std::vector<Job> jobs;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    Job job;
    std::string why;
    if (!ReadLine(line, job.name, job.params, why)) {
      std::fprintf(stderr, "%s:%d: cannot read \"%s\": %s\n", argv[1], number, line.c_str(), why.c_str());
      return 1;
    }
    jobs.push_back(job);
  }
  for (const Job& job : jobs) {
    if (!soundgen::WriteWav(std::filesystem::path(argv[2]) / (job.name + ".wav"), soundgen::Synthesise(job.params))) {
      std::fprintf(stderr, "soundgen: cannot write %s\n", job.name.c_str());
      return 1;
    }
  }
  return 0;
}
