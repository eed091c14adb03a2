/*
 * Turns the campaign state into the fixed bytes of a savegame and back, and holds the running
 * campaign in memory. Load reads the bytes, decodes them into a scratch state, checks the mission
 * names, clamps the numbers, and only then replaces the record's own state. Save encodes that
 * state and passes the bytes to a file replacement. SetEntry and GetEntry work on the entry table,
 * where an empty name marks a free slot. The application reaches one shared record through its
 * service reference.
 */
#include "game/screens/save_game_record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "game/app/app_globals.h"
#include "game/app/file_replace.h"
#include "game/screens/campaign_name.h"
#include "game/screens/file_transfer.h"
#include "platform/base/byte_io.h"
#include "platform/base/case_fold.h"
#include "platform/engine/vision.h"

namespace {

// Zeroes the whole member first, so nothing of a longer earlier text stays behind the terminator
// and gets into the savegame, which stores members at full size. At most N - 1 characters are
// copied: a 200-character name in a 128-byte member keeps 127. A null text leaves the member
// empty.
template <std::size_t N>
void CopyCut(char (&member)[N], const char* text) {
  std::memset(member, 0, N);
  if (text) std::memcpy(member, text, std::min(std::strlen(text), N - 1));
}

// The last byte is overwritten, so a text that fills all 128 bytes loses its final character
// instead of running on into the next field.
template <std::size_t N>
bool ReadString(byte_io::ByteReader& reader, char (&member)[N]) {
  const bool ok = reader.Bytes(member, N);
  member[N - 1] = '\0';
  return ok;
}

}  // namespace

std::int32_t AddToScore(std::int32_t score, std::int64_t points) {
  // The ceiling is the larger of the current score and the maximum, so a score already above the
  // maximum is kept, not pulled down: 999999990 plus 50 gives 999999999, while 1200000000 plus 50
  // stays 1200000000.
  const std::int64_t top = std::max<std::int64_t>(score, CAMPAIGN_MAX_SCORE);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(score + points, INT32_MIN, top));
}

std::vector<std::string> ClampCampaignNumbers(cCampaignState& state) {
  std::vector<std::string> notes;
  const auto hold = [&notes](const char* what, std::int32_t& number, std::int32_t most) {
    const std::int32_t held = std::clamp(number, 0, most);
    if (held != number)
      notes.push_back(std::string(what) + " is " + std::to_string(number) + ", outside 0 to " + std::to_string(most) +
                      "; " + std::to_string(held) + " is used");
    number = held;
  };
  hold("lives", state.m_iLives, CAMPAIGN_MAX_LIVES);
  hold("credits", state.m_iCredits, CAMPAIGN_MAX_CREDITS);
  hold("play time", state.m_iPlayTime, CAMPAIGN_MAX_PLAY_TIME);
  hold("score", state.m_iScore, CAMPAIGN_MAX_SCORE);
  for (cCampaignMissionEntry& entry : state.m_Entries) {
    // A nonzero flag byte counts as set, so 7 becomes 1.
    entry.m_bOpen = entry.m_bOpen != 0;
    entry.m_bAccomplished = entry.m_bAccomplished != 0;
    entry.m_bThird = entry.m_bThird != 0;
  }
  return notes;
}

// The field order here is the file format and must match DecodeCampaignState. The sizes add up to
// 32 for the player name, 16 for the four numbers and 256 times 259 for the entries, 66,352 in
// all.
std::vector<std::uint8_t> EncodeCampaignState(const cCampaignState& state) {
  std::vector<std::uint8_t> out;
  out.reserve(CAMPAIGN_STATE_SIZE);
  byte_io::ByteWriter writer(out);
  writer.Bytes(state.m_szPlayerName, sizeof state.m_szPlayerName);
  writer.I32(state.m_iLives);
  writer.I32(state.m_iCredits);
  writer.I32(state.m_iPlayTime);
  writer.I32(state.m_iScore);
  for (const cCampaignMissionEntry& entry : state.m_Entries) {
    writer.Bytes(entry.m_szName, sizeof entry.m_szName);
    writer.Bytes(entry.m_szText, sizeof entry.m_szText);
    writer.U8(entry.m_bOpen);
    writer.U8(entry.m_bAccomplished);
    writer.U8(entry.m_bThird);
  }
  return out;
}

