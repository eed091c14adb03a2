// Every page of every shipped screen file (the menu's pages and its
// briefing, the in-game pages, the result pages), in each state a page can
// be in: as it opens, with its lists empty and the buttons that then act on
// nothing disabled after it opened, after the mouse clicked one of its
// buttons and left it, and both. In each, one key lights a control of the page (the focus is set
// on a named control the page shows, a button shows its lit picture), and
// the keys alone lead from there to a way back or on, which Return presses.
#include <algorithm>
#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/gui/gui_button.h"
#include "game/gui/gui_checkbox.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_enumerator.h"
#include "game/gui/gui_input_assoc.h"
#include "game/gui/gui_picture.h"
#include "game/gui/gui_slider.h"
#include "tests/game/gui/gui_test_support.h"
#include "tests/game/gui/toolkit_rig.h"

using namespace guitest;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ShippedScreenFiles() {
  const fs::path screens = fs::path(VELMORA_STAGE_DIR) / "gfx/screens";
  std::vector<std::string> files = {(screens / "menu/screen.xml").string(), (screens / "menu/briefing.xml").string(),
                                    (screens / "ingame/screen.xml").string()};
  std::vector<std::string> results;
  for (const auto& entry : fs::directory_iterator(screens / "results"))
    if (entry.path().extension() == ".xml") results.push_back(entry.path().string());
  std::sort(results.begin(), results.end());
  files.insert(files.end(), results.begin(), results.end());
  return files;
}

void ForEachNamed(cGuiElement* element, const std::function<void(cGuiElement*)>& visit) {
  for (cGuiElement* c = element->GetFirstChild(); c; c = c->GetNext()) {
    if (c->GetName() && c->GetName()[0]) visit(c);
    ForEachNamed(c, visit);
  }
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A control that acts inside its page: the name pages' keys, the lists'
// rows and scroll buttons, the key fields' scroll buttons.
bool StaysOnPage(const std::string& name) {
  return name.rfind("btnKey", 0) == 0 || Contains(name, "Scroll") || Contains(name, "ListEntry") ||
         Contains(name, "KeyAssoc");
}

// The page's control the player sees lit: the focus is on a named element
// of the page that the page shows, and a button shows it lit.
bool Lit(const cGuiElement* page) {
  const cGuiElement* f = g_guiFocusedElement;
  if (!f || !f->GetName()[0] || !f->IsBelow(page) || !f->IsShownBelow(page)) return false;
  if (auto* button = dynamic_cast<const cGuiButton*>(f)) return button->GetState() == GUI_BUTTON_OVER;
  return true;
}

constexpr int kOpened = 1, kEmptyAndDisabled = 2, kAfterMouse = 4;

class EveryPageKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    g_guiFocusedElement = nullptr;
    g_guiMouseButtons = 0;
    g_guiDrawOrder = 0;
    rig = std::make_unique<ToolkitRig>(VELMORA_STAGE_DIR, &files);
  }
  void TearDown() override {
    g_guiFocusedElement = nullptr;
    rig.reset();
  }
  cHostFiles files;
  std::unique_ptr<ToolkitRig> rig;
};

}  // namespace

