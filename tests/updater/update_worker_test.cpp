/*
 * Checks how an update is picked from a product list, how the download question is worded, which
 * new folders are recorded and how a file's digest is given. Lists are built as XML text and
 * parsed with TinyXML, so the choice runs on real elements. Settings are shared by the whole
 * program, so tests that touch them reset them before and after. Files go under temporary names
 * holding the process id, which keeps parallel runs apart.
 */
#include "updater/update_worker.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "updater/updater_data.h"
#include "updater/updater_settings.h"

namespace {

namespace fs = std::filesystem;

// A null leaves the element out, which differs from a "from" of "0": that one offers a full update
// to whatever version is installed.
struct Offer {
  const char* title;
  const char* from;  // null: no "from"
  const char* to;    // null: no "to"
};

// Numbers the update files u0, u1 and so on in list order, so a test can tell which product was
// chosen. Texts go in unescaped and must hold no markup characters.
std::string ListXml(const char* root, const std::vector<Offer>& offers) {
  std::string xml = std::string("<") + root + ">";
  int n = 0;
  for (const Offer& o : offers) {
    xml += "<product><title>" + std::string(o.title) + "</title><version>";
    if (o.from) xml += std::string("<from>") + o.from + "</from>";
    if (o.to) xml += std::string("<to>") + o.to + "</to>";
    xml += "</version><updatefile>u" + std::to_string(n++) + "</updatefile></product>";
  }
  return xml + "</" + root + ">";
}

// An offer whose "from" equals the installed version beats a full one wherever it stands in the
// list; among equals the first wins.
TEST(ChooseUpdate, Table) {
  struct Case {
    const char* name;
    // Kept as float on purpose: 1.1 read as a double does not equal 1.1f, so an exact match on
    // "1.1" depends on comparing at float precision.
    float installed;
    std::vector<Offer> offers;
    int chosen;  // index of the product, -1 none
    // Stays at the installed version when nothing is chosen or the chosen product has no "to".
    float target;
  } cases[] = {
      {"exact beats full", 1.0f, {{"Velmora", "0", "2.0"}, {"Velmora", "1.0", "1.5"}}, 1, 1.5f},
      {"exact beats full in any order", 1.0f, {{"Velmora", "1.0", "1.5"}, {"Velmora", "0", "2.0"}}, 0, 1.5f},
      {"no fit", 1.5f, {{"Velmora", "1.0", "2.0"}}, -1, 1.5f},
      {"first of equals", 1.0f, {{"Velmora", "1.0", "1.2"}, {"Velmora", "1.0", "1.3"}}, 0, 1.2f},
      {"title case blind", 1.0f, {{"VELMORA", "1.0", "1.1"}}, 0, 1.1f},
      {"other product", 1.0f, {{"Other", "1.0", "1.1"}}, -1, 1.0f},
      {"full update only", 3.0f, {{"Velmora", "0", "4"}}, 0, 4.0f},
      {"stored float 1.1", 1.1f, {{"Velmora", "1.1", "1.2"}}, 0, 1.2f},
      {"no from", 1.0f, {{"Velmora", nullptr, "1.2"}}, -1, 1.0f},
      {"no to keeps the target", 1.0f, {{"Velmora", "1.0", nullptr}}, 0, 1.0f},
      {"later exact after full",
       2.0f,
       {{"Velmora", "0", "3"}, {"Other", "2", "9"}, {"velmora", "2.0", "2.5"}},
       2,
       2.5f},
      // The target is the chosen product's own "to", never one of a beaten candidate.
      {"exact without to after full", 1.0f, {{"Velmora", "0", "2.0"}, {"Velmora", "1.0", nullptr}}, 1, 1.0f},
      {"exact without to after other exact", 1.0f, {{"Velmora", "1.0", nullptr}, {"Velmora", "1.0", "3.0"}}, 0, 1.0f},
  };
  for (const Case& c : cases) {
    // The choice must not depend on which of the two root names the list uses.
    for (const char* root : {"update", "updater"}) {
      // Owns the element that ChooseUpdate returns, so it has to outlive the checks on it.
      TiXmlDocument doc;
      doc.Parse(ListXml(root, c.offers).c_str());
      ASSERT_FALSE(doc.Error()) << c.name;
      // Seeded with the installed version, since a choice without a "to" leaves it alone.
      float target = c.installed;
      const TiXmlElement* chosen = ChooseUpdate(doc.RootElement(), "Velmora", c.installed, &target);
      if (c.chosen < 0) {
        EXPECT_EQ(chosen, nullptr) << c.name;
      } else {
        ASSERT_NE(chosen, nullptr) << c.name;
        EXPECT_EQ(std::string(chosen->FirstChildElement("updatefile")->GetText()), "u" + std::to_string(c.chosen))
            << c.name;
      }
      EXPECT_EQ(target, c.target) << c.name;
    }
  }
}

TEST(DownloadQuestion, VersionsAndSizeAreFormatted) {
  // Trailing zeros go, and a point with nothing after it goes with them.
  struct Case {
    // Only zeros after the point may go: 10.0 becomes "10", not "1", and 1.05 keeps its inner
    // zero.
    float version;
    const char* text;
  } cases[] = {{2.5f, "2.5"}, {2.0f, "2"},     {1.1f, "1.1"},    {0.0f, "0"},
               {10.0f, "10"}, {1.05f, "1.05"}, {100.5f, "100.5"}};
  for (const Case& c : cases) EXPECT_EQ(FormatVersion(c.version), c.text) << c.text;
  // 3670016 / (1024 x 1024) = 3.5, always written with two decimals.
  EXPECT_EQ(FormatSize(3670016), "3.50");
  EXPECT_EQ(FormatSize(0), "0.00");
  ResetSettings();
  // %PRODUCT% stands twice to show that every occurrence is filled, not just the first.
  Settings().language = {{"UPDATE_ACCEPT", "%PRODUCT% %VERSIONFROM% -> %VERSIONTO% (%FILESIZE% MB) %PRODUCT%"}};
  EXPECT_EQ(DownloadQuestion("Velmora", 1.0f, 1.5f, 3670016), "Velmora 1 -> 1.5 (3.50 MB) Velmora");
  // Placeholders are filled in order: a title holding a later one gets it filled too.
  EXPECT_EQ(DownloadQuestion("V%VERSIONTO%", 1.0f, 1.5f, 0), "V1.5 1 -> 1.5 (0.00 MB) V1.5");
  ResetSettings();
}

TEST(CreateDirectoryRecursive, CreatesParentsFirstAndRecordsOnlyNewOnes) {
  ResetSettings();
  fs::path base = fs::temp_directory_path() / ("velmora_mkdir_" + std::to_string(getpid()));
  // Folders left by an earlier run with the same process id would already exist and so go
  // unrecorded.
  fs::remove_all(base);
  fs::create_directories(base / "have");
  EXPECT_TRUE(CreateDirectoryRecursive((base / "have").string()));
  // A folder that was there before counts as success but is not recorded as created.
  EXPECT_TRUE(Settings().created_folders.empty());
  // The closing slash must not add a third record; x is recorded before y, parent first.
  EXPECT_TRUE(CreateDirectoryRecursive((base / "have/x/y/").string()));
  EXPECT_EQ(Settings().created_folders,
            (std::vector<std::string>{(base / "have/x").string(), (base / "have/x/y").string()}));
  EXPECT_TRUE(fs::is_directory(base / "have/x/y"));
  std::ofstream((base / "file").string()) << "x";
  // A regular file in the middle of the path cannot hold a folder, so the call fails.
  EXPECT_FALSE(CreateDirectoryRecursive((base / "file/sub").string()));
  fs::remove_all(base);
  ResetSettings();
}

TEST(FileSha256, KnownDigest) {
  fs::path p = fs::temp_directory_path() / ("velmora_sha_" + std::to_string(getpid()));
  // The temporary stream closes at the end of this statement, so the three bytes are written out
  // before the digest is taken.
  std::ofstream(p.string()) << "abc";
  // The published SHA-256 example for "abc", expected in lower-case hex.
  EXPECT_EQ(FileSha256(p.string()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  fs::remove(p);
  // A file that cannot be opened gives an empty string, which equals no real digest of 64 digits.
  EXPECT_EQ(FileSha256(p.string()), "");
}

}  // namespace
