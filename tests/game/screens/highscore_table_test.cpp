/*
 * Checks how a finished campaign's score is entered into the highscore file. The file is a 4-byte
 * count followed by 332-byte records, which the helpers build by hand so that the expected bytes
 * do not come from the code under test. UpdateHighscore reads the table, inserts the new record by
 * descending score and writes the result through g_App.m_pFileInterface. HighscoreTest points that
 * interface at files in memory, while the HighscoreHostTest cases use real files in a temporary
 * folder to make opening, writing and oversized files fail.
 */
#include "game/screens/highscore_table.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/screens/save_game_record.h"
#include "tests/game/screens/logged_lines.h"
#include "tests/support/byte_fields.h"
#include "tests/support/host_files.h"
#include "tests/support/memory_files.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using byte_fields::GetU32;
using byte_fields::PutU32;

// One record as the file holds it.
Bytes Record(const char* name, std::uint32_t score, const char* date = "01.01.2000", std::uint32_t accomplished = 0) {
  // The name takes bytes 0 to 259, the date 260 to 323, the score 324 and the accomplished count
  // 328. The strings are copied without their terminators, since the zero fill supplies them; text
  // filling a whole field would have none.
  Bytes r(HIGHSCORE_RECORD_SIZE, 0);
  std::memcpy(r.data(), name, std::strlen(name));
  std::memcpy(r.data() + 260, date, std::strlen(date));
  PutU32(r, 324, score);
  PutU32(r, 328, accomplished);
  return r;
}

// The count is passed separately from the records so that a test can write a table whose count is
// wrong.
Bytes Table(std::uint32_t count, const std::vector<Bytes>& records) {
  Bytes t(4, 0);
  PutU32(t, 0, count);
  for (const Bytes& r : records) t.insert(t.end(), r.begin(), r.end());
  return t;
}

class HighscoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_App.m_pFileInterface = &files;
    campaign = std::make_unique<cSaveGameRecord>();
    std::strcpy(campaign->State().m_szPlayerName, "PILOT");
    campaign->State().m_iScore = 500;
  }
  void TearDown() override { g_App.m_pFileInterface = nullptr; }

  // Indexing the map creates an empty file where there is none. An empty file is a broken table,
  // not a missing one, so a test for a new table must not call this or Scores() before
  // UpdateHighscore.
  Bytes& File() { return files.files[tablePath]; }
  std::vector<std::uint32_t> Scores() {
    const Bytes& f = File();
    std::vector<std::uint32_t> scores;
    // Steps through whole records by the size of the file, not by its count, so the count needs a
    // check of its own. A partial record at the end is left out.
    for (std::size_t at = 4; at + HIGHSCORE_RECORD_SIZE <= f.size(); at += HIGHSCORE_RECORD_SIZE)
      scores.push_back(GetU32(f, at + 324));
    return scores;
  }

  cMemoryFiles files;
  const std::string tablePath = DataPath(HIGHSCORE_FILE_NAME);
  std::unique_ptr<cSaveGameRecord> campaign;
};

TEST_F(HighscoreTest, ANewFileHoldsOneHandBuiltRecord) {
  campaign->SetEntry("a", "x", true, true, false);
  campaign->SetEntry("b", "x", true, false, false);
  campaign->SetEntry("c", "x", true, true, false);
  // An unused entry with a stray accomplished flag does not count.
  campaign->State().m_Entries[10].m_bAccomplished = 1;
  ASSERT_TRUE(UpdateHighscore(campaign->State()));
  // Of the three entries set, only "a" and "c" carry the accomplished flag, which gives 2.
  // Comparing the whole file also checks the padding and the date.
  EXPECT_EQ(File(), Table(1, {Record("PILOT", 500, LocalDateText().c_str(), 2)}));
  EXPECT_EQ(File().size(), 336u);
  // No temporary file may be left once the table is in place.
  for (const auto& [name, bytes] : files.files) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  EXPECT_EQ(files.openHandles, 0);
}

