// The menu's questions in a real window, drawn by the OpenGL renderer: the
// quit question over the main menu (which stays at full colour under it),
// the options' message over the control page, the delete question over the
// load list and the leave-the-campaign question over the mission map. Each
// dialog's panel hides the page behind it: where the dialog draws nothing
// of its own, the panel is one plain colour, the same over every page,
// although the page behind has buttons, rows and lines right there; the
// question and the dialog's buttons stand out from the panel.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "picture.h"
#include "run_game.h"
#include "window_run.h"

namespace fs = std::filesystem;

namespace {

using picture::Describe;
using picture::Distance;
using picture::Picture;
using picture::Stats;

using Rect = std::array<int, 4>;  // x0, y0, x1, y1 of the layout

// Every dialog's panel (data/screendesc/menu.txt): 262..762 x 280..480,
// its question 292..732 x 300..390 and its buttons from y 410 to 454. The
// parts of the panel inside its rim where the dialog draws nothing: the
// margins beside the question, the strip between the question and the
// buttons (across the main menu's "Optionen" button rim), the strip below
// the buttons and the margins beside them.
const std::vector<Rect> kPlainPanel = {
    {276, 292, 290, 470}, {734, 292, 748, 470}, {276, 392, 748, 407}, {276, 457, 748, 468}};
const Rect kQuestion = {292, 300, 732, 390};

struct Dialog {
  const char* name;
  // The dialog's buttons (a caption inside each) and its shot's place.
  std::vector<Rect> buttons;
  int shot;
};

}  // namespace

// The four questions, each shot once it has faded in, and the page it
// opens from shot just before: the quit question from the main menu, the
// options' message from the control page's Apply, the delete question from
// the load list, the leave-the-campaign question from the mission map's
// Back. Each dialog's No (or OK) leads back, then on to the next page.
TEST(DialogPictures, EachQuestionReadsOverThePageItOpensFrom) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  GameSandbox box;
  // A full load list: its rows run across the whole panel.
  fs::create_directories(box.DataFolder() / "slots");
  std::vector<std::string> savegames;
  for (int i = 0; i < 11; ++i) {
    savegames.push_back("c" + std::to_string(10 + i) + ".savegame");
    std::ofstream(box.DataFolder() / "slots" / savegames.back(), std::ios::binary)
        << menu_run::CampaignFile("ACE", 3, 100, {{"demo_start.xml", "Demoland", true, false}});
  }
  using menu_run::kMainMenuX;
  menu_run::Replay replay;
  // Quit: up from Start wraps round to Quit; the question opens on No.
  replay.Key(40, "DIK_F10").Key(60, "DIK_UP").Key(90, "DIK_RETURN").Key(130, "DIK_F10").Key(160, "DIK_RETURN");
  // The options' message: Options opens the control page; Apply; OK, Back.
  replay.Click(200, kMainMenuX, 414).Key(260, "DIK_F10");
  replay.Click(280, menu_run::kAudioApplyX, menu_run::kOptionsButtonsY).Key(340, "DIK_F10");
  replay.Click(360, menu_run::kApplyOkX, menu_run::kApplyOkY).Click(420, menu_run::kAudioBackX, 712);
  // Delete: the load list; Delete; No, Back.
  replay.Click(480, kMainMenuX, menu_run::kLoadY).Key(540, "DIK_F10");
  replay.Click(560, 512, 712).Key(620, "DIK_F10");
  replay.Click(640, 632, 432).Click(700, menu_run::kAudioBackX, 712);
  // Leaving the campaign: Start, the name page's Next, the map; its Back.
  replay.Key(760, "DIK_RETURN").Key(820, "DIK_RETURN").Key(880, "DIK_F10");
  replay.Click(900, menu_run::kMissionBackX, menu_run::kMissionButtonsY).Key(960, "DIK_F10");
  GameRun run = RunInWindow(box, 1000, replay.Write(box), {}, 900);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  // The delete question was answered No: the savegames are all there.
  EXPECT_EQ(menu_run::SlotFiles(box), savegames);

  const std::vector<fs::path> shots = picture::Shots(box.ImagesFolder());

  ASSERT_EQ(shots.size(), 8u);
  const std::vector<Rect> yesNo = {{302, 410, 482, 454}, {542, 410, 722, 454}};
  const Dialog dialogs[] = {{"quit over the main menu", yesNo, 1},
                            {"the options' message over the control page", {{422, 410, 602, 454}}, 3},
                            {"delete over the load list", yesNo, 5},
                            {"leaving the campaign over the map", yesNo, 7}};
  Stats firstPanel;
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.name);
    const Picture behind(shots[static_cast<size_t>(d.shot - 1)]), dialog(shots[static_cast<size_t>(d.shot)]);
    ASSERT_TRUE(behind.pixels && dialog.pixels);
    // The page behind has something to show through right there: button
    // rims, rows, lines, labels.
    const Stats pageThere = behind.Regions(kPlainPanel);
    EXPECT_GT(pageThere.spread, 6.0) << Describe("the page there", pageThere);
    // Over it, the panel is plain: none of it shows.
    const Stats panel = dialog.Regions(kPlainPanel);
    EXPECT_LT(panel.spread, 1.5) << Describe("panel", panel);
    if (d.shot == 1)
      firstPanel = panel;
    else
      EXPECT_LT(Distance(panel, firstPanel), 3.0) << Describe("panel", panel) << "; " << Describe("first", firstPanel);
    // The question: the grain of its letters on the plain panel.
    const Stats question = dialog.Regions({kQuestion});
    EXPECT_GT(question.spread, panel.spread + 15.0) << Describe("question", question);
    // Each button stands out from the panel and carries its caption.
    for (const Rect& b : d.buttons) {
      const auto [x0, y0, x1, y1] = b;
      const Stats button = dialog.Regions({b});
      EXPECT_GT(Distance(button, panel), 15.0) << Describe("button", button) << "; " << Describe("panel", panel);
      EXPECT_GT(dialog.Region(x0 + 30, y0 + 8, x1 - 30, y1 - 8).spread, 15.0) << Describe("button", button);
    }
  }
}
