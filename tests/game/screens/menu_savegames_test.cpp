// The savegame pages of the menu: the load list, selection across
// scrolling, loading into the running campaign, deleting, and saving with
// the proposal and the overwrite question.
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
#include "game/gui/gui_country.h"
#include "game/gui/gui_edit.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/text_object.h"
#include "game/screens/highscore_table.h"
#include "game/screens/menu_screen.h"
#include "game/screens/menu_screen_testing.h"
#include "game/screens/mission_state.h"
#include "game/screens/save_game_record.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"
#include "platform/win32/files_testing.h"
#include "tests/game/screens/logged_lines.h"
#include "tests/game/screens/menu_test_support.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using menutest::Frames;

class MenuSaveGamesTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    fs::create_directories(fs::path(DataFolder()) / "slots");
  }
  void TearDown() override {
    MenuTest::TearDown();
    std::memset(g_App.m_GameState->m_szPlayerName, 0, sizeof g_App.m_GameState->m_szPlayerName);
  }

  // From the main menu, the Load page's first row loaded, with the log
  // lines of what came before it cleared.
  void LoadTheFirstListedGame() {
    Enter(false);
    Click("mainmenu", "btnLoad");
    Click("loadgame", "btnLoadGameListEntry0");
    debug_output::Clear();
    Click("loadgame", "btnLoadGameLoad");
  }

  // A savegame with used entries, the first `accomplished` of them done.
  void WriteSave(const char* name, int used, int accomplished, const char* player = "P") {
    cSaveGameRecord record;
    record.Clear();
    std::snprintf(record.State().m_szPlayerName, sizeof record.State().m_szPlayerName, "%s", player);
    for (int i = 0; i < used; ++i)
      record.SetEntry(("m" + std::to_string(i) + ".xml").c_str(), "Nord", true, i < accomplished, false);
    ASSERT_TRUE(record.Save((DataFolder() + "/slots/" + name + ".savegame").c_str()));
  }
  std::string RowText(int row, const char* label) const {
    cGuiElement* r = Find("loadgame", ("loadGameListEntry" + std::to_string(row)).c_str());
    auto* l = dynamic_cast<cGuiLabel*>(r ? r->FindChild(label) : nullptr);
    return l && l->GetTextObject() ? l->GetTextObject()->GetText() : "<missing>";
  }
  // Presses a menu action for one frame and lets it go on the next; the
  // name of the focused element afterwards.
  std::string PressKey(int action) {
    Frames() = {menutest::Press(action), {}};
    menu->Update(1.0f / 60);
    menu->Update(1.0f / 60);
    return g_guiFocusedElement ? g_guiFocusedElement->GetName() : "";
  }
  GuiButtonState State(const char* name) const {
    auto* b = dynamic_cast<cGuiButton*>(Find("loadgame", name));
    return b ? b->GetState() : GUI_BUTTON_OVER;
  }
};

// A newcomer opens the Load page before any game was saved: its first
// focus, Load, is disabled (and so is Delete), so the focus goes on to
// Back, which shows it lit; Return there leads back to the main menu.
// Left and Right pass over the two disabled buttons back to Back.
TEST_F(MenuSaveGamesTest, BeforeAnySaveTheLoadPageLightsBackAndKeysLeaveIt) {
  Enter(false);
  EXPECT_EQ(PressKey(1), "btnLoad");
  EXPECT_EQ(PressKey(4), "btnLoadGameBack");
  ASSERT_EQ(ActiveName(), "loadgame");
  EXPECT_EQ(State("btnLoadGameLoad"), GUI_BUTTON_DISABLED);
  EXPECT_EQ(State("btnLoadGameBack"), GUI_BUTTON_OVER);
  for (int arrow : {2, 3, 1}) EXPECT_EQ(PressKey(arrow), "btnLoadGameBack") << arrow;
  EXPECT_EQ(PressKey(4), "btnStart");
  EXPECT_EQ(ActiveName(), "mainmenu");
}

