// The engine's lookup holds every name inside the install and data folders
// once the program has named them: relative names from any place it looks,
// absolute names, names that climb with "..", names through links. What
// climbs out is refused and named in the log, with the file that named it
// when a reader said so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/engine/file_stream.h"
#include "platform/engine/vision.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// What the stream of a name reads, or "-" when none opens.
std::string Read(const std::string& name) {
  IVFileInStream* in = VBase_GetFileStreamManager()->Open(name.c_str());
  if (!in) return "-";
  std::string text(static_cast<std::size_t>(in->GetSize()), '\0');
  in->Read(text.data(), text.size());
  in->Close();
  return text;
}

// An install with a data folder beside it and bait outside both; the
// program's current folder is the install, as the game's is.
class ConfinedLookup : public ::testing::Test {
 protected:
  TempDir dir{"velmora-confine"};
  fs::path install, data, outside;
  std::string oldCurrent;

  void SetUp() override {
    install = dir.path / "install";
    data = dir.path / "data";
    outside = dir.path / "outside";
    Put(install / "gfx/Logo.txt", "logo");
    Put(install / "campaign/m.xml", "mission");
    Put(data / "options.dat", "options");
    Put(outside / "bait.txt", "bait");
    Put(dir.path / "bait.txt", "bait above");
    Put(dir.path / "install2/x.txt", "sibling");
    // Links inside the install: one to the bait's folder, one to itself.
    fs::create_directory_symlink(outside, install / "gfx/link");
    fs::create_symlink("loop", install / "gfx/loop");
    oldCurrent = fs::current_path().string();
    fs::current_path(install);
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(install.c_str());
    Vision::File.AddDataDirectory((install / "gfx").c_str());
    Vision::File.AddRootDirectory(install.c_str());
    Vision::File.AddRootDirectory((data.string() + "/").c_str());
  }
  void TearDown() override {
    fs::current_path(oldCurrent);
    Vision::File.RemoveAllDataDirectories();
    Vision::File.RemoveAllRootDirectories();
  }
};

}  // namespace

