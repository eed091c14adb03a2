#include "game/app/scripts/script_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/frame_loop.h"
#include "game/app/screen.h"
#include "game/app/scripts/script_api.h"
#include "game/app/scripts/script_module.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"
#include "platform/win32/keys.h"
#include "tests/game/app/scripts/script_test_support.h"
#include "tests/support/engine_log_file.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/engine/render_journal_testing.h"

using script_test::ReadAll;
using script_test::WriteAll;
namespace fs = std::filesystem;

namespace {
constexpr int kShift = 0xA0;
constexpr int kEnter = 0x0D;
constexpr int kBack = 0x08;

// Keys held in each console frame, counted by presented frames.
class KeyScript {
 public:
  KeyScript() {
    Hold({cScriptConsole::kConsoleKey});  // the press that opened the console
    Idle();
  }
  KeyScript& Hold(std::set<int> keys) {
    frames.push_back(std::move(keys));
    return *this;
  }
  KeyScript& Idle() { return Hold({}); }
  // Each character as one press and release.
  KeyScript& Type(const std::string& text) {
    for (char ch : text) {
      std::set<int> keys;
      if (ch >= 'a' && ch <= 'z')
        keys = {ch - 'a' + 0x41};
      else if (ch >= 'A' && ch <= 'Z')
        keys = {ch - 'A' + 0x41, kShift};
      else if (ch >= '0' && ch <= '9')
        keys = {ch};
      else if (ch == '+')
        keys = {0x6B};
      else if (ch == '.')
        keys = {0xBE};
      else if (ch == '(')
        keys = {'8' + 0, kShift};
      else if (ch == ')')
        keys = {'9', kShift};
      else if (ch == ' ')
        keys = {0x20};
      else
        ADD_FAILURE() << "no key for " << ch;
      Hold(keys).Idle();
    }
    return *this;
  }
  KeyScript& Enter() { return Hold({kEnter}).Idle(); }
  KeyScript& Close() { return Hold({cScriptConsole::kConsoleKey}); }

  void Install() {
    start = Vision::Video.GetFrameCount();
    SetAsyncKeyStateSource([this](int vk) -> int16_t {
      const uint64_t frame = Vision::Video.GetFrameCount() - start;
      if (frame >= frames.size()) return 0;
      return frames[frame].count(vk) ? static_cast<int16_t>(0x8000) : 0;
    });
  }

  std::vector<std::set<int>> frames;
  uint64_t start = 0;
};

class ScriptConsoleTest : public script_test::ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    cScriptConsole::ResetForTests();
    ASSERT_TRUE(RegisterConsoleFunctions());
    ASSERT_TRUE(RegisterScriptApi());
    SetScreen(1024, 768, -1);
    render_journal::Clear();
    debug_output::Clear();
  }
  void TearDown() override {
    SetAsyncKeyStateSource({});
    Vision::Video.DeInit();
    Vision::Video.SetBackend(nullptr);
    ScriptFixture::TearDown();
  }
  void SetScreen(int width, int height, long frameBudget) {
    Vision::Video.DeInit();
    Vision::Video.SetBackend(CreateNullVideoBackend(frameBudget));
    ASSERT_TRUE(Vision::Video.Init("Velmora", "Velmora", nullptr));
    ASSERT_TRUE(Vision::Video.SetMode(VVideoConfig(width, height)));
  }
  bool RunWith(KeyScript& keys) {
    keys.Install();
    return cScriptConsole::Run();
  }
  std::vector<std::string> Lines() { return cScriptConsole::GetLines(); }
};

// A text as a script expression: quoted pieces joined with '+', each piece
// well within the longest quoted text a script may hold, so a path below a
// long temp folder goes through whole.
std::string QuotedScriptText(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size() || out.empty(); at += 60) {
    if (!out.empty()) out += " + ";
    out += '"';
    for (char ch : text.substr(at, 60)) out += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    out += '"';
  }
  return out;
}
}  // namespace

