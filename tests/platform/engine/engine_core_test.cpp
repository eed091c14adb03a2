#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include <tinyxml.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/file_stream.h"
#include "platform/engine/file_stream_testing.h"
#include "platform/engine/frame_pacer.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/sdl_events.h"
#include "platform/engine/vision.h"
#include "platform/engine/vision_testing.h"
#include "platform/engine/xml_file.h"
#include "platform/engine/video_testing.h"

namespace fs = std::filesystem;

namespace {
// Built before main, so the exit handlers destroy it after everything the
// run built later, as the window's renderer is when an X error ends the
// program from inside Xlib.
struct LateListenerOwner {
  int id = 0;
  ~LateListenerOwner() {
    if (id) sdl_events::RemoveListener(id);
  }
} g_lateListenerOwner;
}  // namespace

TEST(SdlEventsDeathTest, AListenerRemovedByTheLastExitHandlerIsNoUseAfterFree) {
  EXPECT_EXIT(
      {
        g_lateListenerOwner.id = sdl_events::AddListener([](const SDL_Event&) {});
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FileStreams, NamesAreFoundBelowTheDataFoldersInOrder) {
  TempDir dir;
  fs::create_directories(dir.path / "one/Gfx");
  fs::create_directories(dir.path / "two/gfx");
  std::ofstream(dir.path / "two/gfx/Logo.txt") << "second";
  std::ofstream(dir.path / "one/Gfx/logo.TXT") << "first!";
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory((dir.path / "one").c_str());
  Vision::File.AddDataDirectory((dir.path / "two/").c_str());
  IVFileInStream* in = VBase_GetFileStreamManager()->Open("gfx\\logo.txt");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->GetSize(), 6);
  char buf[16] = {};
  EXPECT_EQ(in->Read(buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "first!");
  in->Close();
  EXPECT_EQ(VBase_GetFileStreamManager()->Open("gfx/none.txt"), nullptr);
  file_streams::SetFailOpen(true);
  EXPECT_EQ(VBase_GetFileStreamManager()->Open("gfx/logo.txt"), nullptr);
  file_streams::SetFailOpen(false);
  Vision::File.RemoveAllDataDirectories();
}

// A path of a regular file opens as it stands; a folder of the same name
// is no file, and the data folders are searched instead. The stream reads
// in pieces, seeks, and knows its size.
TEST(FileStreams, PathsOpenAsTheyStandAndFoldersAreNoFiles) {
  TempDir dir;
  fs::create_directories(dir.path / "data/notes.txt");
  fs::create_directories(dir.path / "data/sub");
  std::ofstream(dir.path / "plain.txt") << "0123456789";
  std::ofstream(dir.path / "data/sub/notes.txt") << "in the data";
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory((dir.path / "data/sub").c_str());
  struct Case {
    std::string name;
    const char* text;  // null: not opened
  };
  const Case cases[] = {
      {(dir.path / "plain.txt").string(), "0123456789"}, {(dir.path / "PLAIN.txt").string(), "0123456789"},
      {(dir.path / "data/notes.txt").string(), nullptr}, {"notes.txt", "in the data"},
      {(dir.path / "data").string(), nullptr},           {"", nullptr},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    IVFileInStream* in = VBase_GetFileStreamManager()->Open(tc.name.c_str());
    if (!tc.text) {
      EXPECT_EQ(in, nullptr);
      if (in) in->Close();
      continue;
    }
    ASSERT_NE(in, nullptr);
    const std::string text = tc.text;
    EXPECT_EQ(in->GetSize(), static_cast<int64_t>(text.size()));
    char buf[32] = {};
    EXPECT_EQ(in->Read(buf, 4), 4u);
    EXPECT_EQ(in->GetPos(), 4);
    EXPECT_EQ(in->Read(buf + 4, sizeof buf - 5), text.size() - 4);
    EXPECT_EQ(std::string(buf), text);
    EXPECT_EQ(in->Read(buf, 4), 0u) << "at the end";
    EXPECT_TRUE(in->SetPos(2));
    EXPECT_EQ(in->Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], text[2]);
    EXPECT_FALSE(in->SetPos(-1));
    in->Close();
  }
  Vision::File.RemoveAllDataDirectories();
}

TEST(XmlFile, LoadAndSaveThroughTheStreams) {
  TempDir dir;
  std::string name = (dir.path / "doc.xml").string();
  TiXmlDocument doc;
  auto* root = new TiXmlElement("Root");
  root->SetAttribute("a", "x&y");
  doc.LinkEndChild(root);
  ASSERT_TRUE(SaveXmlFile(doc, name.c_str()));
  TiXmlDocument back;
  ASSERT_TRUE(LoadXmlFile(back, name.c_str()));
  EXPECT_EQ(back.Value(), name);
  ASSERT_NE(back.FirstChildElement("Root"), nullptr);
  EXPECT_STREQ(back.FirstChildElement("Root")->Attribute("a"), "x&y");

  TiXmlDocument missing;
  EXPECT_FALSE(LoadXmlFile(missing, (dir.path / "nope.xml").c_str()));
  EXPECT_TRUE(missing.Error());
  EXPECT_STREQ(missing.ErrorDesc(), "Failed to open file");

  std::ofstream(dir.path / "empty.xml");
  TiXmlDocument empty;
  EXPECT_FALSE(LoadXmlFile(empty, (dir.path / "empty.xml").c_str()));
  std::ofstream(dir.path / "bad.xml") << "<a><b></a>";
  TiXmlDocument bad;
  EXPECT_FALSE(LoadXmlFile(bad, (dir.path / "bad.xml").c_str()));
  EXPECT_FALSE(SaveXmlFile(doc, "/no/such/folder/x.xml"));
}

// A file that could not be opened or read to its end is told, with the
// system's reason, from one read whole whose contents do not load: only
// the latter says anything about what the file holds. A failure on demand
// fails that one open or read; the next succeeds.
TEST(XmlFile, AFileNotReadWholeIsToldFromContentsThatDoNotLoad) {
  TempDir dir;
  std::ofstream(dir.path / "good.xml") << "<a/>";
  std::ofstream(dir.path / "bad.xml") << "<a><b></a>";
  std::ofstream(dir.path / "two.xml") << "<a/><b>the rest</b>";  // its first four bytes parse alone
  fs::create_directory(dir.path / "folder.xml");
  const struct {
    const char* file;
    void (*fail)();
    bool loads;
    const char* notRead;
  } cases[] = {
      {"good.xml", nullptr, true, ""},
      {"bad.xml", nullptr, false, ""},
      {"missing.xml", nullptr, false, "No such file or directory"},
      {"folder.xml", nullptr, false, "Is a directory"},
      {"good.xml", [] { file_streams::FailNextOpens(1, EIO); }, false, "Input/output error"},
      {"good.xml", [] { file_streams::FailNextReads(1, EIO); }, false, "Input/output error"},
      {"bad.xml", [] { file_streams::FailNextReads(1, EACCES); }, false, "Permission denied"},
      // Cut short partway: what came is no file, however it parses.
      {"good.xml", [] { file_streams::FailNextReads(1, EIO, 2); }, false, "Input/output error"},
      {"two.xml", [] { file_streams::FailNextReads(1, EIO, 4); }, false, "Input/output error"},
      {"two.xml", [] { file_streams::FailNextReads(1, 0, 4); }, false, "it ended before its size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.fail ? " with a failure" : ""));
    if (c.fail) c.fail();
    TiXmlDocument doc;
    std::string notRead = "stale";
    EXPECT_EQ(LoadWholeXmlFile(doc, (dir.path / c.file).c_str(), notRead), c.loads);
    EXPECT_EQ(notRead, c.notRead);
    if (c.notRead[0]) {
      // Nothing of a file not read whole is taken.
      EXPECT_EQ(doc.FirstChildElement(), nullptr);
      EXPECT_EQ(doc.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
    }
    file_streams::FailNextOpens(0, 0);
    file_streams::FailNextReads(0, 0);
  }
  // The failure was for a moment: the same file loads again.
  file_streams::FailNextReads(1, EIO);
  TiXmlDocument once;
  std::string notRead;
  EXPECT_FALSE(LoadWholeXmlFile(once, (dir.path / "good.xml").c_str(), notRead));
  EXPECT_TRUE(LoadWholeXmlFile(once, (dir.path / "good.xml").c_str(), notRead));
  EXPECT_EQ(notRead, "");
}

// A host file's stream ends at the size the file had when it was opened,
// however it grows meanwhile, and a whole read of it says how it went: all
// of it, or cut short by a failed read with what arrived and why.
TEST(FileStreams, AStreamEndsAtTheSizeItHadWhenOpenedAndAWholeReadSaysHowItWent) {
  TempDir dir;
  const fs::path path = dir.path / "growing.txt";
  std::ofstream(path, std::ios::binary) << "0123456789";
  IVFileInStream* in = VBase_GetFileStreamManager()->Open(path.c_str());
  ASSERT_NE(in, nullptr);
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(100, 'x');
  EXPECT_EQ(in->GetSize(), 10);
  char buffer[64];
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 10u);
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(in->GetPos(), 10);
  ASSERT_TRUE(in->SetPos(2));
  std::string bytes;
  whole_file::Result read = ReadWholeStream(*in, 1 << 20, bytes);
  EXPECT_TRUE(read.Whole()) << read.Reason();
  EXPECT_EQ(bytes, "23456789");
  ASSERT_TRUE(in->SetPos(0));
  EXPECT_EQ(ReadWholeStream(*in, 9, bytes).outcome, whole_file::Outcome::kTooLarge);
  EXPECT_EQ(in->GetPos(), 0);
  file_streams::FailNextReads(1, EIO, 4);
  read = ReadWholeStream(*in, 1 << 20, bytes);
  file_streams::FailNextReads(0, 0);
  EXPECT_EQ(read.outcome, whole_file::Outcome::kFailed);
  EXPECT_EQ(read.got, 4);
  EXPECT_EQ(bytes, "0123");
  EXPECT_EQ(read.error, EIO);
  in->Close();
}

TEST(FileStreams, ASaveReplacesTheOldFileOnlyWhenItIsComplete) {
  TempDir dir;
  const fs::path target = dir.path / "options.dat";
  std::ofstream(target) << "old contents";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename());
    return names;
  };
  auto contents = [&] {
    std::ifstream in(target);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };

  // While the save is under way (a crash or a full disk would stop it here)
  // the old file stays whole.
  IVFileOutStream* out = VBase_GetFileStreamManager()->Create(target.c_str());
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Write("new", 3), 3u);
  EXPECT_EQ(contents(), "old contents");
  ASSERT_TRUE(out->Close());
  EXPECT_EQ(contents(), "new");
  EXPECT_EQ(files(), std::vector<std::string>{"options.dat"});  // no temporary file left
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A save into a folder that cannot take it fails and leaves nothing behind.
  EXPECT_EQ(VBase_GetFileStreamManager()->Create((dir.path / "no/such/folder/x.dat").c_str()), nullptr);
  EXPECT_EQ(files(), std::vector<std::string>{"options.dat"});
}

