// vision.log is opened without waiting and only as a regular file, never
// through a link: a named pipe, a folder, a device or a link in its place is
// said once on stderr, and the program goes on without its log. Whether a
// line reached the log is told to the caller.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/vision.h"
#include "platform/win32/diagnostics_testing.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> ConsoleText() {
  std::vector<std::string> lines;
  for (const diagnostics::Entry& e : diagnostics::Journal())
    if (e.channel == diagnostics::Channel::Console) lines.push_back(e.text);
  return lines;
}

TEST(EngineLog, ALogThatIsNoRegularFileIsSaidOnceAndTheGamePlaysOn) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    const char* why;
  };
  const Case cases[] = {
      {"named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is a named pipe"},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "Is a directory"},
      {"link to a full device", [](const std::string& p) { std::filesystem::create_symlink("/dev/full", p); },
       "it is a link"},
      // Emptied and written, the file it leads to would lose its bytes.
      {"link to a file elsewhere",
       [](const std::string& p) {
         std::ofstream(p + ".elsewhere") << "the user's own\n";
         std::filesystem::create_symlink(p + ".elsewhere", p);
       },
       "it is a link"},
      {"link that leads nowhere",
       [](const std::string& p) { std::filesystem::create_symlink(p + ".elsewhere", p); }, "it is a link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("vision.log");
    c.make(path);
    diagnostics::ClearJournal();
    const bool hadElsewhere = std::filesystem::exists(path + ".elsewhere");
    Vision::Error.SetOutput(true, false, false, false, false, false, path.c_str());
    EXPECT_FALSE(Vision::Error.Log("first line"));
    EXPECT_FALSE(Vision::Error.Log("second line"));
    Vision::Error.SetOutput(false, false, false, false, false, false, nullptr);
    EXPECT_EQ(ConsoleText(), (std::vector<std::string>{path + " cannot be written (" + c.why +
                                                       "): the game plays on without its log\n"}));
    // What stood there is left as it was, and what a link leads to.
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    if (hadElsewhere) {
      std::ifstream in(path + ".elsewhere");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(path + ".elsewhere"));
    }
  }
}

TEST(EngineLog, ARegularFileTakesTheLinesAndStderrStaysQuiet) {
  TempDir dir;
  const std::string path = dir.File("vision.log");
  std::ofstream(path) << "an older run's log\n";
  diagnostics::ClearJournal();
  Vision::Error.SetOutput(true, false, false, false, false, false, path.c_str());
  EXPECT_TRUE(Vision::Error.Log("first line"));
  EXPECT_TRUE(Vision::Error.Log("second line"));
  Vision::Error.SetOutput(false, false, false, false, false, false, nullptr);
  EXPECT_FALSE(Vision::Error.Log("with no log"));
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first line\nsecond line\n");
  EXPECT_TRUE(ConsoleText().empty());
}

}  // namespace
