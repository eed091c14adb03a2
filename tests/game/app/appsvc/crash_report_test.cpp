// The crash report: its layout from known frames, and real crashes in death
// tests that leave exception.txt behind.
#include "game/app/appsvc/crash_report.h"

#include "game/app/appsvc/crash_report_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/game.h"
#include "platform/engine/vision.h"

namespace fs = std::filesystem;

// Exported (the test program is linked with its symbols exported), so the
// report can name them.
namespace crash_test {
volatile uintptr_t g_BadAddress = 16;

volatile int g_Sink = 0;

// Long enough that a few bytes into it are still inside it.
__attribute__((noinline)) void Target(int n) {
  for (int i = 0; i < n; ++i) g_Sink = g_Sink * 3 + i;
}

__attribute__((noinline)) void Fault() { *reinterpret_cast<volatile int*>(g_BadAddress) = 1; }

__attribute__((noinline)) void ThrowUncaught() { throw std::runtime_error("nobody catches this"); }

// An exception leaving a noexcept function ends in std::terminate.
__attribute__((noinline)) void ThrowThroughNoexcept() noexcept { ThrowUncaught(); }

__attribute__((noinline)) void Abort() { std::abort(); }

// An entity the engine's shutdown after a crash takes down: it says so on
// the error output, then does what the test asks (throws, or never
// returns).
enum class eDeInit { kThrow, kHang };
class cDeInitProbe : public VisBaseEntity_cl {
 public:
  static inline eDeInit s_What = eDeInit::kThrow;
  void DeInitFunction() override {
    std::fputs("the engine shuts down\n", stderr);
    if (s_What == eDeInit::kThrow) throw 1;
    for (;;) ::pause();
  }
};

// An engine with the probe among its entities.
void StartEngineWith(eDeInit what) {
  cDeInitProbe::s_What = what;
  VisGame_cl::RegisterEntityClass("cDeInitProbe", [] { return new cDeInitProbe(); });
  Vision::Game.CreateEntity("cDeInitProbe", VisVector_cl(0, 0, 0));
}
}  // namespace crash_test

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::string kHeader = "\n--# FV EIP------------- RetAddr--------- FramePtr-------- StackPtr-------- Symbol\n";

class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The same folder in the death tests' child processes, which run SetUp
    // again: so no process id in the name.
    m_Folder = fs::path(VELMORA_BINARY_DIR) / "test_tmp" / "crash_report" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!::testing::internal::InDeathTestChild()) fs::remove_all(m_Folder);
    fs::create_directories(m_Folder);
    m_Report = (m_Folder / "exception.txt").string();
  }
  void TearDown() override { fs::remove_all(m_Folder); }
  fs::path m_Folder;
  std::string m_Report;
};

static_assert(sizeof(void*) == 8, "the expected layout below is the 64-bit one");

