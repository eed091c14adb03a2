/*
 * Drives the path builders against a temporary folder tree. The fixture points the program's own
 * file name and two XDG variables into that tree and resets the path module, and the cases then
 * compare the returned text and look on disk for the folders it names. Folder lookup happens after
 * the reset, on demand, which is why a case can still switch on shell folder failure in its body
 * and get the fallback folders.
 */
#include "game/app/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/files.h"
#include "platform/win32/files_testing.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "install" / "bin");
    win32_files::SetModuleFileName((root / "install" / "bin" / "velmora").string());
    setenv("XDG_DATA_HOME", (root / "appdata").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (root / "pictures").c_str(), 1);
    win32_files::SetShellFolderFailure(false);
    app_paths::ResetForTests();
    char cwd[4096];
    // Asking for the install folder changes the current directory to it, so the old one is kept
    // here and restored before the tree is removed.
    oldCwd = getcwd(cwd, sizeof cwd);
  }
  void TearDown() override {
    if (chdir(oldCwd.c_str()) != 0) {
    }
    win32_files::SetModuleFileName("");
    win32_files::SetShellFolderFailure(false);
    app_paths::ResetForTests();
  }
  TempDir rootDir{"velmora-paths"};  // removed after TearDown
  // Members are initialised in order of declaration, so this must stay below rootDir.
  fs::path root = rootDir.path;
  std::string oldCwd;
};
}  // namespace

TEST_F(PathsTest, InstallFolderIsTheParentOfTheProgramFolderAndBecomesCurrent) {
  std::string expected = (root / "install").string() + "/";
  EXPECT_EQ(std::string(InstallPath()), expected);
  // Only the separators change; the extension passes through as given.
  EXPECT_EQ(std::string(InstallPath("bin\\s_Marimba.dll")), expected + "bin/s_Marimba.dll");
  EXPECT_EQ(fs::current_path(), fs::path(root / "install"));
}

TEST_F(PathsTest, DataAndImagesFoldersAreCreatedBelowTheShellFolders) {
  EXPECT_EQ(std::string(DataPath("options.dat")), (root / "appdata/Tumblewick/KAVEN/options.dat").string());
  EXPECT_TRUE(fs::is_directory(root / "appdata/Tumblewick/KAVEN"));
  EXPECT_EQ(std::string(ImagesPath("Shots/")), (root / "pictures/KAVEN/Shots/").string());
  EXPECT_TRUE(fs::is_directory(root / "pictures/KAVEN"));
}

TEST_F(PathsTest, FailedShellFoldersFallBackToTheInstallFolder) {
  win32_files::SetShellFolderFailure(true);
  EXPECT_EQ(std::string(DataPath("x")), (root / "install/_data/x").string());
  EXPECT_EQ(std::string(ImagesPath("y")), (root / "install/_images/y").string());
  EXPECT_TRUE(fs::is_directory(root / "install/_data"));
  EXPECT_TRUE(fs::is_directory(root / "install/_images"));
}

TEST_F(PathsTest, ResultsLiveInARingOfSixteen) {
  const char* first = DataPath("a");
  std::string firstText = first;
  // Calls 2 to 16 take the other fifteen slots, so call 17 comes back to the first pointer and
  // overwrites its text.
  for (int i = 0; i < 15; ++i) EXPECT_NE(DataPath("b"), first);
  EXPECT_STREQ(first, firstText.c_str());  // still intact after 15 more calls
  const char* seventeenth = DataPath("c");
  EXPECT_EQ(seventeenth, first);
  // The rings are per builder.
  const char* install = InstallPath("z");
  EXPECT_NE(install, first);
}

TEST_F(PathsTest, BackslashesInResultsBecomeSlashes) {
  EXPECT_EQ(std::string(DataPath("slots\\autosave.savegame")),
            (root / "appdata/Tumblewick/KAVEN/slots/autosave.savegame").string());
}

TEST_F(PathsTest, APathTooLongForTheBufferIsEmptyNotCut) {
  // A cut path could name some other file, so the builder answers with an empty string instead.
  std::string suffix(300, 'x');
  EXPECT_STREQ(DataPath(suffix.c_str()), "");
  // The next result is whole again.
  EXPECT_EQ(std::string(DataPath("ok")), (root / "appdata/Tumblewick/KAVEN/ok").string());
}
