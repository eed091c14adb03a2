#pragma once
// A file written whole, one way for the game, its plug-ins and the updater.
// The new bytes go to a temporary file beside the file, which the write
// alone creates: "<file>.<8 letters or digits>.tmp", a fresh name each time,
// made new, so whatever already holds a name there (a link, a folder, a
// pipe, an older file) is never opened and another name is tried. Once it
// is complete it is moved over the name in one step. Whatever step fails,
// and wherever the program is killed, the name holds the old file or the
// new one whole; a failed write leaves no temporary file.
//
// What differs between files is the caller's choice, passed in Options:
// whether the new file and its folder's entry are flushed to the disk (a
// file someone reads back) or not (a cache no one misses), and the
// permissions the new file starts with.
//
// Everything here except RemoveLeftovers works from fixed buffers and calls
// nothing but the system: a signal handler may write a file whole.
#include <sys/types.h>

#include <cstddef>
#include <ctime>

#include "platform/base/aside_name.h"

namespace file_write {

constexpr std::size_t kMaxPath = 4096;
constexpr std::size_t kTempLetters = 8;
constexpr char kTempEnd[] = ".tmp";
// A leftover this old is no write in progress, of this run or another.
constexpr std::time_t kLeftoverAge = 60 * 60;
// Names tried before a write gives up on its temporary file.
constexpr int kTempTries = 8;

// WriteAll's at for "where the file's position is".
constexpr off_t kAtPosition = -1;

// Writes the length bytes whole, at the file's position or, with at, from
// that offset on: interrupted and short writes go on where they stopped. A
// write that takes nothing fails as a full disk would (ENOSPC). False with
// errno set.
bool WriteAll(int fd, const void* bytes, std::size_t length, off_t at = kAtPosition);

// Flushes an open file's bytes to the disk. False with errno set.
bool FlushFile(int fd);

// Flushes the folder entry of path (its folder's listing) to the disk.
// False with errno set.
bool FlushFolderOf(const char* path);

// Moves temp over path in one step: rename(2), so a link at path is
// replaced itself and what it led to is not written. With flush the
// folder's new entry is flushed too (the move stands whether or not that
// works). False with errno set when the move failed; temp is then left.
bool MoveOver(const char* temp, const char* path, bool flush);

// Moves temp to path only where nothing holds that name (not even a link
// that leads nowhere): a new file appears there whole or not at all, and
// nothing that was there is replaced. kTaken when the name is held; temp
// is then left where it is.
aside_name::Placing MoveToFreeName(const char* temp, const char* path);

// Whether entry (a name without its folder) is a temporary file's name of
// file (also without its folder).
bool IsTempNameOf(const char* entry, const char* file);

// Removes what writes of path killed before their move left beside it:
// only names of the temporary pattern that are regular files of the user
// the program runs as, with one name, not changed for kLeftoverAge. A link
// is never followed nor removed. Not for a signal handler.
void RemoveLeftovers(const char* path);

// A fresh temporary name beside a file.
class TempName {
 public:
  // Takes the file's path; false (ENAMETOOLONG) when it is too long.
  bool Beside(const char* path);
  // New letters, drawn without locks or allocation.
  void Draw();
  const char* Path() const { return m_Text; }

 private:
  char m_Text[kMaxPath + 1 + kTempLetters + sizeof kTempEnd] = {};
  std::size_t m_Letters = 0;  // where the letters start
};

struct Options {
  // The new file's bytes before the move and the folder's entry after it.
  bool flush = true;
  // The new file's permissions, less the umask; the caller may change
  // them through Fd() before the move.
  mode_t mode = 0600;
  // Asked with each name just before the file is created there; an error
  // number fails the creation with it (tests: another process at work, a
  // folder that refuses). Null: nobody is asked.
  int (*beforeCreate)(const char* temp) = nullptr;
};

// The step a write whole failed at.
enum class Step { kNone, kCreate, kWrite, kFlush, kMove };

// One file being written whole: Begin, then Write (or writes through Fd()),
// then Commit; Abandon (or the destructor) drops it and its temporary file.
class WholeFile {
 public:
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile() { Abandon(); }

  // Creates the temporary file beside path, never through a link nor over
  // anything there. False with errno set (EEXIST once every name tried was
  // taken); Temp() is the last name tried.
  bool Begin(const char* path, const Options& options);
  // Adds bytes; after a failure nothing more is written and Commit fails.
  bool Write(const void* bytes, std::size_t length);
  // Flushes the file when asked and closes it, leaving it under Temp() to
  // a caller that moves it elsewhere itself: from here on the temporary
  // file is the caller's to move or remove. False with errno set (the
  // temporary file is still the writer's then).
  bool Seal();
  // Seals the file and moves it over the path Begin took (its folder
  // flushed when asked). On failure the temporary file is removed and
  // Failed() names the step; errno is its error.
  bool Commit();
  // Closes and removes the temporary file, when there is one.
  void Abandon();

  int Fd() const { return m_Fd; }
  const char* Temp() const { return m_Temp.Path(); }
  Step Failed() const { return m_Failed; }
  int Error() const { return m_Error; }

 private:
  bool Fail(Step step, int error);

  TempName m_Temp;
  char m_Path[kMaxPath] = {};
  Options m_Options;
  int m_Fd = -1;
  bool m_Made = false;  // a temporary file of ours is at m_Temp
  Step m_Failed = Step::kNone;
  int m_Error = 0;
};

}  // namespace file_write
