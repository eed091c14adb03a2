// The campaign pages of the menu over an install tree of the test's own
// (its campaign folder and country files; the menu pages come from the
// staged tree): the name proposal and keys, the campaign set-up, the map's
// countries and focus graph, the cross-hair and scan line, the briefing
// page and the start of a mission.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "game/gui/gui_picture.h"
#include "game/gui/sprite_sheet.h"
#include "game/gui/text_object.h"
#include "game/screens/menu_screen.h"
#include "game/screens/menu_screen_testing.h"
#include "game/screens/mission_state.h"
#include "game/screens/save_game_record.h"
#include "game/screens/screens_env.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"
#include "platform/win32/files_testing.h"
#include "platform/win32/system_testing.h"
#include "platform/win32/time_testing.h"
#include "tests/game/screens/logged_lines.h"
#include "tests/game/screens/menu_test_support.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using menutest::Held;

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Mission(const char* country, const char* image = "brief.png") {
  return std::string("<?xml version=\"1.0\" ?>\n<mission><country>") + country +
         "</country><id>1</id><map>demo</map><image>" + image +
         "</image><theme>t</theme><atmo>a</atmo><sky><background>day</background></sky><submissions><mission>"
         "<name>One</name><border>1</border><rescue>10</rescue><helicopter>huey</helicopter>"
         "<equipment><fuel>100</fuel><swat>0</swat><weapon>Gun</weapon><ammo>10</ammo></equipment>"
         "<time><mission>00:05:00</mission><day><start>06:00:00</start><end>07:00:00</end></day></time>"
         "</mission></submissions></mission>\n";
}

// A country file whose over image is centred at (cx, cy): a 64 x 64 frame of
// the staged test country texture, placed by the frame's offset.
void WriteCountry(const fs::path& folder, const std::string& name, int cx, int cy) {
  const std::string texture = "land";
  std::vector<std::uint8_t> def;
  auto u32 = [&def](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) def.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  u32(static_cast<std::uint32_t>(texture.size()));
  def.insert(def.end(), texture.begin(), texture.end());
  u32(1);
  for (int v : {64, 64, 0, 0, 64, 64, cx - 32, cy - 32}) u32(static_cast<std::uint32_t>(v));
  fs::create_directories(folder);
  std::ofstream(folder / (name + "_img.def"), std::ios::binary)
      .write(reinterpret_cast<const char*>(def.data()), static_cast<std::streamsize>(def.size()));
  WriteText(folder / (name + ".xml"), "<?xml version=\"1.0\" ?>\n<country><name>" + name +
                                          " land</name><images><normal>" + name + "_img</normal><over>" + name +
                                          "_img</over><disabled>" + name + "_img</disabled></images></country>\n");
}

class MenuCampaignTest : public menutest::MenuTest {
 protected:
  TempDir root;

  void SetUp() override {
    // The install tree: the staged menu files, and campaign and countries
    // of the test's own.
    fs::create_directories(root.path / "bin");
    fs::create_directories(root.path / "gfx/screens/menu/countries");
    const fs::path stage(VELMORA_STAGE_DIR);
    for (const char* f :
         {"gfx/screens/menu/screen.xml", "gfx/screens/menu/briefing.xml", "gfx/screens/menu/widgets.png",
          "gfx/screens/menu/widgets.def", "gfx/screens/menu/missionCursor.png", "gfx/screens/menu/missionCursor.def",
          "gfx/screens/c_normal.png"})
      fs::copy_file(stage / f, root.path / f);
    fs::create_directory_symlink(stage / "gfx/fonts", root.path / "gfx/fonts");
    fs::copy_file(stage / "gfx/screens/test/countries/land.png", root.path / "gfx/screens/menu/countries/land.png");
    installRoot = root.path.string();
    MenuTest::SetUp();
    MenuScreenTesting::SetInputSource(&menutest::NextHeldFrame);
    g_App.m_bCheatMode = false;
    win32_system::Desktop().userName = "j.doe-2";
  }
  void TearDown() override {
    MenuTest::TearDown();
    g_App.m_bCheatMode = false;
  }

  std::string EditText(const char* page, const char* name) const {
    auto* edit = dynamic_cast<cGuiEdit*>(Find(page, name));
    return edit ? edit->GetBuffer() : "<missing>";
  }
  bool Enabled(const char* page, const char* name) const {
    auto* button = dynamic_cast<cGuiButton*>(Find(page, name));
    return button && button->IsEnabled();
  }
  // The map settles the pointer as it opens (onto what a press acts on);
  // the mouse then brings it to the map's middle, where the cross-hair
  // tests start.
  void PointerToTheMiddle() {
    menu->Update(0.01f);
    Held().m_fMouseDX = 512 - menu->GetCursorX();
    Held().m_fMouseDY = 384 - menu->GetCursorY();
    menu->Update(0.01f);
  }
  const cGuiFocusItem* FocusItem(const char* name) const {
    for (const cGuiFocusItem* i = menu->GetGui()->Find("startMission")->GetFocusItems(); i; i = i->next)
      if (std::strcmp(i->name, name) == 0) return i;
    return nullptr;
  }
};

TEST_F(MenuCampaignTest, TheUserNameIsProposedFiltered) {
  struct Case {
    const char* user;
    bool fails;
    const char* proposal;
    bool nextEnabled;
  };
  const Case cases[] = {
      {"j.doe-2", false, "JDOE2", true},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklmn", false, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF", true},
      {"\xE4\xF6\xFC", false, "", true},
      {"x", true, "", false},
  };
  for (const Case& c : cases) {
    win32_system::Desktop().userName = c.user;
    win32_system::Desktop().userNameFails = c.fails;
    Enter();
    EXPECT_EQ(EditText("startName", "editStartName"), c.proposal) << c.user;
    EXPECT_EQ(Enabled("startName", "btnStartNext"), c.nextEnabled) << c.user;
    menu->Leave();
    menu.reset();
  }
}

