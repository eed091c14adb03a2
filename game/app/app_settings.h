#pragma once
// The game's option and switch keys: their defaults, the safe-mode values,
// and the copies between the settings store and the members of cAppGlobals.
#include <string>
#include <vector>

class cAppGlobals;

// Lines for vision.log, one per refused file or value. The options are read
// before the log is open; start-up writes them once it is.
using SettingsNotes = std::vector<std::string>;

// The twenty option keys with their defaults (saved) and "optionsDegraded"
// false (not saved). Switches get no entry.
void SetDefaultSettings(cAppGlobals& app);
// Lowered options (saved) and the safe-mode switches (not saved).
void ApplySafeModeSettings(cAppGlobals& app);
// Loads the options file over the store. A file that is there but does not
// load is kept aside (KeepAside) before the defaults replace it at the next
// save, and notes get a line saying what was wrong and where it went.
void LoadSettingsFile(cAppGlobals& app, const char* path, SettingsNotes& notes);
// Every switch and option into its member; missing keys leave members as
// they are. The detail levels are clamped to their lists: texture, object
// and world detail 0..2, shadow detail 0..3. A float option that is not a
// finite number gets its default, in the member and in the store, with a
// line in notes.
void ReadSettingsIntoMembers(cAppGlobals& app, SettingsNotes* notes = nullptr);
// The twenty options back into the store (saved); switches are not written.
void WriteMembersIntoSettings(cAppGlobals& app);
