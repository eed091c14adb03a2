#pragma once
// The campaign state (player, lives, credits, play time, score and one
// entry per opened mission) and its savegame file: the state's 66,352 bytes
// as they are, little-endian, without header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/app/service_ref.h"

constexpr int CAMPAIGN_ENTRY_COUNT = 256;
constexpr std::size_t CAMPAIGN_ENTRY_SIZE = 259;
constexpr std::size_t CAMPAIGN_STATE_SIZE = 66352;

struct cCampaignMissionEntry {
  char m_szName[128];  // the mission's file name; empty: a free entry
  char m_szText[128];  // the mission's country
  std::uint8_t m_bOpen;
  std::uint8_t m_bAccomplished;
  std::uint8_t m_bThird;  // written 0 here; readers leave such entries out
};
static_assert(sizeof(cCampaignMissionEntry) == CAMPAIGN_ENTRY_SIZE);
static_assert(offsetof(cCampaignMissionEntry, m_bOpen) == 256);

struct cCampaignState {
  char m_szPlayerName[32];
  std::int32_t m_iLives;
  std::int32_t m_iCredits;
  std::int32_t m_iPlayTime;  // whole seconds
  std::int32_t m_iScore;
  cCampaignMissionEntry m_Entries[CAMPAIGN_ENTRY_COUNT];
};
static_assert(sizeof(cCampaignState) == CAMPAIGN_STATE_SIZE);
static_assert(offsetof(cCampaignState, m_iLives) == 32);
static_assert(offsetof(cCampaignState, m_iScore) == 44);
static_assert(offsetof(cCampaignState, m_Entries) == 48);

// What a loaded campaign's numbers may hold. Lives only ever count down
// from three and credits never grow, scores and play time only grow; the
// bounds leave room for every later mission's additions in 32 bits, so a
// hand-edited or damaged savegame cannot wrap a counter round.
constexpr std::int32_t CAMPAIGN_MAX_LIVES = 99;
constexpr std::int32_t CAMPAIGN_MAX_CREDITS = 99;
constexpr std::int32_t CAMPAIGN_MAX_SCORE = 999999999;
constexpr std::int32_t CAMPAIGN_MAX_PLAY_TIME = 999999999;  // seconds

// score + points for a running mission's score, saturated: it never goes
// past CAMPAIGN_MAX_SCORE (nor past the 32 bits of a score already higher),
// so no kill or bonus wraps it round on its way to a savegame or the
// highscore table.
std::int32_t AddToScore(std::int32_t score, std::int64_t points);

// Puts lives, credits, play time and score into 0..their maximum and every
// entry flag to 0 or 1. Gives back one text per number it changed, as the
// log names it after the savegame: "lives is -5, outside 0 to 99; 0 is
// used" (the flags are named per entry by CampaignEntryNotes).
std::vector<std::string> ClampCampaignNumbers(cCampaignState& state);

// The state's CAMPAIGN_STATE_SIZE file bytes, field by field.
std::vector<std::uint8_t> EncodeCampaignState(const cCampaignState& state);
// From CAMPAIGN_STATE_SIZE bytes; every string comes back terminated,
// whatever the bytes held.
void DecodeCampaignState(const std::uint8_t* bytes, cCampaignState& state);

class cSaveGameRecord {
 public:
  cSaveGameRecord();
  ~cSaveGameRecord();
  cSaveGameRecord(const cSaveGameRecord&) = default;
  cSaveGameRecord& operator=(const cSaveGameRecord&) = default;

  // Zeroes the state, then three lives and three credits. The path stays.
  void Clear();
  // Reads a savegame through the file plug-in: the file's first
  // CAMPAIGN_STATE_SIZE bytes (a shorter file fails); its mission names must
  // be safe, and its numbers are brought into range. On false the state is
  // cleared. The path is remembered either way.
  bool Load(const char* path);
  // Writes the state to path (none: the remembered one) through a
  // temporary file renamed over it, so a failed write keeps the old save.
  bool Save(const char* path = nullptr) const;

  // The first free entry, or -1.
  int FindFree() const;
  // The used entry of that name (any case) gets the three flags; else a
  // free entry gets name and text (each cut to 127 characters) and the
  // flags. False when all entries are used or the name is empty or holds a
  // folder separator or "..".
  bool SetEntry(const char* name, const char* text, bool open, bool accomplished, bool third);
  // False for an index outside 0..255; otherwise the entry's name and text
  // (pointers into the record) and flags, true when the name is not empty.
  bool GetEntry(int index, const char** name, const char** text, bool* open, bool* accomplished, bool* third) const;

  const char* GetPath() const { return m_szPath; }
  // What the last Load saw in the file that the decoded state hides or
  // changes: first each number held to its range ("lives is -5, outside 0
  // to 99; 0 is used"), then the entries' findings (a name cut off without
  // its terminator, flags other than 0 and 1, a free entry before used
  // ones, which readers never reach), led by the entry's number: "entry 3:
  // ...". The state is still taken; the menu names these after the
  // savegame when the campaign is loaded.
  const std::vector<std::string>& EntryNotes() const { return m_EntryNotes; }
  cCampaignState& State() { return m_State; }
  const cCampaignState& State() const { return m_State; }

 private:
  void ZeroState();

  char m_szPath[260];
  cCampaignState m_State;
  std::vector<std::string> m_EntryNotes;
};

// The entry findings of a savegame's raw CAMPAIGN_STATE_SIZE bytes (see
// cSaveGameRecord::EntryNotes).
std::vector<std::string> CampaignEntryNotes(const std::uint8_t* bytes);

// The application object's campaign record lives in this library.
template <>
cSaveGameRecord& tServiceRef<cSaveGameRecord>::Instance();
