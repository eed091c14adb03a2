// The staged Updater program run unattended end to end, and its helpers.
#include "tests/updater/updater_e2e_fixture.h"
#include "tests/updater/name_kinds.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace updater_e2e;

// Starts the staged program unattended in folder, its standard output
// going to output; the process, or -1 when it did not start.
pid_t StartStagedProgram(const fs::path& folder, const fs::path& output, const std::string& program) {
  if (!fs::exists(program)) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("VELMORA_UI=", 0) != 0) env_strings.push_back(*e);
  }
  env_strings.push_back("VELMORA_UI=auto");
  std::vector<char*> env;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>("updater"), nullptr};
  pid_t pid;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Runs the staged program unattended in folder; its standard output goes to
// printed. The exit code, or -1 when it did not end within limit_ms (it is
// then killed): a program that takes that long has hung.
int RunStagedProgram(const fs::path& folder, const fs::path& output, std::string* printed,
                     std::string program = std::string(VELMORA_STAGE_DIR) + "/updater", int limit_ms = 60000) {
  const pid_t pid = StartStagedProgram(folder, output, program);
  if (pid < 0) return -1;
  int status = 0;
  pid_t ended = 0;
  for (int waited = 0; waited < limit_ms && ended == 0; waited += 20) {
    ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    *printed = ReadFile(output);
    return -1;
  }
  *printed = ReadFile(output);
  return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What may hold the program on a hostile name: it ends well within this.
constexpr int kHostileNameLimitMs = 20000;

TEST_F(UpdaterE2E, UnattendedProgramRunsEndToEnd) {
  Serve(ListXml(), Route{200, PackageBytes(Package())});
  WriteSettings();
  std::string printed;
  ASSERT_EQ(RunStagedProgram(install(), root_ / "out.txt", &printed), 0);
  for (const char* text : {"Look for an update of Velmora now?", "Update Velmora from 1 to 1.5", "Complete.",
                           "Read me first.", "The update is installed."})
    EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
  EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
  EXPECT_NE(ReadFile(install() / "updater.xml").find("<version>1.500000</version>\r\n"), std::string::npos);
  EXPECT_TRUE(WaitForFile(install() / "followup.ran"));
}

// The staged program with a Zip64 package that also tries to replace
// uninst.xml and carries a name that leaves the install folder, over a
// damaged uninst.xml: it installs, and says what it left out and kept.
TEST_F(UpdaterE2E, UnattendedProgramNamesWhatItLeavesOutAndKeeps) {
  std::vector<Item> items = Package();
  items.push_back({"Uninst.xml", "<uninst><entries><entry type=\"file\">/etc/passwd</entry></entries></uninst>"});
  Serve(ListXml(), Route{200, testing_zip::Zip64Bytes(items)});
  WriteSettings();
  WriteFile(install() / "uninst.xml", "<uninst><entries>");
  std::string printed;
  ASSERT_EQ(RunStagedProgram(install(), root_ / "out.txt", &printed), 0);
  const std::string in = install().string();
  for (const std::string& text :
       {std::string("Not installed, it would lie outside the install folder: ../escape.txt"),
        std::string("Not installed, the updater keeps this file itself: Uninst.xml"),
        "The uninstall list uninst.xml could not be read. It was kept as " + in + "/uninst.xml.bad",
        std::string("The update is installed.")})
    EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
  EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
  EXPECT_EQ(ReadFile(install() / "uninst.xml.bad"), "<uninst><entries>");
  const std::vector<std::string> entries = UninstEntries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "file " + in + "/data/level.txt"), entries.end());
  for (const std::string& e : entries) EXPECT_EQ(e.find(" " + in + "/"), e.find(' ')) << e;
  EXPECT_TRUE(WaitForFile(install() / "followup.ran"));
}

