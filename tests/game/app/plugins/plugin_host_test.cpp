#include "game/app/plugin_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "platform/win32/files.h"
#include "platform/win32/files_testing.h"
#include "platform/win32/name_gate_testing.h"
#include "platform/win32/name_roots.h"
#include "platform/engine/vision.h"
#include "plugins/api/file_interface.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/name_kinds.h"

namespace fs = std::filesystem;

namespace {
// An install tree whose bin/ holds the plug-ins a case asks for.
class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "bin");
    win32_files::SetModuleFileName((root / "bin/velmora").string());
    app_paths::ResetForTests();
    setenv("VELMORA_FAKE_PLUGIN_LOG", (root / "log.txt").c_str(), 1);
    g_App.m_bSoundMultithread = false;
  }
  void TearDown() override {
    unsetenv("VELMORA_FAKE_PLUGIN_LOG");
    win32_files::SetModuleFileName("");
    app_paths::ResetForTests();
  }
  void Install(const std::string& from, const char* as) { fs::copy_file(from, root / "bin" / as); }
  static std::string Fake(const char* name) { return std::string(FAKE_PLUGIN_DIR) + "/" + name + ".so"; }
  static std::string Real(const char* name) { return std::string(VELMORA_STAGE_DIR) + "/bin/" + name + ".so"; }
  std::string Log() {
    std::ifstream in(root / "log.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  TempDir rootDir{"velmora-plugins"};  // removed after TearDown
  fs::path root = rootDir.path;
};
}  // namespace

TEST_F(PluginHostTest, AllThreeLoadAndSoundHearsTheThreadSwitch) {
  Install(Fake("fake_sound_ok"), "s_Marimba.so");
  Install(Real("f_Canopy"), "f_Canopy.so");
  Install(Fake("fake_input_ok"), "i_Tessel.so");
  g_App.m_bSoundMultithread = true;
  EXPECT_TRUE(LoadPlugins());
  EXPECT_NE(g_App.m_pSoundInterface, nullptr);
  EXPECT_NE(g_App.m_pFileInterface, nullptr);
  EXPECT_NE(g_App.m_pInputInterface, nullptr);
  EXPECT_TRUE(UnloadPlugins());
  EXPECT_EQ(Log(),
            "fake_sound_ok GetInterface\nfake_sound_ok Init threaded\n"
            "fake_input_ok GetInterface\nfake_input_ok Init\n"
            "fake_input_ok Shutdown\nfake_sound_ok Shutdown\n");
}

TEST_F(PluginHostTest, AMissingFilePluginFailsButTheOthersAreStillUpAndShutDownInOrder) {
  Install(Fake("fake_sound_ok"), "s_Marimba.so");
  Install(Fake("fake_input_ok"), "i_Tessel.so");
  EXPECT_FALSE(LoadPlugins());
  EXPECT_EQ(g_App.m_pFileInterface, nullptr);
  EXPECT_NE(g_App.m_pSoundInterface, nullptr);
  EXPECT_NE(g_App.m_pInputInterface, nullptr);
  UnloadPlugins();
  EXPECT_EQ(Log(),
            "fake_sound_ok GetInterface\nfake_sound_ok Init\nfake_input_ok GetInterface\nfake_input_ok Init\n"
            "fake_input_ok Shutdown\nfake_sound_ok Shutdown\n");
}

TEST_F(PluginHostTest, FailingInitIsShutDownAtOnceAndCountsAsMissing) {
  Install(Fake("fake_sound_fails"), "s_Marimba.so");
  Install(Real("f_Canopy"), "f_Canopy.so");
  Install(Fake("fake_input_fails"), "i_Tessel.so");
  EXPECT_FALSE(LoadPlugins());
  EXPECT_EQ(g_App.m_pSoundInterface, nullptr);
  EXPECT_EQ(g_App.m_pInputInterface, nullptr);
  EXPECT_NE(g_App.m_pFileInterface, nullptr);
  UnloadPlugins();
  // Nothing more is shut down at the end: the failed ones were at once.
  EXPECT_EQ(Log(),
            "fake_sound_fails GetInterface\nfake_sound_fails Init\nfake_sound_fails Shutdown\n"
            "fake_input_fails GetInterface\nfake_input_fails Init\nfake_input_fails Shutdown\n");
}