TEST_F(MenuCampaignTest, KeysTypeIntoTheNameAndTheNextButtonFollowsIt) {
  win32_system::Desktop().userName = "AB";
  Enter();
  Click("mainmenu", "btnStart");
  ASSERT_EQ(ActiveName(), "startName");
  Held().m_bPressed[19 + 2] = true;  // C
  Held().AddPress(19 + 2);
  menu->Update(0.01f);
  EXPECT_EQ(EditText("startName", "editStartName"), "ABC");
  // The on-screen keys: a digit, then three backspaces empty the name.
  Click("startName", "btnKey7");
  EXPECT_EQ(EditText("startName", "editStartName"), "ABC7");
  for (int i = 0; i < 5; ++i) Click("startName", "btnKeyDEL");
  EXPECT_EQ(EditText("startName", "editStartName"), "");
  EXPECT_FALSE(Enabled("startName", "btnStartNext"));
  Click("startName", "btnKeyQ");
  EXPECT_TRUE(Enabled("startName", "btnStartNext"));
  // Next takes the name into the mission block and the campaign; what an
  // earlier mission left in the mission block goes, its campaign name stays.
  cMissionState& state = *g_App.m_GameState;
  std::snprintf(state.m_szPlayerName, sizeof state.m_szPlayerName, "OLDPLAYER");
  std::snprintf(state.m_szCampaignName, sizeof state.m_szCampaignName, "demo_start");
  state.m_iWeaponKind = 2;
  state.m_Fuel.m_Value.Set(40);
  state.m_Fuel.m_Max.Set(100);
  state.m_PlayerEnergy.m_Value.Set(900);
  Click("startName", "btnStartNext");
  EXPECT_EQ(ActiveName(), "startMission");
  EXPECT_STREQ(g_App.m_GameState->m_szPlayerName, "Q");
  EXPECT_STREQ(g_App.m_SaveGame->State().m_szPlayerName, "Q");
  EXPECT_EQ(state.m_iWeaponKind, 0);
  EXPECT_EQ(state.m_Fuel.m_Value.Get(), 0);
  EXPECT_EQ(state.m_Fuel.m_Max.Get(), 0);
  EXPECT_EQ(state.m_PlayerEnergy.m_Value.Get(), 0);
  EXPECT_STREQ(state.m_szCampaignName, "demo_start");
}

// Letters typed faster than the frames come: every press of a frame goes
// into the name in the order typed (B before A, although A is the lower
// action), a letter typed twice within the frame twice, on the player-name
// page as on the savegame-name page; a press of a key that types nothing
// (Escape's action) is passed over.
TEST_F(MenuCampaignTest, EveryLetterOfAFrameIsTypedInTheOrderTyped) {
  struct Case {
    const char* page;
    const char* edit;
  };
  for (const Case& c : {Case{"startName", "editStartName"}, Case{"SaveGameName", "editSaveGameName"}}) {
    SCOPED_TRACE(c.page);
    g_App.m_SaveGame->SetEntry("n.xml", "Nord", true, false, false);
    Enter(std::string(c.page) == "SaveGameName");
    Click(std::string(c.page) == "startName" ? "mainmenu" : "startMission",
          std::string(c.page) == "startName" ? "btnStart" : "btnMissionSave");
    ASSERT_EQ(ActiveName(), c.page);
    auto* edit = dynamic_cast<cGuiEdit*>(Find(c.page, c.edit));
    ASSERT_NE(edit, nullptr);
    edit->SetText("");
    edit->SetCursor(0);
    const int typed[][4] = {{20, 19, 9, 21}, {21, 45 + 7, 13, 22}};  // B A (Esc) C, C 7 (Backspace) D
    for (const auto& frame : typed) {
      for (int action : frame) {
        Held().m_bPressed[action] = true;
        Held().AddPress(action);
      }
      menu->Update(0.04f);
    }
    EXPECT_EQ(EditText(c.page, c.edit), "BACCD");
    menu->Leave();
    menu.reset();
  }
}

TEST_F(MenuCampaignTest, ANewCampaignOpensTheStartMissionsAndTheirCountries) {
  WriteText(root.path / "campaign/a_start.xml", Mission("Nord"));
  WriteText(root.path / "campaign/b_start.xml", Mission("Sued"));
  WriteText(root.path / "campaign/c_start.xml", Mission("Nord"));
  WriteText(root.path / "campaign/later.xml", Mission("West"));
  WriteText(root.path / "campaign/broken_start.xml", "<mission>");
  g_App.m_SaveGame->State().m_iScore = 77;
  Enter();
  EXPECT_EQ(g_App.m_SaveGame->State().m_iScore, 0) << "a new campaign clears the state";
  EXPECT_EQ(g_App.m_SaveGame->State().m_iLives, 3);
  EXPECT_EQ(menu->Countries(), (std::vector<std::string>{"Nord", "Sued"}));
  const char *name, *text;
  bool open, accomplished, third;
  ASSERT_TRUE(g_App.m_SaveGame->GetEntry(0, &name, &text, &open, &accomplished, &third));
  EXPECT_STREQ(name, "a_start.xml");
  EXPECT_TRUE(open);
  EXPECT_FALSE(g_App.m_SaveGame->GetEntry(3, &name, &text, &open, &accomplished, &third));
  EXPECT_NE(Find("startMission", "countryNord"), nullptr);
  EXPECT_EQ(Find("startMission", "countryWest"), nullptr);

  menu->Leave();
  g_App.m_bCheatMode = true;
  Enter();
  EXPECT_EQ(menu->Countries(), (std::vector<std::string>{"Nord", "Sued", "West"}));
}