TEST_F(EveryPageKeys, AKeyLightsAControlAndKeysAloneLeadBackOrOnInEveryState) {
  int pagesSeen = 0;
  for (const std::string& file : ShippedScreenFiles()) {
    // The page names of the file, read once from a manager of their own.
    std::vector<std::string> pages;
    {
      cGuiManager names;
      ASSERT_TRUE(names.Load(file.c_str())) << file;
      for (cGuiElement* s = names.GetFirstScreen(); s; s = s->GetNext()) pages.push_back(s->GetName());
    }
    for (const std::string& pageName : pages) {
      for (int state : {kOpened, kEmptyAndDisabled, kAfterMouse, kEmptyAndDisabled | kAfterMouse}) {
        SCOPED_TRACE(fs::path(file).filename().string() + ": " + pageName + ", state " + std::to_string(state));
        cGuiManager gui;
        Recorder listener;
        ASSERT_TRUE(gui.Load(file.c_str()));
        cGuiElement* page = gui.Find(pageName.c_str());
        ASSERT_NE(page, nullptr);
        std::vector<cGuiButton*> buttons;
        // The screens listen to the page's controls, not to its pictures
        // and labels.
        ForEachNamed(page, [&](cGuiElement* e) {
          if (dynamic_cast<cGuiButton*>(e) || dynamic_cast<cGuiCheckbox*>(e) || dynamic_cast<cGuiSlider*>(e) ||
              dynamic_cast<cGuiEnumerator*>(e) || dynamic_cast<cGuiInputAssoc*>(e))
            e->SetListener(&listener);
          if (auto* b = dynamic_cast<cGuiButton*>(e)) buttons.push_back(b);
        });
        // The HUD is looked at, not used.
        if (buttons.empty()) break;
        if (state == kOpened) ++pagesSeen;

        // The screens open a page with no focus anywhere.
        g_guiFocusedElement = nullptr;
        gui.SwitchTo(pageName.c_str(), GUI_FADE_NONE, GUI_FADE_HIDE);
        gui.Update(0.1f);
        if (state & kAfterMouse) {
          // A click on the page's first button, then the pointer away from
          // every control.
          float left = 0, top = 0, right = 0, bottom = 0;
          buttons.front()->GetPicture(GUI_BUTTON_NORMAL)->GetScreenRect(left, top, right, bottom);
          const float x = (left + right) / 2, y = (top + bottom) / 2;
          gui.OnMouse(x, y, 0);
          gui.OnMouse(x, y, 1);
          gui.OnMouse(x, y, 0);
          gui.OnMouse(1, 1, 0);
          gui.Update(0.1f);
        }
        if (state & kEmptyAndDisabled) {
          // As the pages are with nothing to act on (no savegame, no name
          // typed): their list rows hidden, and the buttons the screens
          // then disable disabled, after the page opened.
          ForEachNamed(page, [](cGuiElement* e) {
            if (Contains(e->GetName(), "ListEntry")) e->SetVisible(false);
            if (auto* b = dynamic_cast<cGuiButton*>(e))
              for (const char* name : {"btnLoadGameLoad", "btnLoadGameDelete", "btnStartNext", "btnSaveGameNext"})
                if (b->IsNamed(name)) b->SetEnabled(false);
          });
          gui.Update(0.1f);
        }

        // One key lights a control. After the click alone it goes on from
        // the button the mouse used, to the control below it where there
        // is one.
        cGuiElement* below = nullptr;
        if (state == kAfterMouse) {
          for (const cGuiFocusItem* i = page->GetFocusItems(); i; i = i->next) {
            if (buttons.front()->IsNamed(i->name) && i->down[0] && i->down[0] != '!') {
              below = page->FindChild(i->down);
              break;
            }
          }
        }
        gui.NavigateDown();
        gui.Update(0.1f);
        ASSERT_TRUE(Lit(page)) << "after Down: " << Name(g_guiFocusedElement);
        if (below && below->IsShownBelow(page)) {
          EXPECT_EQ(g_guiFocusedElement, below) << Name(g_guiFocusedElement);
        }

        // The keys alone reach a way back or on from there.
        std::deque<cGuiElement*> todo{g_guiFocusedElement};
        std::set<cGuiElement*> seen{g_guiFocusedElement};
        cGuiElement* way = nullptr;
        while (!todo.empty() && !way) {
          cGuiElement* at = todo.front();
          todo.pop_front();
          auto* button = dynamic_cast<cGuiButton*>(at);
          if (button && button->IsEnabled() && !StaysOnPage(at->GetName())) way = at;
          for (int direction = 0; direction < 4 && !way; ++direction) {
            at->SetFocus();
            const bool moved = direction == 0   ? gui.NavigateUp()
                               : direction == 1 ? gui.NavigateDown()
                               : direction == 2 ? gui.NavigateLeft()
                                                : gui.NavigateRight();
            if (moved && Lit(page) && seen.insert(g_guiFocusedElement).second) todo.push_back(g_guiFocusedElement);
          }
        }
        ASSERT_NE(way, nullptr) << "reached " << seen.size() << " controls from " << Name(*seen.begin())
                                << ", none leads off the page";
        way->SetFocus();
        listener.events.clear();
        EXPECT_TRUE(gui.Activate() || listener.Count("down " + std::string(way->GetName())) > 0);
        EXPECT_EQ(listener.Count("down " + std::string(way->GetName())), 1) << way->GetName();
        g_guiFocusedElement = nullptr;
      }
    }
  }
  // The menu's fifteen pages and its briefing, three in-game pages, seven
  // result pages.
  EXPECT_GE(pagesSeen, 25);
}