TEST(XmlFile, OversizedAndDeeplyNestedFilesAreFailedLoads) {
  TempDir dir;
  // A sparse file far larger than memory: refused on its size, with no
  // attempt to allocate it.
  const fs::path huge = dir.path / "huge.xml";
  std::ofstream(huge) << "<a/>";
  fs::resize_file(huge, uint64_t{1} << 40);
  TiXmlDocument big;
  EXPECT_FALSE(LoadXmlFile(big, huge.c_str()));
  EXPECT_TRUE(big.Error());
  fs::resize_file(huge, kMaxXmlFileBytes + 1);
  EXPECT_FALSE(LoadXmlFile(big, huge.c_str()));

  struct Case {
    size_t levels;
    bool loads;
  };
  for (const Case& c : {Case{64, true}, Case{100000, false}}) {
    std::string text;
    for (size_t i = 0; i < c.levels; ++i) text += "<a>";
    for (size_t i = 0; i < c.levels; ++i) text += "</a>";
    std::ofstream(dir.path / "deep.xml") << text;
    TiXmlDocument deep;
    EXPECT_EQ(LoadXmlFile(deep, (dir.path / "deep.xml").c_str()), c.loads) << c.levels;
    EXPECT_EQ(deep.Error(), !c.loads);
  }
}

