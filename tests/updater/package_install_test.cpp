#include "updater/package_install.h"

#include <gtest/gtest.h>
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

}  // namespace