// Only the strings are repaired here. Numbers and flags arrive as the file holds them, so a caller
// that needs them in range runs ClampCampaignNumbers afterwards.
void DecodeCampaignState(const std::uint8_t* bytes, cCampaignState& state) {
  byte_io::ByteReader reader(bytes, CAMPAIGN_STATE_SIZE);
  ReadString(reader, state.m_szPlayerName);
  reader.I32(state.m_iLives);
  reader.I32(state.m_iCredits);
  reader.I32(state.m_iPlayTime);
  reader.I32(state.m_iScore);
  for (cCampaignMissionEntry& entry : state.m_Entries) {
    ReadString(reader, entry.m_szName);
    ReadString(reader, entry.m_szText);
    reader.U8(entry.m_bOpen);
    reader.U8(entry.m_bAccomplished);
    reader.U8(entry.m_bThird);
  }
}

// Looks at the raw bytes because a decoded state no longer shows these findings: decoding
// terminates every string and clamping turns each flag into 0 or 1.
std::vector<std::string> CampaignEntryNotes(const std::uint8_t* bytes) {
  std::vector<std::string> notes;
  constexpr std::size_t kNameBytes = sizeof cCampaignMissionEntry::m_szName;
  constexpr std::size_t kTextBytes = sizeof cCampaignMissionEntry::m_szText;
  int firstFree = -1;
  for (int i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i) {
    const std::uint8_t* entry = bytes + offsetof(cCampaignState, m_Entries) + CAMPAIGN_ENTRY_SIZE * i;
    const std::string number = "entry " + std::to_string(i);
    if (!entry[0]) {
      if (firstFree < 0) firstFree = i;
      continue;
    }
    // Steps back one entry to the first byte of the previous name; the cast to a signed type keeps
    // the negative index from wrapping. Only the first used entry after a gap is noted: with entry
    // 2 free and entries 3 and 4 used, entry 3 gets the note and entry 4 does not.
    const bool afterFree = i > 0 && !entry[-static_cast<std::ptrdiff_t>(CAMPAIGN_ENTRY_SIZE)];
    if (afterFree)
      notes.push_back(number + ": it follows the free entry " + std::to_string(i - 1) +
                      ", and the campaign is read only up to its first free entry, " + std::to_string(firstFree));
    if (!std::memchr(entry, 0, kNameBytes))
      notes.push_back(number + ": its mission name fills all " + std::to_string(kNameBytes) +
                      " bytes without a terminator");
    if (!std::memchr(entry + kNameBytes, 0, kTextBytes))
      notes.push_back(number + ": its country fills all " + std::to_string(kTextBytes) + " bytes without a terminator");
    const std::uint8_t* flags = entry + kNameBytes + kTextBytes;
    if (flags[0] > 1 || flags[1] > 1 || flags[2] > 1)
      notes.push_back(number + ": its flags are " + std::to_string(flags[0]) + ", " + std::to_string(flags[1]) + ", " +
                      std::to_string(flags[2]) + " where each is 0 or 1");
  }
  return notes;
}

cSaveGameRecord::cSaveGameRecord() {
  std::memset(m_szPath, 0, sizeof m_szPath);
  Clear();
}

cSaveGameRecord::~cSaveGameRecord() { ZeroState(); }

// Leaves the path and the entry notes alone, which lets Clear start a new campaign under the
// remembered path.
void cSaveGameRecord::ZeroState() {
  std::memset(m_State.m_szPlayerName, 0, sizeof m_State.m_szPlayerName);
  m_State.m_iLives = m_State.m_iCredits = m_State.m_iPlayTime = m_State.m_iScore = 0;
  std::memset(m_State.m_Entries, 0, sizeof m_State.m_Entries);
}

void cSaveGameRecord::Clear() {
  ZeroState();
  m_State.m_iLives = 3;
  m_State.m_iCredits = 3;
}

