/*
 * Checks how a campaign is stored as a savegame: its byte layout, what loading corrects, notes or
 * refuses, how entries are found and added, and how a score saturates. Most tests build a file's
 * bytes by hand, load them through a cSaveGameRecord and compare the state, the notes and the
 * logged lines; others save and load again. The record reaches its files through the global
 * g_App.m_pFileInterface, which has to point at a live object before a load or save and is set
 * back to null afterwards. That object keeps the files in memory for most tests and works on real
 * ones where writes fail or a file is huge.
 */
#include "game/screens/save_game_record.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/app/app_globals.h"
#include "tests/game/screens/logged_lines.h"
#include "tests/support/byte_fields.h"
#include "tests/support/host_files.h"
#include "tests/support/memory_files.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The entries start after a 32-byte player name and four 4-byte numbers: 32 + 16 = 48. An entry is
// two texts of 128 bytes and three flag bytes, 259 in all, so entry 1 starts at 307 and the 256
// entries end at 48 + 256 * 259 = 66352, the size that the log messages name.
constexpr std::size_t kEntries = 48;
std::size_t EntryAt(int index) { return kEntries + static_cast<std::size_t>(index) * CAMPAIGN_ENTRY_SIZE; }

// Copies the letters without a terminator. The text ends only because the bytes behind it are zero
// already, so a shorter text put over a longer one would keep the old tail.
void PutText(Bytes& bytes, std::size_t at, const char* text) {
  std::memcpy(bytes.data() + at, text, std::strlen(text));
}
using byte_fields::PutU32;

// A savegame built byte by byte from the documented offsets.
Bytes HandBuiltSave() {
  // Zero bytes end each text and mark the entries not filled below as free.
  Bytes b(CAMPAIGN_STATE_SIZE, 0);
  PutText(b, 0, "PILOT");
  PutU32(b, 32, 2);
  PutU32(b, 36, 5);
  PutU32(b, 40, 6000);
  // Four different bytes, so that a number read in the wrong byte order shows.
  PutU32(b, 44, 0x01020304u);
  PutText(b, EntryAt(0), "demo_start");
  PutText(b, EntryAt(0) + 128, "Northland");
  // The flags are open, accomplished and a third one, set to 1, 0, 1 so that an exchange of
  // neighbours is noticed.
  b[EntryAt(0) + 256] = 1;
  b[EntryAt(0) + 257] = 0;
  b[EntryAt(0) + 258] = 1;
  // The last slot is used and entries 1 to 254 stay free. This shows that the whole table is read
  // and written, and it also makes the file one that earns a note, for a used entry behind free
  // ones.
  PutText(b, EntryAt(255), "last");
  b[EntryAt(255) + 257] = 1;
  return b;
}

// Gives each test its own empty set of files in memory. The global pointer is cleared before that
// member is destroyed.
class SaveGameRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { g_App.m_pFileInterface = &files; }
  void TearDown() override { g_App.m_pFileInterface = nullptr; }
  cMemoryFiles files;
};

TEST_F(SaveGameRecordTest, FieldOffsetsMatchHandBuiltBytes) {
  files.files["slots/a.savegame"] = HandBuiltSave();
  cSaveGameRecord record;
  ASSERT_TRUE(record.Load("slots/a.savegame"));
  const cCampaignState& s = record.State();
  EXPECT_STREQ(s.m_szPlayerName, "PILOT");
  EXPECT_EQ(s.m_iLives, 2);
  EXPECT_EQ(s.m_iCredits, 5);
  EXPECT_EQ(s.m_iPlayTime, 6000);
  EXPECT_EQ(s.m_iScore, 0x01020304);
  const char *name, *text;
  bool open, accomplished, third;
  ASSERT_TRUE(record.GetEntry(0, &name, &text, &open, &accomplished, &third));
  EXPECT_STREQ(name, "demo_start");
  EXPECT_STREQ(text, "Northland");
  EXPECT_TRUE(open);
  EXPECT_FALSE(accomplished);
  EXPECT_TRUE(third);
  EXPECT_EQ(name, s.m_Entries[0].m_szName) << "names are handed out by reference";
  ASSERT_TRUE(record.GetEntry(255, &name, &text, &open, &accomplished, &third));
  EXPECT_STREQ(name, "last");
  EXPECT_TRUE(accomplished);
  // Entry 1 is free although entry 255 is used, so a free slot is reported by its own content and
  // not by its place in the table.
  EXPECT_FALSE(record.GetEntry(1, &name, &text, &open, &accomplished, &third));

  // Written back, the same bytes.
  ASSERT_TRUE(record.Save("slots/b.savegame"));
  EXPECT_EQ(files.files["slots/b.savegame"], HandBuiltSave());
  // A save may not leave a name ending in .tmp beside the finished file.
  for (const auto& [name, bytes] : files.files) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  EXPECT_EQ(files.openHandles, 0);
}