TEST_F(MenuSaveGamesTest, TheLoadListShowsEveryWholeSavegame) {
  WriteSave("a", 4, 2);
  WriteSave("autosave", 1, 0);
  std::ofstream(fs::path(DataFolder()) / "slots/short.savegame") << "cut";
  Enter(false);
  Click("mainmenu", "btnLoad");
  ASSERT_EQ(ActiveName(), "loadgame");
  ASSERT_EQ(menu->LoadList().m_Entries.size(), 2u);
  EXPECT_EQ(RowText(0, "lblLoadGameEntrySlot"), "1.");
  EXPECT_EQ(RowText(0, "lblLoadGameEntryName"), "a");
  EXPECT_EQ(RowText(0, "lblLoadGameEntryMission"), "2");
  EXPECT_EQ(RowText(1, "lblLoadGameEntryName"), "autosave");
  EXPECT_EQ(RowText(2, "lblLoadGameEntryName"), "-");
  EXPECT_EQ(RowText(0, "lblLoadGameEntryDate").size(), 10u);
  EXPECT_NE(State("btnLoadGameLoad"), GUI_BUTTON_DISABLED);
  EXPECT_NE(State("btnLoadGameDelete"), GUI_BUTTON_DISABLED);
  EXPECT_EQ(State("btnLoadGameListEntry0"), GUI_BUTTON_DISABLED) << "the selected row";
  EXPECT_FALSE(Find("loadgame", "btnLoadGameListEntry2")->IsVisible()) << "a row without an entry";
}

// A folder that goes by a savegame's name is no savegame: it is left out
// of the list and named in the log, not passed over without a word.
TEST_F(MenuSaveGamesTest, AFolderNamedAsASavegameIsNamedNotListed) {
  WriteSave("a", 4, 2);
  fs::create_directories(fs::path(DataFolder()) / "slots/folder.savegame");
  Enter(false);
  Click("mainmenu", "btnLoad");
  ASSERT_EQ(ActiveName(), "loadgame");
  ASSERT_EQ(menu->LoadList().m_Entries.size(), 1u);
  EXPECT_EQ(RowText(0, "lblLoadGameEntryName"), "a");
  const std::string folder = DataFolder() + "/slots/folder.savegame";
  EXPECT_EQ(LoggedLines("File \"" + folder + "\""),
            std::vector<std::string>{"File \"" + folder + "\" is refused: it is a folder"});
}

// A name longer than its column is cut after the last letter the column
// shows whole, so it stays clear of the date beside it and ends in no half
// letter; a name that fits is shown whole. The names are wider than the
// column yet short enough that their files' paths stay within 259
// characters below a long temp folder.
TEST_F(MenuSaveGamesTest, ALongNameIsCutToItsColumn) {
  const std::string names[] = {"Rettungsflug ueber dem Nordtal mit allen Geiseln", std::string(40, 'W'), "kurz"};
  for (const std::string& name : names) WriteSave(name.c_str(), 1, 0);
  Enter(false);
  Click("mainmenu", "btnLoad");
  ASSERT_EQ(menu->LoadList().m_Entries.size(), 3u);
  for (int row = 0; row < 3; ++row) {
    const std::string full = menu->LoadList().m_Entries[static_cast<std::size_t>(row)].m_szName;
    const std::string shown = RowText(row, "lblLoadGameEntryName");
    SCOPED_TRACE(full);
    auto* label = dynamic_cast<cGuiLabel*>(
        Find("loadgame", ("loadGameListEntry" + std::to_string(row)).c_str())->FindChild("lblLoadGameEntryName"));
    ASSERT_NE(label, nullptr);
    const std::size_t whole = menutest::WholeLettersShown(*label, full);
    EXPECT_EQ(shown, full.substr(0, whole));
    if (full == "kurz")
      EXPECT_EQ(shown, "kurz");
    else
      EXPECT_LT(shown.size(), full.size());
    // The date beside it is untouched.
    EXPECT_EQ(RowText(row, "lblLoadGameEntryDate").size(), 10u);
  }
}