TEST(Video, FailuresOnDemandAndTheModeSize) {
  VisVideo_cl video;
  video.SetBackend(CreateNullVideoBackend(3));
  EXPECT_EQ(video.GetScreenWidth(), 0);
  video_faults::SetInitFailures(2);
  EXPECT_FALSE(video.Init("", "", nullptr));
  EXPECT_STRNE(VVideo::GetLastError(), "");
  EXPECT_FALSE(video.Init("", "", nullptr));
  EXPECT_TRUE(video.Init("", "", nullptr));
  video_faults::SetModeAccepts([](const VVideoConfig& c) { return !c.m_bFullScreen; });
  VVideoConfig config(1024, 768);
  EXPECT_FALSE(video.SetMode(config));
  EXPECT_EQ(video.GetScreenWidth(), 0);
  config.m_bFullScreen = false;
  EXPECT_TRUE(video.SetMode(config));
  EXPECT_EQ(video.GetScreenWidth(), 1024);
  EXPECT_EQ(video.GetScreenHeight(), 768);
  EXPECT_TRUE(video.ChangeScreenResolution(800, 600));
  EXPECT_EQ(video.GetScreenWidth(), 800);
  // The frame budget closes the window.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(video.IsWindowClosed());
    video.UpdateScreen();
  }
  EXPECT_TRUE(video.IsWindowClosed());
  video.DeInit();
  EXPECT_EQ(video.GetScreenWidth(), 0);
}

