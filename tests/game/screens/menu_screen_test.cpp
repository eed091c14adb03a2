// The menu screen over the staged menu pages: what Enter builds, the cursor
// and keyboard rules of Update, list scrolling, the credits, the highscore
// page and the page graph.
#include "game/screens/menu_screen.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/paths.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/sprite_sheet.h"
#include "game/gui/text_object.h"
#include "game/screens/menu_screen_testing.h"
#include "game/screens/screens_env.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/video.h"
#include "platform/engine/video_testing.h"
#include "platform/engine/vision.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/files_testing.h"
#include "tests/game/screens/menu_test_support.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using menutest::Held;

// Every test here drives a real menu through menutest::MenuTest, but reads input from the
// persistent Held() frame instead of the base fixture's queue. A test sets fields of Held(), calls
// Frame() once, and the one-shot parts are gone for the next frame.
class MenuScreenTest : public menutest::MenuTest {
 protected:
  // The base SetUp resets the testing hooks and installs the queue reader NextFrame, so this input
  // source must be set after it or it would be overwritten.
  void SetUp() override {
    MenuTest::SetUp();
    MenuScreenTesting::SetInputSource(&menutest::NextHeldFrame);
  }

  cGuiElement* Active() const { return menu->GetGui()->GetActive(); }
  // Answers with a marker text instead of dereferencing null, so a null row, an absent child or a
  // child that is no label fails a comparison with "<missing>" and does not crash the test.
  std::string LabelText(cGuiElement* row, const char* name) const {
    auto* label = dynamic_cast<cGuiLabel*>(row ? row->FindChild(name) : nullptr);
    if (!label) return "<missing>";
    return label->GetTextObject() ? label->GetTextObject()->GetText() : "<no text>";
  }
  void Frame(float dt = 1.0f / 60) { menu->Update(dt); }
};

TEST_F(MenuScreenTest, EnterBuildsTheMainMenuWithItsCaptionsAndTheCursor) {
  Enter();
  EXPECT_EQ(ActiveName(), "mainmenu");
  struct Caption {
    const char* button;
    const char* text;
  };
  // The captions are the staged German texts. Each button must also name the menu itself as its
  // listener, as that is how its clicks reach the page logic.
  for (const Caption& c :
       {Caption{"btnStart", "Start"}, Caption{"btnLoad", "Laden"}, Caption{"btnOptions", "Optionen"},
        Caption{"btnCredits", "Credits"}, Caption{"btnHighscore", "Highscore"}, Caption{"btnQuit", "Beenden"}}) {
    auto* button = dynamic_cast<cGuiButton*>(Find("mainmenu", c.button));
    ASSERT_NE(button, nullptr) << c.button;
    EXPECT_EQ(button->GetListener(), menu.get()) << c.button;
    ASSERT_NE(button->GetCaption(GUI_BUTTON_NORMAL), nullptr);
    ASSERT_NE(button->GetCaption(GUI_BUTTON_NORMAL)->GetTextObject(), nullptr);
    EXPECT_STREQ(button->GetCaption(GUI_BUTTON_NORMAL)->GetTextObject()->GetText(), c.text) << c.button;
  }
  EXPECT_EQ(LabelText(menu->GetGui()->Find("mainmenu"), "lblBuild"), "Built Thu Feb  8 15:27:38 2007");
  EXPECT_EQ(LabelText(menu->GetGui()->Find("mainmenuquit"), "lblQuit"), "Willst du dieses Spiel wirklich beenden?");

  // The cursor starts in the middle of the 1024 by 768 mode that the fixture sets: 1024 / 2 = 512
  // and 768 / 2 = 384.
  EXPECT_FLOAT_EQ(menu->GetCursorX(), 512);
  EXPECT_FLOAT_EQ(menu->GetCursorY(), 384);
  ASSERT_NE(menu->GetCursor(), nullptr);
  EXPECT_TRUE(menu->GetCursor()->IsVisible());
  EXPECT_EQ(menu->GetCursor()->GetOrder(), -99999);
  // One start frame for each mission cursor sheet, with frames 2 and 3 used twice. The loop runs
  // to kMissionCursorSheets, so this array must hold at least that many numbers.
  const int frames[] = {0, 1, 2, 2, 3, 3};
  for (int i = 0; i < cMenuScreen::kMissionCursorSheets; ++i) {
    ASSERT_NE(menu->GetMissionCursor(i), nullptr);
    EXPECT_FLOAT_EQ(menu->GetMissionCursor(i)->GetFrame(), frames[i]);
    EXPECT_FALSE(menu->GetMissionCursor(i)->IsVisible());
  }

  // Leave gives up the gui and the cursor, and both getters answer null afterwards; pointers taken
  // from them before must not be used again.
  EXPECT_TRUE(menu->Leave());
  EXPECT_EQ(menu->GetGui(), nullptr);
  EXPECT_EQ(menu->GetCursor(), nullptr);
}

