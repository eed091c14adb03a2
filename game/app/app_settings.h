#pragma once
// The game's option and switch keys: their defaults, the safe-mode values,
// and the copies between the settings store and the members of cAppGlobals.
#include <cstdint>
#include <string>
#include <vector>

class cAppGlobals;

// Lines for vision.log, one per refused file or value. The options are read
// before the log is open; start-up writes them once it is.
using SettingsNotes = std::vector<std::string>;

enum class OptionType { kInt, kFloat, kBool };

// One of the twenty options: its key, type, member, default and the values
// it may take. low and high bound ints and floats (infinite ends: no bound);
// a non-empty only lists every value an int may take.
struct OptionSpec {
  const char* key = nullptr;
  OptionType type = OptionType::kInt;
  int32_t cAppGlobals::*intMember = nullptr;
  float cAppGlobals::*floatMember = nullptr;
  bool cAppGlobals::*boolMember = nullptr;
  double fallback = 0.0;
  double low = 0.0, high = 0.0;
  std::vector<int> only;
};
// The one table of the options; defaults and the checks on reading come
// from it.
const std::vector<OptionSpec>& OptionSpecs();

// The twenty option keys with their defaults (saved) and "optionsDegraded"
// false (not saved). Switches get no entry.
void SetDefaultSettings(cAppGlobals& app);
// Lowered options (saved) and the safe-mode switches (not saved).
void ApplySafeModeSettings(cAppGlobals& app);
// Loads the options file over the store. A file that is there but does not
// load is kept aside (KeepAside) before the defaults replace it at the next
// save, and notes get a line saying what was wrong and where it went. One
// that cannot be opened (no permission, not a regular file) is not damaged:
// it stays, is not saved over this run (LeaveUnread), and is named.
void LoadSettingsFile(cAppGlobals& app, const char* path, SettingsNotes& notes);
// Every switch and option into its member; missing keys leave members as
// they are. Each option is held to its entry of OptionSpecs: a text that is
// no number (or no finite one) or not one of the listed values gives the
// default, a number outside the range the nearest end, a number followed by
// other text the number. Such a value is replaced in the store too, so no
// save writes it back, and notes get a line naming it and what is used.
void ReadSettingsIntoMembers(cAppGlobals& app, SettingsNotes* notes = nullptr);
// The twenty options back into the store (saved); switches are not written.
// A value start-up set for this run only (cSettingsStore::SetForRun) that
// the member still holds is left as it is, so the save writes the value the
// user stored; a member changed since (an applied option) replaces it.
void WriteMembersIntoSettings(cAppGlobals& app);
