#include "game/app/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/app/file_replace_testing.h"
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

// The log lines about one file.
std::vector<std::string> LinesAbout(const std::string& path) {
  std::vector<std::string> lines;
  for (const std::string& line : debug_output::Captured())
    if (line.rfind(path + " was not saved: ", 0) == 0) lines.push_back(line);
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
      {"write", [](cHostFiles& f) { f.failWrite = true; }, "writing %.tmp failed (No space left on device)"},
      {"short write", [](cHostFiles& f) { f.writeBudget = 4; }, "writing %.tmp failed (it came up short)"},
      {"flush", [](cHostFiles& f) { f.failFlush = true; }, "%.tmp cannot be flushed to the disk (Input/output error)"},
      {"rename", [](cHostFiles& f) { f.failReplace = true; }, "%.tmp cannot be moved over it (Permission denied)"},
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
