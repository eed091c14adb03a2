#pragma once
// The game's option and switch keys: their defaults, the safe-mode values,
// and the copies between the settings store and the members of cAppGlobals.
class cAppGlobals;

// The twenty option keys with their defaults (saved) and "optionsDegraded"
// false (not saved). Switches get no entry.
void SetDefaultSettings(cAppGlobals& app);
// Lowered options (saved) and the safe-mode switches (not saved).
void ApplySafeModeSettings(cAppGlobals& app);
// Every switch and option into its member; missing keys leave members as
// they are. The detail levels are clamped to their lists: texture, object
// and world detail 0..2, shadow detail 0..3.
void ReadSettingsIntoMembers(cAppGlobals& app);
// The twenty options back into the store (saved); switches are not written.
void WriteMembersIntoSettings(cAppGlobals& app);
