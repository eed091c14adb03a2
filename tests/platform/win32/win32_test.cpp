/*
 * Calls Win32 and C runtime functions as a program would and compares the results with fixed
 * values or with real files in a temporary folder. Path and file tests create names in mixed case
 * and then ask for them in another spelling. System and time tests steer process-wide state
 * through testing hooks: the simulated desktop, the kept message boxes and debug text, and the
 * tick source. That state outlives a call, so a test puts it back itself or relies on the reset
 * made before each test.
 */
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/crt_rand.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/files.h"
#include "platform/win32/files_testing.h"
#include "platform/win32/path_resolve.h"
#include "platform/win32/system.h"
#include "platform/win32/system_testing.h"
#include "platform/win32/time.h"
#include "tests/support/global_state.h"
#include "platform/win32/time_testing.h"

namespace fs = std::filesystem;

// The values are those of the Microsoft C runtime. Its generator turns seed 1 into 1 * 214013 +
// 2531011 = 2745024, and that shifted right by 16 bits gives 41, the first number expected.
TEST(CrtRand, ClassicSequenceFromSeedOne) {
  crt_srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int v : expected) EXPECT_EQ(crt_rand(), v);
  crt_srand(1);
  // ASSERT stops at the first value out of range, where EXPECT could report up to 100000 failures.
  for (int i = 0; i < 100000; ++i) {
    int v = crt_rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, CRT_RAND_MAX);
  }
}

TEST(PathResolve, BackslashesAndCaseBlindComponents) {
  TempDir dir;
  fs::create_directories(dir.path / "Gfx/Screens");
  std::ofstream(dir.path / "Gfx/Screens/Menu.XML") << "x";
  std::string base = dir.path.string();
  EXPECT_EQ(path_resolve::Resolve(base + "\\gfx\\screens\\menu.xml"), base + "/Gfx/Screens/Menu.XML");
  EXPECT_TRUE(path_resolve::Exists(base + "/GFX/SCREENS/MENU.xml"));
  // A file about to be created keeps its own name beside the matched folder.
  EXPECT_EQ(path_resolve::Resolve(base + "/gfx/new.txt"), base + "/Gfx/new.txt");
  // Resolving a name for a new file must not create it.
  EXPECT_FALSE(path_resolve::Exists(base + "/gfx/new.txt"));
  EXPECT_EQ(path_resolve::Resolve(""), "");
}

// A part that matches nothing ends the repair: below "none" the rest stays as asked. Doubled
// slashes, trailing slashes and ".." are kept in the result, not tidied away. A slash after
// Tank.v3o still gets the right case, but a plain file cannot be entered like a folder, so that
// name does not exist.
TEST(PathResolve, RepairsOnlyBelowTheDeepestFolderThatExists) {
  TempDir dir;
  fs::create_directories(dir.path / "data/Models");
  std::ofstream(dir.path / "data/Models/Tank.v3o") << "x";
  const std::string base = dir.path.string();
  struct Case {
    std::string asked, resolved;
    bool exists;
  } cases[] = {
      {base + "/data/models/tank.v3o", base + "/data/Models/Tank.v3o", true},
      {base + "/data//MODELS/tank.V3O", base + "/data//Models/Tank.v3o", true},
      {base + "/data/models/", base + "/data/Models/", true},
      {base + "/data/models/tank.v3o/", base + "/data/Models/Tank.v3o/", false},
      {base + "/data/models/none/tank.v3o", base + "/data/Models/none/tank.v3o", false},
      {base + "/DATA/models/../models/tank.v3o", base + "/data/Models/../Models/Tank.v3o", true},
      {"/no-such-root-folder/a/b", "/no-such-root-folder/a/b", false},
  };
  for (const Case& c : cases) {
    std::string resolved;
    struct stat status {};
    EXPECT_EQ(path_resolve::ResolveExisting(c.asked, resolved, status), c.exists) << c.asked;
    // The spelling is checked for names that do not exist too, since a caller may go on to use it.
    EXPECT_EQ(resolved, c.resolved) << c.asked;
    if (c.exists) {
      struct stat direct {};
      ASSERT_EQ(::stat(c.resolved.c_str(), &direct), 0);
      // Equal inode numbers show that the status handed back belongs to the file itself and not to
      // a folder passed on the way.
      EXPECT_EQ(status.st_ino, direct.st_ino) << c.asked;
    }
  }
}

