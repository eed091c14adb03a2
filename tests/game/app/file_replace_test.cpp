#include "game/app/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "game/app/file_replace_testing.h"
#include "platform/win32/diagnostics_testing.h"
#include "platform/engine/vision.h"
#include "platform/win32/debug_output_testing.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}
}  // namespace

// The log lines about one file, with the fresh part of a temporary file's
// name shown as "*".
std::vector<std::string> LinesAbout(const std::string& path) {
  std::vector<std::string> lines;
  for (const std::string& line : debug_output::Captured())
    if (line.rfind(path + " was not saved: ", 0) == 0)
      lines.push_back(std::regex_replace(line, std::regex(R"(\.[0-9a-z]{8}\.tmp\b)"), ".*.tmp"));
  return lines;
}

UserFileWriter Writing(std::string bytes) {
  return [bytes](cFileInterface& files, FileHandle file) {
    int count = static_cast<int>(bytes.size());
    return files.Write(file, bytes.data(), &count) && count == static_cast<int>(bytes.size());
  };
}

class ReplaceUserFileTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(target, std::ios::binary) << "old table"; }
  TempDir dir;
  cHostFiles files;
  const std::string target = dir.File("highscore.dat");
};

// Whichever step the disk refuses, the old file stays whole, the temporary
// one goes, and the log names the file, the step and the reason.
TEST_F(ReplaceUserFileTest, EachRefusedStepKeepsTheOldFileAndIsNamed) {
  struct Case {
    const char* step;
    void (*refuse)(cHostFiles&);
    const char* why;
  };
  const Case cases[] = {
      {"write", [](cHostFiles& f) { f.failWrite = true; }, "writing %.*.tmp failed (No space left on device)"},
      {"short write", [](cHostFiles& f) { f.writeBudget = 4; }, "writing %.*.tmp failed (it came up short)"},
      {"flush", [](cHostFiles& f) { f.failFlush = true; }, "%.*.tmp cannot be flushed to the disk (Input/output error)"},
      {"rename", [](cHostFiles& f) { f.failReplace = true; }, "%.*.tmp cannot be moved over it (Permission denied)"},
      {"create", [](cHostFiles& f) { f.failOpen = true; }, "its folder % cannot be written (Read-only file system)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    debug_output::Clear();
    user_files::ResetForTests();
    cHostFiles refusing;
    c.refuse(refusing);
    EXPECT_FALSE(ReplaceUserFile(&refusing, target.c_str(), Writing("new table, longer")));
    EXPECT_EQ(Contents(target), "old table");
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"highscore.dat"});
    std::string why = c.why;
    why.replace(why.find('%'), 1, c.step == std::string("create") ? dir.path.string() : target);
    EXPECT_EQ(LinesAbout(target),
              std::vector<std::string>{target + " was not saved: " + why +
                                       (c.step == std::string("create") ? ": nothing is saved there this run" : "") +
                                       "; the old file is kept"});
    EXPECT_EQ(refusing.opens, refusing.closes);
  }
  EXPECT_TRUE(ReplaceUserFile(&files, target.c_str(), Writing("new table")));
  EXPECT_EQ(Contents(target), "new table");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"highscore.dat"});
  // A first save creates the file, and its folders.
  const std::string fresh = dir.File("slots/autosave.savegame");
  EXPECT_TRUE(ReplaceUserFile(&files, fresh.c_str(), Writing("x")));
  EXPECT_EQ(Contents(fresh), "x");
}

// A program killed at any moment of a save leaves what the disk held at
// that moment: at every step the name holds the old file or the new one
// whole. The bytes are flushed before the move, and nothing removes the
// old file first.
TEST_F(ReplaceUserFileTest, AtEveryStepTheOldFileOrTheNewOneIsWhole) {
  for (bool refuseMove : {false, true}) {
    SCOPED_TRACE(refuseMove ? "move refused" : "saved");
    std::ofstream(target, std::ios::binary) << "old table";
    std::vector<std::string> steps, held;
    files.failReplace = refuseMove;
    files.beforeStep = [&](const char* step) {
      steps.push_back(step);
      held.push_back(Contents(target));
    };
    EXPECT_EQ(ReplaceUserFile(&files, target.c_str(), Writing("new table")), !refuseMove);
    files.beforeStep = nullptr;
    held.push_back(Contents(target));
    std::vector<std::string> order = {"open", "write", "flush", "close", "replace"};
    if (refuseMove) order.push_back("delete");  // the temporary file
    EXPECT_EQ(steps, order);
    for (size_t i = 0; i + 1 < held.size(); ++i) EXPECT_EQ(held[i], "old table") << "before " << steps[i];
    EXPECT_EQ(held.back(), refuseMove ? "old table" : "new table");
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"highscore.dat"});
  }
}

