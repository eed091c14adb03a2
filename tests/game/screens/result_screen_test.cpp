// The result screen over the staged result pages: the page by code and
// campaign, the labels, the automatic savegame and highscore, the continue
// countdown and the ways on.
#include "game/screens/result_screen.h"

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
#include "game/gui/text_object.h"
#include "game/screens/highscore_table.h"
#include "game/screens/menu_screen.h"
#include "game/screens/menu_screen_testing.h"
#include "game/screens/mission_state.h"
#include "game/screens/save_game_record.h"
#include "game/screens/screens_env.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"
#include "platform/win32/files_testing.h"
#include "tests/game/screens/menu_test_support.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using menutest::Frames;
using menutest::Mouse;
using menutest::Press;

// Reads one score from the raw bytes of a highscore file, past a 4-byte start and the records
// before it: record 0 has its score at byte 328, record 1 one HIGHSCORE_RECORD_SIZE later. A file
// that is missing or ends before those four bytes gives 0xFFFFFFFF, a score none of the tests
// expects, so their comparison fails.
std::uint32_t ScoreOfRecord(const fs::path& file, std::size_t index) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
  const std::size_t at = 4 + index * HIGHSCORE_RECORD_SIZE + 324;
  if (bytes.size() < at + 4) return 0xFFFFFFFF;
  // The lowest byte comes first. The top byte is made unsigned before its shift, since 0x80 or
  // more shifted by 24 as a plain int would reach the sign bit.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
TEST(ResultPages, ThePageFollowsTheCodeTheCampaignAndTheCredits) {
  struct Case {
    int code;
    bool complete;
    int credits;
    const char* heli;
    const char* page;
  };
  // Code 4 keeps the negative page even with a complete campaign and no credits. Code 5 turns on
  // the credits: 2 or 1 give a continue page, 0 a game over page. Code 9 without credits ends on a
  // game over page too, and "Huey" is not taken for "huey", since case counts, so it gets the
  // blackhawk page.
  const Case cases[] = {
      {0, true, 3, "huey", "win"},          {1, false, 3, "huey", "positive"},
      {2, false, 3, "huey", "negative"},    {4, true, 0, "huey", "negative"},
      {5, false, 2, "medihuey", "continue_huey"}, {5, false, 1, "blackhawk", "continue_blackhawk"},
      {5, false, 0, "huey", "gameover_huey"},     {9, false, 0, "Huey", "gameover_blackhawk"},
  };
  for (const Case& c : cases) EXPECT_STREQ(cResultScreen::PageFile(c.code, c.complete, c.credits, c.heli), c.page) << c.code;
}

// Holds one result screen at a time over the shared g_App state. A test fills the campaign first
// and enters the screen afterwards, because the page, its labels and the files written all come
// from that state.
class ResultScreenTest : public menutest::MenuTest {
 protected:
  std::unique_ptr<cResultScreen> screen;

  void SetUp() override {
    MenuTest::SetUp();
    // This is the mission name that Retry has to start again; the retry tests look for it in
    // screens.started.
    std::snprintf(g_App.m_GameState->m_szCampaignName, sizeof g_App.m_GameState->m_szCampaignName, "demo_start");
  }
  void TearDown() override {
    // The screen is left and destroyed while the state it works on is still there; the base class
    // takes its part down last.
    if (screen) screen->Leave();
    screen.reset();
    g_App.m_GameState->ClearUpToCampaignName();
    MenuTest::TearDown();
  }