// Listings of folders that have not changed for a while are kept; a file
// added later, or a folder put in the place of another, must still be found.
TEST(PathResolve, AKeptListingFollowsTheFolder) {
  TempDir dir;
  const fs::path models = dir.path / "Models";
  fs::create_directories(models);
  std::ofstream(models / "Tank.v3o") << "x";
  // An hour old: old enough for its listing to be kept.
  const timespec past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  // Must come after the file is written, because adding an entry gives the folder a new
  // modification time.
  ASSERT_EQ(::utimensat(AT_FDCWD, models.c_str(), past, 0), 0);
  const std::string base = dir.path.string();
  EXPECT_EQ(path_resolve::Resolve(base + "/models/tank.v3o"), base + "/Models/Tank.v3o");
  // This miss is asked while the listing may be kept, so a stale answer would show once the file
  // is added below.
  EXPECT_FALSE(path_resolve::Exists(base + "/models/new.png"));

  std::ofstream(models / "New.PNG") << "x";
  EXPECT_EQ(path_resolve::Resolve(base + "/models/new.png"), base + "/Models/New.PNG");

  // Another folder of the same name and times: the listing is not its.
  ASSERT_EQ(::utimensat(AT_FDCWD, models.c_str(), past, 0), 0);
  // Looks the folder up again with its old time restored, so that a listing holding New.PNG can be
  // kept when the folder is swapped.
  EXPECT_TRUE(path_resolve::Exists(base + "/models/new.png"));
  // Renamed rather than removed: the old folder keeps its inode, so the new one cannot be given
  // the same number, and the two differ although name and times agree.
  fs::rename(models, dir.path / "Old");
  fs::create_directories(models);
  std::ofstream(models / "Other.txt") << "x";
  ASSERT_EQ(::utimensat(AT_FDCWD, models.c_str(), past, 0), 0);
  EXPECT_EQ(path_resolve::Resolve(base + "/models/other.TXT"), base + "/Models/Other.txt");
  // New.PNG now lies only in Old, so finding it here would mean the old listing was used.
  EXPECT_FALSE(path_resolve::Exists(base + "/models/new.png"));
}

TEST(Files, CreateWriteReadAndAttributes) {
  TempDir dir;
  std::string name = (dir.path / "a.txt").string();
  EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
  HANDLE f = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(f, "hello", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);
  EXPECT_TRUE(CloseHandle(f));
  EXPECT_NE(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(dir.path.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  f = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(f, nullptr), 5u);
  char buf[8] = {};
  DWORD got = 0;
  // Asking for 8 bytes of a 5-byte file succeeds and reports 5; a short read at the end is no
  // failure.
  EXPECT_TRUE(ReadFile(f, buf, 8, &got, nullptr));
  EXPECT_EQ(got, 5u);
  CloseHandle(f);
  EXPECT_EQ(CreateFileA((dir.path / "missing").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CreateDirectoryA((dir.path / "sub").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA((dir.path / "sub").c_str(), nullptr));  // exists already
}

TEST(Files, ShellFoldersFollowXdgAndCanFail) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path / "share").c_str(), 1);
  setenv("XDG_PICTURES_DIR", (dir.path / "pics").c_str(), 1);
  // The call takes no buffer size, so the caller must provide MAX_PATH characters.
  char path[MAX_PATH];
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path), 0);
  EXPECT_EQ(std::string(path), (dir.path / "share").string());
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, path), 0);
  EXPECT_TRUE(fs::is_directory(dir.path / "pics"));
  // The switch stays on until turned off, so it is cleared again below for the tests that follow.
  win32_files::SetShellFolderFailure(true);
  // An HRESULT below zero means failure.
  EXPECT_LT(SHGetFolderPathA(nullptr, CSIDL_MYPICTURES, nullptr, 0, path), 0);
  win32_files::SetShellFolderFailure(false);
}