TEST_F(ScriptConsoleTest, EntersALineEchoesItAndPrintsItsValue) {
  KeyScript keys;
  keys.Type("1+2").Enter().Close();
  EXPECT_FALSE(RunWith(keys));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"> 1+2", "3"}));
  EXPECT_EQ(cScriptConsole::GetHistory(), std::vector<std::string>{"1+2"});
  EXPECT_EQ(cScriptConsole::GetCurrentLine(), "");
  // The value goes to the debugger output; the echo does not.
  EXPECT_EQ(debug_output::Captured(), (std::vector<std::string>{"3", "\n"}));
}

// With the console's functions registered, what the compiler says about a
// line that does not build is a console line: where, how bad, and what.
TEST_F(ScriptConsoleTest, CompilerMessagesArePrintedAsConsoleLines) {
  cScriptModule module;
  EXPECT_FALSE(module.ExecuteString("_grab(nosuchname)"));
  const std::vector<std::string> lines = Lines();
  const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find(" : ERR  : ") != std::string::npos && line.find("nosuchname") != std::string::npos;
  });
  ASSERT_NE(error, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_NE(error->find(" (1, "), std::string::npos) << *error;
}

TEST_F(ScriptConsoleTest, GrabPrintsEachTypeWithItsOverload) {
  cScriptModule module;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"true", "true"},
      {"2.5", "2.500000"},
      {"2.5f", "2.500000"},
      {"-7", "-7"},
      {"4294967295", "-1"},
      // uint values go to the int native: from 2^31 up they print negative.
      {"uint(7)", "7"},
      {"uint(2147483648)", "-2147483648"},
      {"uint(4294967295)", "-1"},
      {"\"50% %s\"", "50% %s"},
      {"Vector(3, 4, 0).GetLength()", "5.000000"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(module.ExecuteString(("_grab(" + c.first + ")").c_str())) << c.first;
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines().back(), c.second) << c.first;
  }
  const size_t count = Lines().size();
  EXPECT_TRUE(module.ExecuteString("_grab()"));
  EXPECT_EQ(Lines().size(), count);
  EXPECT_TRUE(module.ExecuteString("uint u = 3000000000; _grab(u);"));
  EXPECT_EQ(Lines().back(), "-1294967296");
  // Strings that the engine keeps beside other values on its stack.
  EXPECT_TRUE(module.ExecuteString("_grab(1); string s = \"ab\"; _grab(s + \"c\"); Message.ToCon(s);"));
  const std::vector<std::string> tail(cScriptConsole::GetLines().end() - 3, cScriptConsole::GetLines().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"1", "abc", "ab"}));
}

TEST_F(ScriptConsoleTest, KeysActOncePerPressWithShiftBackspaceAndEmptyEnter) {
  KeyScript keys;
  keys.Hold({0x41}).Hold({0x41}).Hold({0x41}).Idle();  // a held key types once
  keys.Hold({0x42, kShift}).Idle();                    // shift B
  keys.Hold({'3', kShift}).Idle();                     // the section sign
  keys.Hold({0xDE, kShift}).Idle();                    // a double quote
  keys.Hold({0x6A}).Hold({0x6A, 0x6B}).Idle();         // pad * then pad +
  keys.Hold({kBack}).Idle();
  keys.Close();
  EXPECT_FALSE(RunWith(keys));
  EXPECT_EQ(cScriptConsole::GetCurrentLine(), "aB\xA7\"*");

  KeyScript empty;
  empty.Enter().Close();
  cScriptConsole::ResetForTests();
  EXPECT_FALSE(RunWith(empty));
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(cScriptConsole::GetHistory().empty());
}