TEST(Video, GammaIsSavedAndRestored) {
  VVideo::SaveGamma();
  VVideo::SetGamma(1.5f, 1.5f, 1.5f);
  EXPECT_EQ(VVideo::GetGamma(1), 1.5f);
  VVideo::RestoreGamma();
  EXPECT_EQ(VVideo::GetGamma(1), 1.0f);
}

TEST(Engine, InitRepeatsAndCanFail) {
  VisConfig3_t c;
  int before = Vision::GetInitCount();
  EXPECT_TRUE(Vision::Init(c, ""));
  c.renderDepth = 16;
  EXPECT_TRUE(Vision::Init(c, ""));
  EXPECT_EQ(Vision::GetConfig().renderDepth, 16);
  engine_faults::SetInitFailures(1);
  EXPECT_FALSE(Vision::Init(c, ""));
  EXPECT_TRUE(Vision::Init(c, ""));
  EXPECT_EQ(Vision::GetInitCount(), before + 4);
  Vision::DeInit();
  EXPECT_FALSE(Vision::IsInitialized());
}

TEST(Contexts, SlotsCountAndClear) {
  VisContextTable_cl t;
  VisRenderContext_cl a, b;
  t.SetContext(0, &a);
  t.SetContext(31, &b);
  t.SetContext(32, &b);  // outside: ignored
  EXPECT_EQ(t.GetContextCount(), 2);
  EXPECT_EQ(t.GetContext(31), &b);
  EXPECT_EQ(t.GetContext(-1), nullptr);
  t.Clear();
  EXPECT_EQ(t.GetContextCount(), 0);
}

TEST(Game, EntitiesByRegisteredClassName) {
  struct Thing : VisBaseEntity_cl {};
  VisGame_cl::RegisterEntityClass("cThing", [] { return new Thing(); });
  VisGame_cl game;
  VisBaseEntity_cl* e = game.CreateEntity("CTHING", VisVector_cl(1, 2, 3));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetTypeName(), "cThing");
  EXPECT_FLOAT_EQ(e->GetPosition().z, 3.0f);
  EXPECT_EQ(game.CreateEntity("cUnknown", VisVector_cl()), nullptr);
}