TEST(Files, RelativeXdgFoldersAreIgnored) {
  TempDir dir;
  const char* oldHome = std::getenv("HOME");
  // Copied because the setenv below may make the pointer from getenv invalid.
  std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", dir.path.c_str(), 1);
  struct Case {
    const char* variable;
    int folder;
    const char* fallback;
  };
  for (const Case& c : {Case{"XDG_DATA_HOME", CSIDL_COMMON_APPDATA, ".local/share"},
                        Case{"XDG_PICTURES_DIR", CSIDL_MYPICTURES, "Pictures"}}) {
    // Each value is relative, so the folder must come from HOME instead: with XDG_DATA_HOME set to
    // "relative" the answer is .local/share below the temporary folder.
    for (const char* value : {"relative", "./here", "."}) {
      SCOPED_TRACE(std::string(c.variable) + "=" + value);
      setenv(c.variable, value, 1);
      char path[MAX_PATH];
      ASSERT_EQ(SHGetFolderPathA(nullptr, c.folder | CSIDL_FLAG_CREATE, nullptr, 0, path), 0);
      EXPECT_EQ(std::string(path), (dir.path / c.fallback).string());
    }
    unsetenv(c.variable);
  }
  // The calls ask for folders to be created, so a relative value taken at its word would leave one
  // in the working folder.
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST(Files, ModuleFileNameIsCutToTheBuffer) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  EXPECT_GT(n, 0u);
  EXPECT_TRUE(fs::exists(path));
  char small[5];
  // Five bytes hold four characters and the terminating zero, and the count returned leaves the
  // zero out.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);
  EXPECT_EQ(small[4], '\0');
}

TEST(System, DesktopSettingsAreSimulated) {
  BOOL active = FALSE;
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
  EXPECT_TRUE(active);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
  EXPECT_FALSE(active);
  DEVMODEA mode{};
  EXPECT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
  EXPECT_EQ(mode.dmBitsPerPel, 32u);
  // Callers rely on the Win32 layout: 32 bytes of device name, 28 up to the colour field, five
  // 2-byte fields, 32 bytes of form name and 2 more put this member at 104.
  EXPECT_EQ(offsetof(DEVMODEA, dmBitsPerPel), 104u);
  mode.dmBitsPerPel = 16;
  win32_system::Desktop().displayChangeFails = true;
  EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
}

namespace {
// Written while the program starts, before any test.
const bool g_wroteBeforeTests = (OutputDebugStringA("before the tests"), true);
}  // namespace

// What tests change of the simulated system is put back before each test.
TEST(GlobalStateReset, EveryTestStartsFromTheDefaults) {
  // The initializer writes its line and then yields true, so the empty capture checked next comes
  // from the reset and not from a line never written.
  ASSERT_TRUE(g_wroteBeforeTests);
  EXPECT_TRUE(debug_output::Captured().empty());
  win32_system::Desktop().displayChangeFails = true;
  OutputDebugStringA("during the test");
  MessageBoxA(nullptr, "text", "caption", 0);
  win32_time::SetTickSource([] { return 7u; });
  ResetGlobalTestState();
  EXPECT_FALSE(win32_system::Desktop().displayChangeFails);
  EXPECT_TRUE(debug_output::Captured().empty());
  EXPECT_TRUE(win32_system::MessageBoxes().empty());
  EXPECT_NE(GetTickCount(), 7u);  // the real clock again
}

TEST(System, MessageBoxesAreKept) {
  // The percent sign must come through unchanged, so the text is not used as a format string.
  EXPECT_EQ(MessageBoxA(nullptr, "100% sure", "Error", MB_ICONERROR), IDOK);
  ASSERT_EQ(win32_system::MessageBoxes().size(), 1u);
  EXPECT_EQ(win32_system::MessageBoxes()[0].text, "100% sure");
  EXPECT_EQ(win32_system::MessageBoxes()[0].caption, "Error");
}

