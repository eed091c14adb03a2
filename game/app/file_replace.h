#pragma once
// Every user file the game writes (options.dat, controls.map, highscore.dat,
// the savegames) is saved one way, through the
// file plug-in: the writer fills a temporary file that the save alone
// creates beside it, the bytes are flushed to the disk, and the new file is
// moved over the old one in one step. Whatever step fails, and wherever the
// program is killed, the name holds the old file or the new one whole,
// never neither; a failed save leaves no temporary file and is named in
// vision.log with the file and the reason (on the standard error when the
// log cannot take the line).
//
// The temporary file is "<path>.<8 letters or digits>.tmp", made new each
// time: whatever else holds a name beside the file (a link, a folder, a
// pipe, an older file) is never opened, and another name is tried. The
// game's own leftovers of that pattern (a save killed before its move) are
// removed by the next save of the same file once they are an hour old;
// only regular files of the user the game runs as, never a link.
#include <functional>
#include <string>

#include "plugins/api/file_interface.h"

// Fills the open temporary file; true when it wrote everything.
using UserFileWriter = std::function<bool(cFileInterface& files, FileHandle file)>;

// What a save does with a symbolic link at the file's name.
enum class LinkAtName {
  // Never written through: the new file takes the link's place, the file
  // it led to keeps its bytes, and vision.log says so. For files that may
  // come from elsewhere (savegames, highscore.dat) and the game's own.
  kReplaced,
  // The link stays and what it leads to is replaced, with the temporary
  // file beside it: settings kept elsewhere and linked into the data
  // folder. When that folder takes no new file (read-only, immutable) the
  // file is written in place instead, flushed, its old bytes put back when
  // the write fails, and vision.log says so: the settings are not lost. A
  // record of the write kept beside the link first lets the next start
  // finish or undo a write that a kill cut short (settings_record.h). A
  // link that leads nowhere, or to no regular file, is named and left as
  // it is.
  kWrittenThrough,
};

// True when the new file is in place. Refuses (and names) a file that
// could not be read at start (LeaveUnread). Without files (a start whose
// file plug-in did not load) withoutFiles saves it, where the caller has
// another writer that replaces a file the same way; else it fails, named.
bool ReplaceUserFile(cFileInterface* files, const char* path, const UserFileWriter& write,
                     const std::function<bool()>& withoutFiles = nullptr, LinkAtName link = LinkAtName::kReplaced);

// Why a user file that is there cannot be opened for reading: "it is a
// folder", "it is not a regular file" or the system's reason. Empty when it
// can be, or when there is none (a first start is not a fault).
std::string WhyUnreadable(const char* path);

// What a load that failed found at a user file's name: no file (a first
// start), a file that is there but could not be read whole (why says the
// reason: it is not damaged), or one read whole whose contents do not load
// (damaged). notRead is the load's own reason when it could not open the
// file or read it to its end, empty when it read the whole file: a read
// that failed for a moment is not taken for damage, though the file opens
// again now.
struct FailedLoad {
  enum Kind { kMissing, kUnread, kDamaged } kind;
  std::string why;
};
FailedLoad JudgeFailedLoad(const char* path, const std::string& notRead);

// A user file that could not be read is not damaged: it stays as it is,
// and ReplaceUserFile does not save over it for the rest of the run. why
// is what the refused save says first (by default "it could not be read
// at start").
void LeaveUnread(const char* path, const char* why = nullptr);
// Whether path was left unread this run: no save replaces it.
bool IsLeftUnread(const char* path);

// Moves a damaged user file out of the way, so that the save which replaces
// it cannot take its bytes with it: to "<path>.bad", or "<path>.bad.1",
// ".2" ... when older damage is kept there already (never over it). A link
// at path stays as it is: a copy of the bytes it leads to is kept under
// that name instead, a plain file of its own beside the link. The new
// name, or empty when the file could not be kept aside.
std::string KeepAside(const char* path);

// A file of the game's own that nothing reads back (the compiled-script
// cache) is saved as a user file is, without the flushes: the writer fills
// a temporary file that the save alone creates beside it, and the new file
// is moved over the name. Neither the file nor its folder is flushed to the
// disk, which is what a user file's save spends most of its time on; a
// crash of the machine may cost the new bytes, which no one would have read.
// A link at the name is never written through: the new file takes its
// place, what it led to keeps its bytes, and vision.log says so. A save that
// fails leaves no temporary file and says nothing: false is all the caller
// learns. Old leftovers of killed saves go as for a user file, looked for at
// the first save of the file in a run. The folder must be there: the save
// does not make it.
bool ReplaceUnreadFile(cFileInterface* files, const char* path, const UserFileWriter& write);