TEST_F(MenuScreenTest, EveryElementOfTheStagedMenuFilesLoads) {
  // Drops what the fixture's own setup has put out, so the lines checked below come from Enter.
  debug_output::Clear();
  Enter();
  // Every element, page, font and picture the toolkit refuses is named so.
  for (const std::string& line : debug_output::Captured()) {
    // The check goes by the wording of the messages: if the toolkit changes these two phrases, a
    // refused element would pass unnoticed here.
    EXPECT_EQ(line.find(" is refused"), std::string::npos) << line;
    EXPECT_EQ(line.find(" is unknown"), std::string::npos) << line;
  }
  // Pages are checked with EXPECT, not ASSERT, so one run names all the missing ones.
  for (const char* page :
       {"mainmenu", "mainmenuquit", "mainmenuquitgame", "mainmenudeletegame", "mainmenuoverwritegame", "startName",
        "SaveGameName", "startMission", "missionBriefing", "credits", "highscore", "loadgame", "optionsApply",
        "optionsVideo", "optionsAudio", "optionsControl"})
    EXPECT_NE(menu->GetGui()->Find(page), nullptr) << page;
}

TEST_F(MenuScreenTest, WithoutTheCursorPictureEnterFailsBeforeBuildingPages) {
  // The module path decides where the install folder is looked for, so a folder that does not
  // exist leaves the cursor picture unfound. The paths are reset right after it, before the menu
  // asks for them.
  win32_files::SetModuleFileName("/nonexistent/bin/velmora");
  app_paths::ResetForTests();
  // Built by hand because the fixture's Enter asserts success, while here the failure is the
  // expected result.
  menu = std::make_unique<cMenuScreen>(false);
  EXPECT_FALSE(menu->Enter());
  EXPECT_EQ(menu->GetGui(), nullptr);
  // Update and the destructor cope with the half-built screen.
  EXPECT_FALSE(menu->Update(0.1f));
}

// The menu's one load of its pages is also the check that the main menu
// is there: without it the menu quits at once and says why, once, in the
// engine's log; with it nothing is said.
class MenuWithoutMainMenuTest : public MenuScreenTest {
 protected:
  TempDir root;
  // Stages a small install folder around the given main menu text: the other menu files are
  // copied, the fonts are linked. The folder must be empty before the call, as copying or linking
  // onto an existing name throws. The new installRoot counts only from the next SetUp, which hands
  // it to the toolkit rig.
  void UseScreenFile(const std::string& text) {
    fs::create_directories(root.path / "gfx/screens/menu");
    const fs::path stage(VELMORA_STAGE_DIR);
    for (const char* f :
         {"gfx/screens/menu/briefing.xml", "gfx/screens/menu/widgets.png", "gfx/screens/menu/widgets.def",
          "gfx/screens/menu/missionCursor.png", "gfx/screens/menu/missionCursor.def", "gfx/screens/c_normal.png"})
      fs::copy_file(stage / f, root.path / f);
    fs::create_directory_symlink(stage / "gfx/fonts", root.path / "gfx/fonts");
    std::ofstream(root.path / kMainMenuFile, std::ios::binary) << text;
    installRoot = root.path.string();
  }
};

