#include "updater/package_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/ui/dialogs_testing.h"
#include "platform/ui/message_queue.h"
#include "tests/updater/zip_builder.h"
#include "updater/package_install_testing.h"
#include "updater/progress_dialog.h"
#include "updater/updater_settings.h"
#include "updater/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using testing_zip::Item;

void Put(const fs::path& path, const std::string& bytes, fs::perms mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, mode);
}

// Every path below folder with its mode and, for files, its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string node = std::to_string(static_cast<unsigned>(e.symlink_status().permissions())) + ":";
    if (e.is_regular_file()) node += testing_zip::ReadFile(e.path().string());
    tree[fs::relative(e.path(), folder).string()] = node;
  }
  return tree;
}

class PackageInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    root_ = fs::temp_directory_path() / ("velmora_install_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    package_install_test::FailRename(0);
    fs::remove_all(root_);
    ResetSettings();
  }

  // An install over which the package replaces two files (one executable),
  // adds a file in a new folder two levels deep and makes a folder entry.
  fs::path FreshInstall() {
    const fs::path install = root_ / "install";
    fs::remove_all(install);
    fs::create_directories(install / "bin");
    Put(install / "data.txt", "old data\n", static_cast<fs::perms>(0644));
    Put(install / "bin/velmora", "#!/bin/sh\necho old\n", static_cast<fs::perms>(0755));
    return install;
  }

  PackageResult Install(const fs::path& install, const std::string& package) {
    ui::ScriptedBackend dialogs;
    ui::MessageQueue queue;  // owned by this thread: every call runs at once
    int32_t cancel = 0;
    cProgressDialog dialog(dialogs, queue, &cancel);
    dialog.Open();
    const std::atomic<bool> stop{false};
    PackageResult result = PackageResult::Damaged;
    if (ZipHandle* h = ZipOpenFromMemory(package.data(), static_cast<uint32_t>(package.size()), nullptr)) {
      ZipSetBaseFolder(h, install.c_str());
      result = InstallPackage(h, install.string(), dialog, stop);
      ZipClose(h);
    }
    dialog.End();
    return result;
  }

  fs::path root_;
};

// Whichever rename of the commit is refused, every file is put back as it
// was, with its mode, nothing of the package stays behind and nothing is
// recorded; with none refused the whole package is in place.
TEST_F(PackageInstall, ACommitThatFailsPartwayPutsEveryFileBack) {
  Item game{"bin/velmora", "#!/bin/sh\necho new\n", 3, 0100755u << 16};
  const std::string package = testing_zip::Zip64Bytes(
      {{"data.txt", "new data\n"}, game, {"extra/deeper/file.txt", "new file"}, {"other/", "", 0, 0x10}});
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE("rename " + std::to_string(n));
    const fs::path install = FreshInstall();
    const auto before = Snapshot(install);
    ResetSettings();
    package_install_test::FailRename(n);
    const PackageResult result = Install(install, package);
    if (package_install_test::CommitRenames() < n) {
      // Fewer renames than n: none failed.
      ASSERT_EQ(result, PackageResult::Installed);
      EXPECT_EQ(testing_zip::ReadFile((install / "data.txt").string()), "new data\n");
      EXPECT_EQ(testing_zip::ReadFile((install / "bin/velmora").string()), game.data);
      EXPECT_EQ(testing_zip::ReadFile((install / "extra/deeper/file.txt").string()), "new file");
      EXPECT_TRUE(fs::is_directory(install / "other"));
      EXPECT_EQ(Settings().installed_files.size(), 3u);
      break;
    }
    EXPECT_EQ(result, PackageResult::NotSaved);
    EXPECT_EQ(Snapshot(install), before);
    EXPECT_TRUE(Settings().installed_files.empty());
    EXPECT_TRUE(Settings().created_folders.empty());
  }
  // Two files moved aside and three put in place.
  EXPECT_EQ(n, 6);
}

// The modes an update leaves: a file it replaces keeps its own, whatever its
// entry gives (packers store 0644 for programs, 0600 for a mode of 0, or no
// Unix mode at all), so the game and the updater stay runnable; a new file
// takes its entry's permission bits, never set-id or sticky ones and always
// readable by its owner, or 0644 (0444 read-only) from an entry without them.
TEST_F(PackageInstall, AReplacedFileKeepsItsModeAndANewOneTakesItsEntrys) {
  constexpr uint32_t kUnix = 3, kDos = 0;
  struct Case {
    const char* name;
    uint32_t host, external;
    int existing;  // the mode of the file there before; -1: none
    unsigned mode;
  } cases[] = {
      {"bin/velmora", kUnix, 0100644u << 16, 0755, 0755},  // a program packed without execute bits
      {"updater", kUnix, 0100600u << 16, 0755, 0755},      // Python's writer for a mode of 0
      {"bin/tool", kDos, 0x21, 0755, 0755},                // read-only from Windows
      {"bin/helper", kUnix, 0100000u << 16, 0750, 0750},   // a mode of 0
      {"private.dat", kUnix, 0104777u << 16, 0600, 0600},  // no entry widens a file's mode
      {"new/plain.txt", kUnix, 0100644u << 16, -1, 0644},
      {"new/run.sh", kUnix, 0100755u << 16, -1, 0755},
      {"new/setid", kUnix, 0106755u << 16, -1, 0755},
      {"new/sticky", kUnix, 0101750u << 16, -1, 0750},
      {"new/setuid", kUnix, 0104755u << 16, -1, 0755},
      {"new/setgid", kUnix, 0102755u << 16, -1, 0755},
      {"new/sticky_all", kUnix, 0101777u << 16, -1, 0777},
      {"new/private", kUnix, 0100600u << 16, -1, 0600},
      {"new/others_only", kUnix, 0100044u << 16, -1, 0444},
      {"new/zero", kUnix, 0100000u << 16, -1, 0644},
      {"new/windows.txt", kDos, 0x20, -1, 0644},
      {"new/windows_read_only.txt", kDos, 0x21, -1, 0444},
  };
  const fs::path install = root_ / "install";
  fs::create_directories(install / "bin");
  std::vector<Item> items;
  for (const Case& c : cases) {
    items.push_back({c.name, std::string("new ") + c.name, c.host, c.external});
    if (c.existing >= 0) Put(install / c.name, "old", static_cast<fs::perms>(c.existing));
  }
  const std::string package = (root_ / "modes.zip").string();
  ASSERT_TRUE(testing_zip::Write(package, items));
  ASSERT_EQ(Install(install, testing_zip::ReadFile(package)), PackageResult::Installed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing_zip::ReadFile((install / c.name).string()), std::string("new ") + c.name);
    struct stat st;
    ASSERT_EQ(stat((install / c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << (st.st_mode & 07777);
  }
}

}  // namespace