TEST_F(PluginHostTest, ALibraryWithoutTheExportCountsAsMissing) {
  Install(Fake("fake_sound_noexport"), "s_Marimba.so");
  Install(Real("f_Canopy"), "f_Canopy.so");
  Install(Fake("fake_input_ok"), "i_Tessel.so");
  EXPECT_FALSE(LoadPlugins());
  EXPECT_EQ(g_App.m_pSoundInterface, nullptr);
  EXPECT_NE(g_App.m_hPluginModules[PLUGIN_SOUND], nullptr);  // loaded, then unloaded at the end
  UnloadPlugins();
  EXPECT_EQ(Log(), "fake_input_ok GetInterface\nfake_input_ok Init\nfake_input_ok Shutdown\n");
}

// The file plug-in keeps its own copy of the roots' registry: the host hands
// it the roots it named, so the plug-in holds names to the same folders as
// the engine's lookup. A file plug-in that cannot take them is not used.
TEST_F(PluginHostTest, TheFilePlugInIsHandedTheRootsAndOneThatCannotTakeThemIsNotUsed) {
  Install(Fake("fake_sound_ok"), "s_Marimba.so");
  Install(Real("f_Canopy"), "f_Canopy.so");
  Install(Fake("fake_input_ok"), "i_Tessel.so");
  TempDir outside("velmora-bait");
  std::ofstream(outside.path / "bait.txt") << "bait";
  std::ofstream(root / "inside.txt") << "inside";
  name_roots::Add(root.string());
  ASSERT_TRUE(LoadPlugins());
  cFileInterface* files = g_App.m_pFileInterface;
  ASSERT_NE(files, nullptr);
  EXPECT_TRUE(files->FileExists((root / "inside.txt").c_str()));
  EXPECT_FALSE(files->FileExists((outside.path / "bait.txt").c_str()));
  EXPECT_FALSE(files->FileExists((root / ".." / outside.path.filename() / "bait.txt").c_str()));
  UnloadPlugins();

  fs::remove(root / "bin/f_Canopy.so");
  Install(Fake("fake_sound_ok"), "f_Canopy.so");
  EXPECT_FALSE(LoadPlugins());
  EXPECT_EQ(g_App.m_pFileInterface, nullptr);
  UnloadPlugins();
}

// The file plug-in says what it refuses for its kind through the host's
// gate: a pipe in a file's place is named in the engine's log once, whether
// the plug-in or the engine's lookup met it, and however often.
TEST_F(PluginHostTest, TheFilePlugInNamesWhatIsNoFileThroughTheHost) {
  Install(Fake("fake_sound_ok"), "s_Marimba.so");
  Install(Real("f_Canopy"), "f_Canopy.so");
  Install(Fake("fake_input_ok"), "i_Tessel.so");
  const std::string pipe = (root / "pipe.dat").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  name_roots::Add(root.string());
  ASSERT_TRUE(LoadPlugins());
  cFileInterface* files = g_App.m_pFileInterface;
  ASSERT_NE(files, nullptr);
  EngineLogFile log;
  const std::string line = "File \"" + pipe + "\" is refused: it is not a regular file";
  for (int again = 0; again < 2; ++again) {
    EXPECT_FALSE(files->FileExists(pipe.c_str()));
    EXPECT_EQ(files->Open(pipe.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING), 0u);
  }
  EXPECT_EQ(log.Count(line), 1) << log.Text();
  // The engine's lookup has it said already.
  EXPECT_TRUE(Vision::File.FindExisting(pipe.c_str()).empty());
  EXPECT_EQ(log.Count("is refused"), 1) << log.Text();
  UnloadPlugins();
}

namespace {
// What can stand at a library's name in place of the file, and how the log
// says it.
struct LibraryKind {
  const char* kind;  // as name_kinds::Make makes it
  const char* reason;
};
const LibraryKind kLibraryKinds[] = {
    {"pipe", "it is not a regular file"},
    {"link to /dev/zero", "it is not a regular file"},
    {"folder", "it is a folder"},
    {"dangling link", "it is a link that leads nowhere"},
    {"link loop", "it is a link that leads round in a loop"},
};
}  // namespace

