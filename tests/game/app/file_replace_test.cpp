#include "game/app/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "game/app/file_replace_testing.h"
#include "game/app/settings_record_testing.h"
#include "platform/base/file_write_testing.h"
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
      {"flush", [](cHostFiles& f) { f.failFlush = true; },
       "%.*.tmp cannot be flushed to the disk (Input/output error)"},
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

// A user file's save reaches the disk, its bytes and then its folder's new
// entry, whichever way it goes; the cache's save flushes nothing.
TEST_F(ReplaceUserFileTest, AUserFileIsFlushedWithItsFolderAndTheCacheIsNot) {
  TempDir outside;
  const fs::path kept = outside.path / "options.dat", link = dir.File("options.dat");
  std::ofstream(kept, std::ios::binary) << "old settings";
  fs::create_symlink(kept, link);
  const std::string cache = dir.File("scripts.cache");
  struct Case {
    const char* name;
    std::function<bool()> save;
    std::string path;
    long flushes;
  };
  const Case cases[] = {
      {"a user file", [&] { return ReplaceUserFile(&files, target.c_str(), Writing("new")); }, target, 2},
      {"settings through their link",
       [&] {
         return ReplaceUserFile(&files, link.c_str(), Writing("new"), nullptr, LinkAtName::kWrittenThrough);
       },
       kept.string(), 2},
      {"the cache", [&] { return ReplaceUnreadFile(&files, cache.c_str(), Writing("new")); }, cache, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long before = file_write::testing::Flushes();
    EXPECT_TRUE(c.save());
    EXPECT_EQ(file_write::testing::Flushes() - before, c.flushes);
    EXPECT_EQ(Contents(c.path), "new");
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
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
enum class Thing { kLinkToFile, kDanglingLink, kFolder, kPipe, kFile };
const char* NameOf(Thing thing) {
  switch (thing) {
    case Thing::kFile: return "a file of someone else's";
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
    case Thing::kFile: std::ofstream(at, std::ios::binary) << "someone's"; break;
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
    case Thing::kFile:
      EXPECT_TRUE(fs::is_regular_file(st));
      EXPECT_EQ(Contents(at), "someone's");
      break;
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
  make("highscore.dat.k3v9a0zq.tmp", true);   // the game's own, old: goes
  make("highscore.dat.00000000.tmp", true);   // the game's own, old: goes
  make("highscore.dat.p1q2r3s4.tmp", false);  // perhaps a save running now: stays
  make("highscore.dat.ABCDEFGH.tmp", true);   // not a name the game makes
  make("highscore.dat.abc.tmp", true);        // nor this
  make("options.dat.k3v9a0zq.tmp", true);     // another file's: its own save's to clear
  make("highscore.dat.tmp", true);            // the old fixed name: no longer the game's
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
                          ": it is not written through, a file of the game's own takes its place and " + kept.string() +
                          " keeps its bytes";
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
    EXPECT_FALSE(
        ReplaceUserFile(&files, target.c_str(), Writing("new settings"), nullptr, LinkAtName::kWrittenThrough));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"highscore.dat"});
    if (thing == Thing::kDanglingLink) {
      EXPECT_TRUE(fs::is_empty(outside.path));
      EXPECT_EQ(LinesAbout(target),
                std::vector<std::string>{target + " was not saved: it is a link to " + elsewhere.string() +
                                         ", which leads nowhere (No such file or "
                                         "directory); the link is left as it is"});
    } else {
      ExpectUntouched(thing, elsewhere, {});
      EXPECT_EQ(LinesAbout(target),
                std::vector<std::string>{target + " was not saved: it is a link to " + elsewhere.string() +
                                         ", which is not a regular file; the link is left "
                                         "as it is"});
    }
    fs::remove_all(outside.path);
    fs::create_directories(outside.path);
  }
}

// Settings kept elsewhere, linked into the data folder: the kept file, the
// link to it and the folder it is kept in.
struct LinkedSettings {
  explicit LinkedSettings(const std::string& at, const std::string& old = "old settings, kept elsewhere") : link(at) {
    fs::create_directories(folder);
    std::ofstream(kept, std::ios::binary) << old;
    EXPECT_EQ(::chmod(kept.c_str(), 0640), 0);
    fs::remove(link);
    fs::create_symlink(kept, link);
  }
  ino_t Inode() const {
    struct stat st {};
    EXPECT_EQ(::stat(kept.c_str(), &st), 0);
    return st.st_ino;
  }
  void ExpectLinked() const {
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), kept);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"options.dat"});
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  TempDir outside;
  const fs::path folder = outside.path / "dotfiles";
  const fs::path kept = folder / "options.dat";
  const std::string link;
};