TEST_F(MenuCampaignTest, ACountryIsChoosableWhileItHasAnOpenMissionNotAccomplished) {
  cSaveGameRecord& save = *g_App.m_SaveGame;
  save.SetEntry("n1.xml", "Nord", true, true, false);
  save.SetEntry("n2.xml", "Nord", true, false, false);
  save.SetEntry("s1.xml", "Sued", true, true, false);
  save.SetEntry("s2.xml", "Sued", true, true, false);
  Enter(true);
  EXPECT_EQ(ActiveName(), "startMission");
  auto* nord = dynamic_cast<cGuiCountry*>(Find("startMission", "countryNord"));
  auto* sued = dynamic_cast<cGuiCountry*>(Find("startMission", "countrySued"));
  ASSERT_NE(nord, nullptr);
  ASSERT_NE(sued, nullptr);
  EXPECT_TRUE(nord->IsEnabled());
  EXPECT_FALSE(sued->IsEnabled());
  EXPECT_NE(FocusItem("countryNord"), nullptr);
  EXPECT_EQ(FocusItem("countrySued"), nullptr);
  // The element keeps the campaign entry's own text.
  EXPECT_STREQ(reinterpret_cast<const char*>(nord->GetUserData()), "Nord");
}

TEST_F(MenuCampaignTest, TheFocusGraphTakesTheNearestNodeMainlyInEachDirection) {
  const fs::path countries = root.path / "gfx/screens/menu/countries";
  WriteCountry(countries, "West", 200, 300);
  WriteCountry(countries, "Mitte", 500, 300);
  WriteCountry(countries, "Ost", 800, 300);
  WriteCountry(countries, "Diag", 700, 500);  // 45 degrees below Mitte, to its right
  cSaveGameRecord& save = *g_App.m_SaveGame;
  for (const char* c : {"West", "Mitte", "Ost", "Diag"})
    save.SetEntry((std::string(c) + ".xml").c_str(), c, true, false, false);
  Enter(true);
  const cGuiFocusItem* mitte = FocusItem("countryMitte");
  ASSERT_NE(mitte, nullptr);
  EXPECT_STREQ(mitte->left, "countryWest");
  EXPECT_STREQ(mitte->right, "countryDiag") << "the 45-degree node is horizontal and nearer than Ost";
  EXPECT_STREQ(mitte->up, "");
  // The buttons lie mainly below the map; Back's centre is the nearer.
  EXPECT_STREQ(mitte->down, "btnMissionBack");
  const cGuiFocusItem* west = FocusItem("countryWest");
  ASSERT_NE(west, nullptr);
  EXPECT_STREQ(west->left, "");
  EXPECT_STREQ(west->right, "countryMitte");
}

TEST_F(MenuCampaignTest, TheCrossHairFollowsTheCursorOnTheMapAndGivesWayBelowIt) {
  g_App.m_SaveGame->SetEntry("n.xml", "Nord", true, false, false);
  Enter(true);
  PointerToTheMiddle();
  Held().m_fMouseDY = 700 - 384;
  menu->Update(0.01f);
  EXPECT_TRUE(menu->GetCursor()->IsVisible());
  for (int i = 0; i < cMenuScreen::kMissionCursorSheets; ++i) EXPECT_FALSE(menu->GetMissionCursor(i)->IsVisible());
  Held().m_fMouseDY = 300 - 700;
  Held().m_fMouseDX = -600;
  menu->Update(0.01f);
  EXPECT_FLOAT_EQ(menu->GetCursorX(), 62);
  EXPECT_FLOAT_EQ(menu->GetCursorY(), 300);
  EXPECT_FALSE(menu->GetCursor()->IsVisible());
  for (int i = 2; i < cMenuScreen::kMissionCursorSheets; ++i) EXPECT_TRUE(menu->GetMissionCursor(i)->IsVisible());
  float x, y;
  menu->GetMissionCursor(2)->GetPosition(x, y);
  // Sprite sheets place their masks on whole pixels around the half pixel.
  EXPECT_NEAR(x, 33, 0.5);
  EXPECT_NEAR(y, 300, 0.5);

  // The map holds the cross-hair below its top edge.
  Held().m_fMouseDX = 400;
  Held().m_fMouseDY = -1000;
  menu->Update(0.01f);
  EXPECT_FLOAT_EQ(menu->GetCursorX(), 462);
  EXPECT_FLOAT_EQ(menu->GetCursorY(), 114);
  // The ring without a focused element, the dot with one; both centred on
  // the crossing point, as the lines meet there.
  const struct {
    bool focused;
    int shown, hidden;
  } choices[] = {{false, 0, 1}, {true, 1, 0}};
  for (const auto& c : choices) {
    SCOPED_TRACE(c.focused);
    g_guiFocusedElement = c.focused ? Find("startMission", "btnMissionSave") : nullptr;
    Held().m_fMouseDX = 10;
    Held().m_fMouseDY = 200;
    menu->Update(0.01f);
    EXPECT_TRUE(menu->GetMissionCursor(c.shown)->IsVisible());
    EXPECT_FALSE(menu->GetMissionCursor(c.hidden)->IsVisible());
    const float cx = menu->GetCursorX(), cy = menu->GetCursorY();
    for (int sheet : {0, 1}) {
      const VisScreenMask_cl* mask = menu->GetMissionCursor(sheet)->GetMask();
      float mx, my, mw, mh;
      mask->GetPos(mx, my);
      mask->GetTargetSize(mw, mh);
      EXPECT_NEAR(mx + mw / 2, cx, 1.0) << sheet;
      EXPECT_NEAR(my + mh / 2, cy, 1.0) << sheet;
    }
  }
}

