// The file-system plug-in as the game sees it: loaded with dlopen, reached
// through GetInterface, driven with the access, disposition and seek-origin
// numbers the game passes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/api/file_interface.h"
#include "plugins/api/plugin_entry.h"
#include "plugins/api/whole_file_read.h"
#include "tests/support/bait_watch.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class CanopyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Library = ::dlopen(F_CANOPY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(s_Library, nullptr) << ::dlerror();
    auto get = reinterpret_cast<GetInterfaceFn>(::dlsym(s_Library, "GetInterface"));
    ASSERT_NE(get, nullptr);
    s_Files = static_cast<cFileInterface*>(get());
  }
  static void TearDownTestSuite() {
    if (s_Library) ::dlclose(s_Library);
    s_Library = nullptr;
    s_Files = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(s_Files, nullptr);
    m_Root = fs::temp_directory_path() / ("canopy_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_Root);
    fs::create_directories(m_Root);
  }
  void TearDown() override { fs::remove_all(m_Root); }

  std::string P(const std::string& relative) const { return (m_Root / relative).string(); }

  static inline void* s_Library = nullptr;
  static inline cFileInterface* s_Files = nullptr;
  fs::path m_Root;
};

TEST_F(CanopyTest, InterfaceComesFromTheLibrary) {
  EXPECT_GE(s_Files->GetVersion(), 1);
  // The same object on every call: the host keeps one pointer.
  auto get = reinterpret_cast<GetInterfaceFn>(::dlsym(s_Library, "GetInterface"));
  EXPECT_EQ(static_cast<cFileInterface*>(get()), s_Files);
}

struct OpenCase {
  const char* what;
  int access;
  int disposition;
  bool exists;  // "old contents" present before the open
  bool opens;
  const char* after;  // file contents after open + writing "new" when writable; nullptr: no file
};