TEST_F(ScriptConsoleTest, HistoryKeepsRepeatedLinesOnceAndStepsThroughThem) {
  KeyScript keys;
  keys.Type("1").Enter().Type("1").Enter().Type("2").Enter();
  keys.Hold({0x28}).Idle();  // down: one entry older
  keys.Close();
  EXPECT_FALSE(RunWith(keys));
  EXPECT_EQ(cScriptConsole::GetHistory(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(cScriptConsole::GetCurrentLine(), "2");
  // Lines and history survive to the next opening.
  KeyScript again;
  again.Hold({0x28}).Idle().Hold({0x28}).Idle().Hold({0x26}).Idle().Close();
  EXPECT_FALSE(RunWith(again));
  EXPECT_EQ(cScriptConsole::GetCurrentLine(), "2");
  EXPECT_EQ(Lines().size(), 6u);
}

TEST_F(ScriptConsoleTest, QuitEndsTheConsoleAndTheGame) {
  KeyScript keys;
  keys.Type("quit()").Enter();
  keys.Type("1").Enter();  // never reached
  EXPECT_TRUE(RunWith(keys));
  EXPECT_EQ(Lines(), std::vector<std::string>{"> quit()"});
  // A quit called while the console is closed is forgotten at the next opening.
  cScriptModule module;
  EXPECT_TRUE(module.ExecuteString("exit()"));
  KeyScript close;
  close.Close();
  EXPECT_FALSE(RunWith(close));
}

TEST_F(ScriptConsoleTest, OpeningKeyHeldDoesNotCloseAndAClosedWindowEndsTheConsole) {
  KeyScript keys;
  keys.frames.clear();
  for (int i = 0; i < 5; ++i) keys.Hold({cScriptConsole::kConsoleKey});
  keys.Idle().Idle().Close();
  EXPECT_FALSE(RunWith(keys));
  const auto& journal = render_journal::Entries();
  const auto frames = std::count(journal.begin(), journal.end(), "Video.UpdateScreen");
  EXPECT_EQ(frames, 8);

  // The window closing while the console is open (and the key stuck down)
  // does not hang it.
  SetScreen(1024, 768, 3);
  SetAsyncKeyStateSource([](int vk) -> int16_t { return vk == cScriptConsole::kConsoleKey ? int16_t(0x8000) : 0; });
  EXPECT_FALSE(cScriptConsole::Run());
}

// A screen that stays and draws nothing, for the frame loop.
class StillScreen : public cScreen {
 public:
  bool Enter() override { return true; }
  bool Leave() override { return true; }
  bool Update(float) override { return false; }
};

TEST_F(ScriptConsoleTest, TheConsoleKeyOpensTheConsoleOnlyInCheatMode) {
  const bool cheatBefore = g_App.m_bCheatMode;
  for (bool cheat : {false, true}) {
    SCOPED_TRACE(cheat ? "cheat mode" : "normal");
    g_App.m_bCheatMode = cheat;
    // The console key held from the start; the window closes after five frames.
    SetScreen(1024, 768, 5);
    render_journal::Clear();
    SetAsyncKeyStateSource([](int vk) -> int16_t { return vk == cScriptConsole::kConsoleKey ? int16_t(0x8000) : 0; });
    cFrameLoop loop;
    ActiveScreen = new StillScreen;
    EXPECT_TRUE(loop.RunPass());
    const auto& journal = render_journal::Entries();
    const auto inputLines = std::count_if(
        journal.begin(), journal.end(), [](const std::string& entry) { return entry.rfind("print 8 752 > ", 0) == 0; });
    const auto frames = std::count(journal.begin(), journal.end(), "Video.UpdateScreen");
    if (cheat) {
      // The console ran its frames until the window closed.
      EXPECT_GT(inputLines, 0);
      EXPECT_EQ(ActiveScreen, nullptr);
    } else {
      EXPECT_EQ(inputLines, 0);
      EXPECT_EQ(frames, 1);
      EXPECT_EQ(ActiveScreen, loop.GetCurrentScreen());
    }
    ActiveScreen = nullptr;
    EXPECT_FALSE(loop.RunPass());
  }
  g_App.m_bCheatMode = cheatBefore;
}

// Looks at the screen masks each time the console renders a frame.
class MaskProbe : public IVisRenderLoop_cl {
 public:
  void OpenFrame() override {
    counts.push_back(VisScreenMask_cl::GetCount());
    for (const VisScreenMask_cl* mask : VisScreenMask_cl::GetAll()) {
      if (mask->GetOrder() != -10000 || !mask->GetTextureObject()) continue;
      width = mask->GetTextureObject()->GetTextureWidth();
      height = mask->GetTextureObject()->GetTextureHeight();
    }
  }
  std::vector<int> counts;
  int width = 0, height = 0;
};

TEST_F(ScriptConsoleTest, DrawsRowsAndTheInputLineInTheBottomThird) {
  for (int i = 0; i < 40; ++i) cScriptConsole::Printf("line %d", i);
  MaskProbe probe;
  IVisApp_cl app;
  app.SetRenderLoop(&probe);
  Vision::SetApplication(&app);
  const int masksBefore = VisScreenMask_cl::GetCount();
  KeyScript keys;
  keys.Close();
  RunWith(keys);
  Vision::SetApplication(nullptr);
  // The darkened game frame lies behind the console while it is open.
  ASSERT_FALSE(probe.counts.empty());
  EXPECT_EQ(probe.counts.front(), masksBefore + 1);
  EXPECT_EQ(probe.width, 1024);
  EXPECT_EQ(probe.height, 1024);
  EXPECT_EQ(VisScreenMask_cl::GetCount(), masksBefore);
  // 768 / 3 = 256 pixels, 16 rows of which 15 show lines: the last 14
  // lines and one empty row.
  const auto& journal = render_journal::Entries();
  std::vector<std::string> firstFrame;
  for (const std::string& entry : journal) {
    if (entry == "Video.UpdateScreen") break;
    if (entry.rfind("print ", 0) == 0) firstFrame.push_back(entry);
  }
  ASSERT_EQ(firstFrame.size(), 15u);
  EXPECT_EQ(firstFrame[0], "print 8 512 line 26");
  EXPECT_EQ(firstFrame[13], "print 8 720 line 39");
  EXPECT_TRUE(firstFrame[14] == "print 8 752 > " || firstFrame[14] == "print 8 752 > |");

  // A console below 32 pixels shows only its input line.
  SetScreen(320, 90, -1);
  render_journal::Clear();
  KeyScript small;
  small.Close();
  RunWith(small);
  std::vector<std::string> prints;
  for (const std::string& entry : render_journal::Entries())
    if (entry.rfind("print ", 0) == 0) prints.push_back(entry);
  ASSERT_FALSE(prints.empty());
  for (const std::string& p : prints) EXPECT_EQ(p.rfind("print 8 74 > ", 0), 0u) << p;
}

TEST_F(ScriptConsoleTest, SaveConsoleWritesEachLineWithCrLfAndExecuteRunsAFile) {
  cScriptConsole::PrintString("first 100%");
  cScriptConsole::PrintString("second");
  const fs::path saved = root / "console.txt";
  cScriptModule module;
  ASSERT_TRUE(module.ExecuteString(("_grab(SaveConsole(" + QuotedScriptText(saved.string()) + "))").c_str()));
  EXPECT_EQ(ReadAll(saved), "first 100%\r\nsecond\r\n");
  EXPECT_EQ(Lines().back(), "true");
  // A script's name makes no folders.
  EXPECT_TRUE(module.ExecuteString(
      ("_grab(SaveConsole(" + QuotedScriptText((root / "no/such/dir/x.txt").string()) + "))").c_str()));
  EXPECT_EQ(Lines().back(), "false");
  EXPECT_FALSE(fs::exists(root / "no"));

  WriteAll(root / "cmds.txt", "_grab(6 * 7);\nMessage.ToCon(\"from file\");\n");
  ASSERT_TRUE(module.ExecuteString(("_grab(Execute(" + QuotedScriptText((root / "cmds.txt").string()) + "))").c_str()));
  const std::vector<std::string>& lines = cScriptConsole::GetLines();
  const std::vector<std::string> tail(lines.end() - 3, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"42", "from file", "true"}));
  ASSERT_TRUE(module.ExecuteString(("_grab(Execute(" + QuotedScriptText((root / "none.txt").string()) + "))").c_str()));
  EXPECT_EQ(Lines().back(), "false");
}