TEST_F(MenuSaveGamesTest, AnEmptyListDisablesLoadAndDelete) {
  Enter(false);
  Click("mainmenu", "btnLoad");
  EXPECT_EQ(State("btnLoadGameLoad"), GUI_BUTTON_DISABLED);
  EXPECT_EQ(State("btnLoadGameDelete"), GUI_BUTTON_DISABLED);
  Click("loadgame", "btnLoadGameLoad");
  EXPECT_EQ(ActiveName(), "loadgame");
  Click("loadgame", "btnLoadGameDelete");
  Click("mainmenudeletegame", "btnDeleteGameYes");
  EXPECT_EQ(ActiveName(), "loadgame");
}

TEST_F(MenuSaveGamesTest, ARowClickedAfterScrollingSelectsItsEntryAndLoadTakesIt) {
  for (int i = 0; i < 12; ++i)
    WriteSave(("s" + std::string(i < 10 ? "0" : "") + std::to_string(i)).c_str(), 1, 0,
              ("P" + std::to_string(i)).c_str());
  Enter(false);
  Click("mainmenu", "btnLoad");
  menu->LoadList().m_iFirstRow = 1;
  menu->FillLoadGameRows();
  Click("loadgame", "btnLoadGameListEntry2");
  EXPECT_EQ(menu->LoadList().m_iSelected, 3);
  EXPECT_EQ(State("btnLoadGameListEntry2"), GUI_BUTTON_DISABLED);
  // The mark goes with the entry as the list scrolls on, and back.
  for (int first : {2, 0, 1}) {
    menu->LoadList().m_iFirstRow = first;
    menu->FillLoadGameRows();
    for (int row = 0; row < 5; ++row)
      EXPECT_EQ(State(("btnLoadGameListEntry" + std::to_string(row)).c_str()) == GUI_BUTTON_DISABLED, first + row == 3)
          << first << " " << row;
  }
  // Another row then takes the mark from the first.
  Click("loadgame", "btnLoadGameListEntry0");
  EXPECT_EQ(menu->LoadList().m_iSelected, 1);
  EXPECT_NE(State("btnLoadGameListEntry2"), GUI_BUTTON_DISABLED);
  Click("loadgame", "btnLoadGameListEntry2");
  Click("loadgame", "btnLoadGameLoad");
  EXPECT_EQ(ActiveName(), "startMission");
  EXPECT_STREQ(g_App.m_SaveGame->State().m_szPlayerName, "P3");
}

// The load page's Load lies where the map has Save. The left button is
// also a confirm key: a click held for some frames loads once, and the map
// takes nothing from the button still held.
TEST_F(MenuSaveGamesTest, AClickOnLoadHeldForFramesActsOnce) {
  WriteSave("a", 1, 0, "ACE");
  Enter(false);
  Click("mainmenu", "btnLoad");
  ASSERT_EQ(ActiveName(), "loadgame");
  cMenuInputFrame move;
  move.m_fMouseDX = 762 - menu->GetCursorX();
  move.m_fMouseDY = 712 - menu->GetCursorY();
  cMenuInputFrame press;
  press.m_iMouseButtons = 1;
  press.m_bPressed[4] = true;  // the left button confirms too
  press.AddPress(4);
  press.m_fHeld[4] = 1;
  cMenuInputFrame held;
  held.m_iMouseButtons = 1;
  held.m_fHeld[4] = 1;
  Frames() = {move, press, held, held, held, held, {}, {}};
  for (int i = 0; i < 8; ++i) menu->Update(1.0f / 60);
  EXPECT_EQ(ActiveName(), "startMission");
  EXPECT_STREQ(g_App.m_SaveGame->State().m_szPlayerName, "ACE");
}

