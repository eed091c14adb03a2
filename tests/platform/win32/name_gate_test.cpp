// The gate's judgement of what a name leads to: only a regular file opens
// (or a name made new), nothing waits, no link is followed to make a file,
// and each refused path is said once, again when its line was lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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
  void TearDown() override {
    name_gate::SetSink(previous_);
    name_gate::SetBeforeOpen(nullptr);
  }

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
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, flags & O_ACCMODE);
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


// A file opened for appending stays so: the caller's flags are its own.
TEST_F(NameGateTest, TheCallersFlagsAreKept) {
  const int fd = name_gate::Open(dir_.File("file.bin"), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  ASSERT_EQ(::write(fd, "+", 1), 1);
  ::close(fd);
  std::ifstream in(dir_.File("file.bin"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "bytes+");
}

// What a test puts at the name between the gate's look and its open.
std::string& SwapWhat() {
  static std::string what;
  return what;
}
void SwapIn(const std::string& path) {
  const std::string& what = SwapWhat();
  ::unlink(path.c_str());
  if (what == "pipe") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else if (what == "device") {
    fs::create_symlink("/dev/zero", path);
  } else if (what == "folder") {
    fs::create_directory(path);
  } else if (what == "dangling link") {
    fs::create_symlink(path + ".target", path);
  }
}

// Whether the thread is asleep in an open: waiting on a pipe for its other
// end, as a blocking open of a pipe does.
bool AsleepInOpen(pid_t tid) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream syscall(task + "/syscall");
  long number = -1;
  if (!(syscall >> number) || (number != SYS_openat
#ifdef SYS_open
                               && number != SYS_open
#endif
                               ))
    return false;
  std::ifstream stat(task + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Something put in the name's place after the gate looked at it is found on
// the descriptor: a pipe neither holds the open nor is read or written, a
// device (or a folder) is not handed out, and a link put where a new file
// was to be made is not followed to make one.
TEST_F(NameGateTest, WhatTakesTheNamesPlaceAfterTheLookIsRefusedWithoutWaiting) {
  if (!std::ifstream("/proc/self/task/" + std::to_string(::gettid()) + "/syscall"))
    GTEST_SKIP() << "no /proc/<pid>/task/<tid>/syscall here to tell an open that waits";
  name_gate::SetBeforeOpen(&SwapIn);
  const struct {
    const char* what;
    int flags;
    int error;
    const char* reason;
  } cases[] = {
      {"pipe", O_RDONLY, EINVAL, "is not a regular file"},
      {"pipe", O_WRONLY, EINVAL, "is not a regular file"},
      {"device", O_RDONLY, EINVAL, "is not a regular file"},
      {"folder", O_RDONLY, EISDIR, "is a folder"},
      {"dangling link", O_WRONLY | O_CREAT | O_TRUNC, ELOOP, "is a link, and a new file is not made through one"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.flags));
    SwapWhat() = c.what;
    // A file where one is to be opened, nothing where one is to be made.
    const std::string path = dir_.File("swapped" + std::to_string(n++) + ".bin");
    if (!(c.flags & O_CREAT)) dir_.Write(path.substr(dir_.path.string().size() + 1), std::string("old"));
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    int fd = -2, error = 0;
    std::thread opener([&] {
      tid = ::gettid();
      fd = name_gate::Open(path, c.flags);
      error = errno;
      done = true;
    });
    bool waited = false;
    while (!done) {
      if (tid && AsleepInOpen(tid)) {
        // Let it go: the other end of the pipe comes.
        waited = true;
        const int end = ::open(path.c_str(), ((c.flags & O_ACCMODE) == O_RDONLY ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
        if (end >= 0) ::close(end);
      }
      std::this_thread::yield();
    }
    opener.join();
    EXPECT_FALSE(waited) << "the open waited on the pipe";
    EXPECT_EQ(fd, -1);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_NE(std::find(Said().lines.begin(), Said().lines.end(), path + " " + c.reason), Said().lines.end());
    EXPECT_FALSE(fs::exists(path + ".target")) << "made where the link leads";
  }
}

// A file that is there but will not open is named, whichever reader asked:
// only a name that is not there is the reader's alone.
TEST_F(NameGateTest, AFileThatWillNotOpenIsNamed) {
  // A name longer than the host takes fails the look and the open alike.
  const std::string tooLong = dir_.File(std::string(300, 'n') + ".bin");
  EXPECT_EQ(name_gate::Open(tooLong, O_RDONLY), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  const std::string locked = dir_.Write("locked.bin", std::string("secret"));
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir_.path.c_str(), 0755), 0);
  // Read by a user who is not allowed: a child that drops root where the
  // test runs as root (which could read the file anyway).
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(77);
    Said().lines.clear();
    const int fd = name_gate::Open(locked, O_RDONLY);
    const bool said = Said().lines == std::vector<std::string>{locked + " cannot be opened: Permission denied"};
    ::_exit(fd == -1 && errno == EACCES && said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(dir_.path.c_str(), 0700);
  EXPECT_EQ(Said().lines, std::vector<std::string>{tooLong + " cannot be opened: File name too long"});
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "root here cannot become another user to be refused";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a refused open was not named, or not refused";
}

// A broken link the game spells in another case is what stands at the name:
// judged and named as the same link spelled as asked, never taken for
// missing.
TEST_F(NameGateTest, ABrokenLinkSpelledInAnotherCaseIsJudged) {
  fs::create_directory(dir_.path / "scripts");
  fs::create_symlink("gone.script", dir_.path / "scripts/hostage.script");
  fs::create_symlink("self.script", dir_.path / "scripts/self.script");
  fs::create_symlink("ring_b.script", dir_.path / "scripts/ring_a.script");
  fs::create_symlink("ring_a.script", dir_.path / "scripts/ring_b.script");
  const struct {
    const char* asked;
    const char* onDisk;
    name_gate::Kind kind;
  } cases[] = {
      {"scripts/Hostage.script", "scripts/hostage.script", name_gate::Kind::kDangling},
      {"SCRIPTS/Self.Script", "scripts/self.script", name_gate::Kind::kLoop},
      {"scripts/RING_A.script", "scripts/ring_a.script", name_gate::Kind::kLoop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::string onDisk = dir_.File(c.onDisk);
    std::string resolved;
    EXPECT_EQ(name_gate::Look(dir_.File(c.asked), &resolved), c.kind);
    EXPECT_EQ(resolved, onDisk);
    EXPECT_FALSE(name_gate::FindFile(dir_.File(c.asked), nullptr, nullptr));
    EXPECT_EQ(name_gate::OpenName(dir_.File(c.asked), O_RDONLY), -1);
    EXPECT_NE(std::find(Said().lines.begin(), Said().lines.end(), onDisk + " " + name_gate::Refusal(c.kind)),
              Said().lines.end());
  }
  EXPECT_FALSE(fs::exists(dir_.path / "scripts/gone.script"));
}

}  // namespace