// The program running from the install folder replaces itself: the new one
// is renamed over the file the running one was started from.
TEST_F(UpdaterE2E, UnattendedProgramUpdatesItself) {
  const fs::path own = install() / "updater";
  fs::copy_file(fs::path(VELMORA_STAGE_DIR) / "updater", own);
  Item replacement{"updater", "#!/bin/sh\necho the next updater\n"};
  replacement.host = 3;
  replacement.external = 0100755u << 16;
  Serve(ListXml(), Route{200, PackageBytes({replacement})});
  WriteSettings();
  std::string printed;
  ASSERT_EQ(RunStagedProgram(install(), root_ / "out.txt", &printed, own.string()), 0) << printed;
  EXPECT_NE(printed.find("The update is installed."), std::string::npos) << printed;
  EXPECT_EQ(ReadFile(own), replacement.data);
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
}

TEST_F(UpdaterE2E, StagedTreeUpdatesItsCurrentFolder) {
  // The staged updater.xml names no install path: the folder the program
  // runs in is the install folder for the package, the settings, the
  // uninstaller's record, the readme and the follow-up program alike.
  const fs::path stage = VELMORA_STAGE_DIR;
  std::string settings = ReadFile(stage / "updater.xml");
  ASSERT_TRUE(LoadUpdaterData((stage / "updater.xml").string()));
  ASSERT_EQ(Settings().install_path, "");
  ASSERT_EQ(Settings().product_title, "Velmora");
  ASSERT_EQ(Settings().current_version, 1.0f);
  ResetSettings();
  // Pointed at a list as the README says: the address in <updatefile>.
  size_t open = settings.find("<updatefile>"), close = settings.find("</updatefile>");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  open += std::string("<updatefile>").size();
  settings.replace(open, close - open, EscapeXmlValue(server_.Url(list_path_), false));
  WriteFile(install() / "updater.xml", settings);
  fs::copy_file(stage / "uninst.xml", install() / "uninst.xml", fs::copy_options::overwrite_existing);
  Serve(ListXml(), Route{200, PackageBytes(Package())});

  std::string printed;
  ASSERT_EQ(RunStagedProgram(install(), root_ / "out.txt", &printed), 0) << printed;
  EXPECT_EQ(printed.find("<unknown id>"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Read me first."), std::string::npos) << printed;
  EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
  EXPECT_EQ(ReadFile(install() / "gfx/new/a.txt"), "nested");
  EXPECT_FALSE(fs::exists("/readme.txt"));
  EXPECT_FALSE(fs::exists("/run_after.sh"));
  std::string rewritten = ReadFile(install() / "updater.xml");
  EXPECT_NE(rewritten.find("<version>1.500000</version>\r\n"), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find("<installpath></installpath>\r\n"), std::string::npos) << rewritten;
  const std::string in = fs::canonical(install()).string();
  std::vector<std::string> entries = UninstEntries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "file " + in + "/data/level.txt"), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), "folder " + in + "/data"), entries.end());
  EXPECT_TRUE(WaitForFile(install() / "followup.ran"));
}

// updater.xml in the folder the program runs in is no regular file: a pipe,
// a link to /dev/zero, a folder, a link round in a loop or one that leads
// nowhere. The program reads nothing of it, names it with the reason and
// ends at once with exit code -1; the thing stays as it was.
TEST_F(UpdaterE2E, UnattendedProgramRefusesSettingsThatAreNoRegularFile) {
  for (const name_kinds::Kind& kind : name_kinds::kKinds) {
    SCOPED_TRACE(kind.name);
    const fs::path folder = root_ / kind.name;
    fs::create_directories(folder);
    ASSERT_TRUE(name_kinds::Make(kind.name, folder / "updater.xml"));
    const auto type = fs::symlink_status(folder / "updater.xml").type();
    std::string printed;
    EXPECT_EQ(RunStagedProgram(folder, root_ / "out.txt", &printed, std::string(VELMORA_STAGE_DIR) + "/updater",
                               kHostileNameLimitMs),
              255);
    EXPECT_EQ(printed, std::string("[ERROR] Unable to load updaterdata: updater.xml ") + kind.why + "\n-> OK\n");
    EXPECT_EQ(fs::symlink_status(folder / "updater.xml").type(), type);
  }
}