// Keys and the pad reach every savegame: up from the buttons to the rows,
// the scroll button moves the list a row per press, a row is chosen with
// confirm and Load takes that entry.
TEST_F(MenuSaveGamesTest, KeysScrollTheListChooseARowAndLoadIt) {
  for (int i = 0; i < 13; ++i)
    WriteSave(("s" + std::string(i < 10 ? "0" : "") + std::to_string(i)).c_str(), 1, 0,
              ("P" + std::to_string(i)).c_str());
  Enter(false);
  Click("mainmenu", "btnLoad");
  ASSERT_EQ(ActiveName(), "loadgame");
  enum { kUp = 0, kDown = 1, kConfirm = 4 };
  auto keys = [&](std::initializer_list<int> actions) {
    std::string focused;
    for (int action : actions) focused = PressKey(action);
    return focused;
  };
  EXPECT_EQ(keys({kUp}), "btnLoadGameListEntry10");
  // Down to the scroll button; three presses, the last beyond the end.
  EXPECT_EQ(keys({kDown, kConfirm, kConfirm, kConfirm}), "btnLoadGameScrollDown");
  EXPECT_EQ(menu->LoadList().m_iFirstRow, 2);
  EXPECT_EQ(RowText(10, "lblLoadGameEntryName"), "s12");
  // The last row, chosen; the focus goes on to Load.
  EXPECT_EQ(keys({kUp, kConfirm}), "btnLoadGameLoad");
  EXPECT_EQ(menu->LoadList().m_iSelected, 12);
  keys({kConfirm});
  EXPECT_EQ(ActiveName(), "startMission");
  EXPECT_STREQ(g_App.m_SaveGame->State().m_szPlayerName, "P12");
}

// The selected row refuses the focus and rows without a savegame are
// hidden: keys pass over both, on to the scroll buttons.
TEST_F(MenuSaveGamesTest, KeysPassOverTheSelectedRowAndEmptyRows) {
  WriteSave("a", 1, 0, "A");
  WriteSave("b", 1, 0, "B");
  Enter(false);
  Click("mainmenu", "btnLoad");
  EXPECT_EQ(PressKey(0), "btnLoadGameListEntry1");  // up from Load: the lowest row with a savegame
  EXPECT_EQ(PressKey(0), "btnLoadGameScrollUp");    // row 0 is the selected one
  EXPECT_EQ(PressKey(1), "btnLoadGameListEntry1");
  EXPECT_EQ(PressKey(1), "btnLoadGameScrollDown");  // rows 2 to 10 are empty
  EXPECT_EQ(PressKey(1), "btnLoadGameLoad");
}

TEST_F(MenuSaveGamesTest, AFileThatNoLongerLoadsLeavesTheRunningCampaign) {
  WriteSave("a", 2, 1, "KEEP");
  Enter(false);
  g_App.m_SaveGame->SetEntry("mine.xml", "Sued", true, false, false);
  Click("mainmenu", "btnLoad");
  std::ofstream(fs::path(DataFolder()) / "slots/a.savegame", std::ios::trunc) << "damaged";
  Click("loadgame", "btnLoadGameLoad");
  EXPECT_EQ(ActiveName(), "loadgame");
  // The running campaign (with whatever start missions the staged folder
  // gave it) still holds the entry set before the failed load.
  const char *name, *text;
  bool open, accomplished, third, kept = false;
  for (int i = 0; g_App.m_SaveGame->GetEntry(i, &name, &text, &open, &accomplished, &third); ++i)
    kept = kept || std::strcmp(name, "mine.xml") == 0;
  EXPECT_TRUE(kept);
}

TEST_F(MenuSaveGamesTest, DeletingRebuildsTheListWithPercentages) {
  WriteSave("a", 4, 2);
  WriteSave("b", 0, 0);
  WriteSave("c", 3, 1);
  Enter(false);
  Click("mainmenu", "btnLoad");
  Click("loadgame", "btnLoadGameListEntry1");
  Click("loadgame", "btnLoadGameDelete");
  EXPECT_EQ(ActiveName(), "mainmenudeletegame");
  Click("mainmenudeletegame", "btnDeleteGameYes");
  EXPECT_FALSE(fs::exists(fs::path(DataFolder()) / "slots/b.savegame"));
  EXPECT_EQ(ActiveName(), "loadgame");
  ASSERT_EQ(menu->LoadList().m_Entries.size(), 2u);
  EXPECT_EQ(RowText(0, "lblLoadGameEntryMission"), "050%");
  EXPECT_EQ(RowText(1, "lblLoadGameEntryMission"), "033%");
}

