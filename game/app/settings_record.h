#pragma once
// A linked settings file (options.dat or controls.map kept elsewhere)
// whose folder takes no new file is written in place, the last resort
// before the settings are lost. A kill, a full disk or a power cut in the
// middle of that write would leave it torn: neither the old settings nor
// the new, and controls.map, of a fixed size, would still read as valid.
// So the write is first told in a record of the game's own beside the
// link, in the data folder (which takes new files): the kept file's path
// and identity (device, inode), its old bytes and the new ones, under a
// checksum. The record is made whole under a fresh temporary name,
// flushed, moved to its name (never over anything there) and its folder
// flushed; then the kept file is written, cut to length and flushed; then
// the record goes and its folder is flushed. At the next start, before the
// settings are read, a record left behind finishes the write (or, where
// that fails, puts the old bytes back), so the kept file ends as exactly
// the old bytes or the new.
//
// A record is applied only to the file it tells of: the link still leads
// to that path, the file there is the same one (device and inode), and its
// bytes are the old ones, the new ones or a mix of the two that a cut
// write leaves. A damaged record, or one whose file was replaced or
// rewritten by something else since, is not applied: it is named in
// vision.log and kept aside as "<record>.bad" (numbered as damaged user
// files are), and the file is left as it is.
#include <sys/stat.h>

#include <string>
#include <vector>

namespace settings_record {

// "<link>.unfinished", beside the link.
std::string RecordName(const std::string& link);

// Writes bytes over target, the regular file link leads to, as it was
// looked at (looked: a file replaced since is not written). Empty when the
// new bytes are in place and flushed; else why not, the kept file holding
// its old bytes, or, where even those could not be put back, the record
// left for the next start to finish.
std::string WriteInPlace(const std::string& link, const std::string& target, const struct stat& looked,
                         const std::string& bytes);

// At start, before the file at link is read: what a record that a cut
// save left beside link says is done (the write finished, or the old bytes
// put back), and the lines that say so for vision.log. None when there is
// no record. Where neither can be done the record stays for the next start
// and no save replaces link this run.
std::vector<std::string> FinishCutSave(const std::string& link);

}  // namespace settings_record