// A folder that refuses new files is explained at its first failed save;
// the saves after it only name their file.
TEST_F(ReplaceUserFileTest, AFolderThatRefusesIsExplainedOnce) {
  files.failOpen = true;
  const std::string other = dir.File("options.dat");
  EXPECT_FALSE(ReplaceUserFile(&files, target.c_str(), Writing("new")));
  EXPECT_FALSE(ReplaceUserFile(&files, other.c_str(), Writing("new")));
  EXPECT_FALSE(ReplaceUserFile(&files, target.c_str(), Writing("new")));
  const std::vector<std::string> first = LinesAbout(target), second = LinesAbout(other);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0].find("cannot be written (Read-only file system): nothing is saved there this run"),
            std::string::npos);
  EXPECT_EQ(first[1], target + " was not saved: its folder cannot be written; the old file is kept");
  EXPECT_EQ(second, std::vector<std::string>{other + " was not saved: its folder cannot be written"});
  EXPECT_EQ(Contents(target), "old table");
}

// A file that could not be read at start is left as it is all run, and
// the save that would have replaced it says why it did not.
TEST_F(ReplaceUserFileTest, AFileLeftUnreadIsNotSavedOver) {
  LeaveUnread(target.c_str());
  int opens = 0;
  files.beforeStep = [&opens](const char*) { ++opens; };
  EXPECT_FALSE(ReplaceUserFile(&files, target.c_str(), Writing("new")));
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(Contents(target), "old table");
  EXPECT_EQ(LinesAbout(target),
            std::vector<std::string>{target +
                                     " was not saved: it could not be read at start, so it is left as it is this run"});
  // Without a file plug-in nothing is written, and that is said too.
  debug_output::Clear();
  const std::string other = dir.File("controls.map");
  EXPECT_FALSE(ReplaceUserFile(nullptr, other.c_str(), Writing("new")));
  EXPECT_EQ(LinesAbout(other),
            std::vector<std::string>{other + " was not saved: there is no file plug-in to write it"});
}

// What may be found beside a user file under a name a save could use.
enum class Thing { kLinkToFile, kDanglingLink, kFolder, kPipe };
const char* NameOf(Thing thing) {
  switch (thing) {
    case Thing::kLinkToFile: return "a link to a file";
    case Thing::kDanglingLink: return "a link that leads nowhere";
    case Thing::kFolder: return "a folder";
    case Thing::kPipe: return "a named pipe";
  }
  return "?";
}
// Puts the thing at at; a link leads to elsewhere ("elsewhere" holding
// "keep me" for a link to a file).
void Place(Thing thing, const fs::path& at, const fs::path& elsewhere) {
  switch (thing) {
    case Thing::kLinkToFile:
      std::ofstream(elsewhere, std::ios::binary) << "keep me";
      fs::create_symlink(elsewhere, at);
      break;
    case Thing::kDanglingLink: fs::create_symlink(elsewhere, at); break;
    case Thing::kFolder: fs::create_directory(at); break;
    case Thing::kPipe: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
  }
}
// The thing is still there as it was put, and what a link leads to too.
void ExpectUntouched(Thing thing, const fs::path& at, const fs::path& elsewhere) {
  const fs::file_status st = fs::symlink_status(at);
  switch (thing) {
    case Thing::kLinkToFile:
      EXPECT_TRUE(fs::is_symlink(st));
      EXPECT_EQ(fs::read_symlink(at), elsewhere);
      EXPECT_EQ(Contents(elsewhere), "keep me");
      break;
    case Thing::kDanglingLink:
      EXPECT_TRUE(fs::is_symlink(st));
      EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
      break;
    case Thing::kFolder:
      EXPECT_TRUE(fs::is_directory(st));
      EXPECT_TRUE(fs::is_empty(at));
      break;
    case Thing::kPipe: EXPECT_TRUE(fs::is_fifo(st)); break;
  }
}
constexpr Thing kThings[] = {Thing::kLinkToFile, Thing::kDanglingLink, Thing::kFolder, Thing::kPipe};