// Names match in any ASCII case, however long; other bytes match only as
// they stand. A class registered again under another spelling keeps its id
// and first spelling and takes the new factory.
TEST(Game, ClassNamesMatchInAnyAsciiCase) {
  struct Thing : VisBaseEntity_cl {};
  const std::string longName = "cLongThing" + std::string(80, 'x');
  VisGame_cl::RegisterEntityClass(longName.c_str(), [] { return new Thing(); });
  VisGame_cl::RegisterEntityClass("cM\xC4nner", [] { return new Thing(); });
  VisGame_cl::RegisterEntityClass("cTwice", [] { return new Thing(); });
  const int twice = VisGame_cl::GetClassID("cTwice");
  int made = 0;
  VisGame_cl::RegisterEntityClass("CTWICE", [&made] {
    ++made;
    return new Thing();
  });
  EXPECT_EQ(VisGame_cl::GetClassID("ctwice"), twice);
  EXPECT_STREQ(VisGame_cl::GetClassNameFromID(twice), "cTwice");
  struct Case {
    std::string name;
    const char* typeName;  // null: no such class
  };
  std::string longUpper = longName;
  for (char& c : longUpper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {longUpper, longName.c_str()}, {longName.substr(0, longName.size() - 1), nullptr},
      {"CM\xC4NNER", "cM\xC4nner"},  {"cM\xE4nner", nullptr},
      {"cTWICE", "cTwice"},          {"", nullptr},
  };
  VisGame_cl game;
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    VisBaseEntity_cl* e = game.CreateEntity(tc.name.c_str(), VisVector_cl());
    EXPECT_EQ(VisGame_cl::GetClassID(tc.name.c_str()) >= 0, tc.typeName != nullptr);
    if (!tc.typeName) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetTypeName(), tc.typeName);
  }
  EXPECT_EQ(made, 1) << "the second factory made the last";
}

TEST(XmlFile, SingleByteTextWithoutADeclarationIsKeptByteForByte) {
  TempDir dir;
  std::ofstream(dir.path / "w.xml", std::ios::binary) << "<Root>Men\xFC</Root>";
  TiXmlDocument doc;
  ASSERT_TRUE(LoadXmlFile(doc, (dir.path / "w.xml").c_str()));
  EXPECT_STREQ(doc.FirstChildElement("Root")->GetText(), "Men\xFC");
}

TEST(Contexts, ADestroyedContextIsNoLongerCurrent) {
  {
    VisRenderContext_cl passing("passing");
    passing.Activate();
    EXPECT_EQ(VisRenderContext_cl::GetCurrentContext(), &passing);
  }
  EXPECT_EQ(VisRenderContext_cl::GetCurrentContext(), nullptr);
}

TEST(RenderJournal, KeptOnlyWhileRecording) {
  // The running game keeps none; a test's fresh start records again.
  render_journal::StopRecording();
  EXPECT_FALSE(render_journal::Recording());
  render_journal::Record("dropped");
  EXPECT_TRUE(render_journal::Entries().empty());
  render_journal::Clear();
  EXPECT_TRUE(render_journal::Recording());
  render_journal::Record("kept");
  EXPECT_EQ(render_journal::Entries(), std::vector<std::string>{"kept"});
}

TEST(FramePacer, SlotsFollowTheRateAndALateFrameStartsAnew) {
  using std::chrono::milliseconds;
  FramePacer pacer(50);  // 20 ms a frame
  const FramePacer::Clock::time_point t0{milliseconds(1000)};
  // Frames that come early wait for their slots one after another.
  EXPECT_EQ(pacer.NextSlot(t0), t0 + milliseconds(20));
  EXPECT_EQ(pacer.NextSlot(t0 + milliseconds(5)), t0 + milliseconds(40));
  EXPECT_EQ(pacer.NextSlot(t0 + milliseconds(41)), t0 + milliseconds(60));
  // A frame more than a frame late does not earn a burst of short ones.
  EXPECT_EQ(pacer.NextSlot(t0 + milliseconds(200)), t0 + milliseconds(220));
  // No rate: a 60 Hz display.
  pacer.SetRate(0);
  EXPECT_EQ(pacer.NextSlot(t0 + milliseconds(1000)), t0 + milliseconds(1000) + std::chrono::microseconds(16666));
}
