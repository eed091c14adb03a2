#pragma once
// Where the time of a load goes, by kind of work, and which files it opens:
// an opt-in record for measuring a mission's load (VELMORA_LOAD_PHASES).
// Off unless a load is being recorded; the loaders' probes then cost a
// check of one flag.
//
// Time is charged to the innermost running phase only: a model load that
// loads its textures is charged for its own work, the textures for theirs,
// so the phases of a load never add up to more than the load. A file opened
// while a phase runs belongs to that phase.
#include <cstdint>
#include <string>
#include <vector>

namespace load_phases {

enum class Phase : int { Terrain, Models, Textures, Sounds, Scripts, Entities };
inline constexpr int kPhaseCount = 6;
// The names the record writes: "terrain", "models", ... "entities".
const char* PhaseName(Phase phase);

struct OpenedFile {
  std::string path;  // absolute
  std::int64_t bytes = 0;
  int phase = -1;  // a Phase, or -1: opened outside every phase
};

struct Totals {
  double seconds[kPhaseCount] = {};
  std::vector<OpenedFile> files;
};

// Whether a load is being recorded now.
bool Recording();

// Starts recording from nothing; Stop ends it and gives what was recorded.
void Start();
Totals Stop();

// Charges the time it lives to its phase, less that of the phases that run
// inside it on the same thread.
class Timer {
 public:
  explicit Timer(Phase phase);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

 private:
  bool active_;
};

// A file a loader opened, with its size.
void FileOpened(const std::string& path, std::int64_t bytes);

// One load's record, when VELMORA_LOAD_PHASES names a file: recording from
// construction to destruction, which appends to that file a line
//   load load_ms=<ms> terrain_ms=<ms> ... entities_ms=<ms> files=<n>
// and a line for each file opened, in order:
//   file phase=<name or other> bytes=<n> path=<path to the end of the line>
class LoadRecord {
 public:
  LoadRecord();
  ~LoadRecord();
  LoadRecord(const LoadRecord&) = delete;
  LoadRecord& operator=(const LoadRecord&) = delete;

 private:
  std::string path_;
  double startSeconds_ = 0;
};

// The lines LoadRecord appends, for a load of that many milliseconds.
std::string Describe(const Totals& totals, double loadMs);

}  // namespace load_phases