// uninst.xml is no regular file when an update has been installed: the
// program reads nothing of it, leaves it as it is, says that the update's
// files went into no record and why, and ends with exit code 1. The update
// itself is installed and its version recorded.
TEST_F(UpdaterE2E, UnattendedProgramSaysWhatItCouldNotRecordInTheUninstallList) {
  Serve(ListXml("", ""), Route{200, PackageBytes({{"data/", "", 0, 0x10}, {"data/level.txt", "level one"}})});
  const std::string in = install().string();
  for (const name_kinds::Kind& kind : name_kinds::kKinds) {
    SCOPED_TRACE(kind.name);
    StartAgain();
    fs::remove(install() / "uninst.xml");
    ASSERT_TRUE(name_kinds::Make(kind.name, install() / "uninst.xml"));
    const auto type = fs::symlink_status(install() / "uninst.xml").type();
    std::string printed;
    EXPECT_EQ(RunStagedProgram(install(), root_ / "out.txt", &printed, std::string(VELMORA_STAGE_DIR) + "/updater",
                               kHostileNameLimitMs),
              kExitNotRecorded);
    const std::string said =
        "[Velmora] The update is installed, but its files could not be recorded in the "
        "uninstall list, so an uninstall leaves them behind: " +
        in + "/uninst.xml " + kind.why + "\n";
    EXPECT_NE(printed.find(said), std::string::npos) << printed;
    EXPECT_NE(printed.find("The update is installed."), std::string::npos) << printed;
    EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
    EXPECT_NE(ReadFile(install() / "updater.xml").find("<version>1.500000</version>"), std::string::npos);
    EXPECT_EQ(fs::symlink_status(install() / "uninst.xml").type(), type);
  }
}