// The log lines that say a linked file was written in place.
std::vector<std::string> InPlaceLines(const std::string& path) {
  std::vector<std::string> lines;
  for (const std::string& line : debug_output::Captured())
    if (line.rfind(path + ": the file its link leads to, ", 0) == 0) lines.push_back(line);
  return lines;
}

// Where no file of its own can be made beside the kept file (a read-only
// or immutable folder, refused here at the creation), the save writes the
// kept file itself, and says so: the run's settings reach the next run,
// and the link stays. Longer and shorter contents than the old ones alike.
TEST_F(ReplaceUserFileTest, ALinkedFileWhoseFolderTakesNoNewFileIsWrittenInPlace) {
  const struct {
    int error;
    const char* bytes;
  } cases[] = {
      {EACCES, "new settings, longer than the old ones were"},
      {EROFS, "short"},
      {EPERM, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    debug_output::Clear();
    user_files::ResetForTests();
    LinkedSettings settings(target);
    const ino_t before = settings.Inode();
    int asked = 0;
    // The data folder takes the record of the write in place.
    user_files::SetBeforeTempCreate([&](const std::string& temp) {
      if (fs::path(temp).parent_path() != settings.folder) return 0;
      ++asked;
      return c.error;
    });
    EXPECT_TRUE(ReplaceUserFile(&files, target.c_str(), Writing(c.bytes), nullptr, LinkAtName::kWrittenThrough));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Contents(settings.kept), c.bytes);
    EXPECT_EQ(settings.Inode(), before);
    settings.ExpectLinked();
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"highscore.dat"});
    EXPECT_EQ(InPlaceLines(target),
              std::vector<std::string>{target + ": the file its link leads to, " + settings.kept.string() +
                                       ", is written in place: its folder takes no new file (" +
                                       std::strerror(c.error) + ")"});
    EXPECT_TRUE(LinesAbout(target).empty());
  }
  // Any other refusal of the temporary file is no reason to write in place.
  user_files::ResetForTests();
  LinkedSettings settings(target);
  user_files::SetBeforeTempCreate([](const std::string&) { return ENOSPC; });
  EXPECT_FALSE(ReplaceUserFile(&files, target.c_str(), Writing("new"), nullptr, LinkAtName::kWrittenThrough));
  EXPECT_EQ(Contents(settings.kept), "old settings, kept elsewhere");
  user_files::ResetForTests();
}

// The write in place is the last resort: when it fails partway (here the
// file may not grow past a limit), the kept file gets its old bytes back
// and the save is named.
TEST_F(ReplaceUserFileTest, AWriteInPlaceThatFailsPutsTheOldBytesBack) {
  LinkedSettings settings(target);
  user_files::SetBeforeTempCreate(
      [&settings](const std::string& temp) { return fs::path(temp).parent_path() == settings.folder ? EACCES : 0; });
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit lowered{100, limit.rlim_max};
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  // Once the record of the write (in the data folder) is kept.
  settings_record::SetBeforeStep([&](settings_record::Step step) {
    if (step == settings_record::Step::kWrite) {
      EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    return 0;
  });
  const bool saved =
      ReplaceUserFile(&files, target.c_str(), Writing(std::string(4096, 'n')), nullptr, LinkAtName::kWrittenThrough);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, oldHandler);
  user_files::ResetForTests();
  settings_record::SetBeforeStep(nullptr);
  EXPECT_FALSE(saved);
  EXPECT_EQ(Contents(settings.kept), "old settings, kept elsewhere");
  settings.ExpectLinked();
  EXPECT_EQ(LinesAbout(target),
            std::vector<std::string>{target + " was not saved: the file its link leads to, " + settings.kept.string() +
                                     ", is kept: its folder takes no new file (Permission denied) and writing it in "
                                     "place failed (File too large): its old bytes are put back"});
  EXPECT_TRUE(InPlaceLines(target).empty());
}