// The cross-hair stays on the map's picture: pushed far past any edge of
// the map it stops on that edge (the bottom edge hands over to the pointer,
// above).
TEST_F(MenuCampaignTest, TheCrossHairStopsAtEachEdgeOfTheMap) {
  g_App.m_SaveGame->SetEntry("n.xml", "Nord", true, false, false);
  Enter(true);
  PointerToTheMiddle();
  const struct {
    float dx, dy;
    float x, y;
  } pushes[] = {{2000, 0, 962, 384}, {-2000, 0, 62, 384}, {0, -2000, 62, 114}, {2000, -2000, 962, 114}};
  for (const auto& p : pushes) {
    SCOPED_TRACE(testing::Message() << p.dx << ", " << p.dy);
    Held().m_fMouseDX = p.dx;
    Held().m_fMouseDY = p.dy;
    menu->Update(0.01f);
    EXPECT_FLOAT_EQ(menu->GetCursorX(), p.x);
    EXPECT_FLOAT_EQ(menu->GetCursorY(), p.y);
  }
}

// The mission map opened on a running campaign (as after a won mission)
// names Save as its focus, but a press on the map clicks at the pointer.
// What is lit is what the press acts on, and something is lit: the country
// under the cross-hair takes the light; with nothing under it the pointer
// goes to the playable country nearest to it, which lights. Steered onto
// Save by the keys, Save lights and the press saves.
TEST_F(MenuCampaignTest, OnTheMapWhatIsLitIsWhatAPressActsOn) {
  const fs::path countries = root.path / "gfx/screens/menu/countries";
  struct Case {
    // The country's 64 x 64 over image is centred here; the solid middle of
    // its shape lies at the image's bottom right corner. The pointer starts
    // at (512, 384), and is brought back there before it is steered.
    int countryX, countryY;
    float steerDown;   // seconds Down is held before the press
    const char* lit;   // the focused element before the press
    const char* page;  // the page after the press
  };
  const Case cases[] = {
      {482, 354, 0, "countryNord", "missionBriefing"},
      {200, 200, 0, "countryNord", "missionBriefing"},
      {200, 200, 1.36f, "btnMissionSave", "SaveGameName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.countryX << ", " << c.countryY << ", " << c.steerDown);
    WriteText(root.path / "campaign/n1.xml", Mission("Nord"));
    WriteCountry(countries, "Nord", c.countryX, c.countryY);
    fs::copy_file(countries / "land.png", countries / "Nord.png", fs::copy_options::overwrite_existing);
    g_App.m_SaveGame->Clear();
    g_App.m_SaveGame->SetEntry("n1.xml", "Nord", true, false, false);
    Enter(true);
    menu->Update(0.01f);
    // Down steers the pointer from the map's middle down to Save (672, 722).
    if (c.steerDown > 0) PointerToTheMiddle();
    auto* save = dynamic_cast<cGuiButton*>(Find("startMission", "btnMissionSave"));
    ASSERT_NE(save, nullptr);
    Held().m_fHeld[1] = 1;
    for (float t = 0; t < c.steerDown; t += 0.04f) menu->Update(0.04f);
    Held().m_fHeld[1] = 0;
    if (c.steerDown > 0) {
      Held().m_fMouseDX = 672 - 512;  // and across, as a mouse would
      menu->Update(0.01f);
    }
    menu->Update(0.01f);
    if (c.lit) {
      ASSERT_NE(g_guiFocusedElement, nullptr);
      EXPECT_STREQ(g_guiFocusedElement->GetName(), c.lit);
    } else {
      EXPECT_EQ(g_guiFocusedElement, nullptr);
    }
    EXPECT_EQ(save->GetState() == GUI_BUTTON_OVER, g_guiFocusedElement == save);
    Held().m_bPressed[4] = true;
    Held().AddPress(4);
    menu->Update(0.01f);
    menu->Update(0.01f);
    EXPECT_EQ(ActiveName(), c.page);
    menu->Leave();
    menu.reset();
    g_guiFocusedElement = nullptr;
  }
}

// After a savegame is loaded by keys the cross-hair rests where the menu
// left it, here on a country already accomplished: the pointer goes to the
// playable country, which is lit, and Return opens its briefing. With no
// playable country left, Save is lit under the pointer and Return opens
// the savegame name. The map is settled so on every way onto it.
TEST_F(MenuCampaignTest, AfterALoadSomethingOnTheMapIsLitAndReturnActsOnIt) {
  const fs::path countries = root.path / "gfx/screens/menu/countries";
  WriteText(root.path / "campaign/n1.xml", Mission("Nord"));
  WriteText(root.path / "campaign/s1.xml", Mission("Sued"));
  // Nord under the pointer in the map's middle, Sued up and to the left.
  WriteCountry(countries, "Nord", 482, 354);
  WriteCountry(countries, "Sued", 200, 200);
  for (const char* c : {"Nord", "Sued"})
    fs::copy_file(countries / "land.png", countries / (std::string(c) + ".png"), fs::copy_options::overwrite_existing);
  struct Case {
    bool suedDone;
    const char* lit;
    const char* page;  // after Return
  };
  for (const Case& c : {Case{false, "countrySued", "missionBriefing"}, Case{true, "btnMissionSave", "SaveGameName"}}) {
    SCOPED_TRACE(c.lit);
    cSaveGameRecord saved;
    saved.SetEntry("n1.xml", "Nord", true, true, false);
    saved.SetEntry("s1.xml", "Sued", true, c.suedDone, false);
    fs::create_directories(fs::path(DataFolder()) / "slots");
    ASSERT_TRUE(saved.Save((DataFolder() + "/slots/ace.savegame").c_str()));
    Enter();
    // Down to Load, Return; Return on the load page's Load.
    for (int action : {1, 4, 4}) {
      Held().m_bPressed[action] = true;
      Held().AddPress(action);
      menu->Update(0.04f);
      menu->Update(0.04f);
    }
    ASSERT_EQ(ActiveName(), "startMission");
    menu->Update(0.04f);
    ASSERT_NE(g_guiFocusedElement, nullptr);
    EXPECT_STREQ(g_guiFocusedElement->GetName(), c.lit);
    if (auto* country = dynamic_cast<cGuiCountry*>(g_guiFocusedElement)) {
      EXPECT_TRUE(country->IsHover());
      EXPECT_TRUE(country->GetOverImage()->IsVisible()) << "the country shows it is lit";
    } else {
      auto* save = dynamic_cast<cGuiButton*>(g_guiFocusedElement);
      ASSERT_NE(save, nullptr);
      EXPECT_EQ(save->GetState(), GUI_BUTTON_OVER);
    }
    Held().m_bPressed[4] = true;
    Held().AddPress(4);
    menu->Update(0.04f);
    menu->Update(0.04f);
    EXPECT_EQ(ActiveName(), c.page);
    if (std::string(c.page) == "missionBriefing") {
      ASSERT_EQ(menu->Missions().size(), 1u);
      EXPECT_NE(std::string(menu->Missions()[0]->m_szFileName).find("s1.xml"), std::string::npos);
    }
    menu->Leave();
    menu.reset();
    g_guiFocusedElement = nullptr;
    g_App.m_SaveGame->Clear();
  }
}

// The three ways back onto the map from a page over it (Next on the name
// page, No in the leave dialog, Back in the briefing), each taken by a
// mouse click and by Return after the mouse was used. Clicked, the pointer
// stays where the click left it, and nothing far from it lights: a second
// click without a move acts there, not on a country it never pointed at.
// Pressed by a key, the pointer goes to the playable country, which lights.
TEST_F(MenuCampaignTest, AMouseEntryLeavesThePointerWhereTheClickWasAndAKeyEntryMovesIt) {
  const fs::path countries = root.path / "gfx/screens/menu/countries";
  // A start mission, which a new campaign opens too.
  WriteText(root.path / "campaign/n_start.xml", Mission("Nord"));
  WriteCountry(countries, "Nord", 200, 200);
  fs::copy_file(countries / "land.png", countries / "Nord.png", fs::copy_options::overwrite_existing);
  struct Way {
    const char* page;    // the page over the map
    const char* button;  // the button on it that leads back to the map
  };
  const Way ways[] = {{"startName", "btnStartNext"},
                      {"mainmenuquitgame", "btnQuitGameNo"},
                      {"missionBriefing", "btnMissionBriefingBack"}};
  auto frames = [this](int n) {
    for (int i = 0; i < n; ++i) menu->Update(0.01f);
  };
  for (const Way& way : ways) {
    for (const bool byMouse : {true, false}) {
      SCOPED_TRACE(std::string(way.button) + (byMouse ? " clicked" : " by Return"));
      g_App.m_SaveGame->Clear();
      if (std::string(way.page) == "startName") {
        Enter(false);
        Click("mainmenu", "btnStart");
      } else {
        g_App.m_SaveGame->SetEntry("n_start.xml", "Nord", true, false, false);
        Enter(true);
        frames(1);
        if (std::string(way.page) == "mainmenuquitgame") {
          Click("startMission", "btnMissionBack");
        } else {
          Click("startMission", "countryNord");
        }
      }
      frames(1);
      ASSERT_EQ(ActiveName(), way.page);
      auto* button = dynamic_cast<cGuiButton*>(Find(way.page, way.button));
      ASSERT_NE(button, nullptr);
      float left = 0, top = 0, right = 0, bottom = 0;
      button->GetPicture(button->GetState())->GetScreenRect(left, top, right, bottom);
      const float x = std::floor((left + right) / 2), y = std::floor((top + bottom) / 2);
      if (byMouse) {
        // Onto the button, and a click there.
        Held().m_fMouseDX = x - menu->GetCursorX();
        Held().m_fMouseDY = y - menu->GetCursorY();
        frames(1);
        ASSERT_EQ(menu->GetCursorX(), x);
        ASSERT_EQ(menu->GetCursorY(), y);
        Held().m_iMouseButtons = 1;
        frames(1);
        Held().m_iMouseButtons = 0;
      } else {
        // The mouse was used, far from the country, and the keys take
        // over: the button lit, and Return.
        Held().m_fMouseDX = 900 - menu->GetCursorX();
        Held().m_fMouseDY = 600 - menu->GetCursorY();
        frames(1);
        menu->GetGui()->FocusByName(way.button);
        Held().m_bPressed[4] = true;
        Held().AddPress(4);
      }
      frames(3);
      ASSERT_EQ(ActiveName(), "startMission");
      cGuiElement* nord = Find("startMission", "countryNord");
      ASSERT_NE(nord, nullptr);
      if (byMouse) {
        // Where the click was (the cross-hair holds it inside the map).
        const bool onMap = y < 654;
        EXPECT_EQ(menu->GetCursorX(), onMap ? std::clamp(x, 62.0f, 962.0f) : x);
        EXPECT_EQ(menu->GetCursorY(), onMap ? std::max(y, 114.0f) : y);
        EXPECT_NE(g_guiFocusedElement, nord);
      } else {
        EXPECT_EQ(g_guiFocusedElement, nord);
        EXPECT_LT(std::hypot(menu->GetCursorX() - 200, menu->GetCursorY() - 200), 48.0f);
      }
      menu->Leave();
      menu.reset();
      g_guiFocusedElement = nullptr;
    }
  }
}

// Keys hold the pointer where its picture shows: held Down or Right stops
// short of the screen's edge by the picture's size, and a Down pressed
// there still steers (the pointer stays shown) instead of navigating.
TEST_F(MenuCampaignTest, KeysKeepThePointerOnTheScreen) {
  g_App.m_SaveGame->SetEntry("n.xml", "Nord", true, false, false);
  Enter(true);
  PointerToTheMiddle();
  float w = 0, h = 0;
  menu->GetCursor()->GetTargetSize(w, h);
  ASSERT_GT(h, 1.0f);
  const struct {
    int action;
    float x, y;
  } holds[] = {{1, 512, 768 - h}, {3, 1024 - w, 768 - h}};
  for (const auto& hold : holds) {
    SCOPED_TRACE(hold.action);
    Held().m_fHeld[hold.action] = 1;
    for (int frame = 0; frame < 120; ++frame) menu->Update(0.05f);
    EXPECT_FLOAT_EQ(menu->GetCursorX(), hold.x);
    EXPECT_FLOAT_EQ(menu->GetCursorY(), hold.y);
    EXPECT_TRUE(menu->GetCursor()->IsVisible());
    Held().m_bPressed[hold.action] = true;
    menu->Update(0.05f);
    EXPECT_TRUE(menu->GetCursor()->IsVisible());
    Held().m_fHeld[hold.action] = 0;
  }
}

TEST_F(MenuCampaignTest, TheBriefingShowsTheFirstPlayableMissionOfTheCountryAndAcceptStartsIt) {
  WriteText(root.path / "campaign/n1.xml", Mission("Nord", "first.png"));
  WriteText(root.path / "campaign/n2.xml", Mission("Nord", "second.png"));
  WriteText(root.path / "campaign/n3.xml", Mission("Nord", "third.png"));
  WriteText(root.path / "campaign/n4.xml", Mission("Nord", "fourth.png"));
  WriteText(root.path / "campaign/n5.xml", Mission("nord", "fifth.png"));
  cSaveGameRecord& save = *g_App.m_SaveGame;
  save.SetEntry("n1.xml", "Nord", true, true, false);   // accomplished
  save.SetEntry("n4.xml", "Nord", true, false, true);   // third flag
  save.SetEntry("n5.xml", "nord", true, false, false);  // other case
  save.SetEntry("n2.xml", "Nord", true, false, false);
  save.SetEntry("n3.xml", "Nord", false, false, false);  // not open
  Enter(true);
  // Element names compare without regard to case, so "countrynord" is
  // told apart by its exact name.
  cGuiElement* nord = nullptr;
  for (cGuiElement* e = Find("startMission", "missionMap")->GetFirstChild(); e; e = e->GetNext())
    if (std::strcmp(e->GetName(), "countryNord") == 0) nord = e;
  ASSERT_NE(nord, nullptr);
  ASSERT_NE(Find("missionBriefing", "btnMissionBriefingAccept"), nullptr) << "before";
  menu->OnMouseDown(nord, 0, 0, 1);
  EXPECT_EQ(ActiveName(), "missionBriefing");
  ASSERT_NE(Find("missionBriefing", "btnMissionBriefingAccept"), nullptr) << "after";
  ASSERT_EQ(menu->Missions().size(), 1u);
  EXPECT_STREQ(menu->Missions()[0]->m_szImage, "second.png");
  Click("missionBriefing", "btnMissionBriefingAccept");
  EXPECT_EQ(screens.started, (std::vector<std::string>{"n2"}));
  EXPECT_STREQ(g_App.m_GameState->m_szCampaignName, "n2");

  // A country without playable missions starts nothing.
  screens.started.clear();
  menu->ShowMissionBriefing(nord, "Nowhere");
  EXPECT_TRUE(menu->Missions().empty());
  Click("missionBriefing", "btnMissionBriefingAccept");
  EXPECT_TRUE(screens.started.empty());
}

// The staged briefing picture of the first demo mission on the page: it
// stays inside the page's picture frame (162..862 x 140..620), and the
// country's name and both buttons are drawn after it (lower orders come
// later), so nothing of them lies under it.
TEST_F(MenuCampaignTest, TheBriefingsNameAndButtonsAreDrawnOverItsPicture) {
  const fs::path stage(VELMORA_STAGE_DIR);
  fs::create_directories(root.path / "campaign");
  for (const char* f : {"campaign/briefings.png", "campaign/demo_start.def"}) fs::copy_file(stage / f, root.path / f);
  WriteText(root.path / "campaign/n1.xml", Mission("Nord", "demo_start"));
  WriteCountry(root.path / "gfx/screens/menu/countries", "Nord", 500, 300);
  g_App.m_SaveGame->SetEntry("n1.xml", "Nord", true, false, false);
  Enter(true);
  cGuiElement* nord = Find("startMission", "countryNord");
  ASSERT_NE(nord, nullptr);
  // Twice over, as Back and the country again do.
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    menu->OnMouseDown(nord, 0, 0, 1);
    ASSERT_EQ(ActiveName(), "missionBriefing");
    for (int i = 0; i < 10; ++i) menu->Update(0.1f);  // the fades end

    auto* picture = dynamic_cast<cGuiPicture*>(Find("missionBriefing", "background"));
    ASSERT_TRUE(picture && picture->GetSpriteSheet());
    const VisScreenMask_cl* shown = picture->GetSpriteSheet()->GetMask();
    ASSERT_TRUE(shown && shown->IsDrawn());
    float px, py, pw, ph;
    shown->GetPos(px, py);
    shown->GetTargetSize(pw, ph);
    EXPECT_GE(px, 161);
    EXPECT_GE(py, 139);
    EXPECT_LE(px + pw, 863);
    EXPECT_LE(py + ph, 621);

    const std::vector<VisScreenMask_cl*> order = VisScreenMask_cl::GetAllInDrawOrder();
    const auto at = [&order](const VisScreenMask_cl* m) {
      return std::find(order.begin(), order.end(), m) - order.begin();
    };
    struct Part {
      const char* name;
      float x, y, w, h;
    };
    for (const Part& part :
         {Part{"lblMissionCountry", 162, 80, 700, 50}, Part{"btnMissionBriefingBack", 232, 640, 240, 44},
          Part{"btnMissionBriefingAccept", 552, 640, 240, 44}}) {
      SCOPED_TRACE(part.name);
      EXPECT_TRUE(px + pw <= part.x || part.x + part.w <= px || py + ph <= part.y || part.y + part.h <= py)
          << "the picture covers it";
      // Its own masks: its texts, and the drawn pictures inside its
      // rectangle.
      cGuiElement* element = Find("missionBriefing", part.name);
      ASSERT_NE(element, nullptr);
      std::vector<const cGuiLabel*> texts;
      if (auto* label = dynamic_cast<const cGuiLabel*>(element)) texts.push_back(label);
      if (auto* button = dynamic_cast<const cGuiButton*>(element))
        for (int state = 0; state < 4; ++state) texts.push_back(button->GetCaption(static_cast<GuiButtonState>(state)));
      std::vector<const VisScreenMask_cl*> own;
      for (const cGuiLabel* text : texts)
        if (text && text->GetTextObject() && text->GetTextObject()->GetMask())
          own.push_back(text->GetTextObject()->GetMask());
      for (const VisScreenMask_cl* m : order) {
        float x, y, w, h;
        m->GetPos(x, y);
        m->GetTargetSize(w, h);
        if (m != shown && !m->HasFrameList() && x >= part.x - 1 && y >= part.y - 1 && x + w <= part.x + part.w + 1 &&
            y + h <= part.y + part.h + 1)
          own.push_back(m);
      }
      int drawn = 0;
      for (const VisScreenMask_cl* m : own) {
        if (!m->IsDrawn()) continue;
        ++drawn;
        EXPECT_GT(at(m), at(shown)) << "drawn before the picture";
      }
      EXPECT_GT(drawn, 0);
    }
    Click("missionBriefing", "btnMissionBriefingBack");
    for (int i = 0; i < 10; ++i) menu->Update(0.1f);
    ASSERT_EQ(ActiveName(), "startMission");
  }
}