// SaveConsole replaces its file as the user files are: a link at the name
// is never written through, wherever it leads; a file of the game's own
// takes its place, what it led to keeps its bytes, and vision.log says so.
TEST_F(ScriptConsoleTest, SaveConsoleNeverWritesThroughALinkAtTheName) {
  const fs::path outside = root / "outside", saved = root / "install" / "notes.txt";
  WriteAll(outside / "notes.txt", "the user's notes\n");
  cScriptConsole::PrintString("a line");
  const struct {
    const char* what;
    fs::path to;
  } cases[] = {
      {"a file outside", outside / "notes.txt"},
      {"nowhere", outside / "missing.txt"},
      {"an endless device", "/dev/zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink(c.to, saved);
    EngineLogFile log;
    cScriptModule module;
    ASSERT_TRUE(module.ExecuteString(("_grab(SaveConsole(" + QuotedScriptText(saved.string()) + "))").c_str()));
    EXPECT_EQ(Lines().back(), "true");
    // Not read while it is a link: it may lead to an endless device.
    EXPECT_FALSE(fs::is_symlink(saved));
    if (!fs::is_symlink(saved)) {
      EXPECT_EQ(ReadAll(saved), "a line\r\n");
    }
    EXPECT_EQ(ReadAll(outside / "notes.txt"), "the user's notes\n");
    EXPECT_FALSE(fs::exists(outside / "missing.txt"));
    EXPECT_EQ(log.Count(saved.string() + " was a link to " + c.to.string() + ": it is not written through"), 1)
        << log.Text();
    fs::remove(saved);
    cScriptConsole::ResetForTests();
    cScriptConsole::PrintString("a line");
  }
}

// A save that fails on the way (a full disk) leaves the old file whole,
// never emptied or cut short, and nothing beside it; vision.log names it.
TEST_F(ScriptConsoleTest, AFailedSaveConsoleKeepsTheOldFileWhole) {
  const fs::path saved = root / "notes.txt";
  const std::string old = "the lines saved before\r\n";
  WriteAll(saved, old);
  cScriptConsole::PrintString("a line that is longer than the disk has room for");
  files.writeBudget = 5;
  EngineLogFile log;
  cScriptModule module;
  ASSERT_TRUE(module.ExecuteString(("_grab(SaveConsole(" + QuotedScriptText(saved.string()) + "))").c_str()));
  EXPECT_EQ(Lines().back(), "false");
  EXPECT_EQ(ReadAll(saved), old);
  for (const auto& e : fs::directory_iterator(root)) {
    EXPECT_EQ(e.path().filename().string().rfind("notes.txt.", 0), std::string::npos) << e.path();
  }
  EXPECT_EQ(log.Count(saved.string() + " was not saved"), 1) << log.Text();
}

// With the install and data folders named, SaveConsole writes only inside
// them and Execute runs only the install's scripts; a name the gate refuses
// is not opened, and the console says why, with the name, instead of a bare
// false.
TEST_F(ScriptConsoleTest, ARefusedNameIsSaidInTheConsoleWithItsPath) {
  const fs::path install = root / "install", outside = root / "outside";
  fs::create_directories(outside);
  WriteAll(outside / "cmds.txt", "Message.ToCon(\"ran outside\");\n");
  WriteAll(install / "gfx/cmds.txt", "Message.ToCon(\"ran in gfx\");\n");
  WriteAll(install / "scripts/cmds.txt", "Message.ToCon(\"ran a script\");\n");
  ASSERT_EQ(chdir(install.c_str()), 0);  // as the game runs; TearDown goes back
  Vision::File.AddRootDirectory(InstallPath(""));
  Vision::File.AddRootDirectory(DataPath(""));
  struct Roots {
    ~Roots() { Vision::File.RemoveAllRootDirectories(); }
  } roots;
  const std::string kOutside = "it leads outside the install and data folders";
  const std::string kScripts = "scripts run only from the install's scripts folder";
  const struct Case {
    std::string call;
    std::string path;
    std::string refusal;  // empty: admitted
    fs::path made;        // a file the call makes, or that must stay unmade
    std::string ran;      // the line a script that ran prints
  } cases[] = {
      {"SaveConsole", (outside / "con.txt").string(), kOutside, outside / "con.txt", ""},
      {"SaveConsole", "../outside/con.txt", kOutside, outside / "con.txt", ""},
      {"SaveConsole", "..\\outside\\con.txt", kOutside, outside / "con.txt", ""},
      {"SaveConsole", (dataFolder / "con.txt").string(), "", dataFolder / "con.txt", ""},
      {"SaveConsole", "con.txt", "", install / "con.txt", ""},
      {"Execute", (outside / "cmds.txt").string(), kScripts, {}, "ran outside"},
      {"Execute", "../outside/cmds.txt", kScripts, {}, "ran outside"},
      {"Execute", "gfx/cmds.txt", kScripts, {}, "ran in gfx"},
      {"Execute", "scripts/cmds.txt", "", {}, "ran a script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call + " " + c.path);
    cScriptConsole::ResetForTests();
    EngineLogFile log;
    cScriptModule module;
    ASSERT_TRUE(module.ExecuteString(("_grab(" + c.call + "(" + QuotedScriptText(c.path) + "))").c_str()));
    const std::vector<std::string> lines = Lines();
    const bool ran = std::find(lines.begin(), lines.end(), c.ran) != lines.end();
    if (c.refusal.empty()) {
      EXPECT_EQ(lines.back(), "true") << ::testing::PrintToString(lines);
      if (!c.made.empty()) {
        EXPECT_TRUE(fs::exists(c.made));
      }
      if (!c.ran.empty()) {
        EXPECT_TRUE(ran);
      }
      EXPECT_EQ(log.Count("refused"), 0) << log.Text();
    } else {
      // The reason first, then the call's own false.
      EXPECT_EQ(lines, (std::vector<std::string>{c.call + ": \"" + c.path + "\" is refused: " + c.refusal, "false"}));
      if (!c.made.empty()) {
        EXPECT_FALSE(fs::exists(c.made));
      }
      EXPECT_FALSE(ran);
      // The log names it once, as every refused name.
      EXPECT_EQ(log.Count("is refused"), 1) << log.Text();
    }
    if (!c.made.empty()) fs::remove(c.made);
  }
}

TEST_F(ScriptConsoleTest, CompilerMessagesBecomeConsoleLinesAsTheyAre) {
  cScriptModule module;
  EXPECT_FALSE(module.ExecuteString("_grab(nosuchname%d)"));
  ASSERT_FALSE(Lines().empty());
  bool mentioned = false;
  for (const std::string& line : Lines()) mentioned = mentioned || line.find("nosuchname") != std::string::npos;
  EXPECT_TRUE(mentioned);
}

TEST(ScriptConsoleBackground, DarkensTheGameAndTintsTheConsoleRows) {
  // A 3 x 3 screen whose bottom row is the console.
  const uint8_t screen[27] = {255, 100, 0,   10, 20, 30, 5,   5,   5,  //
                              50,  60,  70,  0,  0,  0,  1,   2,   3,  //
                              255, 0,   128, 0,  0,  0,  255, 255, 255};
  int tw = 0, th = 0;
  const std::vector<uint8_t> image = cScriptConsole::BuildBackground(screen, 3, 3, 1, &tw, &th);
  ASSERT_EQ(tw, 4);
  ASSERT_EQ(th, 4);
  ASSERT_EQ(image.size(), 4u * 4u * 3u);
  auto texel = [&](int x, int y, int c) { return static_cast<int>(image[(y * 4 + x) * 3 + c]); };
  EXPECT_EQ(texel(0, 0, 0), 51);
  EXPECT_EQ(texel(0, 0, 1), 20);
  EXPECT_EQ(texel(1, 1, 2), 0);
  EXPECT_EQ(texel(0, 1, 2), 14);
  // 255 -> 63 + 192 and 95 + 160; 128 -> 95 + trunc((128/255)^2 * 160) = 135.
  EXPECT_EQ(texel(0, 2, 0), 255);
  EXPECT_EQ(texel(0, 2, 1), 63);
  EXPECT_EQ(texel(0, 2, 2), 135);
  EXPECT_EQ(texel(2, 2, 2), 255);
  // Outside the screen the texture stays black.
  EXPECT_EQ(texel(3, 0, 0), 0);
  EXPECT_EQ(texel(0, 3, 0), 0);
  EXPECT_TRUE(cScriptConsole::BuildBackground(screen, 0, 3, 1, &tw, &th).empty());
}