// A folder that really takes no new file while the file in it can be
// written: immutable (as root, where the file system has the flag) or
// without write permission (as another user, whom the mode binds). Undone
// when the test ends.
class ClosedFolder {
 public:
  explicit ClosedFolder(const fs::path& folder) : folder_(folder) {
    if (::geteuid() == 0) {
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      }
      if (!immutable_) why_ = std::string("the folder cannot be made immutable here (") + std::strerror(errno) + ")";
      if (fd >= 0) ::close(fd);
    } else {
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
      readOnly_ = true;
    }
    // Whatever was done, it must refuse a new file.
    const fs::path probe = folder / "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      if (why_.empty()) why_ = "the folder still takes new files";
    }
  }
  ~ClosedFolder() {
    if (immutable_) {
      const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
    if (readOnly_) fs::permissions(folder_, fs::perms::owner_all);
  }
  // Empty when the folder takes no new file.
  const std::string& Why() const { return why_; }

 private:
  fs::path folder_;
  bool immutable_ = false, readOnly_ = false;
  std::string why_;
};

TEST_F(ReplaceUserFileTest, ALinkedFileInAFolderThatReallyTakesNoNewFileIsSaved) {
  LinkedSettings settings(target);
  std::vector<std::string> saves;
  {
    const ClosedFolder closed(settings.folder);
    if (!closed.Why().empty()) GTEST_SKIP() << closed.Why();
    for (const char* bytes : {"first run's settings", "second"}) {
      EXPECT_TRUE(ReplaceUserFile(&files, target.c_str(), Writing(bytes), nullptr, LinkAtName::kWrittenThrough));
      saves.push_back(Contents(target));
    }
  }
  EXPECT_EQ(saves, (std::vector<std::string>{"first run's settings", "second"}));
  settings.ExpectLinked();
  EXPECT_EQ(InPlaceLines(target).size(), 2u);
}

// The temporary file beside a linked settings file is one the save made
// itself: whatever is put at its fresh name just before (as another
// process could) is neither opened nor written through, and another name
// is taken.
TEST_F(ReplaceUserFileTest, TheTemporaryBesideALinkedFileIsCreatedNewNeverThroughALink) {
  TempDir bait;
  for (Thing thing : {Thing::kLinkToFile, Thing::kDanglingLink, Thing::kFile, Thing::kFolder, Thing::kPipe}) {
    SCOPED_TRACE(NameOf(thing));
    user_files::ResetForTests();
    LinkedSettings settings(target);
    const fs::path elsewhere = bait.path / "user-file";
    std::vector<std::string> planted;
    user_files::SetBeforeTempCreate([&](const std::string& temp) {
      if (planted.size() < 2) {
        planted.push_back(temp);
        Place(thing, temp, elsewhere);
      }
      return 0;
    });
    EXPECT_TRUE(ReplaceUserFile(&files, target.c_str(), Writing("new settings"), nullptr, LinkAtName::kWrittenThrough));
    user_files::ResetForTests();
    EXPECT_EQ(Contents(settings.kept), "new settings");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(target)));
    ASSERT_EQ(planted.size(), 2u);
    EXPECT_NE(planted[0], planted[1]);
    for (const std::string& name : planted) {
      EXPECT_EQ(fs::path(name).parent_path(), settings.folder);
      ExpectUntouched(thing, name, elsewhere);
      fs::remove(name);
    }
    EXPECT_EQ(Names(settings.folder), std::vector<std::string>{"options.dat"});
    EXPECT_TRUE(InPlaceLines(target).empty());
    fs::remove(elsewhere);
  }
}

