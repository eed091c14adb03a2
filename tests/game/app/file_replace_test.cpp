#include "game/app/file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

TEST(SaveReplacing, TheOldFileStaysWholeUntilTheNewOneIsComplete) {
  TempDir dir;
  const fs::path target = dir.path / "controls.map";
  std::ofstream(target, std::ios::binary) << "old bindings";

  // A writer that stops part way (a full disk) leaves the old file and no
  // temporary file behind.
  EXPECT_FALSE(SaveReplacing(target.c_str(), [&](const char* temp) {
    EXPECT_EQ(fs::path(temp).parent_path(), dir.path);  // same folder: the rename cannot cross disks
    EXPECT_EQ(Contents(target), "old bindings");
    std::ofstream(temp, std::ios::binary) << "new";
    return false;
  }));
  EXPECT_EQ(Contents(target), "old bindings");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"controls.map"});

  EXPECT_TRUE(SaveReplacing(target.c_str(), [](const char* temp) {
    std::ofstream(temp, std::ios::binary) << "new bindings";
    return true;
  }));
  EXPECT_EQ(Contents(target), "new bindings");
  EXPECT_EQ(Names(dir.path), std::vector<std::string>{"controls.map"});

  // A first save creates the file.
  EXPECT_TRUE(SaveReplacing((dir.path / "fresh").c_str(), [](const char* temp) {
    std::ofstream(temp, std::ios::binary) << "x";
    return true;
  }));
  EXPECT_EQ(Contents(dir.path / "fresh"), "x");
  EXPECT_FALSE(SaveReplacing((dir.path / "no/such/folder/x").c_str(), [](const char*) { return true; }));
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
