#pragma once
// The Updater's files: updater.xml (settings and language strings, read and
// rewritten byte for byte), uninst.xml (extended with what an update
// installed) and the text helpers the dialogs share.
#include <string>
#include <string_view>
#include <vector>

#include "updater/updater_settings.h"

class TiXmlElement;

// Reads the settings file (updater.xml of the current folder unless a path
// is given) into Settings(). false only when it cannot be read as XML; why
// (when given) then names the file and what was wrong with it. Only a
// regular file of at most a few MiB is read: a folder, a pipe, a device or a
// link that leads nowhere or round in a loop is refused unopened.
bool LoadUpdaterData(const std::string& path = "updater.xml", std::string* why = nullptr);
// The folder updates go into: the install path of updater.xml, or the
// current folder (as an absolute path) when the file names none. Empty only
// when neither can be had; nothing may be installed then.
std::string InstallFolder();

// Rewrites <install path>/updater.xml with the target version. The file is
// replaced only once the new one has been written whole; false, with why
// naming the file and what failed, when the old one stays.
bool SaveUpdaterData(std::string* why = nullptr);
// Appends the installed files, then the created folders, to
// <install path>/uninst.xml; the old file stays until the new one is
// complete. false when there is nothing to add or no such file (why stays
// empty: nothing is recorded then by design), and when the record cannot be
// read or written: why then names the file and what was wrong (not a
// regular file, larger than any record, a read that failed, a replace that
// was refused), and the file stays as it was. A file read whole that is not
// a record (not XML, or without uninst/entries) is kept under the first
// free name of uninst.xml.bad, uninst.xml.bad.1, ... (the game's names for
// damaged files), given in damaged_kept_as, and a new record holds the
// entries.
bool WriteUninstallEntries(std::string* damaged_kept_as = nullptr, std::string* why = nullptr);
// The record text with the entries appended, as TinyXML prints it; false
// when text is not a record (then out is untouched).
bool AppendUninstallEntries(const std::string& text, const std::vector<std::string>& files,
                            const std::vector<std::string>& folders, std::string* out);
void AddUninstallFileEntry(TiXmlElement* entries, const std::string& path);
void AddUninstallFolderEntry(TiXmlElement* entries, const std::string& path);

// What the user is told when uninst.xml was damaged ("%FILE%": where it was kept).
inline constexpr const char* kUninstDamagedId = "UNINST_DAMAGED";
inline constexpr const char* kUninstDamagedText =
    "The uninstall list uninst.xml could not be read. It was kept as %FILE%, and a new one records this update.";

// What the user is told when an installed update could not be recorded
// ("%FILE%": the file and what was wrong with it).
inline constexpr const char* kVersionNotSavedId = "UPDATE_VERSIONNOTSAVED";
inline constexpr const char* kVersionNotSavedText =
    "The update is installed, but its version could not be recorded, so it may be offered again: %FILE%";
inline constexpr const char* kUninstNotSavedId = "UNINST_NOTSAVED";
inline constexpr const char* kUninstNotSavedText =
    "The update is installed, but its files could not be recorded in the uninstall list, so an uninstall leaves "
    "them behind: %FILE%";

// The language text for id, or "<unknown id>".
const std::string& getString(std::string_view id);
// Texts of the updater's own that older updater.xml files lack: the
// language text for id when the file has one, otherwise the built-in text;
// "%FILE%" in either is replaced by file.
std::string NamedText(std::string_view id, std::string_view built_in, std::string_view file);
// A control's text holding a language id becomes that id's text (the id is
// its first 63 characters).
void setText(std::string& control_text);
void setText(std::string& control_text, std::string_view id);

// Comparison without regard to case, byte by byte (Windows-1252 letters
// included): -1, 0 or 1.
int CompareTextNoCase(std::string_view a, std::string_view b);
namespace updater_detail {
int _cmpLangData(const LangData& a, const LangData& b);
}

// Replaces every occurrence of find, left to right; an inserted replacement
// is never searched again.
void strReplace(std::string& text, std::string_view find, std::string_view replacement);

// The escapes of updater.xml texts: CR LF -> \n, TAB -> \t, & -> &amp;,
// < -> &lt;.
std::string EscapeUpdaterText(std::string_view text);
// Reading back: "\n " and "\n" -> CR LF, "\t" -> TAB.
std::string DecodeUpdaterText(std::string_view text);
// Markup escapes for values written as they are (addresses, paths, ids).
std::string EscapeXmlValue(std::string_view text, bool in_attribute);

// The bytes SaveUpdaterData writes for the current settings.
std::string FormatUpdaterData();