TEST_F(CanopyTest, OpenAccessAndDisposition) {
  const OpenCase cases[] = {
      {"read existing", 1, 2, true, true, "old contents"},
      {"read missing", 1, 2, false, false, nullptr},
      {"write existing in place", 2, 2, true, true, "new contents"},
      {"create new", 2, 4, false, true, "new"},
      {"create empties old", 2, 4, true, true, "new"},
      {"rewrite new", 2, 1, false, true, "new"},
      {"rewrite empties old", 2, 1, true, true, "new"},
      {"read and write existing", 3, 2, true, true, "new contents"},
      {"create without write access", 1, 4, false, false, nullptr},
      {"create without write keeps old", 1, 4, true, false, "old contents"},
      {"no access", 0, 2, true, false, "old contents"},
      {"unknown access bit", 4, 2, true, false, "old contents"},
      {"disposition 0", 2, 0, true, false, "old contents"},
      {"disposition 3", 2, 3, true, false, "old contents"},
      {"create new", 2, 4 | 16, false, true, "new"},
      {"create new over an existing file", 2, 4 | 16, true, false, "old contents"},
      {"new with rewrite", 2, 1 | 16, false, false, nullptr},
      {"new with must-exist", 2, 2 | 16, true, false, "old contents"},
      {"create new without write access", 1, 4 | 16, false, false, nullptr},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = m_Root / "f.bin";
    fs::remove(file);
    if (c.exists) WriteAll(file, "old contents");
    FileHandle h = s_Files->Open(file.c_str(), c.access, c.disposition);
    EXPECT_EQ(h != 0, c.opens);
    if (h) {
      if (c.access & FILE_ACCESS_WRITE) {
        int count = 3;
        EXPECT_TRUE(s_Files->Write(h, "new", &count));
        EXPECT_EQ(count, 3);
      }
      s_Files->Close(h);
    }
    if (c.after)
      EXPECT_EQ(ReadAll(file), c.after);
    else
      EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(CanopyTest, PipesAndFoldersAreNoFiles) {
  std::string pipe = P("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe with no writer would wait forever; it is refused at once.
  EXPECT_EQ(s_Files->Open(pipe.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING), 0u);
  EXPECT_FALSE(s_Files->FileExists(pipe.c_str()));
  EXPECT_EQ(s_Files->Open(m_Root.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING), 0u);
}

// What the plug-in said it refused, through the reporter the host hands it.
std::vector<std::string>& ReportedNames() {
  static std::vector<std::string> lines;
  return lines;
}
bool RecordReport(const char* path, const char* reason) {
  ReportedNames().push_back(std::string(path) + " " + reason);
  return true;
}

// Every kind of thing a name can lead to, through every call that takes a
// name: only a regular file is a file, only a folder a folder; nothing
// waits, and each refused name is said once, with its reason, whatever
// number of calls met it. A missing name is no one's to name here.
TEST_F(CanopyTest, EachKindOfThingBehindANameIsJudgedAndSaidOnce) {
  auto setReporter = reinterpret_cast<SetNameReporterFn>(::dlsym(s_Library, "SetNameReporter"));
  ASSERT_NE(setReporter, nullptr);
  setReporter(&RecordReport);
  ReportedNames().clear();
  WriteAll(P("kinds/file.dat"), "bytes");
  ASSERT_EQ(::mkfifo(P("kinds/pipe.dat").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", P("kinds/zero.dat"));
  fs::create_symlink("/dev/null", P("kinds/null.dat"));
  fs::create_directory(P("kinds/folder.dat"));
  fs::create_symlink("nowhere.dat", P("kinds/dangling.dat"));
  fs::create_symlink("loop.dat", P("kinds/loop.dat"));
  fs::create_symlink("pipe.dat", P("kinds/to_pipe.dat"));
  const struct {
    const char* name;
    const char* reason;  // said once; nullptr: nothing said
  } cases[] = {
      {"file.dat", nullptr},
      {"missing.dat", nullptr},
      {"pipe.dat", "is not a regular file"},
      {"to_pipe.dat", "is not a regular file"},
      {"zero.dat", "is not a regular file"},
      {"null.dat", "is not a regular file"},
      {"folder.dat", "is a folder"},
      {"dangling.dat", "is a link that leads nowhere"},
      {"loop.dat", "is a link that leads round in a loop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = P(std::string("kinds/") + c.name);
    const bool file = std::string(c.name) == "file.dat";
    EXPECT_EQ(s_Files->FileExists(path.c_str()), file);
    EXPECT_EQ(s_Files->GetFileSize(path.c_str()), file ? 5 : -1);
    const FileHandle read = s_Files->Open(path.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    EXPECT_EQ(read != 0, file);
    s_Files->Close(read);
    // Writing asks for a file as reading does; a pipe must not take the
    // bytes, a link must not make a file where it leads.
    const FileHandle write = s_Files->Open(path.c_str(), FILE_ACCESS_WRITE, FILE_OPEN_EXISTING);
    EXPECT_EQ(write != 0, file);
    s_Files->Close(write);
    // The same case spelled otherwise is the same name.
    std::string upper = path;
    for (char* at = upper.data() + upper.size() - std::strlen(c.name); *at; ++at)
      *at = static_cast<char>(std::toupper(*at));
    EXPECT_EQ(s_Files->FileExists(upper.c_str()), file);
  }
  EXPECT_FALSE(fs::exists(P("kinds/nowhere.dat")));
  // A listing passes over folders, and names what else stands in for a file.
  std::vector<std::string> listed;
  char name[260];
  for (int i = 0; s_Files->FindFile(P("kinds/*.dat").c_str(), i, name, sizeof name); ++i) listed.push_back(name);
  EXPECT_EQ(listed, std::vector<std::string>{"file.dat"});
  // Where a folder is asked for, a file is none.
  EXPECT_TRUE(s_Files->FolderExists(P("kinds/folder.dat").c_str()));
  EXPECT_FALSE(s_Files->FolderExists(P("kinds/file.dat").c_str()));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = P(std::string("kinds/") + c.name);
    int said = 0;
    for (const std::string& line : ReportedNames()) said += line.rfind(path + " ", 0) == 0;
    EXPECT_EQ(said, std::string(c.name) == "file.dat" ? 1 : c.reason ? 1 : 0);
    if (c.reason && said == 1) {
      EXPECT_NE(std::find(ReportedNames().begin(), ReportedNames().end(), path + " " + c.reason),
                ReportedNames().end());
    }
  }
  // The file asked for as a folder is the one line said about it.
  EXPECT_NE(std::find(ReportedNames().begin(), ReportedNames().end(), P("kinds/file.dat") + " is not a folder"),
            ReportedNames().end());
  setReporter(nullptr);
}

// A listing passes over folders; what stands in for a file and is neither
// file nor folder is named by the listing itself, asked about nothing else.
TEST_F(CanopyTest, AListingNamesWhatIsNeitherFileNorFolder) {
  auto setReporter = reinterpret_cast<SetNameReporterFn>(::dlsym(s_Library, "SetNameReporter"));
  ASSERT_NE(setReporter, nullptr);
  setReporter(&RecordReport);
  ReportedNames().clear();
  WriteAll(P("list/file.sav"), "bytes");
  fs::create_directory(P("list/folder.sav"));
  ASSERT_EQ(::mkfifo(P("list/pipe.sav").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", P("list/null.sav"));
  fs::create_symlink("nowhere.sav", P("list/dangling.sav"));
  fs::create_symlink("loop.sav", P("list/loop.sav"));
  std::vector<std::string> listed;
  char name[260];
  for (int i = 0; s_Files->FindFile(P("list/*.sav").c_str(), i, name, sizeof name); ++i) listed.push_back(name);
  EXPECT_EQ(listed, std::vector<std::string>{"file.sav"});
  std::vector<std::string> said = ReportedNames();
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, (std::vector<std::string>{P("list/dangling.sav") + " is a link that leads nowhere",
                                            P("list/loop.sav") + " is a link that leads round in a loop",
                                            P("list/null.sav") + " is not a regular file",
                                            P("list/pipe.sav") + " is not a regular file"}));
  setReporter(nullptr);
}

TEST_F(CanopyTest, CreateWithFoldersBit) {
  std::string deep = P("a/b/c/controls.map");
  EXPECT_EQ(s_Files->Open(deep.c_str(), FILE_ACCESS_WRITE, FILE_CREATE), 0u);  // 4: parents must exist
  FileHandle h = s_Files->Open(deep.c_str(), FILE_ACCESS_WRITE, FILE_CREATE | FILE_CREATE_FOLDERS);  // 12
  ASSERT_NE(h, 0u);
  s_Files->Close(h);
  EXPECT_TRUE(fs::is_regular_file(deep));
}

TEST_F(CanopyTest, ReadWriteTellSeek) {
  std::string path = P("data.bin");
  FileHandle w = s_Files->Open(path.c_str(), FILE_ACCESS_WRITE, FILE_CREATE);
  ASSERT_NE(w, 0u);
  int count = 11;
  ASSERT_TRUE(s_Files->Write(w, "hello world", &count));
  EXPECT_EQ(count, 11);
  EXPECT_EQ(s_Files->Tell(w), 11);
  char byte = 0;
  count = 1;
  EXPECT_FALSE(s_Files->Read(w, &byte, &count));  // write-only handle
  EXPECT_EQ(count, 0);
  s_Files->Close(w);

  FileHandle h = s_Files->Open(path.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(s_Files->GetSize(h), 11);
  char buf[64] = {};
  count = 5;
  ASSERT_TRUE(s_Files->Read(h, buf, &count));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(s_Files->Tell(h), 5);

  EXPECT_TRUE(s_Files->Seek(h, 0, 1));  // origin 0: from the current position
  EXPECT_EQ(s_Files->Tell(h), 6);
  count = 5;
  ASSERT_TRUE(s_Files->Read(h, buf, &count));
  EXPECT_EQ(std::string(buf, 5), "world");

  EXPECT_TRUE(s_Files->Seek(h, 1, 2));  // origin 1: from the start
  EXPECT_EQ(s_Files->Tell(h), 2);
  EXPECT_TRUE(s_Files->Seek(h, 0, -2));
  EXPECT_EQ(s_Files->Tell(h), 0);
  EXPECT_FALSE(s_Files->Seek(h, 0, -1));  // before the start: refused, position kept
  EXPECT_FALSE(s_Files->Seek(h, 1, -5));
  EXPECT_FALSE(s_Files->Seek(h, 2, 0));  // no such origin
  EXPECT_EQ(s_Files->Tell(h), 0);
  EXPECT_FALSE(s_Files->IsEndOfFile(h));

  count = 64;  // asks beyond the end: a short count and success
  ASSERT_TRUE(s_Files->Read(h, buf, &count));
  EXPECT_EQ(count, 11);
  EXPECT_TRUE(s_Files->IsEndOfFile(h));
  count = 16;  // at the end: success with 0 bytes
  EXPECT_TRUE(s_Files->Read(h, buf, &count));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(s_Files->Seek(h, 1, 100));  // beyond the end, then reads give 0
  count = 4;
  EXPECT_TRUE(s_Files->Read(h, buf, &count));
  EXPECT_EQ(count, 0);
  count = -1;
  EXPECT_FALSE(s_Files->Read(h, buf, &count));
  EXPECT_EQ(count, 0);
  s_Files->Close(h);
}

// A file opened for reading is read to the size it had at the open: one
// that grows meanwhile (a writer appending without end) still ends there,
// whole reads of it included, and one far larger than the interface can
// say is refused by the whole-file reader without a byte read.
TEST_F(CanopyTest, AFileOpenedForReadingEndsAtTheSizeItHadWhenOpened) {
  const std::string path = P("growing.bin");
  WriteAll(path, "0123456789");
  const FileHandle h = s_Files->Open(path.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  ASSERT_NE(h, 0u);
  {
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(100, 'x');
  }
  EXPECT_EQ(s_Files->GetSize(h), 10);
  char buf[64] = {};
  int count = 64;
  ASSERT_TRUE(s_Files->Read(h, buf, &count));
  EXPECT_EQ(std::string(buf, static_cast<size_t>(count)), "0123456789");
  EXPECT_TRUE(s_Files->IsEndOfFile(h));
  count = 64;
  ASSERT_TRUE(s_Files->Read(h, buf, &count));
  EXPECT_EQ(count, 0);
  // Seeking back and reading again stops at the same place.
  ASSERT_TRUE(s_Files->Seek(h, FILE_SEEK_BEGIN, 4));
  EXPECT_EQ(s_Files->Tell(h), 4);
  std::string whole;
  const whole_file::Result read = ReadWholeFile(*s_Files, h, 1 << 20, whole);
  EXPECT_TRUE(read.Whole()) << read.Reason();
  EXPECT_EQ(whole, "456789");
  s_Files->Close(h);

  // A handle that writes sees the file as it is now.
  const FileHandle w = s_Files->Open(path.c_str(), FILE_ACCESS_READ | FILE_ACCESS_WRITE, FILE_OPEN_EXISTING);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(s_Files->GetSize(w), 110);
  s_Files->Close(w);

  ASSERT_EQ(::truncate(path.c_str(), int64_t{3} << 30), 0);
  const FileHandle huge = s_Files->Open(path.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  ASSERT_NE(huge, 0u);
  const whole_file::Result refused = ReadWholeFile(*s_Files, huge, int64_t{4} << 30, whole);
  EXPECT_EQ(refused.outcome, whole_file::Outcome::kTooLarge);
  EXPECT_TRUE(whole.empty());
  EXPECT_EQ(refused.Reason(), "it is larger than 2 GiB, more than the 4294967296 such a file may have");
  EXPECT_EQ(s_Files->Tell(huge), 0);
  s_Files->Close(huge);
}

TEST_F(CanopyTest, BadAndClosedHandlesFailSafely) {
  std::string path = P("x.bin");
  WriteAll(path, "abc");
  FileHandle h = s_Files->Open(path.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  ASSERT_NE(h, 0u);
  s_Files->Close(h);
  s_Files->Close(h);  // a second close does nothing
  FileHandle again = s_Files->Open(path.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  ASSERT_NE(again, 0u);
  EXPECT_NE(again, h);  // a closed handle never names a later file

  char buf[4];
  for (FileHandle bad : {FileHandle{0}, h, FileHandle{0xdeadbeef}}) {
    SCOPED_TRACE(bad);
    int count = 3;
    EXPECT_FALSE(s_Files->Read(bad, buf, &count));
    EXPECT_EQ(count, 0);
    count = 3;
    EXPECT_FALSE(s_Files->Write(bad, "abc", &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(s_Files->Tell(bad), -1);
    EXPECT_EQ(s_Files->GetSize(bad), -1);
    EXPECT_FALSE(s_Files->Seek(bad, 1, 0));
    EXPECT_TRUE(s_Files->IsEndOfFile(bad));
    s_Files->Close(bad);
  }
  int count = 3;  // the live handle is untouched by all of that
  EXPECT_TRUE(s_Files->Read(again, buf, &count));
  EXPECT_EQ(std::string(buf, 3), "abc");
  s_Files->Close(again);
  EXPECT_EQ(s_Files->Read(again, buf, nullptr), false);
}

// The sound worker reads streamed files while the main thread opens and
// closes others: a handle closed under a running read fails that read or the
// next one, and nothing else.
TEST_F(CanopyTest, CloseWhileAnotherThreadReads) {
  std::string path = P("stream.bin");
  WriteAll(path, std::string(1 << 16, 's'));
  for (int round = 0; round < 20; ++round) {
    FileHandle h = s_Files->Open(path.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    ASSERT_NE(h, 0u);
    std::thread reader([&] {
      char buf[512];
      for (;;) {
        int count = sizeof buf;
        bool ok = s_Files->Read(h, buf, &count);
        if (!ok) {
          EXPECT_EQ(count, 0);
          break;
        }
        if (count == 0) s_Files->Seek(h, FILE_SEEK_BEGIN, 0);
      }
    });
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    s_Files->Close(h);
    reader.join();
  }
}

TEST_F(CanopyTest, NamesAreCaseBlindAndTakeBackslashes) {
  WriteAll(m_Root / "Data" / "Slots" / "Game.SaveGame", "12345");
  std::string asWritten = P("data\\slots\\game.savegame");
  EXPECT_TRUE(s_Files->FileExists(asWritten.c_str()));
  EXPECT_EQ(s_Files->GetFileSize(asWritten.c_str()), 5);
  FileHandle h = s_Files->Open(asWritten.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  ASSERT_NE(h, 0u);
  s_Files->Close(h);
  // A new file lands beside its case-blind folder.
  std::string fresh = P("DATA\\slots\\new.savegame");
  h = s_Files->Open(fresh.c_str(), FILE_ACCESS_WRITE, FILE_CREATE);
  ASSERT_NE(h, 0u);
  s_Files->Close(h);
  EXPECT_TRUE(fs::exists(m_Root / "Data" / "Slots" / "new.savegame"));

  EXPECT_TRUE(s_Files->FolderExists(P("data/SLOTS").c_str()));
  EXPECT_FALSE(s_Files->FileExists(P("data/SLOTS").c_str()));  // a folder is no file
  EXPECT_EQ(s_Files->Open(P("data/SLOTS").c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING), 0u);
  EXPECT_FALSE(s_Files->FileExists(P("data/slots/none").c_str()));
  EXPECT_EQ(s_Files->GetFileSize(P("data/slots/none").c_str()), -1);
}

TEST_F(CanopyTest, FindFileIndexLoop) {
  for (const char* name : {"b.savegame", "a.savegame", "C.SaveGame", "notes.txt", "a.savegame.bak"})
    WriteAll(m_Root / "Slots" / name, "x");
  fs::create_directories(m_Root / "Slots" / "folder.savegame");  // folders are not listed

  auto list = [&](const std::string& pattern, int size = 260) {
    std::vector<std::string> names;
    char name[260];
    for (int i = 0; s_Files->FindFile(pattern.c_str(), i, name, size); ++i) names.emplace_back(name);
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(list(P("slots\\*.savegame")), (V{"C.SaveGame", "a.savegame", "b.savegame"}));
  EXPECT_EQ(list(P("Slots/*.*")), (V{"C.SaveGame", "a.savegame", "a.savegame.bak", "b.savegame", "notes.txt"}));
  EXPECT_EQ(list(P("Slots/?.savegame*")), (V{"C.SaveGame", "a.savegame", "a.savegame.bak", "b.savegame"}));
  EXPECT_EQ(list(P("Slots/notes.TXT")), (V{"notes.txt"}));
  EXPECT_EQ(list(P("Slots/*.dat")), V{});
  EXPECT_EQ(list(P("missing/*.*")), V{});
  EXPECT_EQ(list(P("Slots/*.*"), 11), (V{"C.SaveGame", "a.savegame", "b.savegame", "notes.txt"}));  // names that fit

  char name[8];
  EXPECT_FALSE(s_Files->FindFile(P("Slots/*.*").c_str(), -1, name, 8));
  EXPECT_FALSE(s_Files->FindFile(P("Slots/*.*").c_str(), 0, name, 0));
  EXPECT_FALSE(s_Files->FindFile(P("Slots/*.*").c_str(), 0, nullptr, 8));
}

TEST_F(CanopyTest, FolderDeleteAndRename) {
  std::string folder = P("Shots/2026/12");
  EXPECT_TRUE(s_Files->CreateFolder(folder.c_str()));
  EXPECT_TRUE(s_Files->CreateFolder(folder.c_str()));  // already there
  EXPECT_TRUE(fs::is_directory(folder));

  WriteAll(m_Root / "one.txt", "1");
  WriteAll(m_Root / "two.txt", "2");
  EXPECT_FALSE(s_Files->RenameFile(P("one.txt").c_str(), P("TWO.txt").c_str()));  // target exists
  EXPECT_EQ(ReadAll(m_Root / "two.txt"), "2");
  EXPECT_TRUE(s_Files->RenameFile(P("ONE.TXT").c_str(), P("three.txt").c_str()));
  EXPECT_EQ(ReadAll(m_Root / "three.txt"), "1");

  EXPECT_TRUE(s_Files->DeleteFile(P("Three.txt").c_str()));
  EXPECT_FALSE(fs::exists(m_Root / "three.txt"));
  EXPECT_FALSE(s_Files->DeleteFile(P("three.txt").c_str()));
  EXPECT_FALSE(s_Files->DeleteFile(P("Shots").c_str()));  // never a folder
  EXPECT_TRUE(fs::is_directory(m_Root / "Shots"));
}

// An install and a data folder as the game names them, with bait beside
// them: a folder holding a file and a sub-folder, reached by every kind of
// hostile name. The plug-in is handed the two roots as the host hands them,
// and the current folder is the install, as the game's is.
class CanopyRootsTest : public CanopyTest {
 protected:
  void SetUp() override {
    CanopyTest::SetUp();
    install = m_Root / "install";
    data = m_Root / "data";
    bait = m_Root / "bait";
    WriteAll(install / "gfx/File.txt", "inside");
    WriteAll(data / "options.dat", "options");
    WriteAll(bait / "secret.txt", "secret");
    WriteAll(bait / "sub/deeper.txt", "deeper");
    oldCurrent = fs::current_path();
    fs::current_path(install);
    auto set = reinterpret_cast<SetNameRootsFn>(::dlsym(s_Library, "SetNameRoots"));
    ASSERT_NE(set, nullptr);
    const std::string i = install.string(), d = data.string() + "/";
    const char* roots[] = {i.c_str(), d.c_str()};
    set(roots, 2);
  }
  void TearDown() override {
    reinterpret_cast<SetNameRootsFn>(::dlsym(s_Library, "SetNameRoots"))(nullptr, 0);
    fs::current_path(oldCurrent);
    CanopyTest::TearDown();
  }
  // Every file below the bait with its contents, to see that nothing there
  // changed.
  std::string BaitState() const {
    std::string state;
    for (const auto& e : fs::recursive_directory_iterator(bait))
      state += e.path().string() + (e.is_regular_file() ? "=" + ReadAll(e.path()) : "/") + "\n";
    return state;
  }

  fs::path install, data, bait, oldCurrent;
};

TEST_F(CanopyRootsTest, EveryOperationRefusesANameLeadingOutAndLooksAtNothingThere) {
  const std::string deviceFolder = "/dev/velmora-confine-" + std::to_string(::getpid());
  const struct Hostile {
    const char* what;
    std::string file;    // names the bait's file (or a device)
    std::string folder;  // names the bait folder (or the devices' folder)
  } cases[] = {
      {"absolute", (bait / "secret.txt").string(), bait.string()},
      {"climbing", "../bait/secret.txt", "../bait"},
      {"climbing from a built name", (install / "gfx/../../bait/secret.txt").string(),
       (install / "gfx/../../bait").string()},
      {"climbing with backslashes", "..\\bait\\SECRET.txt", "..\\Bait"},
      {"into a device", "../../../../../../../../../dev/Null", "/dev"},
  };
  WriteAll(install / "mine.txt", "mine");
  const std::string baitBefore = BaitState();
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    BaitWatch watch({bait, bait / "sub"});
    const std::string made = (c.folder == "/dev" ? deviceFolder : c.folder) + "/made";
    char name[256] = {};
    EXPECT_FALSE(s_Files->FileExists(c.file.c_str()));
    EXPECT_EQ(s_Files->GetFileSize(c.file.c_str()), -1);
    EXPECT_EQ(s_Files->Open(c.file.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING), FileHandle{0});
    EXPECT_EQ(s_Files->Open(c.file.c_str(), FILE_ACCESS_READ | FILE_ACCESS_WRITE, FILE_OPEN_REWRITE), FileHandle{0});
    EXPECT_EQ(s_Files->Open((made + "/new.txt").c_str(), FILE_ACCESS_WRITE, FILE_CREATE | FILE_CREATE_FOLDERS),
              FileHandle{0});
    EXPECT_FALSE(s_Files->DeleteFile(c.file.c_str()));
    EXPECT_FALSE(s_Files->RenameFile(c.file.c_str(), (install / "taken.txt").c_str()));
    EXPECT_FALSE(s_Files->RenameFile("mine.txt", (c.folder + "/moved.txt").c_str()));
    errno = 0;
    EXPECT_FALSE(s_Files->ReplaceFile(c.file.c_str(), (install / "taken.txt").c_str()));
    EXPECT_EQ(errno, EPERM);
    EXPECT_FALSE(s_Files->ReplaceFile("mine.txt", (c.folder + "/moved.txt").c_str()));
    EXPECT_FALSE(s_Files->ReplaceFile("mine.txt", c.file.c_str()));
    EXPECT_FALSE(s_Files->FolderExists(c.folder.c_str()));
    EXPECT_FALSE(s_Files->CreateFolder(made.c_str()));
    EXPECT_FALSE(s_Files->FindFile((c.folder + "/*.*").c_str(), 0, name, sizeof name));
    EXPECT_FALSE(s_Files->FindFile(c.file.c_str(), 0, name, sizeof name));
    EXPECT_EQ(watch.Events(), 0) << "a bait file was opened or changed";
    EXPECT_EQ(BaitState(), baitBefore);
    EXPECT_EQ(ReadAll(install / "mine.txt"), "mine");
    EXPECT_FALSE(fs::exists(install / "taken.txt"));
    std::error_code ec;
    EXPECT_FALSE(fs::exists(deviceFolder, ec));
    fs::remove_all(deviceFolder, ec);
  }
}

// The same operations on names inside the roots: relative, absolute, with
// '\', in any case, climbing and coming back in, in the data folder.
TEST_F(CanopyRootsTest, NamesInsideTheRootsStillWork) {
  char name[256] = {};
  for (const std::string& file : {std::string("gfx/file.TXT"), std::string("..\\install\\GFX\\File.txt"),
                                  (install / "gfx/File.txt").string(), (install / "bait/../gfx/File.txt").string()}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(s_Files->FileExists(file.c_str()));
    EXPECT_EQ(s_Files->GetFileSize(file.c_str()), 6);
    FileHandle h = s_Files->Open(file.c_str(), FILE_ACCESS_READ, FILE_OPEN_EXISTING);
    EXPECT_NE(h, FileHandle{0});
    s_Files->Close(h);
  }
  EXPECT_TRUE(s_Files->FolderExists("gfx"));
  EXPECT_TRUE(s_Files->FindFile("GFX/*.txt", 0, name, sizeof name));
  EXPECT_STREQ(name, "File.txt");
  // The user's files in the data folder: written, renamed, listed, deleted.
  const std::string slot = (data / "slots/0.sav").string();
  FileHandle h = s_Files->Open(slot.c_str(), FILE_ACCESS_WRITE, FILE_CREATE | FILE_CREATE_FOLDERS);
  ASSERT_NE(h, FileHandle{0});
  int count = 4;
  EXPECT_TRUE(s_Files->Write(h, "save", &count));
  s_Files->Close(h);
  EXPECT_TRUE(s_Files->RenameFile(slot.c_str(), (data / "slots/1.sav").c_str()));
  WriteAll(data / "slots/2.new", "two");
  EXPECT_TRUE(s_Files->ReplaceFile((data / "slots/2.new").c_str(), (data / "slots/1.sav").c_str()));
  EXPECT_EQ(ReadAll(data / "slots/1.sav"), "two");
  EXPECT_TRUE(s_Files->FindFile((data / "slots/*.sav").c_str(), 0, name, sizeof name));
  EXPECT_STREQ(name, "1.sav");
  EXPECT_TRUE(s_Files->CreateFolder((data / "cache").c_str()));
  EXPECT_TRUE(s_Files->DeleteFile((data / "slots/1.sav").c_str()));
  EXPECT_EQ(ReadAll(data / "options.dat"), "options");
}

// A file made new is nothing that held its name: a link (even one that
// leads nowhere), a folder or a pipe there makes the open fail with EEXIST
// and is left as it was, with what a link leads to. A replace moves the
// new file over a link, not through it.
TEST_F(CanopyTest, ANewFileIsNothingThatHeldTheNameAndAReplaceTakesALinksPlace) {
  const fs::path elsewhere = m_Root / "elsewhere";
  const struct {
    const char* what;
    void (*place)(const fs::path& at, const fs::path& elsewhere);
  } cases[] = {
      {"link to a file",
       [](const fs::path& at, const fs::path& to) {
         WriteAll(to, "keep me");
         fs::create_symlink(to, at);
       }},
      {"link that leads nowhere", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); }},
      {"folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
      {"pipe", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = m_Root / "options.dat.tmp";
    c.place(at, elsewhere);
    const fs::file_type type = fs::symlink_status(at).type();
    errno = 0;
    EXPECT_EQ(s_Files->Open(at.c_str(), FILE_ACCESS_WRITE, FILE_CREATE | FILE_CREATE_NEW), 0u);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(fs::symlink_status(at).type(), type);
    if (fs::is_regular_file(fs::symlink_status(elsewhere))) {
      EXPECT_EQ(ReadAll(elsewhere), "keep me");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
    }
    fs::remove(at);
    fs::remove(elsewhere);
  }
  // The replace: a link at the target's name is replaced, not written through.
  WriteAll(elsewhere, "keep me");
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
  fs::create_symlink(elsewhere, m_Root / "slot.sav");
  FileHandle file = s_Files->Open(P("slot.new").c_str(), FILE_ACCESS_WRITE, FILE_CREATE | FILE_CREATE_NEW);
  ASSERT_NE(file, 0u);
  int count = 3;
  ASSERT_TRUE(s_Files->Write(file, "new", &count));
  s_Files->Close(file);
  ASSERT_EQ(::chmod(P("slot.new").c_str(), 0644), 0);
  EXPECT_TRUE(s_Files->ReplaceFile(P("slot.new").c_str(), P("slot.sav").c_str()));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_Root / "slot.sav")));
  EXPECT_EQ(ReadAll(m_Root / "slot.sav"), "new");
  EXPECT_EQ(ReadAll(elsewhere), "keep me");
  // A link is no old file whose permissions the new one takes.
  struct stat st;
  ASSERT_EQ(::stat(P("slot.sav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Nor is a link moved as the new file.
  fs::create_symlink(elsewhere, m_Root / "link.new");
  errno = 0;
  EXPECT_FALSE(s_Files->ReplaceFile(P("link.new").c_str(), P("slot.sav").c_str()));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(ReadAll(m_Root / "slot.sav"), "new");
}

// What a save is made of: the bytes flushed through their handle, and the
// new file moved over the old one in one step, keeping the old one's
// permissions. A refused move leaves both files as they were.
TEST_F(CanopyTest, FlushAndReplaceMoveANewFileOverTheOldOne) {
  WriteAll(m_Root / "options.dat", "old");
  ASSERT_EQ(::chmod(P("options.dat").c_str(), 0600), 0);
  FileHandle file = s_Files->Open(P("options.dat.tmp").c_str(), FILE_ACCESS_WRITE, FILE_CREATE);
  ASSERT_NE(file, 0u);
  int count = 3;
  ASSERT_TRUE(s_Files->Write(file, "new", &count));
  EXPECT_TRUE(s_Files->FlushFile(file));
  s_Files->Close(file);
  EXPECT_FALSE(s_Files->FlushFile(file));  // a closed handle
  EXPECT_EQ(errno, EBADF);

  EXPECT_TRUE(s_Files->ReplaceFile(P("options.dat.tmp").c_str(), P("OPTIONS.DAT").c_str()));  // case repaired
  EXPECT_EQ(ReadAll(m_Root / "options.dat"), "new");
  EXPECT_FALSE(fs::exists(m_Root / "options.dat.tmp"));
  EXPECT_FALSE(fs::exists(m_Root / "OPTIONS.DAT"));
  struct stat st;
  ASSERT_EQ(::stat(P("options.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A new name, then refusals: no source, a folder in the target's place.
  WriteAll(m_Root / "a.tmp", "a");
  EXPECT_TRUE(s_Files->ReplaceFile(P("a.tmp").c_str(), P("fresh.dat").c_str()));
  EXPECT_EQ(ReadAll(m_Root / "fresh.dat"), "a");
  EXPECT_FALSE(s_Files->ReplaceFile(P("missing.tmp").c_str(), P("fresh.dat").c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ReadAll(m_Root / "fresh.dat"), "a");
  WriteAll(m_Root / "b.tmp", "b");
  fs::create_directories(m_Root / "Shots" / "kept");
  EXPECT_FALSE(s_Files->ReplaceFile(P("b.tmp").c_str(), P("Shots").c_str()));
  EXPECT_EQ(ReadAll(m_Root / "b.tmp"), "b");
  EXPECT_TRUE(fs::is_directory(m_Root / "Shots" / "kept"));
}

}  // namespace
