// The gate's judgement of what a name leads to: only a regular file opens
// (or a name made new), nothing waits, no link is followed to make a file,
// and each refused path is said once, again when its line was lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/name_gate.h"
#include "platform/win32/name_gate_testing.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct GateSaid {
  std::vector<std::string> lines;
  bool reaches = true;  // whether a line reaches its place
};
GateSaid& Said() {
  static GateSaid said;
  return said;
}
bool RecordSaid(const char* path, const char* reason) {
  if (!Said().reaches) return false;
  Said().lines.push_back(std::string(path) + " " + reason);
  return true;
}

class NameGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = name_gate::CurrentSink();
    name_gate::SetSink(&RecordSaid);
    Said() = GateSaid{};
    dir_.Write("file.bin", std::string("bytes"));
    ASSERT_EQ(::mkfifo(dir_.File("pipe.bin").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_.path / "zero.bin");
    fs::create_directory(dir_.path / "folder.bin");
    fs::create_symlink("loop.bin", dir_.path / "loop.bin");
    fs::create_symlink("gone.bin", dir_.path / "dangling.bin");
  }
  void TearDown() override { name_gate::SetSink(previous_); }

  TempDir dir_{"velmora-gate"};
  name_gate::Sink previous_ = nullptr;
};

TEST_F(NameGateTest, OnlyARegularFileOpensAndNothingWaits) {
  const struct {
    const char* name;
    name_gate::Kind kind;
    int error;           // of every open but a new file's; 0: it opens
    const char* reason;  // said once; nullptr: nothing
  } cases[] = {
      {"file.bin", name_gate::Kind::kFile, 0, nullptr},
      {"missing.bin", name_gate::Kind::kMissing, ENOENT, nullptr},
      {"pipe.bin", name_gate::Kind::kOther, EINVAL, "is not a regular file"},
      {"zero.bin", name_gate::Kind::kOther, EINVAL, "is not a regular file"},
      {"folder.bin", name_gate::Kind::kFolder, EISDIR, "is a folder"},
      {"loop.bin", name_gate::Kind::kLoop, ELOOP, "is a link that leads round in a loop"},
      {"dangling.bin", name_gate::Kind::kDangling, ENOENT, "is a link that leads nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    EXPECT_EQ(name_gate::KindOf(path), c.kind);
    // Reading, writing, and writing what may be made: a pipe with no
    // writer or reader would hold a blocking open for ever.
    for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC}) {
      SCOPED_TRACE(flags);
      errno = 0;
      const int fd = name_gate::Open(path, flags);
      const bool made = c.kind == name_gate::Kind::kMissing && (flags & O_CREAT);
      if (c.error == 0 || made) {
        ASSERT_GE(fd, 0) << std::strerror(errno);
        // Back to blocking, as a reader of a regular file expects.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd);
        if (made) ::unlink(path.c_str());
      } else {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, c.error);
      }
    }
    // Asked whether it is a file: the same judgement.
    std::string resolved;
    EXPECT_EQ(name_gate::FindFile(path, &resolved, nullptr), c.kind == name_gate::Kind::kFile);
    EXPECT_EQ(name_gate::FindFolder(path, nullptr, nullptr), c.kind == name_gate::Kind::kFolder);
  }
  // A link that leads nowhere is not followed to make its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.path / "gone.bin")));
  // A name made new is never opened over what is there.
  EXPECT_EQ(name_gate::Open(dir_.File("pipe.bin"), O_WRONLY | O_CREAT | O_EXCL), -1);
  EXPECT_EQ(errno, EEXIST);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head = dir_.File(c.name) + " ";
    int said = 0;
    for (const std::string& line : Said().lines) said += line.rfind(head, 0) == 0;
    // The folder asked for as a file is said so; the file asked for as a
    // folder is said to be none.
    const char* reason = c.kind == name_gate::Kind::kFile ? "is not a folder" : c.reason;
    EXPECT_EQ(said, reason ? 1 : 0);
    if (reason) {
      EXPECT_NE(std::find(Said().lines.begin(), Said().lines.end(), head + reason), Said().lines.end());
    }
  }
}

TEST_F(NameGateTest, APathIsSaidOnceAndAgainWhenItsLineWasLost) {
  const std::string pipe = dir_.File("pipe.bin");
  Said().reaches = false;  // no log yet
  EXPECT_FALSE(name_gate::Check(pipe));
  EXPECT_TRUE(Said().lines.empty());
  Said().reaches = true;
  EXPECT_FALSE(name_gate::Check(pipe));
  EXPECT_FALSE(name_gate::FindFile(pipe, nullptr, nullptr));
  EXPECT_EQ(name_gate::Open(pipe, O_RDONLY), -1);
  EXPECT_EQ(Said().lines, std::vector<std::string>{pipe + " is not a regular file"});
  EXPECT_TRUE(name_gate::Check(dir_.File("file.bin")));
}

// The file services open through the gate: a file made by CreateFileA is
// never made where a link at its name leads, and a pipe never holds it.
TEST_F(NameGateTest, CreateFileGoesThroughTheGate) {
  EXPECT_EQ(CreateFileA(dir_.File("dangling.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.path / "gone.bin")));
  EXPECT_EQ(CreateFileA(dir_.File("pipe.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  HANDLE made = CreateFileA(dir_.File("new.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(made));
  EXPECT_TRUE(fs::is_regular_file(dir_.path / "new.bin"));
}

// A listing shows files and folders; what is neither is named, not listed.
TEST_F(NameGateTest, AListingNamesWhatIsNeitherFileNorFolder) {
  std::vector<std::string> listed;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(dir_.File("*.bin").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do listed.emplace_back(data.cFileName);
  while (FindNextFileA(find, &data));
  FindClose(find);
  EXPECT_EQ(listed, (std::vector<std::string>{"file.bin", "folder.bin"}));
  std::vector<std::string> expected = {dir_.File("dangling.bin") + " is a link that leads nowhere",
                                       dir_.File("loop.bin") + " is a link that leads round in a loop",
                                       dir_.File("pipe.bin") + " is not a regular file",
                                       dir_.File("zero.bin") + " is not a regular file"};
  std::sort(Said().lines.begin(), Said().lines.end());
  EXPECT_EQ(Said().lines, expected);
}

}  // namespace