// The save's temporary file is one it made itself, under a fresh name:
// whatever holds the fixed name an older save used is neither written
// through nor in the way, save after save.
TEST_F(ReplaceUserFileTest, WhatHoldsTheOldTemporaryNameIsNeitherWrittenThroughNorInTheWay) {
  TempDir outside;
  for (Thing thing : kThings) {
    SCOPED_TRACE(NameOf(thing));
    const fs::path at = target + ".tmp", elsewhere = outside.path / "user-file";
    Place(thing, at, elsewhere);
    for (const char* bytes : {"first save", "second save"}) {
      EXPECT_TRUE(ReplaceUserFile(&files, target.c_str(), Writing(bytes)));
      EXPECT_EQ(Contents(target), bytes);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    }
    ExpectUntouched(thing, at, elsewhere);
    std::vector<std::string> names = Names(dir.path);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"highscore.dat", "highscore.dat.tmp"}));
    fs::remove(at);
    fs::remove(elsewhere);
  }
}

// The file plug-in with something put at each name a save is about to
// create, just before it does (as another process could): the open must
// not take it, and the save goes on under another name.
class cPlantingFiles final : public cCanopyFileSystem {
 public:
  Thing thing = Thing::kLinkToFile;
  fs::path elsewhere;
  int plants = 0;  // how many names get something first
  std::vector<std::string> asked;
  FileHandle Open(const char* path, int access, int disposition) override {
    if ((access & FILE_ACCESS_WRITE) && plants > 0) {
      --plants;
      asked.push_back(path);
      Place(thing, path, elsewhere);
    }
    return cCanopyFileSystem::Open(path, access, disposition);
  }
};

TEST_F(ReplaceUserFileTest, AThingPutAtTheFreshNameIsNotOpenedAndAnotherNameIsTried) {
  TempDir outside;
  for (Thing thing : kThings) {
    SCOPED_TRACE(NameOf(thing));
    cPlantingFiles planting;
    planting.thing = thing;
    planting.elsewhere = outside.path / "user-file";
    planting.plants = 2;
    EXPECT_TRUE(ReplaceUserFile(&planting, target.c_str(), Writing("new table")));
    EXPECT_EQ(Contents(target), "new table");
    ASSERT_EQ(planting.asked.size(), 2u);
    EXPECT_NE(planting.asked[0], planting.asked[1]);
    for (const std::string& name : planting.asked) {
      EXPECT_EQ(fs::path(name).parent_path(), dir.path);
      ExpectUntouched(thing, name, planting.elsewhere);
      fs::remove(name);
    }
    fs::remove(planting.elsewhere);
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"highscore.dat"});
  }
  // Taken at every try, the save gives up, names it and keeps the old file.
  cPlantingFiles planting;
  planting.thing = Thing::kFolder;
  planting.plants = 1000;
  std::ofstream(target, std::ios::binary) << "old table";
  debug_output::Clear();
  EXPECT_FALSE(ReplaceUserFile(&planting, target.c_str(), Writing("new table")));
  EXPECT_EQ(Contents(target), "old table");
  ASSERT_EQ(LinesAbout(target).size(), 1u);
  EXPECT_NE(LinesAbout(target)[0].find("cannot be created (File exists); the old file is kept"), std::string::npos);
  for (const std::string& name : planting.asked) fs::remove(name);
}

