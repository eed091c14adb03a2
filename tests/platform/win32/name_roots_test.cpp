// The folders names from data may lead into, and the one check that holds a
// name to them: slashes, relative names against the working folder recorded
// with the roots, the normal form, each root, and a root reached through a
// link above it in both its spellings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/name_roots.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class NameRootsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_roots::Clear();
    previous = fs::current_path();
    // The host names the working folder by its resolved spelling, so every
    // place the test expects is built on that one.
    base = fs::canonical(dir.path).string();
    fs::create_directories(dir.path / "real/install/gfx");
    fs::create_directories(dir.path / "real/other");
    fs::create_directories(dir.path / "data");
    fs::create_directories(dir.path / "work");
    // The install is reached through a link above it, as a folder moved to
    // another disk and linked back.
    fs::create_directory_symlink("real", dir.path / "link");
    fs::current_path(dir.path / "work");
  }
  void TearDown() override {
    name_roots::Clear();
    fs::current_path(previous);
  }
  struct Admitted {
    bool held;
    std::string place;
  };
  static Admitted Admit(const std::string& name) {
    Admitted a{false, "<none>"};
    a.held = name_roots::Admit(name.c_str(), &a.place);
    return a;
  }

  static std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  }

  TempDir dir{"velmora-roots"};
  fs::path previous;
  std::string base;
};

}  // namespace

TEST_F(NameRootsTest, NamesAreHeldByTheirNormalFormInsideEachRootInBothSpellings) {
  // The install given relative to the working folder and through the
  // link; the data folder absolute.
  name_roots::Add("../link/install");
  name_roots::Add(base + "/data");
  ASSERT_TRUE(name_roots::Any());
  const std::string install = base + "/link/install";
  const std::string resolved = base + "/real/install";
  EXPECT_EQ(name_roots::List(), (std::vector<std::string>{install, resolved, base + "/data"}));
  EXPECT_EQ(name_roots::WorkingFolder(), base + "/work");

  struct Case {
    std::string name;
    bool held;
    std::string place;  // what is handed to the host
  };
  const Case cases[] = {
      // Each root, and names below it.
      {install + "/gfx/a.xml", true, install + "/gfx/a.xml"},
      {base + "/data/options.dat", true, base + "/data/options.dat"},
      {install, true, install},
      // The install as the host spells it, through the link.
      {resolved + "/gfx/a.xml", true, resolved + "/gfx/a.xml"},
      {resolved, true, resolved},
      // Back slashes are folder separators.
      {install + "\\gfx\\a.xml", true, install + "/gfx/a.xml"},
      {"..\\data\\sfx\\a.wav", true, base + "/data/sfx/a.wav"},
      // Relative names are taken from the recorded working folder.
      {"../link/install/gfx/a.xml", true, install + "/gfx/a.xml"},
      {"a.xml", false, base + "/work/a.xml"},
      // The normal form: empty and "." parts go, ".." takes back a part.
      {install + "/./gfx//a.xml", true, install + "/gfx/a.xml"},
      {install + "/gfx/../../install/a.xml", true, install + "/a.xml"},
      {install + "/../other/a.xml", false, base + "/link/other/a.xml"},
      {resolved + "/../other/a.xml", false, base + "/real/other/a.xml"},
      {install + "/gfx/../../../data/a.wav", true, base + "/data/a.wav"},
      {base + "/data/../real/install/a.xml", true, resolved + "/a.xml"},
      // Above the top the host stays at the top.
      {Repeat("../", 64) + "etc/passwd", false, "/etc/passwd"},
      // A folder whose name only begins like a root's is not inside it.
      {install + "er/a.xml", false, install + "er/a.xml"},
      {base + "/datafile", false, base + "/datafile"},
      {base + "/link", false, base + "/link"},
      {"/etc/passwd", false, "/etc/passwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Admitted a = Admit(c.name);
    EXPECT_EQ(a.held, c.held);
    EXPECT_EQ(a.place, c.place);
    EXPECT_EQ(name_roots::Holds(c.place), c.held);
  }
  EXPECT_FALSE(name_roots::Admit(nullptr, nullptr));
  EXPECT_FALSE(name_roots::Admit("", nullptr));
}

TEST_F(NameRootsTest, RelativeNamesFollowTheWorkingFolderOnlyOnceToldItChanged) {
  name_roots::Add("../data");
  EXPECT_EQ(name_roots::List(), std::vector<std::string>{base + "/data"});
  ASSERT_EQ(0, ::chdir(base.c_str()));
  // Still the folder recorded with the roots.
  EXPECT_EQ(Admit("a.wav").place, base + "/work/a.wav");
  EXPECT_FALSE(Admit("data/a.wav").held);
  name_roots::WorkingFolderChanged();
  EXPECT_EQ(name_roots::WorkingFolder(), base);
  EXPECT_EQ(Admit("data/a.wav").place, base + "/data/a.wav");
  EXPECT_TRUE(Admit("data/a.wav").held);
  EXPECT_EQ(name_roots::PlaceOf("x/../y"), base + "/y");
  EXPECT_EQ(name_roots::PlaceOf("/elsewhere", "x\\y"), "/elsewhere/x/y");
}

TEST_F(NameRootsTest, WithoutRootsEveryNameIsTakenAsItStands) {
  name_roots::Add(base + "/data");
  name_roots::Clear();
  EXPECT_FALSE(name_roots::Any());
  EXPECT_TRUE(name_roots::List().empty());
  for (const char* name : {"/etc/passwd", "..\\..\\x.txt", "a/./b"}) {
    SCOPED_TRACE(name);
    const Admitted a = Admit(name);
    EXPECT_TRUE(a.held);
    std::string slashed = name;
    for (char& ch : slashed)
      if (ch == '\\') ch = '/';
    EXPECT_EQ(a.place, slashed);
  }
  EXPECT_TRUE(name_roots::Holds("/anywhere"));
  EXPECT_FALSE(name_roots::Admit("", nullptr));
  // An empty folder adds no root.
  name_roots::Add("");
  EXPECT_FALSE(name_roots::Any());
}

// The narrower rule for scripts: inside the given folder, whatever the ASCII
// case, taken as the roots take a name.
TEST_F(NameRootsTest, AdmitWithinIgnoresCaseAndTakesNamesAsTheRootsDo) {
  name_roots::Add(base + "/real/install");
  const std::string scripts = base + "/real/install/Scripts";
  struct Case {
    std::string name;
    bool within;
  };
  const Case cases[] = {
      {scripts + "/a.as", true},
      {base + "/real/install/scripts/A.AS", true},
      {"..\\real\\install\\SCRIPTS\\a.as", true},
      {scripts + "/../gfx/a.as", false},
      {scripts + "x/a.as", false},
      {base + "/real/install/a.as", false},
  };
  for (const Case& c : cases) EXPECT_EQ(name_roots::AdmitWithin(c.name.c_str(), scripts), c.within) << c.name;
  EXPECT_FALSE(name_roots::AdmitWithin(nullptr, scripts));
  EXPECT_FALSE(name_roots::AdmitWithin(scripts.c_str(), ""));
}