// Keys alone delete a savegame: the second one chosen, its focus shown on
// the Load button, Left to Delete beside it, the dialog's Yes left of No.
TEST_F(MenuSaveGamesTest, KeysAloneChooseTheSecondSavegameAndDeleteIt) {
  WriteSave("a", 1, 0, "A");
  WriteSave("b", 1, 0, "B");
  WriteSave("c", 1, 0, "C");
  Enter(false);
  enum { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kConfirm = 4 };
  EXPECT_EQ(PressKey(kDown), "btnLoad");
  PressKey(kConfirm);
  ASSERT_EQ(ActiveName(), "loadgame");
  EXPECT_EQ(PressKey(kUp), "btnLoadGameListEntry2");
  EXPECT_EQ(PressKey(kUp), "btnLoadGameListEntry1");
  // The chosen row takes the look of the selection and gives up the focus:
  // the focus shows on an enabled button, in its over look.
  EXPECT_EQ(PressKey(kConfirm), "btnLoadGameLoad");
  EXPECT_EQ(menu->LoadList().m_iSelected, 1);
  EXPECT_EQ(State("btnLoadGameListEntry1"), GUI_BUTTON_DISABLED);
  EXPECT_EQ(State("btnLoadGameLoad"), GUI_BUTTON_OVER);
  // The three buttons in a row, Back, Delete and Load, each way round.
  EXPECT_EQ(PressKey(kLeft), "btnLoadGameDelete");
  EXPECT_EQ(State("btnLoadGameDelete"), GUI_BUTTON_OVER);
  EXPECT_EQ(PressKey(kLeft), "btnLoadGameBack");
  EXPECT_EQ(PressKey(kLeft), "btnLoadGameLoad");
  EXPECT_EQ(PressKey(kRight), "btnLoadGameBack");
  EXPECT_EQ(PressKey(kRight), "btnLoadGameDelete");
  PressKey(kConfirm);
  ASSERT_EQ(ActiveName(), "mainmenudeletegame");
  EXPECT_EQ(PressKey(kLeft), "btnDeleteGameYes");
  PressKey(kConfirm);
  EXPECT_EQ(ActiveName(), "loadgame");
  EXPECT_FALSE(fs::exists(fs::path(DataFolder()) / "slots/b.savegame"));
  EXPECT_TRUE(fs::exists(fs::path(DataFolder()) / "slots/a.savegame"));
  EXPECT_TRUE(fs::exists(fs::path(DataFolder()) / "slots/c.savegame"));
  ASSERT_EQ(menu->LoadList().m_Entries.size(), 2u);
  EXPECT_EQ(RowText(1, "lblLoadGameEntryName"), "c");
}