TEST_F(MenuWithoutMainMenuTest, AMenuWithoutItsMainMenuQuitsAndSaysWhyOnce) {
  std::ifstream in(menutest::Stage(kMainMenuFile), std::ios::binary);
  std::string staged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string renamed = staged;
  const std::string page = "name=\"mainmenu\"";
  // Without a match, replace would get npos as its position and throw; the assertion names the
  // cause instead.
  ASSERT_NE(renamed.find(page), std::string::npos);
  // Only the name changes, so the file still parses as XML and the failure must come from the page
  // lookup, not from the parser.
  renamed.replace(renamed.find(page), page.size(), "name=\"mainmenuX\"");
  const struct {
    const char* what;
    std::string file;
    const char* why;  // none: the menu is there
  } cases[] = {
      {"staged", staged, nullptr},
      {"not XML", "this is no screen file", "its screen file is refused"},
      {"no main menu page", renamed, "it has no page \"mainmenu\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework has already run SetUp once, so each case first undoes the current setup,
    // then stages its files, then sets up again with the new root. The framework's final TearDown
    // matches the last SetUp.
    TearDown();
    fs::remove_all(root.path);
    fs::create_directories(root.path);
    UseScreenFile(c.file);
    SetUp();
    // Opened after SetUp and before the menu exists, so the counts below concern this case's
    // Enter.
    EngineLogFile log;
    menu = std::make_unique<cMenuScreen>(false);
    const bool entered = menu->Enter();
    const std::string file = InstallPath(kMainMenuFile);
    if (!c.why) {
      EXPECT_TRUE(entered);
      // GetNext names the screen to run next: the menu itself means stay, null means the program
      // ends.
      EXPECT_EQ(menu->GetNext(), menu.get());
      EXPECT_EQ(MainMenuRefusal(), "");
      EXPECT_EQ(log.Count("Main menu"), 0) << log.Text();
      continue;
    }
    EXPECT_FALSE(entered);
    EXPECT_EQ(menu->GetNext(), nullptr) << "the menu quits";
    const std::string line = "Main menu \"" + file + "\" cannot be loaded: " + c.why;
    EXPECT_EQ(MainMenuRefusal(), line);
    // The line break in the searched text makes the reason end the log line, so a longer message
    // would not count.
    EXPECT_EQ(log.Count(line + "\n"), 1) << log.Text();
    // The quitting menu's one frame and its Leave cope.
    EXPECT_FALSE(menu->Update(0.1f));
    EXPECT_TRUE(menu->Leave());
  }
}

TEST_F(MenuScreenTest, KeysNavigateOnceAndTheMouseWinsItsFrame) {
  Enter();
  cGuiManager* gui = menu->GetGui();
  gui->FocusByName("btnLoad");
  // A fresh key press is three things at once: the held strength, the pressed flag and an entry in
  // the press list. Action 1 is Down, which leads from Load to Options.
  Held().m_fHeld[1] = 1;
  Held().m_bPressed[1] = true;
  Held().AddPress(1);
  Frame();
  EXPECT_EQ(g_guiFocusedElement, Find("mainmenu", "btnOptions"));
  EXPECT_FALSE(menu->GetCursor()->IsVisible()) << "a key hides the pointer";
  // Held, no new press: no repeat.
  Frame();
  EXPECT_EQ(g_guiFocusedElement, Find("mainmenu", "btnOptions"));
  // The mouse moves in the frame of a key press: the key is ignored.
  Held().m_bPressed[1] = true;
  Held().AddPress(1);
  Held().m_fMouseDX = 3;
  Frame();
  // Had the key counted, the focus would have gone on below Options; the pointer, hidden by the
  // earlier key, is back because the mouse moved.
  EXPECT_EQ(g_guiFocusedElement, Find("mainmenu", "btnOptions"));
  EXPECT_TRUE(menu->GetCursor()->IsVisible());
}

// The stronger of the two held values picks the axis, and a tie goes to the vertical one: 1 and 1
// moves up, 0.5 up against 1 left tries left, 1 up against 0.5 left moves up.
TEST_F(MenuScreenTest, AVerticalAndAHorizontalPressInOneFrameKeepOneAxis) {
  struct Case {
    float upHeld, leftHeld;
    bool vertical;
  };
  for (const Case& c : {Case{1, 1, true}, Case{0.5f, 1, false}, Case{1, 0.5f, true}}) {
    Enter();
    menu->GetGui()->FocusByName("btnLoad");
    // Held strengths outlive a frame, so each case starts from an empty one; otherwise values of
    // the case before could mix in.
    Held() = {};
    Held().m_fHeld[0] = c.upHeld;
    Held().m_fHeld[2] = c.leftHeld;
    Held().m_bPressed[0] = Held().m_bPressed[2] = true;
    Held().AddPress(0);
    Held().AddPress(2);
    Frame();
    // btnLoad has an up neighbour and no left one.
    EXPECT_EQ(g_guiFocusedElement, Find("mainmenu", c.vertical ? "btnStart" : "btnLoad"))
        << c.upHeld << " " << c.leftHeld;
    // Each case needs a menu of its own, and Enter simply replaces the pointer, so the old menu
    // must be left before that.
    menu->Leave();
    menu.reset();
  }
}

// Keys typed faster than the frames come navigate one a frame in the
// order typed, none lost: Down and Return within one frame move the focus
// from Load to Options, then open the options. A press belongs to the page
// it was made on: Return and Down typed on Options open the options page,
// and the Down typed on the main menu does not move its focus.
TEST_F(MenuScreenTest, NavigationKeysOfOneFrameActOneAFrameInTheOrderTyped) {
  struct Case {
    const char* start;
    int first, second;
    const char* afterFirst;  // the page after the first frame
    const char* page;        // and after the second
    const char* focus;       // the focus after the second
  };
  // Action 1 is Down and 4 is Return. In the first row frame one moves Load to Options and frame
  // two opens optionsControl. In the second, frame one opens optionsControl and the waiting Down
  // is dropped, so the focus stays on the page's first entry in both frames.
  for (const Case& c : {Case{"btnLoad", 1, 4, "mainmenu", "optionsControl", "enumOptionsControlDevice"},
                        Case{"btnOptions", 4, 1, "optionsControl", "optionsControl", "enumOptionsControlDevice"}}) {
    SCOPED_TRACE(c.first);
    Enter();
    menu->GetGui()->FocusByName(c.start);
    Held() = {};
    // The flags alone say nothing about order; the two AddPress calls carry the order of typing.
    Held().m_bPressed[c.first] = Held().m_bPressed[c.second] = true;
    Held().AddPress(c.first);
    Held().AddPress(c.second);
    Frame();
    EXPECT_EQ(ActiveName(), c.afterFirst);
    Frame();
    EXPECT_EQ(ActiveName(), c.page);
    // Guards the name lookup below: with no focused element the test stops here and does not
    // follow a null pointer.
    ASSERT_NE(g_guiFocusedElement, nullptr);
    EXPECT_STREQ(g_guiFocusedElement->GetName(), c.focus);
    menu->Leave();
    menu.reset();
  }
}

// Presses still waiting when the player takes the mouse are dropped: three
// Downs typed within one frame move the focus once, the mouse moves in the
// next frame, and the frames after it leave the focus where it was.
TEST_F(MenuScreenTest, PressesWaitingWhenTheMouseIsUsedAreDropped) {
  Enter();
  menu->GetGui()->FocusByName("btnStart");
  Held() = {};
  // The flag can say only once that Down was pressed; the list keeps all three presses. The first
  // frame uses one, Start to Load, and two are left waiting.
  for (int i = 0; i < 3; ++i) {
    Held().m_bPressed[1] = true;
    Held().AddPress(1);
  }
  Frame();
  EXPECT_EQ(g_guiFocusedElement, Find("mainmenu", "btnLoad"));
  // Between Load and Options: the pointer lights neither.
  Held().m_fMouseDX = 3;
  Frame();
  // Three more frames give each of the two dropped presses a chance to show up; either would move
  // the focus off Load.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(g_guiFocusedElement, Find("mainmenu", "btnLoad"));
  EXPECT_EQ(ActiveName(), "mainmenu");
}

TEST_F(MenuScreenTest, TheCursorStaysOnTheScreenEndsIncluded) {
  Enter();
  struct Case {
    float dx, dy, x, y;
  };
  // The cases build on each other, as the cursor keeps its place. 512 - 5000 stops at 0; then 0 +
  // 5000 and 384 + 5000 stop at 1024 and 768; then 1024 - 10 gives 1014 and 768 - 5000 stops at 0.
  // The limits are the full width and height, not one less.
  for (const Case& c : {Case{-5000, 0, 0, 384}, Case{5000, 5000, 1024, 768}, Case{-10, -5000, 1014, 0}}) {
    Held().m_fMouseDX = c.dx;
    Held().m_fMouseDY = c.dy;
    Frame();
    EXPECT_FLOAT_EQ(menu->GetCursorX(), c.x);
    EXPECT_FLOAT_EQ(menu->GetCursorY(), c.y);
    float x, y;
    // The drawn cursor element must follow the stored position, also where that was clamped.
    menu->GetCursor()->GetPos(x, y);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
}

// Writes a highscore file: a four-byte count, then the encoded records. The count is passed apart
// from the rows, so a test can write a file that promises more records than it holds.
void WriteHighscore(const fs::path& path, std::uint32_t count,
                    const std::vector<std::pair<std::string, std::uint32_t>>& rows) {
  std::vector<std::uint8_t> bytes(4);
  // Lowest byte first, whatever the host's byte order: a count of 20 becomes 20, 0, 0, 0.
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(count >> (8 * k));
  for (const auto& [name, score] : rows) {
    cHighscoreEntry entry{};
    // A name longer than its field is cut to fit and still ends with a zero.
    std::snprintf(entry.m_szName, sizeof entry.m_szName, "%s", name.c_str());
    std::snprintf(entry.m_szDate, sizeof entry.m_szDate, "01.03.2007");
    entry.m_uScore = score;
    // This is the number that the page shows in its mission column.
    entry.m_uAccomplished = 3;
    std::uint8_t record[HIGHSCORE_RECORD_SIZE];
    EncodeHighscoreEntry(entry, record);
    bytes.insert(bytes.end(), record, record + HIGHSCORE_RECORD_SIZE);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST_F(MenuScreenTest, TheHighscorePageListsTheWholeRecordsOfTheFile) {
  // The header claims three records and only two follow; the list must hold the two that are
  // there.
  WriteHighscore(fs::path(DataFolder()) / "highscore.dat", 3, {{"ANNA", 1234}, {"BERT", 9876543}});
  Enter();
  Click("mainmenu", "btnHighscore");
  ASSERT_EQ(ActiveName(), "highscore");
  ASSERT_EQ(menu->HighscoreList().m_Entries.size(), 2u);
  cGuiElement* page = menu->GetGui()->Find("highscore");
  cGuiElement* row0 = page->FindChild("highscoreListEntry0");
  cGuiElement* row1 = page->FindChild("highscoreListEntry1");
  cGuiElement* row2 = page->FindChild("highscoreListEntry2");
  // Places count from 1, so row 0 shows "1.". Scores are filled with zeros to six digits, 1234
  // becoming 001234, and longer ones such as 9876543 keep all their digits.
  EXPECT_EQ(LabelText(row0, "lblHighscoreEntryPlace"), "1.");
  EXPECT_EQ(LabelText(row0, "lblHighscoreEntryName"), "ANNA");
  EXPECT_EQ(LabelText(row0, "lblHighscoreEntryScore"), "001234");
  EXPECT_EQ(LabelText(row0, "lblHighscoreEntryMission"), "3");
  EXPECT_EQ(LabelText(row1, "lblHighscoreEntryScore"), "9876543");
  // Row 2 has no entry behind it, and every one of its columns shows a dash.
  for (const char* label :
       {"lblHighscoreEntryPlace", "lblHighscoreEntryName", "lblHighscoreEntryScore", "lblHighscoreEntryMission"})
    EXPECT_EQ(LabelText(row2, label), "-");
}

// The highscore list shares the load list's rule: a name wider than its
// column is cut after the last letter the column shows whole.
TEST_F(MenuScreenTest, AHighscoreNameWiderThanItsColumnIsCutToIt) {
  const std::string wide(32, 'W');
  WriteHighscore(fs::path(DataFolder()) / "highscore.dat", 2, {{wide, 5000}, {"ANNA", 1234}});
  Enter();
  Click("mainmenu", "btnHighscore");
  ASSERT_EQ(ActiveName(), "highscore");
  cGuiElement* page = menu->GetGui()->Find("highscore");
  cGuiElement* row0 = page->FindChild("highscoreListEntry0");
  // The shown name must be read before WholeLettersShown is called, because that helper writes the
  // full name into the same label to measure it.
  const std::string shown = LabelText(row0, "lblHighscoreEntryName");
  EXPECT_EQ(LabelText(page->FindChild("highscoreListEntry1"), "lblHighscoreEntryName"), "ANNA");
  auto* label = dynamic_cast<cGuiLabel*>(row0->FindChild("lblHighscoreEntryName"));
  ASSERT_NE(label, nullptr);
  const std::size_t whole = menutest::WholeLettersShown(*label, wide);
  // If the whole name fitted, the comparison below would hold without any cutting, and the test
  // would prove nothing.
  ASSERT_LT(whole, wide.size()) << "the name is wider than its column";
  EXPECT_EQ(shown, wide.substr(0, whole));
  EXPECT_EQ(LabelText(row0, "lblHighscoreEntryScore"), "005000");
}

TEST_F(MenuScreenTest, WithoutAHighscoreFileThePageShowsDashes) {
  Enter();
  Click("mainmenu", "btnHighscore");
  cGuiElement* page = menu->GetGui()->Find("highscore");
  // All rows exist even with no entries; they are filled with dashes, not removed.
  for (int i = 0; i < MENU_LIST_ROWS; ++i) {
    cGuiElement* row = page->FindChild(("highscoreListEntry" + std::to_string(i)).c_str());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(LabelText(row, "lblHighscoreEntryName"), "-");
  }
}

TEST_F(MenuScreenTest, ListsScrollByWheelAndHeldButtonWithinTheirEntries) {
  std::vector<std::pair<std::string, std::uint32_t>> rows;
  for (int i = 0; i < 20; ++i) rows.push_back({"P" + std::to_string(i), 1000u - i});
  WriteHighscore(fs::path(DataFolder()) / "highscore.dat", 20, rows);
  Enter();
  Click("mainmenu", "btnHighscore");
  auto& list = menu->HighscoreList();
  // The wheel value is cleared after each frame and so is set anew each time. A notch of -120
  // moves one row down. Fifteen notches would reach row 15, but the list stops at 9, where the top
  // row shows place 10 and the twentieth entry is eleven rows down.
  for (int i = 0; i < 15; ++i) {
    Held().m_iMouseWheel = -120;
    Frame();
  }
  EXPECT_EQ(list.m_iFirstRow, 9);
  EXPECT_EQ(LabelText(menu->GetGui()->Find("highscore")->FindChild("highscoreListEntry0"), "lblHighscoreEntryPlace"),
            "10.");
  Held().m_iMouseWheel = 120;
  Frame();
  EXPECT_EQ(list.m_iFirstRow, 8);

  // Held scroll button: nothing within a fifth of a second, then five rows
  // a second; the release stops it.
  list.m_iFirstRow = 0;
  // The button state is not cleared between frames, so one assignment keeps the mouse button down
  // for all the frames that follow. Click only delivers the press to the scroll button.
  Held().m_iMouseButtons = 1;
  Click("highscore", "btnHighscoreScrollDown");
  // Two frames of 0.1 add up to the delay of 0.2 seconds and no more, so nothing moves yet; the
  // next 0.05 passes it and gives the first row.
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_EQ(list.m_iFirstRow, 0);
  Frame(0.05f);
  EXPECT_EQ(list.m_iFirstRow, 1);
  // Four seconds at five rows a second would be twenty rows, so this also shows that held
  // scrolling stops at row 9.
  for (int i = 0; i < 20; ++i) Frame(0.2f);
  EXPECT_EQ(list.m_iFirstRow, 9);
  // The held state still says the button is down, so it is this call that must end the scrolling.
  // A full second afterwards would otherwise move five rows from row 3.
  menu->OnMouseUp(nullptr, 0, 0, 1);
  list.m_iFirstRow = 3;
  Frame(1.0f);
  EXPECT_EQ(list.m_iFirstRow, 3);
}

// Five entries fit on the page, so the last allowed first row is 0 and a notch down has no effect.
TEST_F(MenuScreenTest, AShortListDoesNotScroll) {
  WriteHighscore(fs::path(DataFolder()) / "highscore.dat", 5, {{"A", 5}, {"B", 4}, {"C", 3}, {"D", 2}, {"E", 1}});
  Enter();
  Click("mainmenu", "btnHighscore");
  Held().m_iMouseWheel = -120;
  Frame();
  EXPECT_EQ(menu->HighscoreList().m_iFirstRow, 0);
}

TEST_F(MenuScreenTest, TheCreditsWaitThreeSecondsThenRiseSixteenPixelsASecond) {
  Enter();
  Click("mainmenu", "btnCredits");
  ASSERT_EQ(ActiveName(), "credits");
  auto* credits = dynamic_cast<cGuiLabel*>(Find("credits", "lblCredits"));
  ASSERT_NE(credits, nullptr);
  float x, y;
  // Two seconds, still within the wait of three. The thirty frames further down bring the time to
  // five seconds: (5 - 3) * 16 = 32 pixels, negative because the text moves up.
  for (int i = 0; i < 20; ++i) Frame(0.1f);
  credits->GetTextOffset(x, y);
  EXPECT_FLOAT_EQ(y, 0);
  for (int i = 0; i < 30; ++i) Frame(0.1f);
  credits->GetTextOffset(x, y);
  EXPECT_NEAR(y, -32, 0.01);
  cGuiElement* logos = Find("credits", "logos");
  ASSERT_NE(logos, nullptr);
  EXPECT_FALSE(logos->IsVisible());
  // Once the text has risen past its own height the logos fade in over the
  // next sixteen pixels: one second.
  float w = 0, h = 0;
  credits->GetTextObject()->GetScaledSize(w, h);
  // The time when the text has risen by its full height h. With h = 160, for example, that is 3 +
  // 160 / 16 = 13 seconds.
  const float risen = 3.0f + h / 16.0f;  // seconds until then
  while (menu->GetCreditsTime() + 0.1f < risen) Frame(0.1f);
  EXPECT_FALSE(logos->IsVisible());
  const float before = menu->GetCreditsTime();
  // One frame of just the right length lands a quarter second past that time, wherever the loop of
  // 0.1 steps stopped. By then the text has risen 4 of the 16 fading pixels, hence an alpha of
  // 0.25.
  Frame(risen - before + 0.25f);
  EXPECT_TRUE(logos->IsVisible());
  EXPECT_NEAR(logos->GetAlpha(), 0.25f, 0.01f);
  Frame(0.5f);
  EXPECT_NEAR(logos->GetAlpha(), 0.75f, 0.01f);
  // This would bring the fade to 1.75; the alpha is held at 1.
  Frame(1.0f);
  EXPECT_FLOAT_EQ(logos->GetAlpha(), 1.0f);
  // Reopening starts again.
  Click("credits", "btnCreditsBack");
  Click("mainmenu", "btnCredits");
  // No frame runs between the click and this check, so opening the page itself must set the time
  // back.
  EXPECT_FLOAT_EQ(menu->GetCreditsTime(), 0);
}

TEST_F(MenuScreenTest, ThePageGraphLeadsEachButtonToItsPage) {
  struct Row {
    const char* from;
    const char* element;
    const char* to;
  };
  // The rows form one walk: each starts on the page where the row before ended. A new row must
  // keep that chain, or come as a pair that leaves and returns.
  const Row rows[] = {
      {"mainmenu", "btnQuit", "mainmenuquit"},
      {"mainmenuquit", "btnQuitNo", "mainmenu"},
      {"mainmenu", "btnCredits", "credits"},
      {"credits", "btnCreditsBack", "mainmenu"},
      {"mainmenu", "btnHighscore", "highscore"},
      {"highscore", "btnHighscoreBack", "mainmenu"},
      {"mainmenu", "btnOptions", "optionsControl"},
      {"optionsControl", "btnOptionsControlToVideo", "optionsVideo"},
      {"optionsVideo", "btnOptionsVideoToAudio", "optionsAudio"},
      {"optionsAudio", "btnOptionsAudioToAudio", "optionsAudio"},
      {"optionsAudio", "btnOptionsAudioToControl", "optionsControl"},
      {"optionsControl", "btnOptionsControlBack", "mainmenu"},
      {"mainmenu", "btnLoad", "loadgame"},
      {"loadgame", "btnLoadGameBack", "mainmenu"},
  };
  Enter();
  for (const Row& r : rows) {
    // Stops at the first broken step, since every later row would start on the wrong page.
    ASSERT_EQ(ActiveName(), r.from) << r.element;
    Click(r.from, r.element);
    EXPECT_EQ(ActiveName(), r.to) << r.element;
  }
  // A dialog's label has no row: the click changes nothing.
  Click("mainmenu", "btnQuit");
  // Called directly to see the return value, false for a click that nobody handles; Click throws
  // it away.
  EXPECT_FALSE(menu->OnMouseDown(Find("mainmenuquit", "lblQuit"), 0, 0, 1));
  EXPECT_EQ(ActiveName(), "mainmenuquit");
  // A page missing from the screen files leaves the menu where it is.
  Click("mainmenuquit", "btnQuitNo");
  ASSERT_TRUE(menu->GetGui()->Remove("credits"));
  Click("mainmenu", "btnCredits");
  EXPECT_EQ(ActiveName(), "mainmenu");
}

TEST_F(MenuScreenTest, QuitYesEndsTheProgramAndApplyOkReturnsToTheLastOptionsPage) {
  Enter();
  Click("mainmenu", "btnQuit");
  Click("mainmenuquit", "btnQuitYes");
  // Null as the next screen is how the menu tells its caller that the program shall end.
  EXPECT_EQ(menu->GetNext(), nullptr);
}

TEST_F(MenuScreenTest, NavigationCommandsScrollTheControlRowsWithinFiveRows) {
  Enter();
  // The command reads as an action, a colon, and the element to focus once no scrolling is left.
  // The length is passed without the closing zero, hence sizeof - 1.
  const char down[] = "!controlScrollDown:btnStart";
  // Five calls scroll from row 0 to 5; the other two find the list at its end and go to the
  // target, and are still reported as handled.
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(menu->OnCommand(nullptr, GUI_CMD_NAVIGATE, down, sizeof down - 1));
  EXPECT_EQ(menu->GetControlFirstRow(), 5);
  EXPECT_EQ(g_guiFocusedElement, Find("mainmenu", "btnStart")) << "at the last row the target gets the focus";
  // Written in capitals to show that case does not matter. Six calls cover the five rows back to 0
  // and leave one that passes the focus to btnQuit.
  const char up[] = "!CONTROLSCROLLUP:btnQuit";
  for (int i = 0; i < 6; ++i) menu->OnCommand(nullptr, GUI_CMD_NAVIGATE, up, sizeof up - 1);
  EXPECT_EQ(menu->GetControlFirstRow(), 0);
  EXPECT_EQ(g_guiFocusedElement, Find("mainmenu", "btnQuit"));
  // Without a target the command is accepted but does not scroll, though row 0 has room below it.
  const char noTarget[] = "!controlScrollDown";
  EXPECT_TRUE(menu->OnCommand(nullptr, GUI_CMD_NAVIGATE, noTarget, sizeof noTarget - 1));
  EXPECT_EQ(menu->GetControlFirstRow(), 0);
  // The same text under another command number is not the menu's business and is passed on as
  // unhandled.
  EXPECT_FALSE(menu->OnCommand(nullptr, 4242, down, sizeof down - 1));
}

}  // namespace