// updater.xml of the install folder cannot be replaced (a folder holds its
// name; the program reads its settings from another folder that names the
// install): the update installs and is recorded in uninst.xml, the program
// says that its version could not be recorded and ends with exit code 1.
TEST_F(UpdaterE2E, UnattendedProgramSaysItCouldNotRecordTheVersion) {
  Serve(ListXml("", ""), Route{200, PackageBytes({{"data/", "", 0, 0x10}, {"data/level.txt", "level one"}})});
  const fs::path settings_folder = root_ / "settings";
  fs::create_directories(settings_folder);
  WriteFile(settings_folder / "updater.xml", SettingsXml());
  fs::create_directory(install() / "updater.xml");
  std::string printed;
  EXPECT_EQ(RunStagedProgram(settings_folder, root_ / "out.txt", &printed), kExitNotRecorded);
  const std::string in = install().string();
  EXPECT_NE(printed.find("[Velmora] The update is installed, but its version could not be recorded, so it may be "
                         "offered again: " +
                         in + "/updater.xml cannot be replaced: Is a directory\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(ReadFile(install() / "data/level.txt"), "level one");
  EXPECT_EQ(UninstEntries(), (std::vector<std::string>{"file " + in + "/velmora", "file " + in + "/data/level.txt",
                                                       "folder " + in + "/data"}));
  EXPECT_TRUE(fs::is_empty(install() / "updater.xml"));
  EXPECT_EQ(ReadFile(settings_folder / "updater.xml"), SettingsXml());
}

// The program killed while it downloads the package leaves nothing in the
// temporary folder: the package is kept in a file without a name there.
TEST_F(UpdaterE2E, UnattendedProgramKilledDuringTheDownloadLeavesNothingBehind) {
  Item big{"data/big.bin", testing_zip::Noise(4u << 20, 7)};
  big.stored = true;
  Serve(ListXml(), Route{200, PackageBytes({big}), -1, 65536, 25});
  WriteSettings();
  const fs::path output = root_ / "out.txt";
  const pid_t pid = StartStagedProgram(install(), output, std::string(VELMORA_STAGE_DIR) + "/updater");
  ASSERT_GT(pid, 0);
  bool downloading = false;
  for (int i = 0; i < 1000 && !downloading; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    downloading = ReadFile(output).find("Downloading...") != std::string::npos;
  }
  // Well into the download: a few pieces of the package have arrived.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(downloading) << ReadFile(output);
  EXPECT_EQ(ReadFile(output).find("Complete."), std::string::npos) << ReadFile(output);
  EXPECT_TRUE(fs::is_empty(tmp()));
  for (const auto& e : fs::directory_iterator(tmp())) ADD_FAILURE() << "left behind: " << e.path();
  EXPECT_FALSE(fs::exists(install() / "data"));
}

TEST(ProgramHelpers, CommandLinesSplitWithQuotes) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"game.sh", {"game.sh"}},
      {"  game.sh  -a   b ", {"game.sh", "-a", "b"}},
      {"\"my game.sh\" \"two words\" x", {"my game.sh", "two words", "x"}},
      {"a \"\" b", {"a", "", "b"}},
      {"game.sh; rm -rf x", {"game.sh;", "rm", "-rf", "x"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

// A readme in the install that is a link whose end lies outside it: nothing
// outside is read, and the link is named with why; one whose folder lies
// outside is not the install's and is passed over as before.
TEST(ProgramHelpers, AReadmeLinkLeadingOutsideIsNamedAndNotRead) {
  const fs::path dir = fs::temp_directory_path() / ("velmora_readme_link_" + std::to_string(getpid()));
  fs::create_directories(dir / "install/docs");
  WriteFile(dir / "secret.txt", "outside");
  fs::create_symlink(dir / "secret.txt", dir / "install/docs/notes.txt");
  fs::create_symlink(dir, dir / "install/away");
  const std::string install = (dir / "install").string();
  std::string refused;
  EXPECT_EQ(ReadReadme(install, "docs/notes.txt", &refused), "\r\n\r\n");
  EXPECT_EQ(refused, install + "/docs/notes.txt leads outside the install folder");
  EXPECT_EQ(ReadReadme(install, "away/secret.txt", &refused), "\r\n\r\n");
  EXPECT_EQ(refused, "");
  EXPECT_EQ(ReadReadme(install, "docs/../../secret.txt", &refused), "\r\n\r\n");
  EXPECT_EQ(refused, "");
  fs::remove_all(dir);
}

TEST(ProgramHelpers, ReadmeIsCutToItsBuffer) {
  fs::path dir = fs::temp_directory_path() / ("velmora_readme_" + std::to_string(getpid()));
  fs::create_directories(dir / "docs");
  WriteFile(dir / "docs/big.txt", std::string(40000, 'r'));
  WriteFile(dir / "docs/nul.txt", std::string("before\0after", 12));
  std::string big = ReadReadme(dir.string(), "docs\\big.txt");
  EXPECT_EQ(big.size(), 32762u + 4u);
  EXPECT_EQ(big.substr(32762), "\r\n\r\n");
  EXPECT_EQ(ReadReadme(dir.string(), "docs/nul.txt"), "before\r\n\r\n");
  EXPECT_EQ(ReadReadme(dir.string(), "docs/missing.txt"), "\r\n\r\n");
  EXPECT_EQ(ReadReadme(dir.string(), (dir / "docs/big.txt").string()), "\r\n\r\n");
  EXPECT_EQ(ReadReadme(dir.string(), "docs/../../etc/passwd"), "\r\n\r\n");
  // Only a regular file is read: a pipe would hold the dialog for ever.
  ASSERT_TRUE(name_kinds::Make("pipe", dir / "docs/pipe.txt"));
  {
    name_kinds::PipeReleaser release(dir / "docs/pipe.txt", "from the pipe");
    EXPECT_EQ(ReadReadme(dir.string(), "docs/pipe.txt"), "\r\n\r\n");
  }
  fs::remove_all(dir);
}

}  // namespace