TEST(System, LibrariesNamedDllLoadTheSharedObject) {
  std::string dir = TEST_MODULE_DIR;
  HMODULE m = LoadLibraryA((dir + "\\Win32_Test_Module.dll").c_str());
  ASSERT_NE(m, nullptr);
  // The lookup by plain name works because the module declares the function extern "C"; the cast
  // must match its real signature.
  auto fn = reinterpret_cast<int (*)()>(GetProcAddress(m, "TestModuleAnswer"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
  EXPECT_EQ(GetProcAddress(m, "Missing"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(LoadLibraryA((dir + "/absent.dll").c_str()), nullptr);
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

TEST(Time, TickWrapsAtThirtyTwoBits) {
  win32_time::SetTickSource([] { return 0xFFFFFFF0u; });
  uint32_t before = GetTickCount();
  win32_time::SetTickSource([] { return 0x10u; });
  // Unsigned subtraction carries over the wrap: from 0xFFFFFFF0 it is 16 ticks to zero and 16 more
  // to 0x10, so 0x20 in all.
  EXPECT_EQ(GetTickCount() - before, 0x20u);
  win32_time::ResetSources();
}

// A replay's stepped tick starts at zero whatever the wall clock says,
// moves only when told (fractions of a millisecond add up), stands still
// while the wall clock runs on, and follows the wall clock again once the
// sources are reset.
TEST(Time, ASteppedTickMovesOnlyByItsSteps) {
  win32_time::StepTick();
  EXPECT_EQ(GetTickCount(), 0u);
  // Three steps of 16.667 ms make 50. Dropping the fraction at each step would give 48, and
  // rounding each step would give 51.
  for (int frame = 0; frame < 3; ++frame) win32_time::AdvanceSteppedTick(1000.0 / 60.0);
  EXPECT_EQ(GetTickCount(), 50u);
  Sleep(20);
  EXPECT_EQ(GetTickCount(), 50u);
  win32_time::StepTick();  // already stepping: stays where it is
  // A negative step is ignored, so the tick cannot run backwards.
  win32_time::AdvanceSteppedTick(-5.0);
  EXPECT_EQ(GetTickCount(), 50u);
  win32_time::ResetSources();
  EXPECT_GT(GetTickCount(), 50u);  // the machine's uptime again
}

// Byte order puts capitals first, so A_START.XML precedes a.xml. Matching ignores case, folders
// are listed beside files, and names starting with a dot or lying in a subfolder are left out. A
// "?" takes one character, so "?.xml" finds only a.xml.
TEST(Files, FindFilesListsMatchesOfTheFolderInByteOrder) {
  TempDir dir;
  for (const char* name : {"b_start.xml", "A_START.XML", "a.xml", "c_start.txt", ".hidden_start.xml"})
    std::ofstream(dir.path / name) << "x";
  fs::create_directory(dir.path / "d_start.xml");
  fs::create_directory(dir.path / "sub");
  std::ofstream(dir.path / "sub" / "e_start.xml") << "x";

  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {dir.File("*_start.xml"), {"A_START.XML", "b_start.xml", "d_start.xml"}},
      {dir.path.string() + "\\*.XML", {"A_START.XML", "a.xml", "b_start.xml", "d_start.xml"}},
      {dir.File("?.xml"), {"a.xml"}},
      {dir.File("none*"), {}},
      {dir.File("missing/*.xml"), {}},
      {dir.path.string() + "/", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(c.pattern.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      // The first call already filled in an entry, so it is taken before asking for the next.
      do names.emplace_back(data.cFileName);
      while (FindNextFileA(find, &data));
      EXPECT_FALSE(FindNextFileA(find, &data));
      EXPECT_TRUE(FindClose(find));
    }
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(dir.File("d_start.xml").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  FindClose(find);
}

TEST(Files, FileTimesCountFrom1601) {
  const FILETIME t = UnixTimeToFileTime(0);
  // The count is in units of 100 ns. From 1601 to 1970 are 134774 days, or 11644473600 seconds,
  // and ten million units a second give the number expected.
  EXPECT_EQ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime, 116444736000000000ULL);
  EXPECT_EQ(FileTimeToUnixTime(UnixTimeToFileTime(1700000000)), 1700000000);
}

TEST(System, UserNameFitsTheBufferOrTellsItsSize) {
  win32_system::ResetDesktop();
  win32_system::Desktop().userName = "tester";
  char buffer[16];
  DWORD size = sizeof buffer;
  ASSERT_TRUE(GetUserNameA(buffer, &size));
  EXPECT_STREQ(buffer, "tester");
  // Six letters and the terminating zero make 7. A buffer given as 3 is refused, and the size is
  // set to the same 7 so the caller can try again with enough room.
  EXPECT_EQ(size, 7u);
  size = 3;
  EXPECT_FALSE(GetUserNameA(buffer, &size));
  EXPECT_EQ(size, 7u);
  win32_system::Desktop().userNameFails = true;
  // Restores the full size, so that the refusal comes from the failure switch and not from a short
  // buffer.
  size = sizeof buffer;
  EXPECT_FALSE(GetUserNameA(buffer, &size));
  win32_system::ResetDesktop();
  char host[128];
  size = sizeof host;
  EXPECT_TRUE(GetUserNameA(host, &size)) << "the host's login name";
}