TEST_F(CrashReportTest, LayoutOfKnownFrames) {
  cCrashHandler::Install(m_Report.c_str());
  const uintptr_t target = reinterpret_cast<uintptr_t>(&crash_test::Target);
  cCrashHandler::Frame frames[] = {
      {target, target + 0x40, 0x7ffd00001000, 0x7ffd00000ff0, false},  // displacement 0
      {target + 5, 0x1234, 0x7ffd00002000, 0x7ffd00001ff0, true},      // +5 bytes
      {0, 0, 0x10, 0x20, false},                                       // PC 0, and the last frame
      {target, target, 0, 0, false},                                   // never reached
  };
  cCrashHandler::WriteStackReport(frames, 4);
  const std::string report = ReadAll(m_Report);
  SCOPED_TRACE(report);
  ASSERT_EQ(report.substr(0, kHeader.size()), kHeader);

  char line[128];
  std::snprintf(line, sizeof line, "\n  0 .. %016zx %016zx 00007ffd00001000 00007ffd00000ff0 crash_test::Target\n",
                static_cast<size_t>(target), static_cast<size_t>(target + 0x40));
  EXPECT_NE(report.find(line), std::string::npos);
  EXPECT_NE(report.find("    Sig:  _ZN10crash_test6TargetEi\n    Decl: crash_test::Target(int)\n"), std::string::npos);
  std::snprintf(line, sizeof line,
                "\n  1 .. %016zx 0000000000001234 00007ffd00002000 00007ffd00001ff0 crash_test::Target +5 bytes\n",
                static_cast<size_t>(target + 5));
  EXPECT_NE(report.find(line), std::string::npos);

  // The module lines name this program with its base in 16 digits.
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::string name = fs::path(exe).filename().string();
  std::regex mod("    Mod:  " + name + "\\[" + exe +
                 "\\], base: [0-9a-f]{16}h\n    Sym:  type: -exported-, file: " + exe + "\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(report.begin(), report.end(), mod), std::sregex_iterator()), 2);

  // PC 0: the frame line and the no-symbols line, nothing else; the walk
  // ends there.
  const std::string tail =
      "\n  2 .. 0000000000000000 0000000000000000 0000000000000010 0000000000000020     (-nosymbols- PC == 0)\n";
  ASSERT_GE(report.size(), tail.size());
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
  EXPECT_EQ(report.find("\n  3 "), std::string::npos);
}

TEST_F(CrashReportTest, AddressesWithoutSymbolOrModule) {
  cCrashHandler::Install(m_Report.c_str());
  cCrashHandler::Frame frame{0x10, 0, 0, 0, false};
  cCrashHandler::WriteStackReport(&frame, 1);
  EXPECT_EQ(ReadAll(m_Report), kHeader +
                                   "\n  0 .. 0000000000000010 0000000000000000 0000000000000000 0000000000000000 "
                                   "    Decl: SymGetSymFromAddr(): gle = 487\n"
                                   "SymGetModuleInfo): gle = 487\n");
}

TEST_F(CrashReportTest, AppendCutsPiecesAndAppends) {
  cCrashHandler::Install(m_Report.c_str());
  cCrashHandler::Append("first %d\n", 1);
  cCrashHandler::Append("%s", std::string(600, 'x').c_str());
  EXPECT_EQ(ReadAll(m_Report), "first 1\n" + std::string(515, 'x'));

  cCrashHandler::Install((m_Folder / "missing" / "exception.txt").c_str());
  cCrashHandler::Append("lost\n");  // the file cannot be opened: the piece is lost
  EXPECT_FALSE(fs::exists(m_Folder / "missing"));
}

TEST_F(CrashReportTest, SegmentationFaultIsReportedOnce) {
  std::ofstream(m_Report) << "an earlier report\n";
  EXPECT_DEATH(
      {
        cCrashHandler::Install(m_Report.c_str());
        // The engine goes down after the report; what its shutdown throws
        // is dropped, and the user is still told.
        crash_test::StartEngineWith(crash_test::eDeInit::kThrow);
        crash_test::Fault();
      },
      "the engine shuts down\n.*Exception: A fatal exception occured\\. Please try to restart the program\\.");
  const std::string report = ReadAll(m_Report);
  SCOPED_TRACE(report);
  if (std::getenv("CRASH_REPORT_SHOW")) std::cout << report;
  EXPECT_EQ(report.rfind("an earlier report\n" + kHeader, 0), 0u);  // appended behind the old one
  EXPECT_EQ(Count(report, kHeader), 1u);
  // Frame 0 is where the fault happened, and its caller is this test.
  std::regex first(
      "\n  0 \\.\\. [0-9a-f]{16} [0-9a-f]{16} [0-9a-f]{16} [0-9a-f]{16} crash_test::Fault \\+\\d+ bytes\n");
  EXPECT_TRUE(std::regex_search(report, first));
  EXPECT_NE(report.find("    Decl: crash_test::Fault()\n"), std::string::npos);
  EXPECT_NE(report.find("\n  1 .. "), std::string::npos);
  EXPECT_NE(report.find("    Mod:  "), std::string::npos);
}

// A crash inside the allocator leaves its lock held, and the report or the
// engine shutdown would then wait for ever: a watchdog ends the process.
TEST_F(CrashReportTest, AHangingReportOrShutdownStillEndsTheProcess) {
  EXPECT_EXIT(
      {
        cCrashHandler::Install(m_Report.c_str());
        crash_test::StartEngineWith(crash_test::eDeInit::kHang);
        crash_test::Fault();
      },
      ::testing::KilledBySignal(SIGALRM), "");
  EXPECT_EQ(Count(ReadAll(m_Report), kHeader), 1u);
}

TEST_F(CrashReportTest, TerminateIsReportedOnceThoughAbortFollows) {
  EXPECT_DEATH(
      {
        cCrashHandler::Install(m_Report.c_str());
        crash_test::ThrowThroughNoexcept();
      },
      "Exception: A fatal exception occured");
  const std::string report = ReadAll(m_Report);
  SCOPED_TRACE(report);
  EXPECT_EQ(report.rfind(kHeader, 0), 0u);
  EXPECT_EQ(Count(report, kHeader), 1u);  // the abort that ends it writes nothing more
  EXPECT_NE(report.find("crash_test::ThrowThroughNoexcept"), std::string::npos);
  EXPECT_EQ(Count(report, cCrashHandler::kMessage), 0u);  // the message goes to the user, not the file
}

TEST_F(CrashReportTest, AbortIsReported) {
  EXPECT_DEATH(
      {
        cCrashHandler::Install(m_Report.c_str());
        crash_test::Abort();
      },
      "A fatal exception occured");
  const std::string report = ReadAll(m_Report);
  EXPECT_EQ(Count(report, kHeader), 1u);
  EXPECT_NE(report.find("crash_test::Abort"), std::string::npos) << report;
}

// The report's temporary files in the folder ("exception.txt.<8>.tmp").
std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  const std::regex temp("exception\\.txt\\.[0-9a-z]{8}\\.tmp");
  for (const auto& e : fs::directory_iterator(folder))
    if (std::regex_match(e.path().filename().string(), temp)) names.push_back(e.path().filename().string());
  return names;
}