TEST_F(MenuCampaignTest, TheScanLineSweepsFourSecondsOfSeven) {
  g_App.m_SaveGame->SetEntry("n.xml", "Nord", true, false, false);
  Enter(true);
  cGuiElement* line = Find("startMission", "scanline");
  ASSERT_NE(line, nullptr);
  struct Case {
    double time;
    bool visible;
    float y;
  };
  for (const Case& c : {Case{10.5, true, 606.25f}, Case{12.0, false, 0}, Case{14.0, true, 90}}) {
    int64_t now = 0;
    win32_time::SetCounterSource([&now] { return now; }, 1000);
    g_App.m_Timer.Reset();
    now = static_cast<int64_t>(c.time * 1000);
    menu->Update(0.0f);
    win32_time::ResetSources();
    EXPECT_EQ(line->IsVisible(), c.visible) << c.time;
    if (c.visible) {
      float x, y;
      line->GetPosition(x, y);
      EXPECT_FLOAT_EQ(x, 32);
      EXPECT_NEAR(y, c.y, 0.01) << c.time;
    }
  }
}

}  // namespace

// A mission's country names the country file on the map: one that climbs
// out of the install is refused and named with the mission file, the bait
// there is never read, and the map still offers the other countries.
TEST_F(MenuCampaignTest, AMissionCountryLeadingOutOfTheInstallIsRefusedWithItsMissionFile) {
  TempDir outside("velmora-bait");
  WriteCountry(outside.path, "evil", 300, 300);
  // From the countries folder up out of the install and down into the
  // bait's folder beside it: a name short enough for the field, however
  // long the temp folder's path.
  const std::string country = fs::relative(outside.path, root.path / "gfx/screens/menu/countries").string() + "/evil";
  ASSERT_LT(country.size(), 64u) << "a mission's country holds 63 characters";
  WriteText(root.path / "campaign/a_start.xml", Mission(country.c_str()));
  WriteText(root.path / "campaign/b_start.xml", Mission("Nord"));
  WriteCountry(root.path / "gfx/screens/menu/countries", "Nord", 200, 200);
  Vision::File.AddRootDirectory(root.path.c_str());
  Vision::File.AddRootDirectory(DataFolder().c_str());
  debug_output::Clear();
  Enter();
  EXPECT_EQ(menu->Countries(), (std::vector<std::string>{country, "Nord"}));
  const std::string file = root.path.string() + "/gfx/screens/menu/countries/" + country + ".xml";
  EXPECT_EQ(LoggedLines("Name "),
            (std::vector<std::string>{"Name \"" + file + "\" in \"" + root.path.string() +
                                      "/campaign/a_start.xml\" is refused: it leads outside the install and data "
                                      "folders"}));
  auto* evil = dynamic_cast<cGuiCountry*>(Find("startMission", ("country" + country).c_str()));
  ASSERT_NE(evil, nullptr);
  EXPECT_EQ(evil->GetOverImage(), nullptr);
  auto* nord = dynamic_cast<cGuiCountry*>(Find("startMission", "countryNord"));
  ASSERT_NE(nord, nullptr);
  EXPECT_NE(nord->GetOverImage(), nullptr);
  EXPECT_NE(FocusItem("countryNord"), nullptr);
}