  // Makes and enters a screen in one go. A test that enters a second one leaves and resets the
  // first itself, since the assignment here would build the new screen before destroying the old.
  void Enter(int code, const char* heli = "huey") {
    screen = std::make_unique<cResultScreen>(code, heli);
    ASSERT_TRUE(screen->Enter());
  }
  cGuiElement* Find(const char* name) const {
    cGuiElement* page = screen->GetGui()->Find("result");
    return page ? page->FindChild(name) : nullptr;
  }
  std::string Label(const char* name) const {
    auto* label = dynamic_cast<cGuiLabel*>(Find(name));
    return label && label->GetTextObject() ? label->GetTextObject()->GetText() : "<none>";
  }
  std::string Caption(const char* name) const {
    auto* button = dynamic_cast<cGuiButton*>(Find(name));
    cGuiLabel* caption = button ? button->GetCaption(GUI_BUTTON_NORMAL) : nullptr;
    return caption && caption->GetTextObject() ? caption->GetTextObject()->GetText() : "<none>";
  }
  // Hands the element straight to the screen's handler, so neither a cursor position nor an input
  // frame takes part in the click.
  void Click(const char* name) {
    cGuiElement* e = Find(name);
    ASSERT_NE(e, nullptr) << name;
    screen->OnMouseDown(e, 0, 0, 1);
  }
  // Fills the campaign with open missions m0.xml, m1.xml and so on, the first of them
  // accomplished: Campaign(3, 2) leaves only m2.xml to be flown, and Campaign(2, 2) leaves none.
  void Campaign(int used, int accomplished) {
    for (int i = 0; i < used; ++i)
      g_App.m_SaveGame->SetEntry(("m" + std::to_string(i) + ".xml").c_str(), "Nord", true, i < accomplished, false);
  }
  // Null when the next screen is not a menu. While the result page stays up, GetNext() returns the
  // result screen itself.
  cMenuScreen* NextMenu() const { return dynamic_cast<cMenuScreen*>(screen->GetNext()); }
};

// One mission is still open, so the win is saved to the autosave slot and the highscore file is
// not yet written.
TEST_F(ResultScreenTest, AWinInARunningCampaignSavesAndLeadsToTheMap) {
  Campaign(3, 2);
  Enter(1);
  EXPECT_EQ(Label("lblResult"), "MISSION COMPLETED");
  EXPECT_EQ(Caption("btnResultMenu"), "Weiter");
  EXPECT_TRUE(fs::exists(fs::path(DataFolder()) / "slots/autosave.savegame"));
  EXPECT_FALSE(fs::exists(fs::path(DataFolder()) / "highscore.dat"));
  Click("btnResultMenu");
  ASSERT_NE(NextMenu(), nullptr);
  EXPECT_TRUE(NextMenu()->IsContinue());
}

// The reverse of the running campaign: with no mission left the score goes into the highscore, no
// autosave is written, and the menu does not continue the campaign.
TEST_F(ResultScreenTest, TheLastMissionWinsTheCampaignIntoTheHighscore) {
  Campaign(2, 2);
  g_App.m_SaveGame->State().m_iScore = 3100;
  Enter(0);
  // The campaign's last page carries its own words; no text is set on it.
  EXPECT_NE(Label("lblResult"), "MISSION COMPLETED");
  EXPECT_EQ(Caption("btnResultMenu"), "Weiter");
  EXPECT_EQ(ScoreOfRecord(fs::path(DataFolder()) / "highscore.dat", 0), 3100u);
  EXPECT_FALSE(fs::exists(fs::path(DataFolder()) / "slots/autosave.savegame"));
  Click("btnResultMenu");
  ASSERT_NE(NextMenu(), nullptr);
  EXPECT_FALSE(NextMenu()->IsContinue());
}