TEST_F(SaveGameRecordTest, AFileLoadsItsFirstStateSizeBytesAndAShorterOneFails) {
  const struct {
    std::size_t size;
    bool loads;
  } cases[] = {{0, false},
               {CAMPAIGN_STATE_SIZE - 1, false},
               {CAMPAIGN_STATE_SIZE, true},
               {CAMPAIGN_STATE_SIZE + 1, true},
               {CAMPAIGN_STATE_SIZE * 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes bytes = HandBuiltSave();
    // Cuts the file short or fills it up with 0x55, a byte that would show if anything past the
    // campaign were taken in.
    bytes.resize(c.size, 0x55);
    files.files["slots/x.savegame"] = bytes;
    debug_output::Clear();
    cSaveGameRecord record;
    EXPECT_EQ(record.Load("slots/x.savegame"), c.loads);
    // The path is remembered even when the load is refused.
    EXPECT_STREQ(record.GetPath(), "slots/x.savegame");
    EXPECT_EQ(files.openHandles, 0);
    if (c.loads) {
      EXPECT_STREQ(record.State().m_szPlayerName, "PILOT");
      EXPECT_STREQ(record.State().m_Entries[255].m_szName, "last");
      // What a longer file holds beyond the campaign is named, not dropped
      // without a word.
      if (c.size > CAMPAIGN_STATE_SIZE)
        EXPECT_EQ(LoggedLines("Savegame"),
                  std::vector<std::string>{"Savegame \"slots/x.savegame\" is " + std::to_string(c.size) +
                                           " bytes: only its first 66352 bytes are a campaign, the rest is not read"});
      else
        EXPECT_TRUE(LoggedLines("Savegame").empty());
    } else {
      // The refusal is named with what was wrong.
      ASSERT_EQ(LoggedLines("Savegame").size(), 1u);
      EXPECT_EQ(LoggedLines("Savegame")[0], "Savegame \"slots/x.savegame\" is refused: it does not read whole (66352 bytes)");
      // Refused: a fresh campaign, nothing of the file.
      EXPECT_STREQ(record.State().m_szPlayerName, "");
      // A refused file leaves the starting values, 3 lives and 3 credits, and not the 2 and 5 that
      // the file holds.
      EXPECT_EQ(record.State().m_iLives, 3);
      EXPECT_EQ(record.State().m_iCredits, 3);
      EXPECT_EQ(record.FindFree(), 0);
    }
  }
  debug_output::Clear();
  cSaveGameRecord record;
  EXPECT_FALSE(record.Load("slots/missing.savegame"));
  EXPECT_FALSE(record.Load(nullptr));
  EXPECT_TRUE(LoggedLines("Savegame").empty()) << "a file that is not there is not named";
}

// Lives only count down and scores only grow after a load, so numbers out
// of range would wrap round (lives INT_MIN became endless lives). Each
// number held to its range is noted, as options.dat's are, and one in range
// is not.
TEST_F(SaveGameRecordTest, OutOfRangeNumbersAndFlagsAreBroughtIntoRangeAtLoad) {
  // Each number is tried beyond its limits: below zero it becomes 0, above the most allowed it
  // becomes that most. Lives are also tried at 99 and 0, the ends of the range, which are kept
  // without a note, and at 100, the first value past it.
  const struct {
    std::size_t offset;
    std::uint32_t stored;
    std::int32_t loaded;
    const char* note;  // empty: none
  } cases[] = {
      {32, 0x80000000u, 0, "lives is -2147483648, outside 0 to 99; 0 is used"},
      {32, 0xFFFFFFFFu, 0, "lives is -1, outside 0 to 99; 0 is used"},
      {32, 0x7FFFFFFFu, CAMPAIGN_MAX_LIVES, "lives is 2147483647, outside 0 to 99; 99 is used"},
      {32, 100, CAMPAIGN_MAX_LIVES, "lives is 100, outside 0 to 99; 99 is used"},
      {32, 99, 99, ""},
      {32, 0, 0, ""},
      {36, 0x80000000u, 0, "credits is -2147483648, outside 0 to 99; 0 is used"},
      {36, 0x7FFFFFFFu, CAMPAIGN_MAX_CREDITS, "credits is 2147483647, outside 0 to 99; 99 is used"},
      {40, 0x80000000u, 0, "play time is -2147483648, outside 0 to 999999999; 0 is used"},
      {40, 0x7FFFFFFFu, CAMPAIGN_MAX_PLAY_TIME, "play time is 2147483647, outside 0 to 999999999; 999999999 is used"},
      {44, 0xFFFFFFFEu, 0, "score is -2, outside 0 to 999999999; 0 is used"},
      {44, 0x7FFFFFFFu, CAMPAIGN_MAX_SCORE, "score is 2147483647, outside 0 to 999999999; 999999999 is used"},
      {44, 123456, 123456, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " value " << c.stored);
    Bytes bytes = HandBuiltSave();
    PutU32(bytes, c.offset, c.stored);
    // Any flag byte other than 0 counts as set and is loaded as 1, here 255 and 7.
    bytes[EntryAt(0) + 256] = 0xFF;
    bytes[EntryAt(0) + 257] = 7;
    files.files["slots/x.savegame"] = bytes;
    cSaveGameRecord record;
    ASSERT_TRUE(record.Load("slots/x.savegame"));
    const cCampaignState& s = record.State();
    const std::int32_t numbers[] = {s.m_iLives, s.m_iCredits, s.m_iPlayTime, s.m_iScore};
    // The offset picks the number to check: 40 gives (40 - 32) / 4 = 2, the play time.
    EXPECT_EQ(numbers[(c.offset - 32) / 4], c.loaded);
    EXPECT_EQ(s.m_Entries[0].m_bOpen, 1);
    EXPECT_EQ(s.m_Entries[0].m_bAccomplished, 1);
    EXPECT_EQ(s.m_Entries[0].m_bThird, 1);
    // The numbers' notes come first, then the entries' own.
    std::vector<std::string> expected;
    if (*c.note) expected.push_back(c.note);
    // The entry notes are worked out from the raw bytes, since the decoded state no longer shows
    // the flags 255 and 7. The file also has a used entry behind free ones, so this list is not
    // empty even in rows whose number is in range.
    for (const std::string& note : CampaignEntryNotes(bytes.data())) expected.push_back(note);
    EXPECT_EQ(record.EntryNotes(), expected);
  }
}

// Several numbers out of range at once: each is named, in the file's order.
TEST_F(SaveGameRecordTest, EveryNumberHeldToItsRangeIsNoted) {
  Bytes bytes = HandBuiltSave();
  PutU32(bytes, 32, static_cast<std::uint32_t>(-5));
  PutU32(bytes, 36, 1000);
  PutU32(bytes, 44, static_cast<std::uint32_t>(-7));
  PutText(bytes, EntryAt(1), "follow.xml");  // no free entry before "last"
  for (int i = 2; i < 255; ++i) PutText(bytes, EntryAt(i), ("m" + std::to_string(i) + ".xml").c_str());
  files.files["slots/x.savegame"] = bytes;
  cSaveGameRecord record;
  ASSERT_TRUE(record.Load("slots/x.savegame"));
  EXPECT_EQ(record.EntryNotes(), (std::vector<std::string>{"lives is -5, outside 0 to 99; 0 is used",
                                                           "credits is 1000, outside 0 to 99; 99 is used",
                                                           "score is -7, outside 0 to 999999999; 0 is used"}));
  EXPECT_EQ(record.State().m_iLives, 0);
  EXPECT_EQ(record.State().m_iCredits, 99);
  // The play time was in range, so it is kept, and no note stands between those for credits and
  // score.
  EXPECT_EQ(record.State().m_iPlayTime, 6000);
  EXPECT_EQ(record.State().m_iScore, 0);
  // A load that follows starts its notes afresh.
  files.files["slots/y.savegame"] = HandBuiltSave();
  ASSERT_TRUE(record.Load("slots/y.savegame"));
  // What is left is the hand-built file's own note on entry 255; the three notes on numbers from
  // the load before are gone.
  EXPECT_EQ(record.EntryNotes(), CampaignEntryNotes(HandBuiltSave().data()));
}

TEST_F(SaveGameRecordTest, StringsAreTerminatedAfterTheRead) {
  Bytes bytes = HandBuiltSave();
  // Each text fills its field to the last byte, so reading it as a string would run on into the
  // next field. The load gives up the last character for a terminator: 32 letters become 31, and
  // 128 become 127.
  std::memset(bytes.data(), 'N', 32);
  std::memset(bytes.data() + EntryAt(0), 'm', 128);
  std::memset(bytes.data() + EntryAt(0) + 128, 't', 128);
  files.files["slots/x.savegame"] = bytes;
  cSaveGameRecord record;
  ASSERT_TRUE(record.Load("slots/x.savegame"));
  EXPECT_EQ(std::string(record.State().m_szPlayerName), std::string(31, 'N'));
  EXPECT_EQ(std::string(record.State().m_Entries[0].m_szName), std::string(127, 'm'));
  EXPECT_EQ(std::string(record.State().m_Entries[0].m_szText), std::string(127, 't'));
}

// One bad name refuses the whole file. The name is put into entry 3, behind the free entries 1 and
// 2, so the check must not stop at the first free entry. ".." is refused although it holds no
// slash.
TEST_F(SaveGameRecordTest, SavegamesWithPathLikeMissionNamesAreRefused) {
  for (const char* bad : {"../demo", "sub/demo", "sub\\demo", ".."}) {
    SCOPED_TRACE(bad);
    Bytes bytes = HandBuiltSave();
    PutText(bytes, EntryAt(3), bad);
    files.files["slots/x.savegame"] = bytes;
    debug_output::Clear();
    cSaveGameRecord record;
    EXPECT_FALSE(record.Load("slots/x.savegame"));
    EXPECT_EQ(record.FindFree(), 0);
    ASSERT_EQ(LoggedLines("Savegame").size(), 1u);
    EXPECT_EQ(LoggedLines("Savegame")[0], "Savegame \"slots/x.savegame\" is refused: entry 3 names a path, not a mission file");
  }
}

// What the decoded state hides (a name or country cut off without its
// terminator, flags other than 0 and 1, used entries after a free one that
// the campaign never reads) is noted per entry; the file still loads, and a
// whole campaign gives no note.
TEST_F(SaveGameRecordTest, EntriesThatTheStateHidesAreNoted) {
  // Each row damages a whole campaign of three entries in one way. The damage is a plain function
  // pointer, so the lambdas may capture nothing.
  const struct {
    const char* name;
    void (*damage)(Bytes& bytes);
    std::vector<std::string> notes;
  } cases[] = {
      {"whole", [](Bytes&) {}, {}},
      {"name without terminator",
       [](Bytes& b) { std::memset(b.data() + EntryAt(1), 'm', 128); },
       {"entry 1: its mission name fills all 128 bytes without a terminator"}},
      {"country without terminator",
       [](Bytes& b) { std::memset(b.data() + EntryAt(0) + 128, 'c', 128); },
       {"entry 0: its country fills all 128 bytes without a terminator"}},
      {"flags 255",
       [](Bytes& b) { b[EntryAt(2) + 256] = 0xFF; },
       {"entry 2: its flags are 255, 1, 0 where each is 0 or 1"}},
      {"third flag 7",
       [](Bytes& b) {
         // Entry 2 starts out accomplished. Clearing that flag makes the three values 1, 0, 7 all
         // differ, so a note that lists them in the wrong order fails.
         b[EntryAt(2) + 257] = 0;
         b[EntryAt(2) + 258] = 7;
       },
       {"entry 2: its flags are 1, 0, 7 where each is 0 or 1"}},
      {"free before used",
       [](Bytes& b) {
         // Leaves entries 0, 2 and 5 in use. Entry 2 follows the free entry 1 and entry 5 the free
         // entry 4, but both notes name 1 as the place where reading ends, since that is the first
         // free entry.
         std::memset(b.data() + EntryAt(1), 0, CAMPAIGN_ENTRY_SIZE);
         PutText(b, EntryAt(5), "late.xml");
       },
       {"entry 2: it follows the free entry 1, and the campaign is read only up to its first free entry, 1",
        "entry 5: it follows the free entry 4, and the campaign is read only up to its first free entry, 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes(CAMPAIGN_STATE_SIZE, 0);
    for (int i = 0; i < 3; ++i) {
      PutText(bytes, EntryAt(i), ("m" + std::to_string(i) + ".xml").c_str());
      PutText(bytes, EntryAt(i) + 128, "Demoland");
      bytes[EntryAt(i) + 256] = 1;
      // Only the last of the three missions is accomplished.
      bytes[EntryAt(i) + 257] = i == 2;
    }
    c.damage(bytes);
    files.files["slots/x.savegame"] = bytes;
    cSaveGameRecord record;
    ASSERT_TRUE(record.Load("slots/x.savegame"));
    EXPECT_EQ(record.EntryNotes(), c.notes);
    // The record's notes match those from the raw bytes exactly here, because the four numbers are
    // 0 and so in range.
    EXPECT_EQ(CampaignEntryNotes(bytes.data()), c.notes);
  }
}

TEST_F(SaveGameRecordTest, NewRecordAndClear) {
  cSaveGameRecord record;
  EXPECT_EQ(record.State().m_iLives, 3);
  EXPECT_EQ(record.State().m_iCredits, 3);
  EXPECT_EQ(record.State().m_iScore, 0);
  EXPECT_EQ(record.State().m_iPlayTime, 0);
  EXPECT_STREQ(record.GetPath(), "");
  // The outputs may be null when only the question whether an entry is used matters.
  EXPECT_FALSE(record.GetEntry(0, nullptr, nullptr, nullptr, nullptr, nullptr));
  for (int index : {-1, 256, 100000})
    EXPECT_FALSE(record.GetEntry(index, nullptr, nullptr, nullptr, nullptr, nullptr)) << index;

  files.files["slots/a.savegame"] = HandBuiltSave();
  ASSERT_TRUE(record.Load("slots/a.savegame"));
  record.Clear();
  EXPECT_EQ(record.State().m_iLives, 3);
  EXPECT_EQ(record.State().m_iScore, 0);
  EXPECT_EQ(record.FindFree(), 0);
  // Clear() resets the campaign but keeps the path, so a later Save() without an argument still
  // has a file to go to.
  EXPECT_STREQ(record.GetPath(), "slots/a.savegame");
}

TEST_F(SaveGameRecordTest, SetEntryMatchesNamesWithoutCaseAndReplacesOnlyTheFlags) {
  cSaveGameRecord record;
  ASSERT_TRUE(record.SetEntry("Alpha", "Northland", true, false, false));
  ASSERT_TRUE(record.SetEntry("Beta", "Southland", true, false, false));
  // Finds entry 0 despite the other case. The stored spelling and the country stay as first given,
  // and only the three flags change.
  ASSERT_TRUE(record.SetEntry("ALPHA", "Elsewhere", false, true, false));
  const char *name, *text;
  bool open, accomplished, third;
  ASSERT_TRUE(record.GetEntry(0, &name, &text, &open, &accomplished, &third));
  EXPECT_STREQ(name, "Alpha");
  EXPECT_STREQ(text, "Northland");
  EXPECT_FALSE(open);
  EXPECT_TRUE(accomplished);
  // Two entries are in use, so the third call did not add another.
  EXPECT_EQ(record.FindFree(), 2);

  // A name of 200 characters keeps its first 127 and is found again.
  const std::string longName(200, 'L');
  // The name is cut to 127 characters to leave room for the terminator. A later search has to cut
  // the name it is given in the same way: comparing all 200 letters would miss this entry, the
  // next call would add a second one, and the first free slot would be 4 instead of 3.
  ASSERT_TRUE(record.SetEntry(longName.c_str(), std::string(300, 'T').c_str(), true, false, false));
  ASSERT_TRUE(record.GetEntry(2, &name, &text, &open, &accomplished, &third));
  EXPECT_EQ(std::string(name), longName.substr(0, 127));
  EXPECT_EQ(std::string(text), std::string(127, 'T'));
  ASSERT_TRUE(record.SetEntry(longName.c_str(), "", true, true, false));
  EXPECT_EQ(record.FindFree(), 3);

  // Names that would leave campaign/ and empty names are refused.
  for (const char* bad : {"", "../x", "a/b", "a\\b"}) {
    EXPECT_FALSE(record.SetEntry(bad, "x", true, false, false)) << bad;
    EXPECT_FALSE(record.SetEntry(nullptr, "x", true, false, false));
  }
  // A refused name takes up no slot.
  EXPECT_EQ(record.FindFree(), 3);
}

// A full table is reported as -1 by FindFree(). New names are then refused, while a known one,
// again matched without case, can still have its flags changed.
TEST_F(SaveGameRecordTest, AFullTableTakesNoNewEntryButStillUpdates) {
  cSaveGameRecord record;
  for (int i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i)
    ASSERT_TRUE(record.SetEntry(("m" + std::to_string(i)).c_str(), "c", true, false, false));
  EXPECT_EQ(record.FindFree(), -1);
  EXPECT_FALSE(record.SetEntry("new", "c", true, false, false));
  EXPECT_TRUE(record.SetEntry("M255", "c", true, true, false));
  EXPECT_TRUE(record.State().m_Entries[255].m_bAccomplished);
  for (int i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i)
    EXPECT_TRUE(record.GetEntry(i, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(SaveGameRecordTest, SaveNeedsAPathAndRoundTrips) {
  cSaveGameRecord record;
  // A new record has no path, so saving without one fails and creates no file.
  EXPECT_FALSE(record.Save());
  EXPECT_TRUE(files.files.empty());

  std::strcpy(record.State().m_szPlayerName, "ACE");
  record.State().m_iScore = 1234;
  record.SetEntry("demo_start", "Northland", true, true, false);
  ASSERT_TRUE(record.Save("slots/one.savegame"));
  EXPECT_STREQ(record.GetPath(), "") << "saving does not change the stored path";

  cSaveGameRecord loaded;
  // Loading stores the path, unlike saving to one, which is why the Save() without an argument
  // below writes back to this file.
  ASSERT_TRUE(loaded.Load("slots/one.savegame"));
  EXPECT_STREQ(loaded.State().m_szPlayerName, "ACE");
  EXPECT_EQ(loaded.State().m_iScore, 1234);
  loaded.State().m_iScore = 99;
  ASSERT_TRUE(loaded.Save());
  cSaveGameRecord again;
  ASSERT_TRUE(again.Load("slots/one.savegame"));
  EXPECT_EQ(again.State().m_iScore, 99);
}

// The new state must not replace the old file until it has been written whole. This needs real
// files, whose writes can be made to fail part of the way.
TEST(SaveGameRecordHostTest, AFailedWriteKeepsTheOldSavegame) {
  TempDir dir;
  cHostFiles host;
  g_App.m_pFileInterface = &host;
  const std::string path = dir.File("old.savegame");
  cSaveGameRecord record;
  std::strcpy(record.State().m_szPlayerName, "OLD");
  ASSERT_TRUE(record.Save(path.c_str()));

  std::strcpy(record.State().m_szPlayerName, "NEW");
  // Less than the 66352 bytes of a savegame, so the write breaks off in the middle.
  host.writeBudget = 1000;
  EXPECT_FALSE(record.Save(path.c_str()));
  host.writeBudget = -1;
  cSaveGameRecord loaded;
  ASSERT_TRUE(loaded.Load(path.c_str()));
  EXPECT_STREQ(loaded.State().m_szPlayerName, "OLD");
  // The failed attempt may leave no half-written .tmp file in the folder either.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
  EXPECT_EQ(host.opens, host.closes);

  // The second way to fail: the file cannot even be opened for writing.
  host.failOpen = true;
  EXPECT_FALSE(record.Save(path.c_str()));
  g_App.m_pFileInterface = nullptr;
}

// A savegame of 3 GiB (sparse) loads its campaign from its first bytes, as
// a longer file does, reads no more than those, and names the rest.
TEST(SaveGameRecordHostTest, AHugeSavegameLoadsItsCampaignAndNamesTheRest) {
  TempDir dir;
  cHostFiles host;
  g_App.m_pFileInterface = &host;
  const std::string path = dir.File("huge.savegame");
  cSaveGameRecord record;
  std::strcpy(record.State().m_szPlayerName, "HUGE");
  ASSERT_TRUE(record.Save(path.c_str()));
  // The 3 is widened to off_t before the shift, because 3 << 30 is 3221225472 and does not fit a
  // 32-bit int. For the same reason the size is beyond a signed 32-bit number, and the log says
  // "larger than 2 GiB" where shorter files have their byte count named.
  ASSERT_EQ(::truncate(path.c_str(), off_t{3} << 30), 0);
  debug_output::Clear();
  // Allows just the bytes of one campaign, so a load that tried to read the rest would exceed the
  // budget.
  host.readBudget = static_cast<long>(CAMPAIGN_STATE_SIZE);
  cSaveGameRecord loaded;
  ASSERT_TRUE(loaded.Load(path.c_str()));
  EXPECT_STREQ(loaded.State().m_szPlayerName, "HUGE");
  EXPECT_EQ(LoggedLines("Savegame"),
            std::vector<std::string>{"Savegame \"" + path +
                                     "\" is larger than 2 GiB: only its first 66352 bytes are a campaign, the rest "
                                     "is not read"});
  EXPECT_EQ(host.opens, host.closes);
  g_App.m_pFileInterface = nullptr;
}

// Builds the state of the hand-built file through the record and compares the encoded bytes, so
// the encoder is checked without the loader taking part.
TEST(CampaignStateCodecTest, EncodeWritesEveryFieldAtItsOffset) {
  cSaveGameRecord record;
  std::strcpy(record.State().m_szPlayerName, "PILOT");
  record.State().m_iLives = 2;
  record.State().m_iCredits = 5;
  record.State().m_iPlayTime = 6000;
  record.State().m_iScore = 0x01020304;
  record.SetEntry("demo_start", "Northland", true, false, true);
  // A new name goes into the first free slot, so "last" reaches entry 255 only when 1 to 254 are
  // taken. They are zeroed again below to match the free entries of the expected bytes.
  for (int i = 1; i < 255; ++i) record.SetEntry(("m" + std::to_string(i)).c_str(), "", false, false, false);
  record.SetEntry("last", "", false, true, false);
  for (int i = 1; i < 255; ++i) std::memset(&record.State().m_Entries[i], 0, sizeof(cCampaignMissionEntry));
  EXPECT_EQ(EncodeCampaignState(record.State()), HandBuiltSave());
}

}  // namespace

// A running score adds kills and bonuses; it saturates instead of wrapping.
TEST(CampaignScoreTest, AdditionsSaturateAtTheMostAScoreMayHold) {
  // The limit is 999999999, and a sum may also be negative. The points are 64 bits wide, and the
  // sum has to be too: 999999999 + 2147483647 is 3147483646, which a 32-bit number cannot hold. At
  // the lower end a sum stops at INT32_MIN.
  const struct {
    std::int32_t score;
    std::int64_t points;
    std::int32_t sum;
  } cases[] = {
      {0, 25, 25},
      {100, -1000, -900},
      {CAMPAIGN_MAX_SCORE - 10, 100, CAMPAIGN_MAX_SCORE},
      {CAMPAIGN_MAX_SCORE, INT32_MAX, CAMPAIGN_MAX_SCORE},
      {INT32_MAX, 100, INT32_MAX},  // a score set higher is kept, not lowered
      {INT32_MIN, -1, INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.score) + " + " + std::to_string(c.points));
    EXPECT_EQ(AddToScore(c.score, c.points), c.sum);
  }
}