// Every page of the menu that can open while the player holds keys: Space
// (fire/confirm) and Down held as it opens press nothing on it and steer
// nothing, however long they are held, also when Down, on a stick pushed
// further, rises again; let go and pressed again, Space acts. The main menu opens with Space held from the result page, the map
// as it comes up after a mission, the briefing on the Space that opened it.
TEST_F(MenuCampaignTest, KeysHeldAsAPageOpensPressNothingOnIt) {
  WriteText(root.path / "campaign/n1.xml", Mission("Nord"));
  WriteCountry(root.path / "gfx/screens/menu/countries", "Nord", 482, 354);
  fs::copy_file(root.path / "gfx/screens/menu/countries/land.png", root.path / "gfx/screens/menu/countries/Nord.png",
                fs::copy_options::overwrite_existing);
  auto hold = [](int action, bool down) {
    Held().m_bDown[action] = down;
    Held().m_fHeld[action] = down ? 1.0f : 0.0f;
  };
  struct Case {
    const char* page;
    bool continueCampaign;
    bool pressToOpen;  // Space opens the page from the map, and stays held
  };
  const Case cases[] = {{"mainmenu", false, false}, {"startMission", true, false}, {"missionBriefing", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    g_App.m_SaveGame->Clear();
    g_App.m_SaveGame->SetEntry("n1.xml", "Nord", true, false, false);
    screens.started.clear();
    Held() = {};
    hold(1, true);
    hold(4, true);
    if (c.pressToOpen) {
      // Space pressed on the map's country, and held on.
      hold(1, false);
      hold(4, false);
      Enter(c.continueCampaign);
      menu->Update(0.01f);
      hold(4, true);
      Held().m_bPressed[4] = true;
      Held().AddPress(4);
      menu->Update(0.01f);
      hold(1, true);
    } else {
      Enter(c.continueCampaign);
    }
    menu->Update(0.01f);
    ASSERT_EQ(ActiveName(), c.page);
    const cGuiElement* lit = g_guiFocusedElement;
    const float x = menu->GetCursorX(), y = menu->GetCursorY();
    for (int frame = 0; frame < 60; ++frame) {
      // Down on a game controller's stick, pushed further while held,
      // rises once more.
      if (frame == 30) {
        Held().m_bPressed[1] = true;
        Held().AddPress(1);
      }
      menu->Update(0.05f);
    }
    EXPECT_EQ(ActiveName(), c.page);
    EXPECT_EQ(g_guiFocusedElement, lit);
    EXPECT_EQ(menu->GetCursorX(), x);
    EXPECT_EQ(menu->GetCursorY(), y);
    EXPECT_TRUE(screens.started.empty());
    // Let go, and Space pressed again: the page takes it.
    hold(1, false);
    hold(4, false);
    menu->Update(0.01f);
    hold(4, true);
    Held().m_bPressed[4] = true;
    Held().AddPress(4);
    menu->Update(0.01f);
    menu->Update(0.01f);
    EXPECT_TRUE(ActiveName() != c.page || !screens.started.empty()) << ActiveName();
    menu->Leave();
    menu.reset();
    g_guiFocusedElement = nullptr;
  }
}

// A savegame entry's country names a country file on the map: one that
// climbs out of the install is refused wherever it is asked for (the
// check of the loaded entries, the map), named with the savegame, and the
// bait there is never read; the campaign still loads. The install is the
// test's own, so the climb into the bait's folder beside it stays within
// the savegame's country field, however long the temp folder's path.
TEST_F(MenuCampaignTest, ASavegameCountryLeadingOutOfTheInstallIsRefusedWithTheSavegame) {
  TempDir outside("velmora-bait");
  std::ofstream(outside.path / "evil.xml") << "<country><name>Evil</name><images><over>evil</over></images></country>";
  const std::string country = fs::relative(outside.path, root.path / "gfx/screens/menu/countries").string() + "/evil";
  WriteText(root.path / "campaign/demo_start.xml", Mission("Nord"));
  cSaveGameRecord record;
  record.Clear();
  ASSERT_TRUE(record.SetEntry("demo_start.xml", country.c_str(), true, false, false));
  fs::create_directories(fs::path(DataFolder()) / "slots");
  const std::string path = DataFolder() + "/slots/lure.savegame";
  ASSERT_TRUE(record.Save(path.c_str()));
  Vision::File.AddRootDirectory(root.path.c_str());
  Vision::File.AddRootDirectory(DataFolder().c_str());
  Enter(false);
  Click("mainmenu", "btnLoad");
  Click("loadgame", "btnLoadGameListEntry0");
  debug_output::Clear();
  Click("loadgame", "btnLoadGameLoad");
  ASSERT_EQ(ActiveName(), "startMission");

  const std::string file = root.path.string() + "/gfx/screens/menu/countries/" + country + ".xml";
  const std::string refused =
      "Name \"" + file + "\" in \"" + path + "\" is refused: it leads outside the install and data folders";
  EXPECT_EQ(LoggedLines("Name "), (std::vector<std::string>{refused, refused}));
  EXPECT_EQ(LoggedLines("Savegame"),
            (std::vector<std::string>{"Savegame \"" + path +
                                      "\" entry 0 (\"demo_start.xml\") cannot be played: its country \"" + country +
                                      "\" is not on the mission map"}));
  auto* element = dynamic_cast<cGuiCountry*>(Find("startMission", ("country" + country).c_str()));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetOverImage(), nullptr);
  EXPECT_EQ(LoggedLines("Country file"), std::vector<std::string>{});
}