TEST_F(ConfinedLookup, EachKindOfNameIsTakenInsideAndRefusedOutside) {
  const std::string up14 = [] {
    std::string s;
    for (int i = 0; i < 14; ++i) s += "../";
    return s;
  }();
  const struct Case {
    std::string name;
    const char* text;  // what opens; "-" for nothing
    bool refused;      // named in the log as leading outside
  } cases[] = {
      // Relative names: from the current folder and below each data folder,
      // with '\' and any case.
      {"gfx\\LOGO.txt", "logo", false},
      {"logo.txt", "logo", false},
      {"gfx/../campaign/m.xml", "mission", false},
      {"../campaign/m.xml", "mission", false},  // from the data folder gfx/
      {"../outside/bait.txt", "-", false},      // install/outside/ from gfx/: inside, not there
      {"../../outside/bait.txt", "-", true},
      {"..\\..\\outside\\bait.txt", "-", true},
      {up14 + outside.relative_path().string() + "/bait.txt", "-", true},
      // Absolute names: inside either root they open, elsewhere never.
      {(install / "gfx/Logo.txt").string(), "logo", false},
      {(data / "options.dat").string(), "options", false},
      {(install / "gfx/../campaign/m.xml").string(), "mission", false},
      {(install / "gfx/../../outside/bait.txt").string(), "-", true},
      {(outside / "bait.txt").string(), "-", true},
      {(dir.path / "install2/x.txt").string(), "-", true},  // shares the install's first letters only
      {"/", "-", true},
      {"/..", "-", true},
      {"gfx/../" + up14, "-", true},  // climbs to "/" itself
      // Through links: what was checked is what opens, and a loop ends.
      {"gfx/link/bait.txt", "bait", false},  // a link the install holds is the install's
      {"gfx/link/../bait.txt", "-", false},  // install/gfx/bait.txt, not the bait above the link
      {"gfx/loop/x.txt", "-", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineLogFile log;
    EXPECT_EQ(Read(c.name), c.text);
    EXPECT_EQ(Vision::File.IsInside(c.name.c_str()), !c.refused);
    const std::string line = "Name \"" + c.name + "\" is refused: it leads outside the install and data folders";
    EXPECT_EQ(log.Count(line), c.refused ? 1 : 0) << log.Text();
    // A loop on the way is no way outside, but is named for what it is.
    const bool loop = c.name == "gfx/loop/x.txt";
    EXPECT_EQ(log.Count("is a link that leads round in a loop"), loop ? 1 : 0) << log.Text();
    EXPECT_EQ(log.Count("is refused"), c.refused || loop ? 1 : 0) << log.Text();
  }
}

// A reader names the file that named what it opens; scopes nest, and the
// innermost one is named.
TEST_F(ConfinedLookup, ARefusalNamesTheFileThatNamedIt) {
  EngineLogFile log;
  {
    const VisFileNamingScope country("gfx/screens/menu/countries/land.xml");
    EXPECT_TRUE(Vision::File.FindExisting("../../x.png").empty());
    {
      const VisFileNamingScope def("gfx/screens/menu/countries/land_over.def");
      EXPECT_FALSE(Vision::File.Admit("/etc/passwd"));
    }
    EXPECT_FALSE(Vision::File.Admit("../../y.png"));
  }
  EXPECT_FALSE(Vision::File.Admit("../../z.png"));
  EXPECT_TRUE(Vision::File.Admit("gfx/any.png"));
  const std::string tail = " is refused: it leads outside the install and data folders";
  EXPECT_EQ(log.Count("Name \"../../x.png\" in \"gfx/screens/menu/countries/land.xml\"" + tail), 1) << log.Text();
  EXPECT_EQ(log.Count("Name \"/etc/passwd\" in \"gfx/screens/menu/countries/land_over.def\"" + tail), 1) << log.Text();
  EXPECT_EQ(log.Count("Name \"../../y.png\" in \"gfx/screens/menu/countries/land.xml\"" + tail), 1) << log.Text();
  EXPECT_EQ(log.Count("Name \"../../z.png\"" + tail), 1) << log.Text();
  EXPECT_EQ(log.Count("is refused"), 4) << log.Text();
}

// What stands at a place in the search list but is no file (a pipe, a
// device, a folder, a broken link) does not hide the file at a later place;
// where no place holds the file, the first such thing is named once, with
// what it is, and the stream's errno says it, however often it is asked
// for. Nothing waits on the pipe.
TEST_F(ConfinedLookup, WhatIsNoFileIsPassedOverAndNamedWhereNothingElseIs) {
  Put(install / "gfx/shadowed.txt", "found below");
  fs::create_directory(install / "shadowed.txt");
  ASSERT_EQ(::mkfifo((install / "fifo.txt").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", install / "gfx/zero.txt");
  fs::create_directory(install / "gfx/folder.txt");
  fs::create_symlink("gone.txt", install / "gfx/dangling.txt");
  const struct {
    const char* name;
    const char* text;
    fs::path place;  // named there; empty: nothing named
    const char* reason;
    int error;
  } cases[] = {
      {"shadowed.txt", "found below", {}, nullptr, 0},
      {"fifo.txt", "-", install / "fifo.txt", "it is not a regular file", EINVAL},
      {"zero.txt", "-", install / "gfx/zero.txt", "it is not a regular file", EINVAL},
      {"folder.txt", "-", install / "gfx/folder.txt", "it is a folder", EISDIR},
      {"dangling.txt", "-", install / "gfx/dangling.txt", "it is a link that leads nowhere", ENOENT},
      {"missing.txt", "-", {}, nullptr, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineLogFile log;
    for (int again = 0; again < 3; ++again) {
      EXPECT_EQ(Read(c.name), c.text);
      errno = 0;
      IVFileInStream* in = VBase_GetFileStreamManager()->Open(c.name);
      if (in) in->Close();
      if (c.error) {
        EXPECT_EQ(errno, c.error);
      }
    }
    if (c.reason) {
      EXPECT_EQ(log.Count("File \"" + c.place.string() + "\" is refused: " + c.reason), 1) << log.Text();
    }
    EXPECT_EQ(log.Count("is refused"), c.reason ? 1 : 0) << log.Text();
  }
}

// A file whose names are asked for again and again (a terrain's model
// table, once per placed object) says each refused name once: its scopes
// share what they said, on any thread, until the reader forgets it for a new
// load. Another file, and a file read in plain scopes, say every refusal.
TEST_F(ConfinedLookup, AScopeOfAFileThatSaysEachNameOnce) {
  EngineLogFile log;
  auto ask = [](const char* file, VisFileNamingScope::Saying saying, const char* name) {
    const VisFileNamingScope scope(file, saying);
    EXPECT_TRUE(Vision::File.FindExisting(name).empty());
    EXPECT_FALSE(Vision::File.Admit(name));
  };
  constexpr auto kOnce = VisFileNamingScope::kOncePerName;
  constexpr auto kEvery = VisFileNamingScope::kEveryTime;
  for (int i = 0; i < 3; ++i) ask("t.PCTerrain", kOnce, "/etc/a.v3o");
  ask("t.PCTerrain", kOnce, "/etc/b.v3o");
  std::thread([&] { ask("t.PCTerrain", kOnce, "/etc/a.v3o"); }).join();
  ask("u.PCTerrain", kOnce, "/etc/a.v3o");
  for (int i = 0; i < 2; ++i) ask("s.xml", kEvery, "/etc/a.v3o");
  {
    // A plain scope inside says every time.
    const VisFileNamingScope outer("t.PCTerrain", kOnce);
    ask("inner.def", kEvery, "/etc/a.v3o");
  }
  const std::string tail = "\" is refused: it leads outside the install and data folders";
  EXPECT_EQ(log.Count("Name \"/etc/a.v3o\" in \"t.PCTerrain" + tail), 1) << log.Text();
  EXPECT_EQ(log.Count("Name \"/etc/b.v3o\" in \"t.PCTerrain" + tail), 1) << log.Text();
  EXPECT_EQ(log.Count("Name \"/etc/a.v3o\" in \"u.PCTerrain" + tail), 1) << log.Text();
  EXPECT_EQ(log.Count("Name \"/etc/a.v3o\" in \"s.xml" + tail), 4) << log.Text();
  EXPECT_EQ(log.Count("Name \"/etc/a.v3o\" in \"inner.def" + tail), 2) << log.Text();
  EXPECT_EQ(log.Count("is refused"), 9) << log.Text();
  // Loaded anew, the file says its names again, once.
  VisFileNamingScope::ForgetSaid("t.PCTerrain");
  for (int i = 0; i < 2; ++i) ask("t.PCTerrain", kOnce, "/etc/a.v3o");
  ask("u.PCTerrain", kOnce, "/etc/a.v3o");  // another file's are kept
  EXPECT_EQ(log.Count("Name \"/etc/a.v3o\" in \"t.PCTerrain" + tail), 2) << log.Text();
  EXPECT_EQ(log.Count("Name \"/etc/a.v3o\" in \"u.PCTerrain" + tail), 1) << log.Text();
}

// A name the engine reads from a folder the program gives (the terrain's
// cache in the data folder) is held like any other.
TEST_F(ConfinedLookup, AFolderGivenByTheProgramHoldsItsNames) {
  Put(data / "cache/c1.dat", "cached");
  for (const auto& [name, opens] : {std::pair{"c1.dat", true}, std::pair{"../../outside/bait.txt", false}}) {
    IVFileInStream* in = Vision::File.Open(name, (data / "cache").c_str());
    EXPECT_EQ(in != nullptr, opens) << name;
    if (in) in->Close();
  }
}

// Without roots (tools, and tests over folders of their own) names are
// taken as they stand.
TEST(Lookup, WithoutRootsNamesAreTakenAsTheyStand) {
  TempDir dir;
  Put(dir.path / "outside/bait.txt", "bait");
  Vision::File.RemoveAllRootDirectories();
  EXPECT_EQ(Read((dir.path / "outside/bait.txt").string()), "bait");
  EXPECT_TRUE(Vision::File.IsInside("/anywhere"));
}
