#include "platform/base/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/file_write_testing.h"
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
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteWhole(const std::string& path, const std::string& bytes, const file_write::Options& options,
                file_write::Step* failed = nullptr) {
  file_write::WholeFile file;
  const bool done = file.Begin(path.c_str(), options) && file.Write(bytes.data(), bytes.size()) && file.Commit();
  if (failed) *failed = file.Failed();
  return done;
}

// The hook Begin asks before each creation: a plain function, so the test
// reaches it through this.
std::function<int(const char*)> g_BeforeCreate;
int BeforeCreate(const char* temp) { return g_BeforeCreate ? g_BeforeCreate(temp) : 0; }

file_write::Options Hooked(bool flush = true) {
  file_write::Options options;
  options.flush = flush;
  options.beforeCreate = BeforeCreate;
  return options;
}

// Files may grow no further than limit bytes while it lives; a write past
// that fails (EFBIG) instead of ending the program.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    m_OldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_Old);
    rlimit cut = m_Old;
    cut.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &cut);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_Old);
    ::signal(SIGXFSZ, m_OldHandler);
  }

 private:
  rlimit m_Old{};
  sighandler_t m_OldHandler;
};

class FileWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(target, std::ios::binary) << "old bytes"; }
  void TearDown() override { g_BeforeCreate = nullptr; }
  TempDir dir;
  const std::string target = dir.File("options.dat");
};

}  // namespace

// A file someone reads back is flushed, its bytes and then its folder's
// entry; a cache is only renamed into place. Either way the new bytes are
// under the name and nothing else is left beside it.
TEST_F(FileWriteTest, FlushesOnlyWhatTheCallerAsksFor) {
  struct Case {
    bool flush;
    long flushes;  // the file, then the folder
  };
  for (const Case c : {Case{true, 2}, Case{false, 0}}) {
    SCOPED_TRACE(c.flush ? "flushed" : "not flushed");
    const long before = file_write::testing::Flushes();
    EXPECT_TRUE(WriteWhole(target, c.flush ? "durable" : "cached", Hooked(c.flush)));
    EXPECT_EQ(file_write::testing::Flushes() - before, c.flushes);
    EXPECT_EQ(Contents(target), c.flush ? "durable" : "cached");
    EXPECT_EQ(Names(dir.path), std::vector<std::string>{"options.dat"});
  }
}

// What may hold the first name a write tries beside its file: another
// process's link, folder, pipe or file. It is never opened, written or
// removed; the write takes another name and goes through.
TEST_F(FileWriteTest, WhatHoldsATemporaryNameIsNeverOpened) {
  enum Kind { kLinkToFile, kDanglingLink, kFolder, kPipe, kOlderFile };
  const struct {
    Kind kind;
    const char* name;
  } cases[] = {{kLinkToFile, "a link to a file"},
               {kDanglingLink, "a link that leads nowhere"},
               {kFolder, "a folder"},
               {kPipe, "a named pipe"},
               {kOlderFile, "an older file"}};
  TempDir outside;
  const fs::path elsewhere = outside.path / "elsewhere";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(target, std::ios::binary) << "old bytes";
    fs::remove(elsewhere);
    if (c.kind == kLinkToFile) std::ofstream(elsewhere, std::ios::binary) << "keep me";
    std::vector<std::string> tried;
    g_BeforeCreate = [&](const char* temp) {
      if (tried.empty()) {
        switch (c.kind) {
          case kLinkToFile:
          case kDanglingLink: fs::create_symlink(elsewhere, temp); break;
          case kFolder: fs::create_directory(temp); break;
          case kPipe: ::mkfifo(temp, 0600); break;
          case kOlderFile: std::ofstream(temp, std::ios::binary) << "someone's"; break;
        }
      }
      tried.push_back(temp);
      return 0;
    };
    EXPECT_TRUE(WriteWhole(target, "new bytes", Hooked()));
    g_BeforeCreate = nullptr;
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_NE(tried[0], tried[1]);
    EXPECT_EQ(Contents(target), "new bytes");
    const fs::path taken = tried[0];
    struct stat st;
    ASSERT_EQ(::lstat(taken.c_str(), &st), 0);
    switch (c.kind) {
      case kLinkToFile:
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(Contents(elsewhere), "keep me");
        break;
      case kDanglingLink:
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_FALSE(fs::exists(elsewhere));  // not made through the link
        break;
      case kFolder: EXPECT_TRUE(S_ISDIR(st.st_mode)); break;
      case kPipe: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
      case kOlderFile: EXPECT_EQ(Contents(taken), "someone's"); break;
    }
    EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"options.dat", taken.filename()}));
    fs::remove_all(taken);
  }
}