// A report of one known frame, as the handler writes it; what it said on
// the standard error.
std::string ReportOneFrame() {
  cCrashHandler::Frame frame{0x10, 0, 0, 0, false};
  ::testing::internal::CaptureStderr();
  cCrashHandler::WriteStackReport(&frame, 1);
  return ::testing::internal::GetCapturedStderr();
}

const std::string kOneFrame = kHeader +
                              "\n  0 .. 0000000000000010 0000000000000000 0000000000000000 0000000000000000 "
                              "    Decl: SymGetSymFromAddr(): gle = 487\n"
                              "SymGetModuleInfo): gle = 487\n";

// A link at the report's name is neither read nor followed, wherever it
// leads: the report takes its place as a file of its own, what it led to
// keeps its bytes, and the standard error says so.
TEST_F(CrashReportTest, ALinkAtTheNameIsNeitherReadNorWrittenThrough) {
  const fs::path outside = m_Folder / "outside";
  fs::create_directories(outside / "folder");
  std::ofstream(outside / "notes.txt") << "the user's notes\n";
  const struct {
    const char* what;
    fs::path to;
  } cases[] = {
      {"a file outside", outside / "notes.txt"}, {"nowhere", outside / "missing.txt"},
      {"an endless device", "/dev/zero"},        {"itself", m_Report},
      {"a folder", outside / "folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink(c.to, m_Report);
    cCrashHandler::Install(m_Report.c_str());
    const std::string said = ReportOneFrame();
    // Not read while it is a link: it may lead to an endless device.
    EXPECT_FALSE(fs::is_symlink(m_Report));
    if (!fs::is_symlink(m_Report)) {
      EXPECT_EQ(ReadAll(m_Report), kOneFrame);
    }
    EXPECT_NE(said.find(m_Report + " was a link to " + c.to.string() + ": it is not written through"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadAll(outside / "notes.txt"), "the user's notes\n");
    EXPECT_FALSE(fs::exists(outside / "missing.txt"));
    EXPECT_TRUE(fs::is_empty(outside / "folder"));
    EXPECT_TRUE(Leftovers(m_Folder).empty());
    fs::remove(m_Report);
  }
}

// What is not a regular file stays as it is, without a wait on a pipe; the
// report is lost, said, and leaves nothing beside it.
TEST_F(CrashReportTest, WhatIsNoRegularFileStaysAndTheLostReportIsSaid) {
  const struct {
    const char* what;
    std::function<void()> make;
    std::string said;
  } cases[] = {
      {"folder", [&] { fs::create_directories(fs::path(m_Report) / "inside"); }, " is a folder"},
      {"pipe", [&] { ASSERT_EQ(::mkfifo(m_Report.c_str(), 0600), 0); }, " is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto kind = fs::symlink_status(m_Report).type();
    cCrashHandler::Install(m_Report.c_str());
    const std::string said = ReportOneFrame();
    EXPECT_EQ(fs::symlink_status(m_Report).type(), kind);
    EXPECT_NE(said.find(m_Report + c.said + ": the crash report is not written"), std::string::npos) << said;
    EXPECT_TRUE(Leftovers(m_Folder).empty());
    fs::remove_all(m_Report);
  }
}

// The old reports, and the file-size limit a death test sets so that the
// new report does not fit.
const std::string kOldReports = "an earlier report\n" + std::string(4000, '.') + "\n";
void LimitFileSize() {
  const rlimit noCore{0, 0}, size{kOldReports.size() + 100, kOldReports.size() + 100};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::setrlimit(RLIMIT_FSIZE, &size);
}

// A crash report is never left half written: killed in the middle of its
// report (the file-size limit ends the process inside a write), the
// program leaves the old reports whole. The temporary file the kill left
// is removed by a later start once it is an hour old, never a link of the
// same pattern.
TEST_F(CrashReportTest, AKillDuringTheReportLeavesTheOldReportsWhole) {
  std::ofstream(m_Report) << kOldReports;
  EXPECT_EXIT(
      {
        cCrashHandler::Install(m_Report.c_str());
        LimitFileSize();
        crash_test::Fault();
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(ReadAll(m_Report), kOldReports);

  const std::vector<std::string> left = Leftovers(m_Folder);
  ASSERT_EQ(left.size(), 1u);
  const fs::path leftover = m_Folder / left[0];
  const fs::path bait = m_Folder / "exception.txt.abcdefgh.tmp";
  std::ofstream(m_Folder / "kept") << "kept";
  fs::create_symlink(m_Folder / "kept", bait);
  cCrashHandler::Install(m_Report.c_str());
  EXPECT_TRUE(fs::exists(leftover));  // it may be a report in progress
  const timespec twoHoursAgo[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
  for (const fs::path& p : {leftover, bait})
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), twoHoursAgo, AT_SYMLINK_NOFOLLOW), 0);
  cCrashHandler::Install(m_Report.c_str());
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::is_symlink(bait));
  EXPECT_EQ(ReadAll(m_Folder / "kept"), "kept");
}

// A write that fails instead (the same limit, its signal ignored) keeps
// the old reports too, says so, and removes its temporary file; the user
// is still told.
TEST_F(CrashReportTest, AFailedWriteDuringTheReportKeepsTheOldReports) {
  std::ofstream(m_Report) << kOldReports;
  EXPECT_DEATH(
      {
        cCrashHandler::Install(m_Report.c_str());
        std::signal(SIGXFSZ, SIG_IGN);
        LimitFileSize();
        crash_test::Fault();
      },
      "exception\\.txt\\.[0-9a-z]{8}\\.tmp failed \\(.*\\): the crash report is not written, .*exception\\.txt is "
      "kept as it was\n.*Exception: A fatal exception occured");
  EXPECT_EQ(ReadAll(m_Report), kOldReports);
  EXPECT_TRUE(Leftovers(m_Folder).empty());
}

// The old reports are read back up to a limit: of a longer file the newest
// reports that fit are kept, from the beginning of one.
TEST_F(CrashReportTest, ALongReportFileKeepsItsNewestReportsWhole) {
  const std::string filler(1000, 'x');
  std::string old;
  for (int n = 0; old.size() <= crash_report_file::kKeptBytes + 50000; ++n) {
    old += kHeader + "report " + std::to_string(n) + "\n";
    for (int line = 0; line < 40; ++line) old += filler + "\n";
  }
  for (const std::string& file : {old.substr(old.size() - crash_report_file::kKeptBytes), old}) {
    std::ofstream(m_Report, std::ios::binary | std::ios::trunc) << file;
    cCrashHandler::Install(m_Report.c_str());
    cCrashHandler::Append("the newest\n");
    const std::string kept = ReadAll(m_Report);
    // At most the limit is kept, cut where a report begins.
    const size_t from = file.size() <= crash_report_file::kKeptBytes
                            ? 0
                            : file.find(kHeader, file.size() - crash_report_file::kKeptBytes);
    ASSERT_NE(from, std::string::npos);
    EXPECT_TRUE(kept == file.substr(from) + "the newest\n") << kept.size() << " bytes, from " << kept.substr(0, 200);
  }
}

}  // namespace
