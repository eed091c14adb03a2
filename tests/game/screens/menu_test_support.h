#pragma once
// What the menu and result screen tests share: the staged install tree (or
// a test's own), the host's files as the file plug-in with the game's data
// folder inside a folder of the test's own, the null video at 1024 x 768,
// an empty language table, and the screen's input fed by the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/app/appsvc/language_table.h"
#include "game/gui/gui_label.h"
#include "game/screens/menu_screen.h"
#include "game/screens/screens_env_testing.h"
#include "tests/game/gui/toolkit_rig.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

namespace menutest {

// A file of the staged install tree.
std::string Stage(const char* relative);

// Lays the text out in the label and gives how many of its first
// characters the label draws whole inside its rectangle, as its text
// object clips them: the index of the first letter cut by or lying past
// the rectangle's right edge (the text's length when none is).
std::size_t WholeLettersShown(cGuiLabel& label, const std::string& text);

// Frames fed one per Update, first to last; none left is no input.
std::vector<cMenuInputFrame>& Frames();
cMenuInputFrame NextFrame();
// One frame with an action pressed and held.
cMenuInputFrame Press(int action);
// One frame of mouse movement with buttons held.
cMenuInputFrame Mouse(float dx, float dy, int buttons = 0);

// Input that stays as the test leaves it: held values and buttons last
// until changed, presses, the wheel and mouse movement for one frame.
cMenuInputFrame& Held();
cMenuInputFrame NextHeldFrame();

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The menu entered on its first page (or the campaign's, continuing).
  void Enter(bool continueCampaign = false);
  cGuiElement* Find(const char* page, const char* name) const;
  std::string ActiveName() const;
  // A left click on an element of a page.
  void Click(const char* page, const char* name);
  // The game's data folder (DataPath), without the closing '/'.
  std::string DataFolder() const;

  // The install tree the GUI reads and the program's module lives in; a
  // test sets its own before MenuTest::SetUp.
  std::string installRoot = VELMORA_STAGE_DIR;
  cHostFiles files;
  std::unique_ptr<ToolkitRig> rig;
  ScreensEnv::cTestServices screens;
  std::unique_ptr<cLanguageTable> language;
  std::unique_ptr<cMenuScreen> menu;
  TempDir data;

 private:
  std::optional<std::string> m_OldDataHome;
};

}  // namespace menutest