// A leftover of the save's pattern that belongs to another user is not
// the game's own, however old: it stays, beside a file of the data folder
// and beside a linked file's kept file alike, while the game's own old one
// beside it goes.
TEST_F(ReplaceUserFileTest, ALeftoverOfAnotherUserIsNeverRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const uid_t nobody = 65534;
  LinkedSettings settings(dir.File("options.dat"));
  const auto leftover = [](const fs::path& at, uid_t owner) {
    std::ofstream(at, std::ios::binary) << "left";
    fs::last_write_time(at, fs::file_time_type::clock::now() - std::chrono::hours(2));
    EXPECT_EQ(::chown(at.c_str(), owner, owner), 0);
  };
  const fs::path besideFile = target + ".n0b0dy00.tmp", ownBesideFile = target + ".k3v9a0zq.tmp";
  const fs::path besideKept = settings.kept.string() + ".n0b0dy00.tmp",
                 ownBesideKept = settings.kept.string() + ".k3v9a0zq.tmp";
  leftover(besideFile, nobody);
  leftover(besideKept, nobody);
  leftover(ownBesideFile, ::geteuid());
  leftover(ownBesideKept, ::geteuid());
  EXPECT_TRUE(ReplaceUserFile(&files, target.c_str(), Writing("new table")));
  EXPECT_TRUE(
      ReplaceUserFile(&files, settings.link.c_str(), Writing("new settings"), nullptr, LinkAtName::kWrittenThrough));
  EXPECT_EQ(Contents(besideFile), "left");
  EXPECT_EQ(Contents(besideKept), "left");
  EXPECT_FALSE(fs::exists(ownBesideFile));
  EXPECT_FALSE(fs::exists(ownBesideKept));
  EXPECT_EQ(Contents(settings.kept), "new settings");
}

// The descriptor this process holds open on path, or -1.
int OpenDescriptorOf(const fs::path& path) {
  const fs::path wanted = fs::canonical(path);
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(e.path(), error) == wanted) return std::stoi(e.path().filename().string());
  }
  return -1;
}

// With no log to take it, a failed save is said on the standard error:
// said somewhere, once. The log may be refused at its open (a read-only
// data folder) or be open and take no line (a full disk: its writes fail
// with ENOSPC, as writes to /dev/full do).
TEST_F(ReplaceUserFileTest, AFailedSaveTheLogCannotTakeGoesToTheStandardError) {
  enum class Log { kWritten, kRefusedAtOpen, kFullDisk };
  TempDir logs;
  const std::string line = target + " was not saved: writing ";
  for (Log log : {Log::kWritten, Log::kRefusedAtOpen, Log::kFullDisk}) {
    SCOPED_TRACE(log == Log::kWritten ? "log written" : log == Log::kRefusedAtOpen ? "log refused" : "disk full");
    const fs::path logFolder = logs.path / std::to_string(static_cast<int>(log));
    const fs::path logFile = logFolder / "vision.log";
    fs::create_directories(logFolder);
    if (log == Log::kRefusedAtOpen) fs::create_directory(logFile);  // no file can be made there
    Vision::Error.SetOutput(true, false, false, false, false, false, logFile.c_str());
    if (log == Log::kFullDisk) {
      ASSERT_TRUE(Vision::Error.Log("the log is open"));
      const int fd = OpenDescriptorOf(logFile), full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_GE(full, 0);
      ASSERT_EQ(::dup2(full, fd), fd);
      ::close(full);
    }
    diagnostics::ClearJournal();
    files.failWrite = true;
    EXPECT_FALSE(ReplaceUserFile(&files, target.c_str(), Writing("new")));
    Vision::Error.SetOutput(false, false, false, false, false, false, nullptr);
    int console = 0;
    bool logClosedSaid = false;
    for (const diagnostics::Entry& e : diagnostics::Journal()) {
      if (e.channel != diagnostics::Channel::Console) continue;
      console += e.text.rfind(line, 0) == 0;
      logClosedSaid |= e.text.rfind(logFile.string() + " cannot be written (No space left on device)", 0) == 0;
    }
    EXPECT_EQ(console, log == Log::kWritten ? 0 : 1);
    EXPECT_EQ(logClosedSaid, log == Log::kFullDisk);
    const std::string logged = log == Log::kRefusedAtOpen ? "" : Contents(logFile);
    EXPECT_EQ(logged.find(line) != std::string::npos, log == Log::kWritten);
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