TEST_F(ResultScreenTest, AFailedMissionExplainsWhyAndOffersRetry) {
  cMissionState& state = *g_App.m_GameState;
  struct Case {
    double fuel, armour;
    const char* detail;
  };
  // Both limits fit one share of the maximum, a fifteenth: 5200 / 15 is 346.67, so 346 is too
  // little armour and 347 enough, and 100 / 15 is 6.67, which parts fuel 6 from 7. The literals
  // are split after \xFC and \xE4 where the next letter is a hex digit, as c and d are, because
  // the escape would otherwise take it in.
  const Case cases[] = {
      {5, 5200, "Ihr Treibstoff hat nur noch f\xFCr den R\xFC" "ckflug gereicht"},
      {6, 5200, "Ihr Treibstoff hat nur noch f\xFCr den R\xFC" "ckflug gereicht"},
      {7, 5200, "Sie haben das Missionsziel nicht erf\xFCllt"},
      {50, 100, "Sie haben zu schwere Sch\xE4" "den erlitten"},
      {50, 346, "Sie haben zu schwere Sch\xE4" "den erlitten"},
      {50, 347, "Sie haben das Missionsziel nicht erf\xFCllt"},
      {50, 5200, "Sie haben das Missionsziel nicht erf\xFCllt"},
  };
  for (const Case& c : cases) {
    state.m_Fuel.m_Max.Set(100);
    state.m_Fuel.m_Value.Set(c.fuel);
    state.m_PlayerEnergy.m_Max.Set(5200);
    state.m_PlayerEnergy.m_Value.Set(c.armour);
    Enter(4);
    EXPECT_EQ(Label("lblResult"), "MISSION FAILED");
    EXPECT_EQ(Label("lblResultDetail"), c.detail) << c.fuel << " " << c.armour;
    EXPECT_EQ(Caption("btnResultMenu"), "Men\xFC");
    screen->Leave();
    screen.reset();
  }
  // Fuel and armour still hold the last row's sufficient values here, and code 2 has its own
  // explanation.
  Enter(2);
  EXPECT_EQ(Label("lblResultDetail"), "Die Zeit ist abgelaufen");
  Click("btnResultRetry");
  EXPECT_EQ(screens.started, (std::vector<std::string>{"demo_start"}));
}

TEST_F(ResultScreenTest, ContinueCountsDownToTheMainMenu) {
  g_App.m_SaveGame->State().m_iCredits = 2;
  Enter(5, "medihuey");
  EXPECT_EQ(Label("lblContinue"), "CONTINUE ?");
  EXPECT_EQ(Label("lblCredits"), "CREDITS = 2x");
  // Half a second is enough to bring the label to 09: the time left is shown in whole seconds,
  // with two digits.
  screen->Update(0.5f);
  EXPECT_EQ(Label("lblTime"), "09");
  EXPECT_EQ(screen->GetNext(), screen.get());
  // With the update above these make at most 21 steps, 10.5 seconds, within which the count has to
  // run out. The loop ends as soon as the screen names another one to follow.
  for (int i = 0; i < 20 && screen->GetNext() == screen.get(); ++i) screen->Update(0.5f);
  ASSERT_NE(NextMenu(), nullptr);
  EXPECT_FALSE(NextMenu()->IsContinue());
  EXPECT_EQ(Label("lblTime"), "00");
}

TEST_F(ResultScreenTest, WithoutCreditsTheGameIsOver) {
  g_App.m_SaveGame->State().m_iCredits = 0;
  Enter(5, "blackhawk");
  EXPECT_EQ(Label("lblResult"), "GAMEOVER");
  // A negative countdown means that none is running: this page does not time out to the menu by
  // itself.
  EXPECT_LT(screen->GetCountdown(), 0);
  EXPECT_TRUE(fs::exists(fs::path(DataFolder()) / "highscore.dat"));
}

TEST_F(ResultScreenTest, AGameOverEntersTheScoreTheCampaignReached) {
  // The in-game screen's leave settles a game over (score 0, a credit spent,
  // fresh lives) after the result screen was made and before it is entered.
  for (const int credits : {3, 1}) {
    // Without this the second round could read the record that the first one left.
    fs::remove(fs::path(DataFolder()) / "highscore.dat");
    Campaign(3, 1);
    cCampaignState& campaign = g_App.m_SaveGame->State();
    campaign.m_iScore = 4200;
    campaign.m_iCredits = credits;
    campaign.m_iLives = 0;
    // The score has to be taken in the constructor. By the time Enter() runs the campaign holds 0,
    // and reading it there would put 0 instead of 4200 into the highscore. That is why the Enter
    // helper, which does both at once, is not used.
    screen = std::make_unique<cResultScreen>(5, "medihuey");
    campaign.m_iScore = 0;
    campaign.m_iCredits = credits - 1;
    campaign.m_iLives = 3;
    ASSERT_TRUE(screen->Enter());
    EXPECT_EQ(ScoreOfRecord(fs::path(DataFolder()) / "highscore.dat", 0), 4200u) << credits;
    // The page goes by the credits left after one is spent: 3 becomes 2 and offers to continue, 1
    // becomes 0 and ends the game.
    EXPECT_EQ(Label(credits - 1 >= 1 ? "lblContinue" : "lblResult"), credits - 1 >= 1 ? "CONTINUE ?" : "GAMEOVER");
    // A game over leads to the main menu even with open missions left.
    Click("btnResultMenu");
    ASSERT_NE(NextMenu(), nullptr) << credits;
    EXPECT_FALSE(NextMenu()->IsContinue()) << credits;
    screen->Leave();
    screen.reset();
    g_App.m_SaveGame->Clear();
  }
}

