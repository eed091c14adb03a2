#pragma once
// Test controls of the in-place save of linked settings.
#include <functional>

namespace settings_record {

// The steps of the in-place save, and of the start that finishes a cut one;
// VELMORA_KILL_IN_PLACE_SAVE names them by these numbers.
enum class Step {
  kOpen = 0,           // the kept file is opened, after it was looked at
  kRecordWrite,        // the record is written to its temporary file
  kRecordFlush,        // ... flushed
  kRecordPlace,        // ... moved to its name
  kRecordFolderFlush,  // the data folder is flushed
  kWrite,              // the new bytes are written over the kept file
  kCut,                // the kept file is cut to their length
  kFlush,              // the kept file is flushed
  kRecordRemove,       // the record is removed
  kRecordGoneFlush,    // the data folder is flushed
  kFinish,             // at start: the new bytes are written from the record
  kUndo,               // the old bytes are put back: after a failed write, or at
                       // start where the new ones cannot be written
};

// Called just before each step: the hook may act as another process would
// (replace the kept file, kill the program), or answer an error number the
// step then fails with, as from the disk. 0 goes on; nullptr removes it.
void SetBeforeStep(std::function<int(Step)> hook);

}  // namespace settings_record
