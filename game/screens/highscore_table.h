#pragma once
// The highscore table highscore.dat in the data folder: a uint32 count and
// 332-byte records, highest score first. Every finished campaign adds one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/api/file_interface.h"

struct cCampaignState;

constexpr std::size_t HIGHSCORE_RECORD_SIZE = 332;
constexpr const char* HIGHSCORE_FILE_NAME = "highscore.dat";
// The most a table may hold: 100,000 entries, one a finished campaign, far
// beyond any player's; a larger file is not read and stays as it is.
constexpr std::int64_t kMaxHighscoreFileBytes = 4 + std::int64_t{100000} * HIGHSCORE_RECORD_SIZE;

struct cHighscoreEntry {
  char m_szName[260];  // at most 32 bytes used, the rest zero
  char m_szDate[64];   // the local short date
  std::uint32_t m_uScore;
  std::uint32_t m_uAccomplished;  // used and accomplished campaign entries
};
static_assert(sizeof(cHighscoreEntry) == HIGHSCORE_RECORD_SIZE);
static_assert(offsetof(cHighscoreEntry, m_uScore) == 324);

void EncodeHighscoreEntry(const cHighscoreEntry& entry, std::uint8_t* bytes);
// Both strings come back terminated.
void DecodeHighscoreEntry(const std::uint8_t* bytes, cHighscoreEntry& entry);

// Reads the table at path into entries (emptied first). A missing file is
// an empty table. The count is trusted only as far as whole records fit in
// the file; bytes after the counted entries are named and not read. False
// when the file exists but cannot be opened or read, is larger than
// kMaxHighscoreFileBytes or holds no count.
bool ReadHighscoreTable(cFileInterface& files, const char* path, std::vector<cHighscoreEntry>& entries);

// Adds the campaign's entry (player name, today's date, score, accomplished
// missions) to highscore.dat in the data folder and writes the table back
// sorted by score. A table that cannot be opened is left as it is; one too
// short to hold its count is moved aside and a new table started. The file
// is replaced only when every byte was written. True on success.
bool UpdateHighscore(const cCampaignState& campaign);
// The same with the score the campaign ended with, where the campaign state
// no longer holds it (a game over resets the score for the next continue).
bool UpdateHighscore(const cCampaignState& campaign, std::int32_t score);

// The local clock's date in the table's form, "dd.mm.yyyy" (a new entry's
// date, and the savegame name the menu proposes).
std::string LocalDateText();