// A save killed before its move leaves its temporary file: the next save
// of that file removes such leftovers once they are old, and nothing else.
TEST_F(ReplaceUserFileTest, OldLeftoversOfTheGamesOwnGoAndNothingElseDoes) {
  TempDir outside;
  const auto make = [&](const std::string& name, bool old) {
    std::ofstream(dir.File(name), std::ios::binary) << "left";
    if (old) fs::last_write_time(dir.path / name, fs::file_time_type::clock::now() - std::chrono::hours(2));
  };
  make("highscore.dat.k3v9a0zq.tmp", true);    // the game's own, old: goes
  make("highscore.dat.00000000.tmp", true);    // the game's own, old: goes
  make("highscore.dat.p1q2r3s4.tmp", false);   // perhaps a save running now: stays
  make("highscore.dat.ABCDEFGH.tmp", true);    // not a name the game makes
  make("highscore.dat.abc.tmp", true);         // nor this
  make("options.dat.k3v9a0zq.tmp", true);      // another file's: its own save's to clear
  make("highscore.dat.tmp", true);             // the old fixed name: no longer the game's
  std::ofstream(outside.File("kept"), std::ios::binary) << "keep me";
  fs::create_symlink(outside.path / "kept", dir.path / "highscore.dat.linkhere.tmp");
  // The link itself is old: changed time of a link is its own.
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.File("highscore.dat.linkhere.tmp").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  make("hardlinked", true);
  fs::create_hard_link(dir.path / "hardlinked", dir.path / "highscore.dat.hardlink.tmp");

  EXPECT_TRUE(ReplaceUserFile(&files, target.c_str(), Writing("new table")));
  std::vector<std::string> names = Names(dir.path);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"hardlinked", "highscore.dat", "highscore.dat.ABCDEFGH.tmp",
                                             "highscore.dat.abc.tmp", "highscore.dat.hardlink.tmp",
                                             "highscore.dat.linkhere.tmp", "highscore.dat.p1q2r3s4.tmp",
                                             "highscore.dat.tmp", "options.dat.k3v9a0zq.tmp"}));
  EXPECT_EQ(Contents(outside.path / "kept"), "keep me");
}

// A link at a user file's name: settings kept elsewhere are written where
// they are kept and stay linked; any other file is never written through,
// and a file of the game's own takes the link's place.
TEST_F(ReplaceUserFileTest, ALinkAtTheNameIsWrittenThroughOnlyWhereTheCallerSaysSo) {
  TempDir outside;
  const fs::path kept = outside.path / "dotfiles" / "options.dat";
  for (LinkAtName rule : {LinkAtName::kWrittenThrough, LinkAtName::kReplaced}) {
    const bool through = rule == LinkAtName::kWrittenThrough;
    SCOPED_TRACE(through ? "written through" : "replaced");
    debug_output::Clear();
    fs::create_directories(kept.parent_path());
    std::ofstream(kept, std::ios::binary) << "kept elsewhere";
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    fs::remove(target);
    fs::create_symlink(kept, target);
    // Whatever holds the fixed name beside the file it leads to is not
    // taken either.
    Place(Thing::kLinkToFile, kept.string() + ".tmp", outside.path / "bait");

    EXPECT_TRUE(ReplaceUserFile(&files, target.c_str(), Writing("new settings"), nullptr, rule));
    EXPECT_EQ(Contents(target), "new settings");
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(target)), through);
    EXPECT_EQ(Contents(kept), through ? "new settings" : "kept elsewhere");
    struct stat st;
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ExpectUntouched(Thing::kLinkToFile, kept.string() + ".tmp", outside.path / "bait");
    std::vector<std::string> beside = Names(kept.parent_path());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"options.dat", "options.dat.tmp"}));
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"highscore.dat"});
    bool said = false;
    for (const std::string& line : debug_output::Captured())
      said |= line == target + " was a link to " + kept.string() +
                          ": it is not written through, a file of the game's own takes its place and " +
                          kept.string() + " keeps its bytes";
    EXPECT_EQ(said, !through);
    fs::remove_all(outside.path);
    fs::create_directories(outside.path);
  }
}

