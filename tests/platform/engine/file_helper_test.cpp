/*
 * Checks file handling against real files in a temporary folder: making, finding and deleting
 * them, completing and matching names, and opening streams inside a folder. The helper calls are
 * static and take plain paths, so those tests build a small tree with Touch and compare what comes
 * back. The stream test instead goes through the global Vision::File, whose list of data folders
 * outlives a test, so it empties that list before and after use.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/file_helper.h"
#include "platform/engine/file_stream.h"
#include "platform/engine/vision.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
// The temporary stream is closed at the end of the statement, so the one-byte file is complete on
// return. The parent folder must already exist, as a stream creates none.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

// Drops the folders but keeps the order, so comparing the result also checks the order of the
// paths.
std::vector<std::string> Names(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(fs::path(p).filename().string());
  return names;
}
}  // namespace

TEST(FileHelper, FoldersAreMadeTestedAndNeverDeletedAsFiles) {
  TempDir dir("velmora-fh");
  std::string cache = dir.File("data/Cache");
  EXPECT_FALSE(VFileHelper::ExistsDir(cache.c_str()));
  EXPECT_TRUE(VFileHelper::MkDir(cache.c_str()));
  EXPECT_TRUE(VFileHelper::ExistsDir(cache.c_str()));
  EXPECT_TRUE(VFileHelper::MkDir(cache.c_str()));  // already there
  // The folder is still empty, so a plain remove that accepts empty folders would succeed here;
  // false shows that folders are refused as such.
  EXPECT_FALSE(VFileHelper::Delete(cache.c_str()));
  EXPECT_TRUE(VFileHelper::ExistsDir(cache.c_str()));

  Touch(dir.path / "data/Cache/a.dat");
  std::string file = dir.File("data/Cache/a.dat");
  EXPECT_FALSE(VFileHelper::ExistsDir(file.c_str()));
  EXPECT_TRUE(VFileHelper::Exists(file.c_str()));
  EXPECT_TRUE(VFileHelper::Delete(file.c_str(), 0));
  EXPECT_FALSE(VFileHelper::Exists(file.c_str()));
  EXPECT_FALSE(VFileHelper::Delete(file.c_str(), 0));
  EXPECT_FALSE(VFileHelper::ExistsDir(nullptr));
  EXPECT_FALSE(VFileHelper::MkDir(""));
}

// Only a dot after the last slash or backslash counts, so "gfx.v2/terrain" still gains ".tex". A
// trailing dot is no extension, hence "name..tex", and an empty extension adds no dot.
TEST(FileHelper, AddExtensionOnlyWhenThereIsNone) {
  struct Case {
    const char* name;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"heightmap", ".tex", "heightmap.tex"},
      {"heightmap", "tex", "heightmap.tex"},
      {"heightmap.dds", ".tex", "heightmap.dds"},
      {"gfx.v2\\terrain", ".tex", "gfx.v2\\terrain.tex"},
      {"gfx.v2/terrain", ".tex", "gfx.v2/terrain.tex"},
      {"name.", ".tex", "name..tex"},
      {"name", "", "name"},
      {"", ".tex", ".tex"},
  };
  for (const auto& c : cases) EXPECT_EQ(VFileHelper::AddExtension(c.name, c.ext), c.expected) << c.name;
}

// A star may stand for nothing, as in "Cluster_.dat", while a question mark takes exactly one
// character. The long run of a's would keep a matcher that retries every split of its stars busy
// for very long.
TEST(FileHelper, PatternsMatchWholeNamesWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"Cluster_3x5.dat", "Cluster_*.dat", true},
      {"cluster_3x5.DAT", "Cluster_*.dat", true},
      {"Cluster_.dat", "Cluster_*.dat", true},
      {"Cluster_3x5.dat.bak", "Cluster_*.dat", false},
      {"xCluster_3x5.dat", "Cluster_*.dat", false},
      {"Cluster_3x5.da", "Cluster_*.dat", false},
      {"a.dat", "?.dat", true},
      {"ab.dat", "?.dat", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
      {"anything", "*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(VFileHelper::MatchesPattern(c.name, c.pattern), c.match) << c.name;
}

TEST(FileHelper, FindFilesStaysInsideItsFolder) {
  TempDir dir("velmora-fh");
  fs::create_directories(dir.path / "Cache/sub");
  Touch(dir.path / "Cache/Cluster_0x0.dat");
  Touch(dir.path / "Cache/Cluster_3x5.dat");
  Touch(dir.path / "Cache/Other.dat");
  Touch(dir.path / "Cache/sub/Cluster_1x1.dat");
  Touch(dir.path / "Cluster_9x9.dat");
  // A folder and a link whose names both match the pattern; neither may be listed.
  fs::create_directories(dir.path / "Cache/Cluster_dir.dat");
  fs::create_symlink(dir.path / "Cluster_9x9.dat", dir.path / "Cache/Cluster_link.dat");

  std::string cache = dir.File("Cache");
  // Directory order is unspecified, so this expects the names sorted.
  EXPECT_EQ(Names(VFileHelper::FindFiles(cache.c_str(), "Cluster_*.dat")),
            (std::vector<std::string>{"Cluster_0x0.dat", "Cluster_3x5.dat"}));
  EXPECT_EQ(VFileHelper::FindFiles(cache.c_str(), "Cluster_0x0.dat").front(), cache + "/Cluster_0x0.dat");
  for (const char* escaping : {"../Cluster_*.dat", "sub/Cluster_*.dat", "..\\*", "..", "."})
    EXPECT_TRUE(VFileHelper::FindFiles(cache.c_str(), escaping).empty()) << escaping;
  EXPECT_TRUE(VFileHelper::FindFiles(dir.File("missing").c_str(), "*").empty());

  // The list is complete before the first deletion, so the loop never walks a folder that is
  // changing.
  for (const auto& path : VFileHelper::FindFiles(cache.c_str(), "Cluster_*.dat")) VFileHelper::Delete(path.c_str());
  EXPECT_TRUE(fs::exists(dir.path / "Cache/Other.dat"));
  EXPECT_TRUE(fs::exists(dir.path / "Cache/sub/Cluster_1x1.dat"));
  EXPECT_TRUE(fs::exists(dir.path / "Cluster_9x9.dat"));
  EXPECT_FALSE(fs::exists(dir.path / "Cache/Cluster_3x5.dat"));
}

TEST(VisFileFolders, OpenAndCreateInsideAFolder) {
  TempDir dir("velmora-fh");
  fs::create_directories(dir.path / "data/Cache");
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory(dir.File("data").c_str());
  EXPECT_STREQ(Vision::File.GetDataDirectory(0), (dir.File("data") + "/").c_str());
  EXPECT_EQ(Vision::File.GetDataDirectory(1), nullptr);
  EXPECT_EQ(Vision::File.GetDataDirectory(-1), nullptr);

  std::string cache = dir.File("data/Cache");
  IVFileOutStream* out = Vision::File.Create("Cluster_3x5.dat", cache.c_str(), 0);
  ASSERT_NE(out, nullptr);
  out->Write("abc", 3);
  EXPECT_TRUE(out->Close());
  EXPECT_TRUE(fs::exists(dir.path / "data/Cache/Cluster_3x5.dat"));

  // The different case must still find the file, even on a file system that tells cases apart.
  IVFileInStream* in = Vision::File.Open("CLUSTER_3X5.DAT", cache.c_str());
  ASSERT_NE(in, nullptr);
  char buf[4] = {};
  // Four bytes are asked for and three exist; the untouched zero in buf then ends the string for
  // the next check.
  EXPECT_EQ(in->Read(buf, 4), 3u);
  EXPECT_STREQ(buf, "abc");
  in->Close();
  EXPECT_EQ(Vision::File.Open("Cluster_0x0.dat", cache.c_str()), nullptr);
  // Without a folder the data folders are searched.
  in = Vision::File.Open("Cache\\Cluster_3x5.dat");
  ASSERT_NE(in, nullptr);
  in->Close();
  Vision::File.RemoveAllDataDirectories();
}
