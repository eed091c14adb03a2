#pragma once
// The kind of thing a name leads to, judged where names are handed to the
// host. Only a regular file is opened as a file, and only a folder where a
// folder is asked for: a pipe or a device would hold an open or a read for
// ever (or hand out bytes without end), and a folder, a link that leads
// nowhere or one that leads round in a loop is nothing a reader can use.
// Such a name is refused before it is opened and named once, with the
// reason, through the sink the program installs (the engine's log), and so
// is a file that cannot be opened (no permission, a disk error); a name
// that simply is not there is the reader's to judge and is not said here.
//
// The engine's lookup, the file plug-in, the updater and the readers that
// open by name (libraries handed a path) all ask here. The plug-in links
// its own instance of this code (it is a library of its own): the host
// hands it Say as its sink, so a name is said once in the program
// whichever instance refused it.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace name_gate {

enum class Kind {
  kMissing,   // nothing of that name (or a folder on the way is missing)
  kFile,      // a regular file, links followed
  kFolder,    // a folder, links followed
  kOther,     // a pipe, a device or a socket
  kDangling,  // a link that leads nowhere
  kLoop,      // a link that leads round in a loop
};

// What the host path leads to, links followed; *status filled where it
// exists.
Kind KindOf(const std::string& path, struct stat* status = nullptr);
// Why a kind is refused where a file is asked for (or a folder, when
// folder), as said after the name: "is a folder", "is not a regular
// file", ...; null when it is taken or missing.
const char* Refusal(Kind kind, bool folder = false);

// Looks the name up as the file layer does (case-blind, '\' as '/') and
// says what it leads to, naming nothing: for a lookup that tries several
// places before it judges.
Kind Look(std::string_view name, std::string* resolved, struct stat* status = nullptr);

// Looks the name up as the file layer does (case-blind, '\' as '/'; see
// path_resolve.h) and judges what it leads to. True with *resolved and
// *status when it is a regular file, or a folder when folder is set. A
// name that is there but is something else is named once; a missing one
// is silent.
bool FindFile(std::string_view name, std::string* resolved, struct stat* status);
bool FindFolder(std::string_view name, std::string* resolved, struct stat* status);

// The kind judged, for a reader that hands the path to a library which
// opens by name: true when it is a regular file; else named once (missing
// stays silent) and errno says why.
bool Check(const std::string& resolved);

// Opens a host path (already looked up) as a regular file without waiting:
// one look at the name, the open, and a check of what was opened. The
// descriptor (close-on-exec; the caller's flags kept, O_NONBLOCK added,
// which means nothing for a regular file), or -1 with errno set. A pipe,
// device, folder or link that leads nowhere or round in a loop is refused
// and named once; so is every failed open but "not there" (and a name made
// new with O_EXCL that is taken). flags are open(2)'s access, creation and
// status flags. *why, when given, is the reason said (empty when the name
// is simply not there).
int Open(const std::string& resolved, int flags, mode_t mode = 0666, struct stat* status = nullptr,
         std::string* why = nullptr);

// Open for a path whose kind a look just gave (Look, KindOf): no second
// look at the same name.
int OpenLooked(const std::string& resolved, Kind looked, int flags, mode_t mode = 0666,
               struct stat* status = nullptr, std::string* why = nullptr);

// Looks the name up as the file layer does (as Look) and opens what it
// leads to (as Open): a name's lookup and its open at the cost of one look.
// *resolved is the host path looked at, found or not.
int OpenName(std::string_view name, int flags, mode_t mode = 0666, std::string* resolved = nullptr,
             struct stat* status = nullptr, std::string* why = nullptr);

// Where refusals are said: path and reason (as Refusal gives it). True
// when the line reached its place; a line that did not is said again at
// the next refusal of that name.
using Sink = bool (*)(const char* path, const char* reason);
void SetSink(Sink sink);
// Says a refusal once per path in the program's run.
bool Say(const char* path, const char* reason);

}  // namespace name_gate