// A link to be written through that leads nowhere, or to no file, is
// named and left as it is: nothing is made where it points.
TEST_F(ReplaceUserFileTest, ALinkThatLeadsToNoFileIsNamedAndLeftAlone) {
  TempDir outside;
  for (Thing thing : {Thing::kDanglingLink, Thing::kFolder, Thing::kPipe}) {
    SCOPED_TRACE(NameOf(thing));
    debug_output::Clear();
    const fs::path elsewhere = outside.path / "options.dat";
    if (thing != Thing::kDanglingLink) Place(thing, elsewhere, {});
    fs::remove(target);
    fs::create_symlink(elsewhere, target);
    EXPECT_FALSE(ReplaceUserFile(&files, target.c_str(), Writing("new settings"), nullptr,
                                 LinkAtName::kWrittenThrough));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"highscore.dat"});
    if (thing == Thing::kDanglingLink) {
      EXPECT_TRUE(fs::is_empty(outside.path));
      EXPECT_EQ(LinesAbout(target), std::vector<std::string>{target + " was not saved: it is a link to " +
                                                             elsewhere.string() +
                                                             ", which leads nowhere (No such file or "
                                                             "directory); the link is left as it is"});
    } else {
      ExpectUntouched(thing, elsewhere, {});
      EXPECT_EQ(LinesAbout(target), std::vector<std::string>{target + " was not saved: it is a link to " +
                                                             elsewhere.string() +
                                                             ", which is not a regular file; the link is left "
                                                             "as it is"});
    }
    fs::remove_all(outside.path);
    fs::create_directories(outside.path);
  }
}

// With no log to take it (a read-only data folder), a failed save is said
// on the standard error: said somewhere, once.
TEST_F(ReplaceUserFileTest, AFailedSaveTheLogCannotTakeGoesToTheStandardError) {
  TempDir logs;
  const std::string line = target + " was not saved: writing ";
  for (bool logWritable : {true, false}) {
    SCOPED_TRACE(logWritable ? "log written" : "log refused");
    const fs::path logFolder = logs.path / (logWritable ? "open" : "closed");
    fs::create_directories(logFolder);
    if (!logWritable) fs::create_directory(logFolder / "vision.log");  // no file can be made there
    Vision::Error.SetOutput(true, false, false, false, false, false, (logFolder / "vision.log").c_str());
    diagnostics::ClearJournal();
    files.failWrite = true;
    EXPECT_FALSE(ReplaceUserFile(&files, target.c_str(), Writing("new")));
    Vision::Error.SetOutput(false, false, false, false, false, false, nullptr);
    int console = 0, logged = 0;
    for (const diagnostics::Entry& e : diagnostics::Journal()) {
      if (e.text.rfind(line, 0) != 0) continue;
      if (e.channel == diagnostics::Channel::Console) ++console;
      if (e.channel == diagnostics::Channel::Log) ++logged;
    }
    EXPECT_EQ(logged, logWritable ? 1 : 0);
    EXPECT_EQ(console, logWritable ? 0 : 1);
    EXPECT_EQ(Contents(target), "old table");
  }
}

TEST(WhyUnreadable, AFileThatCannotBeOpenedIsToldFromOneThatIsMissing) {
  TempDir dir;
  std::ofstream(dir.File("file"), std::ios::binary) << "x";
  fs::create_directory(dir.path / "folder");
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  fs::create_symlink(dir.path / "gone", dir.path / "dangling");
  EXPECT_EQ(WhyUnreadable(dir.File("file").c_str()), "");
  EXPECT_EQ(WhyUnreadable(dir.File("missing").c_str()), "");
  EXPECT_EQ(WhyUnreadable(dir.File("dangling").c_str()), "");
  EXPECT_EQ(WhyUnreadable(dir.File("folder").c_str()), "it is a folder");
  EXPECT_EQ(WhyUnreadable(dir.File("pipe").c_str()), "it is not a regular file");
}

// Each damaged copy gets a name of its own: a second damage does not take
// the first one's bytes.
TEST(KeepAside, EveryDamagedCopyIsKeptUnderItsOwnName) {
  TempDir dir;
  const fs::path target = dir.path / "options.dat";
  const char* damages[] = {"first damage", "second damage", "third damage"};
  const char* expected[] = {"options.dat.bad", "options.dat.bad.1", "options.dat.bad.2"};
  for (int i = 0; i < 3; ++i) {
    std::ofstream(target, std::ios::binary) << damages[i];
    EXPECT_EQ(fs::path(KeepAside(target.c_str())).filename(), expected[i]);
    EXPECT_FALSE(fs::exists(target));
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Contents(dir.path / expected[i]), damages[i]);
  // Nothing to move: no name is taken.
  EXPECT_EQ(KeepAside(target.c_str()), "");
  EXPECT_FALSE(fs::exists(dir.path / "options.dat.bad.3"));
}