TEST_F(HighscoreTest, InsertionAtTopAndBottom) {
  const struct {
    std::int32_t score;
    std::size_t position;
  } cases[] = {{50, 10}, {5000, 0}, {550, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    std::vector<Bytes> records;
    for (std::uint32_t s = 1000; s >= 100; s -= 100) records.push_back(Record("OLD", s));
    File() = Table(10, records);
    campaign->State().m_iScore = c.score;
    ASSERT_TRUE(UpdateHighscore(campaign->State()));
    const std::vector<std::uint32_t> scores = Scores();
    ASSERT_EQ(scores.size(), 11u);
    EXPECT_EQ(GetU32(File(), 0), 11u);
    EXPECT_EQ(scores[c.position], static_cast<std::uint32_t>(c.score));
    // The reverse iterators turn the check round: ascending from the back means descending from
    // the front.
    EXPECT_TRUE(std::is_sorted(scores.rbegin(), scores.rend()));
  }
}

TEST_F(HighscoreTest, CountsBeyondTheRecordsPresentAreNotTrusted) {
  const struct {
    std::uint32_t count;
    std::size_t extraBytes;
    std::size_t kept;
  } cases[] = {{5, 0, 3}, {0xFFFFFFFFu, 0, 3}, {3, 100, 3}, {2, 0, 2}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Bytes table = Table(c.count, {Record("A", 900), Record("B", 800), Record("C", 100)});
    table.resize(table.size() + c.extraBytes, 0x77);
    File() = table;
    // Emptied for each case, so the log checks below see only this update's lines.
    debug_output::Clear();
    ASSERT_TRUE(UpdateHighscore(campaign->State()));
    EXPECT_EQ(GetU32(File(), 0), c.kept + 1);
    EXPECT_EQ(File().size(), 4 + (c.kept + 1) * HIGHSCORE_RECORD_SIZE);
    // A table shorter than its count is named with what it holds.
    if (c.count > c.kept) {
      ASSERT_EQ(LoggedLines("Highscore table").size(), 1u);
      EXPECT_NE(LoggedLines("Highscore table")[0].find("\"" + tablePath + "\" is short: it counts " + std::to_string(c.count) +
                                     " entries and holds 3 whole ones"),
                std::string::npos)
          << LoggedLines("Highscore table")[0];
    } else if (const std::size_t after = table.size() - 4 - c.kept * HIGHSCORE_RECORD_SIZE; after > 0) {
      // One longer than its count says: the rest is named, not read.
      EXPECT_EQ(LoggedLines("Highscore table"),
                std::vector<std::string>{"Highscore table \"" + tablePath + "\" holds " + std::to_string(after) +
                                         " bytes after its " + std::to_string(c.kept) +
                                         " entries, which are not read"});
    } else {
      EXPECT_TRUE(LoggedLines("Highscore table").empty());
    }
  }
}

TEST_F(HighscoreTest, SortsByUnsignedScore) {
  File() = Table(2, {Record("HIGH", 0x80000000u), Record("LOW", 10)});
  // Compared as a signed number, -1 would come last and 0x80000000 would be negative too, so this
  // order proves the unsigned comparison.
  campaign->State().m_iScore = -1;  // 0xFFFFFFFF as the table compares it
  ASSERT_TRUE(UpdateHighscore(campaign->State()));
  EXPECT_EQ(Scores(), (std::vector<std::uint32_t>{0xFFFFFFFFu, 0x80000000u, 10u}));
}

TEST_F(HighscoreTest, NamesArePaddedWithZeros) {
  for (std::size_t length : {31u, 32u}) {
    SCOPED_TRACE(length);
    // Starts from no file each time, so the new record is the only one and its name begins right
    // after the count, at byte 4.
    files.files.clear();
    std::memset(campaign->State().m_szPlayerName, 'Q', length);
    // At 32 characters no terminator is written, so the copy has to stop at the end of the name by
    // itself. The rest of the 260-byte field must be zero in both cases.
    if (length < 32) campaign->State().m_szPlayerName[length] = '\0';
    ASSERT_TRUE(UpdateHighscore(campaign->State()));
    const Bytes& f = File();
    for (std::size_t i = 0; i < 260; ++i) EXPECT_EQ(f[4 + i], i < length ? 'Q' : 0) << i;
  }
}

TEST_F(HighscoreTest, StringsReadAreTerminated) {
  // Neither the name nor the date holds a zero byte. Reading has to give up the last character of
  // each for a terminator, which leaves 259 and 63.
  Bytes record(HIGHSCORE_RECORD_SIZE, 'n');
  std::memset(record.data() + 260, 'd', 64);
  PutU32(record, 324, 1000);
  File() = Table(1, {record});
  std::vector<cHighscoreEntry> entries;
  ASSERT_TRUE(ReadHighscoreTable(files, tablePath.c_str(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::strlen(entries[0].m_szName), 259u);
  EXPECT_EQ(std::strlen(entries[0].m_szDate), 63u);
  // The old record's 1000 beats the campaign's 500, so it stays first and the bytes checked below
  // are its own. The terminators must reach the file as well.
  ASSERT_TRUE(UpdateHighscore(campaign->State()));
  EXPECT_EQ(File()[4 + 259], 0);
  EXPECT_EQ(File()[4 + 323], 0);
}

TEST_F(HighscoreTest, AFileTooShortForItsCountIsMovedAsideAndANewTableStarts) {
  // Lengths of 0, 2 and 3 bytes all fall short of the 4-byte count.
  for (const Bytes& broken : {Bytes{}, Bytes{1, 2}, Bytes{9, 9, 9}}) {
    files.files.clear();
    files.files[tablePath + ".bad"] = Bytes{7};  // an older one, which stays
    File() = broken;
    debug_output::Clear();
    EXPECT_TRUE(UpdateHighscore(campaign->State())) << broken.size();
    EXPECT_EQ(files.files[tablePath + ".bad"], Bytes{7});
    // With ".bad" already taken, the broken file goes to the next free name, its bytes unchanged.
    // Clearing the files at the top of the loop frees ".bad.1" for the next case.
    EXPECT_EQ(files.files[tablePath + ".bad.1"], broken);
    ASSERT_EQ(LoggedLines("Highscore table").size(), 1u);
    EXPECT_NE(LoggedLines("Highscore table")[0].find("\"" + tablePath + "\" is refused: it is too short to hold its count"),
              std::string::npos)
        << LoggedLines("Highscore table")[0];
    EXPECT_EQ(Scores(), (std::vector<std::uint32_t>{500}));
    // and the next entry joins the new table
    campaign->State().m_iScore = 900;
    EXPECT_TRUE(UpdateHighscore(campaign->State()));
    EXPECT_EQ(Scores(), (std::vector<std::uint32_t>{900, 500}));
    // Back to the fixture's score, which the next round expects as the sole entry.
    campaign->State().m_iScore = 500;
    EXPECT_EQ(files.openHandles, 0);
  }
}

TEST_F(HighscoreTest, TheScoreGivenIsEnteredOverTheCampaignsOwn) {
  campaign->State().m_iScore = 0;
  ASSERT_TRUE(UpdateHighscore(campaign->State(), 4200));
  EXPECT_EQ(Scores(), (std::vector<std::uint32_t>{4200}));
}

TEST(HighscoreHostTest, UnreadableOrUnwritableTablesKeepTheirBytes) {
  TempDir dir;
  cHostFiles host;
  g_App.m_pFileInterface = &host;
  // The game's data folder inside the test's own.
  const std::string dataHome = getenv("XDG_DATA_HOME");
  setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
  // The reset must come after the variable is changed and before DataPath is called, so that the
  // path is worked out from the new folder.
  app_paths::ResetForTests();
  const std::string path = DataPath(HIGHSCORE_FILE_NAME);
  const Bytes before = Table(1, {Record("KEEP", 77)});
  {
    // The inner block closes the stream, so the bytes are in the file before the first update
    // reads it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
  }
  // Reads the file directly and not through the host interface, so the failures switched on below
  // cannot affect the check.
  const auto contents = [&] {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };
  cSaveGameRecord campaign;
  campaign.State().m_iScore = 5;

  // A table that exists but cannot be opened must not be taken for a missing one, or a new table
  // would replace the old scores.
  host.failOpen = true;
  EXPECT_FALSE(UpdateHighscore(campaign.State()));
  EXPECT_EQ(contents(), before);
  host.failOpen = false;

  // Two records need 4 + 2 x 332 = 668 bytes, so a budget of 100 runs out partway through the
  // write. The old table must survive that, and the partial temporary file must be gone.
  host.writeBudget = 100;
  EXPECT_FALSE(UpdateHighscore(campaign.State()));
  EXPECT_EQ(contents(), before);
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
  host.writeBudget = -1;

  EXPECT_TRUE(UpdateHighscore(campaign.State()));
  EXPECT_EQ(contents().size(), 4 + 2 * HIGHSCORE_RECORD_SIZE);
  // Counted over the two failed updates as well, so each error path has to close what it opened.
  EXPECT_EQ(host.opens, host.closes);
  // The host object and the folder end with this test, so the global pointer and the data path are
  // put back for the tests that follow.
  g_App.m_pFileInterface = nullptr;
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  app_paths::ResetForTests();
}

// Bytes after the counted entries are named, not dropped without a word;
// a table larger than any player fills (3 GiB, sparse; or one byte over the
// limit) is not read, is named, and stays as it is, this run's score
// unsaved rather than written over it.
TEST(HighscoreHostTest, ExtraBytesAreNamedAndAHugeTableIsLeftAsItIs) {
  TempDir dir;
  cHostFiles host;
  g_App.m_pFileInterface = &host;
  const std::string dataHome = getenv("XDG_DATA_HOME");
  setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
  app_paths::ResetForTests();
  const std::string path = DataPath(HIGHSCORE_FILE_NAME);
  Bytes table = Table(1, {Record("KEEP", 77)});
  // The count stays 1, so the ten bytes added are outside every counted record.
  table.resize(table.size() + 10, 0xAB);
  dir.Write(std::filesystem::relative(path, dir.path).string(), table);

  debug_output::Clear();
  std::vector<cHighscoreEntry> entries;
  ASSERT_TRUE(ReadHighscoreTable(host, path.c_str(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].m_uScore, 77u);
  EXPECT_EQ(LoggedLines("Highscore table"),
            std::vector<std::string>{"Highscore table \"" + path +
                                     "\" holds 10 bytes after its 1 entries, which are not read"});

  // The first size is beyond 2 GiB and has a message of its own. The second is one byte over the
  // limit, the smallest size that must be refused. The 64-bit type keeps the shift from
  // overflowing an int.
  const struct {
    std::int64_t size;
    std::string said;
  } cases[] = {
      {std::int64_t{3} << 30, "it is larger than 2 GiB"},
      {kMaxHighscoreFileBytes + 1, "it is " + std::to_string(kMaxHighscoreFileBytes + 1) + " bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Growing a file with truncate writes no data, so the 3 GiB case takes next to no disk space
    // on a file system with sparse files. The second case then cuts the same file down.
    ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
    debug_output::Clear();
    cSaveGameRecord campaign;
    campaign.State().m_iScore = 5;
    EXPECT_FALSE(UpdateHighscore(campaign.State()));
    // The size must be unchanged: writing a new table with this score would have shrunk the file
    // to a few hundred bytes.
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path)), c.size);
    ASSERT_EQ(LoggedLines("Highscore table").size(), 1u);
    EXPECT_EQ(LoggedLines("Highscore table")[0], "Highscore table \"" + path + "\" is not read: " + c.said +
                                                     ", more than the " + std::to_string(kMaxHighscoreFileBytes) +
                                                     " such a file may have");
    EXPECT_EQ(LoggedLines(path).size(), 1u);  // and the score is named as not saved
  }
  EXPECT_EQ(host.opens, host.closes);
  g_App.m_pFileInterface = nullptr;
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  app_paths::ResetForTests();
}

}  // namespace