// Whatever step fails, the old file stays as it was, no temporary file is
// left, and the caller learns the step and the reason.
TEST_F(FileWriteTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // after the old file is there
    std::string path;               // what is written
    file_write::Step step;
    int error;
  };
  const std::string folderAtName = dir.File("slot.savegame");
  const Case cases[] = {
      {"the folder is missing", [] {}, dir.File("missing/options.dat"), file_write::Step::kCreate, ENOENT},
      {"the folder refuses new files", [] { g_BeforeCreate = [](const char*) { return EROFS; }; }, target,
       file_write::Step::kCreate, EROFS},
      {"every name is taken",
       [] {
         g_BeforeCreate = [](const char* temp) {
           std::ofstream(temp, std::ios::binary) << "someone's";
           return 0;
         };
       },
       target, file_write::Step::kCreate, EEXIST},
      {"a folder holds the name", [&] { fs::create_directory(folderAtName); }, folderAtName, file_write::Step::kMove,
       EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const std::vector<std::string> before = Names(dir.path);
    file_write::WholeFile file;
    const bool done = file.Begin(c.path.c_str(), Hooked()) && file.Write("new bytes", 9) && file.Commit();
    EXPECT_FALSE(done);
    EXPECT_EQ(file.Failed(), c.step);
    EXPECT_EQ(file.Error(), c.error);
    EXPECT_EQ(Contents(target), "old bytes");
    g_BeforeCreate = nullptr;
    std::vector<std::string> after = Names(dir.path);
    if (c.error == EEXIST) {
      // Each name tried holds the other process's file, and only that.
      EXPECT_EQ(after.size(), before.size() + file_write::kTempTries);
      for (const std::string& name : after) {
        if (name == "options.dat") continue;
        EXPECT_EQ(Contents(dir.path / name), "someone's");
      }
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

// A write cut short by the disk (here a file-size limit) is a failure, not
// a shorter file: the old file stays, and the part written goes.
TEST_F(FileWriteTest, AWriteTheDiskCutsShortFails) {
  const std::string bytes(64, 'n');
  file_write::WholeFile file;
  ASSERT_TRUE(file.Begin(target.c_str(), Hooked()));
  {
    FileSizeLimit limit(40);
    EXPECT_FALSE(file.Write(bytes.data(), bytes.size()));
  }
  EXPECT_EQ(file.Failed(), file_write::Step::kWrite);
  EXPECT_EQ(file.Error(), EFBIG);
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(Contents(target), "old bytes");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"options.dat"});
}

// WriteAll from an offset writes there and leaves the file's position
// where it was; at the position it writes on from it.
TEST_F(FileWriteTest, WriteAllAtAnOffsetLeavesThePosition) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(file_write::WriteAll(fd, "abcd", 4));
  EXPECT_TRUE(file_write::WriteAll(fd, "XY", 2, 1));
  EXPECT_TRUE(file_write::WriteAll(fd, "ef", 2));
  ::close(fd);
  EXPECT_EQ(Contents(target), "aXYdef");
}

// A file sealed for a caller that moves it itself is the caller's: the
// writer no longer removes it. One not sealed goes with the writer.
TEST_F(FileWriteTest, ASealedFileIsTheCallersAndAnAbandonedOneGoes) {
  std::string sealed, abandoned;
  {
    file_write::WholeFile file;
    ASSERT_TRUE(file.Begin(target.c_str(), Hooked(false)));
    ASSERT_TRUE(file.Write("kept", 4));
    ASSERT_TRUE(file.Seal());
    sealed = file.Temp();
  }
  {
    file_write::WholeFile file;
    ASSERT_TRUE(file.Begin(target.c_str(), Hooked(false)));
    ASSERT_TRUE(file.Write("dropped", 7));
    abandoned = file.Temp();
  }
  EXPECT_EQ(Contents(sealed), "kept");
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_EQ(Contents(target), "old bytes");
}

// What writes killed before their move left beside a file goes at the
// next look, once it is an hour old; nothing else does.
TEST_F(FileWriteTest, OnlyOldLeftoversOfTheFilesOwnPatternGo) {
  TempDir outside;
  const std::time_t old = std::time(nullptr) - file_write::kLeftoverAge - 60;
  const auto age = [&](const std::string& name) {
    const timespec times[2] = {{old, 0}, {old, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  const auto file = [&](const std::string& name, bool isOld) {
    std::ofstream(dir.File(name), std::ios::binary) << "x";
    if (isOld) age(name);
  };
  file("options.dat.k3v9a0zq.tmp", true);   // its own, old: goes
  file("options.dat.p1q2r3s4.tmp", false);  // perhaps a write running now
  file("options.dat.ABCDEFGH.tmp", true);   // not a name the writer makes
  file("options.dat.k3v9a0z.tmp", true);    // nor this
  file("options.dat.k3v9a0zq.tmp.x", true);
  file("controls.map.k3v9a0zq.tmp", true);  // another file's
  std::ofstream(outside.File("kept"), std::ios::binary) << "kept";
  fs::create_symlink(outside.File("kept"), dir.File("options.dat.linkhere.tmp"));
  age("options.dat.linkhere.tmp");
  fs::create_directory(dir.File("options.dat.afolder0.tmp"));
  age("options.dat.afolder0.tmp");
  file("hardlinked", true);
  fs::create_hard_link(dir.File("hardlinked"), dir.File("options.dat.hardlink.tmp"));
  age("options.dat.hardlink.tmp");

  file_write::RemoveLeftovers(target.c_str());
  EXPECT_EQ(Names(dir.path),
            (std::vector<std::string>{"controls.map.k3v9a0zq.tmp", "hardlinked", "options.dat",
                                      "options.dat.ABCDEFGH.tmp", "options.dat.afolder0.tmp",
                                      "options.dat.hardlink.tmp", "options.dat.k3v9a0z.tmp",
                                      "options.dat.k3v9a0zq.tmp.x", "options.dat.linkhere.tmp",
                                      "options.dat.p1q2r3s4.tmp"}));
  EXPECT_EQ(Contents(outside.File("kept")), "kept");
}