TEST_F(MenuSaveGamesTest, SavingProposesANameAndAsksBeforeOverwriting) {
  std::snprintf(g_App.m_GameState->m_szPlayerName, sizeof g_App.m_GameState->m_szPlayerName, "ALEX");
  g_App.m_SaveGame->SetEntry("n.xml", "Nord", true, false, false);
  Enter(true);
  Click("startMission", "btnMissionSave");
  ASSERT_EQ(ActiveName(), "SaveGameName");
  auto* edit = dynamic_cast<cGuiEdit*>(Find("SaveGameName", "editSaveGameName"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(std::string(edit->GetBuffer()), "ALEX-" + LocalDateText());
  Click("SaveGameName", "btnSaveGameNext");
  EXPECT_TRUE(fs::exists(fs::path(DataFolder()) / ("slots/ALEX-" + LocalDateText() + ".savegame")));
  EXPECT_EQ(ActiveName(), "startMission");

  // The same name again: the question, No back to the name, Yes writes.
  g_App.m_SaveGame->State().m_iScore = 4242;
  Click("startMission", "btnMissionSave");
  Click("SaveGameName", "btnSaveGameNext");
  EXPECT_EQ(ActiveName(), "mainmenuoverwritegame");
  Click("mainmenuoverwritegame", "btnOverwriteNo");
  EXPECT_EQ(ActiveName(), "SaveGameName");
  EXPECT_EQ(std::string(edit->GetBuffer()), "ALEX-" + LocalDateText());
  Click("SaveGameName", "btnSaveGameNext");
  Click("mainmenuoverwritegame", "btnOverwriteYes");
  EXPECT_EQ(ActiveName(), "startMission");
  cSaveGameRecord check;
  ASSERT_TRUE(check.Load((DataFolder() + "/slots/ALEX-" + LocalDateText() + ".savegame").c_str()));
  EXPECT_EQ(check.State().m_iScore, 4242);
}

TEST_F(MenuSaveGamesTest, TheProposalNamesTheRunningCampaignsPlayer) {
  auto proposal = [&] {
    Click("startMission", "btnMissionSave");
    auto* edit = dynamic_cast<cGuiEdit*>(Find("SaveGameName", "editSaveGameName"));
    std::string text = edit ? edit->GetBuffer() : "<missing>";
    Click("SaveGameName", "btnSaveGameBack");
    return text;
  };
  // Back from a mission, whose start cleared the name it was started with.
  g_App.m_GameState->m_szPlayerName[0] = 0;
  std::snprintf(g_App.m_SaveGame->State().m_szPlayerName, sizeof g_App.m_SaveGame->State().m_szPlayerName, "ALEX");
  g_App.m_SaveGame->SetEntry("n.xml", "Nord", true, false, false);
  Enter(true);
  EXPECT_EQ(proposal(), "ALEX-" + LocalDateText());
  // A loaded campaign brings its own player, whatever was typed before.
  std::snprintf(g_App.m_GameState->m_szPlayerName, sizeof g_App.m_GameState->m_szPlayerName, "ALEX");
  WriteSave("other", 1, 0, "BERTA");
  Click("mainmenu", "btnLoad");
  Click("loadgame", "btnLoadGameLoad");
  ASSERT_EQ(ActiveName(), "startMission");
  EXPECT_EQ(proposal(), "BERTA-" + LocalDateText());
}

// A player name as long as the campaign keeps one keeps the date: saves of
// different days under that name stay apart.
TEST_F(MenuSaveGamesTest, TheProposalOfTheLongestPlayerNameKeepsTheDate) {
  const std::string player(sizeof g_App.m_SaveGame->State().m_szPlayerName - 1, 'W');
  std::snprintf(g_App.m_SaveGame->State().m_szPlayerName, sizeof g_App.m_SaveGame->State().m_szPlayerName, "%s",
                player.c_str());
  g_App.m_SaveGame->SetEntry("n.xml", "Nord", true, false, false);
  Enter(true);
  Click("startMission", "btnMissionSave");
  auto* edit = dynamic_cast<cGuiEdit*>(Find("SaveGameName", "editSaveGameName"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(std::string(edit->GetBuffer()), player + "-" + LocalDateText());
  Click("SaveGameName", "btnSaveGameNext");
  EXPECT_TRUE(fs::exists(fs::path(DataFolder()) / "slots" / (player + "-" + LocalDateText() + ".savegame")));
}

TEST_F(MenuSaveGamesTest, ANameThatCouldLeaveTheSlotsFolderSavesNothing) {
  g_App.m_SaveGame->SetEntry("n.xml", "Nord", true, false, false);
  Enter(true);
  for (const char* name : {"../escape", "a/b", "c\\d", "e:f"}) {
    Click("startMission", "btnMissionSave");
    auto* edit = dynamic_cast<cGuiEdit*>(Find("SaveGameName", "editSaveGameName"));
    ASSERT_NE(edit, nullptr);
    edit->SetText(name);
    Click("SaveGameName", "btnSaveGameNext");
    EXPECT_EQ(ActiveName(), "startMission") << name;
  }
  EXPECT_TRUE(fs::is_empty(fs::path(DataFolder()) / "slots"));
  EXPECT_FALSE(fs::exists(fs::path(DataFolder()) / "escape.savegame"));
}

}  // namespace

// A savegame whose checks pass but whose entries cannot be played loads as
// it is, and the log names the savegame and each such entry: a file that is
// not a mission, a mission that is not there, a country that is not on the
// map, flags out of range, an entry after a free one; the playable entry
// and the file itself are left alone.
TEST_F(MenuSaveGamesTest, UnplayableEntriesOfALoadedSavegameAreNamed) {
  std::vector<std::uint8_t> bytes(CAMPAIGN_STATE_SIZE, 0);
  std::memcpy(bytes.data(), "ACE", 3);
  const struct {
    int index;
    const char* name;
    const char* country;
    std::uint8_t flag;
  } entries[] = {{0, "demo_start.xml", "Demoland", 1},     {1, "demo_start.def", "Demoland", 1},
                 {2, "nowhere.xml", "Demoland", 1},        {3, "fjord_rescue.xml", "Atlantis", 1},
                 {4, "demo_follow.xml", "Demoland", 0xFF}, {6, "fjord_escort.xml", "Nordmark", 1}};
  for (const auto& e : entries) {
    const std::size_t at = 48 + CAMPAIGN_ENTRY_SIZE * static_cast<std::size_t>(e.index);
    std::memcpy(bytes.data() + at, e.name, std::strlen(e.name));
    std::memcpy(bytes.data() + at + 128, e.country, std::strlen(e.country));
    bytes[at + 256] = e.flag;
  }
  const std::string path = DataFolder() + "/slots/ace.savegame";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  LoadTheFirstListedGame();
  ASSERT_EQ(ActiveName(), "startMission");
  EXPECT_STREQ(g_App.m_SaveGame->State().m_szPlayerName, "ACE");

  const std::string savegame = "Savegame \"" + path + "\" ";
  const std::vector<std::string> expected = {
      savegame + "entry 4: its flags are 255, 0, 0 where each is 0 or 1",
      savegame + "entry 6: it follows the free entry 5, and the campaign is read only up to its first free entry, 5",
      savegame + "entry 1 (\"demo_start.def\") cannot be played: its file is not a mission the game can read",
      savegame + "entry 2 (\"nowhere.xml\") cannot be played: its mission file is not in the campaign folder",
      savegame + "entry 3 (\"fjord_rescue.xml\") cannot be played: its country \"Atlantis\" is not on the mission map",
  };
  std::vector<std::string> named;
  for (const std::string& line : LoggedLines("Savegame")) named.push_back(line);
  EXPECT_EQ(named, expected);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);
}

// A savegame whose lives, credits or score lie outside what a campaign can
// hold loads with each held to its range, and the log names the savegame
// and every number changed; the file itself is left as it was.
TEST_F(MenuSaveGamesTest, NumbersHeldToTheirRangeAtLoadAreNamed) {
  cSaveGameRecord record;
  record.Clear();
  record.SetEntry("demo_start.xml", "Demoland", true, false, false);
  record.State().m_iLives = -5;
  record.State().m_iCredits = 1000;
  record.State().m_iScore = -7;
  const std::string path = DataFolder() + "/slots/ace.savegame";
  ASSERT_TRUE(record.Save(path.c_str()));
  std::ifstream in(path, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  LoadTheFirstListedGame();
  ASSERT_EQ(ActiveName(), "startMission");
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, 0);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iCredits, 99);
  EXPECT_EQ(g_App.m_SaveGame->State().m_iScore, 0);
  const std::string savegame = "Savegame \"" + path + "\" ";
  EXPECT_EQ(LoggedLines("Savegame"), (std::vector<std::string>{
                                         savegame + "lives is -5, outside 0 to 99; 0 is used",
                                         savegame + "credits is 1000, outside 0 to 99; 99 is used",
                                         savegame + "score is -7, outside 0 to 999999999; 0 is used",
                                     }));
  std::ifstream again(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()), before);
}

// A savegame of no entries at all offers nothing on the map: it is named.
TEST_F(MenuSaveGamesTest, ASavegameWithoutMissionsIsNamed) {
  WriteSave("empty", 0, 0, "NOBODY");
  LoadTheFirstListedGame();
  EXPECT_EQ(
      LoggedLines("Savegame"),
      std::vector<std::string>{"Savegame \"" + DataFolder() +
                               "/slots/empty.savegame\" holds no mission: the mission map offers nothing to play"});
}