// A plug-in's name that leads to no file is refused before the loader
// opens it: nothing waits on a pipe or reads a device. It is named once in
// the engine's log, and loading goes on as for a plug-in that is missing.
TEST_F(PluginHostTest, APlugInThatIsNoFileIsNamedAndCountsAsMissing) {
  struct Slot {
    const char* file;
    ePluginModule module;
    const char* expectedCalls;  // the fake plug-ins' calls, with this one missing
  };
  const Slot slots[] = {
      {"s_Marimba.so", PLUGIN_SOUND,
       "fake_input_ok GetInterface\nfake_input_ok Init\nfake_input_ok Shutdown\n"},
      {"f_Canopy.so", PLUGIN_FILE,
       "fake_sound_ok GetInterface\nfake_sound_ok Init\nfake_input_ok GetInterface\nfake_input_ok Init\n"
       "fake_input_ok Shutdown\nfake_sound_ok Shutdown\n"},
      {"i_Tessel.so", PLUGIN_INPUT, "fake_sound_ok GetInterface\nfake_sound_ok Init\nfake_sound_ok Shutdown\n"},
  };
  for (const Slot& slot : slots) {
    for (const LibraryKind& kind : kLibraryKinds) {
      SCOPED_TRACE(std::string(slot.file) + " as " + kind.kind);
      fs::remove_all(root / "bin");
      fs::create_directories(root / "bin");
      fs::remove(root / "log.txt");
      const std::string file = slot.file;
      if (file != "s_Marimba.so") Install(Fake("fake_sound_ok"), "s_Marimba.so");
      if (file != "f_Canopy.so") Install(Real("f_Canopy"), "f_Canopy.so");
      if (file != "i_Tessel.so") Install(Fake("fake_input_ok"), "i_Tessel.so");
      const fs::path at = root / "bin" / file;
      ASSERT_TRUE(name_kinds::Make(kind.kind, at));
      // A loader that opened the pipe is let go with bytes that are no
      // library, so the test fails on the log rather than hanging.
      name_kinds::PipeReleaser release(at, "not a library");
      name_gate::ForgetSaid();
      EngineLogFile log;
      EXPECT_FALSE(LoadPlugins());
      EXPECT_EQ(g_App.m_hPluginModules[slot.module], nullptr);
      UnloadPlugins();
      for (HMODULE& module : g_App.m_hPluginModules) module = nullptr;
      EXPECT_EQ(Log(), slot.expectedCalls);
      EXPECT_EQ(log.Count("File \"" + at.string() + "\" is refused: " + kind.reason), 1) << log.Text();
    }
  }
}

// The input plug-in loads the device library by name from its own folder:
// what stands there in its place is refused and named the same way, and
// the input plug-in counts as missing.
TEST_F(PluginHostTest, ADeviceLibraryThatIsNoFileIsNamedAndTheInputPlugInCountsAsMissing) {
  for (const LibraryKind& kind : kLibraryKinds) {
    SCOPED_TRACE(kind.kind);
    fs::remove_all(root / "bin");
    fs::create_directories(root / "bin");
    Install(Fake("fake_sound_ok"), "s_Marimba.so");
    Install(Real("f_Canopy"), "f_Canopy.so");
    Install(Real("i_Tessel"), "i_Tessel.so");
    const fs::path at = root / "bin/dinput8.so";
    ASSERT_TRUE(name_kinds::Make(kind.kind, at));
    name_kinds::PipeReleaser release(at, "not a library");
    name_gate::ForgetSaid();
    EngineLogFile log;
    EXPECT_FALSE(LoadPlugins());
    EXPECT_EQ(g_App.m_pInputInterface, nullptr);
    EXPECT_NE(g_App.m_pFileInterface, nullptr);
    UnloadPlugins();
    for (HMODULE& module : g_App.m_hPluginModules) module = nullptr;
    EXPECT_EQ(log.Count("File \"" + at.string() + "\" is refused: " + kind.reason), 1) << log.Text();
  }
}