// Clears state and notes before anything can fail, so each early return leaves a fresh campaign
// and not the previous one. A null path returns before the remembered path is touched.
bool cSaveGameRecord::Load(const char* path) {
  Clear();
  m_EntryNotes.clear();
  if (!path) return false;
  CopyCut(m_szPath, path);
  cFileInterface* files = g_App.m_pFileInterface;
  if (!files) return false;
  const FileHandle file = files->Open(path, FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  if (!file) return false;
  // The state is the file's first CAMPAIGN_STATE_SIZE bytes; whatever
  // follows them is not read.
  auto bytes = std::make_unique<std::uint8_t[]>(CAMPAIGN_STATE_SIZE);
  const bool ok = ReadExactly(*files, file, bytes.get(), CAMPAIGN_STATE_SIZE);
  const int size = files->GetSize(file);  // -1 beyond 2 GiB
  files->Close(file);
  // A file that is there but refused is named in the log, so a savegame
  // missing from the load page can be traced.
  const auto refuse = [path](const std::string& why) {
    Vision::Error.Log(("Savegame \"" + std::string(path) + "\" is refused: " + why).c_str());
    return false;
  };
  if (!ok) return refuse("it does not read whole (" + std::to_string(CAMPAIGN_STATE_SIZE) + " bytes)");
  // A longer file loads all the same, but not without a word about what
  // of it was left.
  if (size < 0 || static_cast<std::size_t>(size) > CAMPAIGN_STATE_SIZE)
    Vision::Error.Log(("Savegame \"" + std::string(path) + "\" is " +
                       (size < 0 ? std::string("larger than 2 GiB") : std::to_string(size) + " bytes") +
                       ": only its first " + std::to_string(CAMPAIGN_STATE_SIZE) +
                       " bytes are a campaign, the rest is not read")
                          .c_str());

  // Decoding goes to a scratch state, so a refused file never leaves half a campaign in the
  // record. It is on the heap because it takes about 66 KB.
  auto state = std::make_unique<cCampaignState>();
  DecodeCampaignState(bytes.get(), *state);
  for (int i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i)
    if (!IsSafeCampaignName(state->m_Entries[i].m_szName))
      return refuse("entry " + std::to_string(i) + " names a path, not a mission file");
  // A number out of range is held to it rather than refused: the rest of
  // the campaign is good. What was changed is named with the entries' notes.
  m_EntryNotes = ClampCampaignNumbers(*state);
  // Taken over only after the names passed and the numbers were clamped. The entry notes are then
  // appended behind the number notes already stored, which gives the order EntryNotes promises.
  m_State = *state;
  const std::vector<std::string> entryNotes = CampaignEntryNotes(bytes.get());
  m_EntryNotes.insert(m_EntryNotes.end(), entryNotes.begin(), entryNotes.end());
  return true;
}

// A path given here is used for this call only and is not remembered. Without one, a record that
// never had a path returns false before touching any file.
bool cSaveGameRecord::Save(const char* path) const {
  const char* target = path ? path : m_szPath;
  if (!target[0]) return false;
  const std::vector<std::uint8_t> bytes = EncodeCampaignState(m_State);
  return ReplaceUserFile(g_App.m_pFileInterface, target, [&bytes](cFileInterface& out, FileHandle file) {
    return WriteExactly(out, file, bytes.data(), bytes.size());
  });
}

int cSaveGameRecord::FindFree() const {
  for (int i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i)
    if (!m_State.m_Entries[i].m_szName[0]) return i;
  return -1;
}

bool cSaveGameRecord::SetEntry(const char* name, const char* text, bool open, bool accomplished, bool third) {
  if (!name || !name[0] || !IsSafeCampaignName(name)) return false;
  char cut[128];
  CopyCut(cut, name);
  for (cCampaignMissionEntry& entry : m_State.m_Entries) {
    // Compares with the cut name because that is what an entry stores; a full name over 127
    // characters would never match and each call would use up another entry. The search covers the
    // whole table before a free slot is taken, so a used entry behind a gap is still found. A
    // match changes the flags and keeps the old text.
    if (entry.m_szName[0] && case_fold::AsciiLower(entry.m_szName) == case_fold::AsciiLower(cut)) {
      entry.m_bOpen = open;
      entry.m_bAccomplished = accomplished;
      entry.m_bThird = third;
      return true;
    }
  }
  const int index = FindFree();
  if (index < 0) return false;
  cCampaignMissionEntry& entry = m_State.m_Entries[index];
  CopyCut(entry.m_szName, name);
  CopyCut(entry.m_szText, text);
  entry.m_bOpen = open;
  entry.m_bAccomplished = accomplished;
  entry.m_bThird = third;
  return true;
}

// Each output pointer may be null. For a free entry within range the outputs are still filled in,
// and only the return value tells that it is unused.
bool cSaveGameRecord::GetEntry(int index, const char** name, const char** text, bool* open, bool* accomplished,
                               bool* third) const {
  if (index < 0 || index >= CAMPAIGN_ENTRY_COUNT) return false;
  const cCampaignMissionEntry& entry = m_State.m_Entries[index];
  if (name) *name = entry.m_szName;
  if (text) *text = entry.m_szText;
  if (open) *open = entry.m_bOpen != 0;
  if (accomplished) *accomplished = entry.m_bAccomplished != 0;
  if (third) *third = entry.m_bThird != 0;
  return entry.m_szName[0] != '\0';
}

// The record is constructed on the first call and lives until the program ends.
template <>
cSaveGameRecord& tServiceRef<cSaveGameRecord>::Instance() {
  static cSaveGameRecord record;
  return record;
}