TEST_F(ResultScreenTest, KeysMoveTheFocusAndConfirmPressesTheFocusedButton) {
  Campaign(3, 1);
  Enter(2);
  cGuiElement* retry = Find("btnResultRetry");
  cGuiElement* menu = Find("btnResultMenu");
  ASSERT_TRUE(retry && menu);
  EXPECT_EQ(g_guiFocusedElement, retry);
  // The mouse moves the cursor, held inside the screen.
  Frames() = {Mouse(5000, -5000)};
  screen->Update(0.01f);
  ASSERT_NE(screen->GetCursor(), nullptr);
  EXPECT_TRUE(screen->GetCursor()->IsVisible());
  // Started at -1, a value neither check accepts, so a position that is never written does not
  // pass for the expected 0.
  float x = -1, y = -1;
  screen->GetCursor()->GetPos(x, y);
  EXPECT_EQ(x, 1024);
  EXPECT_EQ(y, 0);
  // A key hides the cursor and moves the focus.
  Frames() = {Press(3)};
  screen->Update(0.01f);
  EXPECT_FALSE(screen->GetCursor()->IsVisible());
  EXPECT_EQ(g_guiFocusedElement, menu);
  Frames() = {Press(2)};
  screen->Update(0.01f);
  EXPECT_EQ(g_guiFocusedElement, retry);
  EXPECT_EQ(screen->GetNext(), screen.get());
  // Confirm presses the focused button: the mission again.
  Frames() = {Press(4)};
  // The start is looked for after a second update, so the press may take effect one frame after it
  // is read.
  screen->Update(0.01f);
  screen->Update(0.01f);
  EXPECT_EQ(screens.started, (std::vector<std::string>{"demo_start"}));
  screen->Leave();
  screen.reset();
  // On the other button confirm leads to the running campaign's map.
  Enter(2);
  Frames() = {Press(3), Press(4)};
  for (int i = 0; i < 4; ++i) screen->Update(0.01f);
  ASSERT_NE(NextMenu(), nullptr);
  EXPECT_TRUE(NextMenu()->IsContinue());
}

// Space (the gun) and Right held in flight as the attempt ended: the result
// page keeps Retry lit and presses nothing while they are held, also when
// Right, on a stick pushed further, rises again; let go and pressed again,
// Space presses Retry.
TEST_F(ResultScreenTest, KeysHeldAsThePageOpensPressNothingOnIt) {
  Campaign(3, 1);
  Enter(2);
  cGuiElement* retry = Find("btnResultRetry");
  ASSERT_NE(retry, nullptr);
  ASSERT_EQ(g_guiFocusedElement, retry);
  cMenuInputFrame held;
  for (int action : {3, 4}) {
    held.m_bDown[action] = true;
    held.m_fHeld[action] = 1;
  }
  Frames().assign(40, held);
  // Right on a game controller's stick, pushed further while held, rises
  // once more.
  Frames()[20].m_bPressed[3] = true;
  Frames()[20].AddPress(3);
  Frames().push_back({});
  Frames().push_back(Press(4));
  // These 41 updates use up the 40 held frames and the empty one in which the keys are let go. The
  // fresh press of Space is still waiting in the queue, so nothing may have started yet.
  for (int frame = 0; frame < 41; ++frame) screen->Update(0.05f);
  EXPECT_EQ(g_guiFocusedElement, retry);
  EXPECT_TRUE(screens.started.empty());
  EXPECT_EQ(screen->GetNext(), screen.get());
  screen->Update(0.05f);
  screen->Update(0.05f);
  EXPECT_EQ(screens.started, (std::vector<std::string>{"demo_start"}));
}

}  // namespace
