/*
 * Drives cGuiManager from outside: screens are built from small XML strings or files, SwitchTo and
 * Show put them on view, and mouse, navigation and Update calls are then fed in. Results are read
 * back from the colour and draw order of elements, from the global g_guiFocusedElement, and from
 * the text log a Recorder keeps as an element's listener. Call order matters in the mouse tests,
 * since a press counts only when the button was up in the call before. Fades move only in Update,
 * and the update after the last step forgets them.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "game/gui/bitmap_font.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_picture.h"
#include "game/gui/sprite_sheet.h"
#include "platform/engine/screen_mask.h"
#include "tests/game/gui/gui_test_support.h"

using namespace guitest;

namespace {
// Each test gets its own manager and Recorder on top of the folder, sprite sheet and font that
// GuiTest prepares in SetUp.
class GuiManagerTest : public GuiTest {
 protected:
  cGuiManager manager;
  Recorder rec;
  // The document lives only for this call, so screens must hold all they need once LoadDocument
  // returns. A failed ASSERT_TRUE here ends only this helper; the calling test goes on.
  void LoadText(const std::string& body) {
    TiXmlDocument doc;
    GuiToolkit::ParseXml(doc, ("<gui>" + body + "</gui>").c_str());
    ASSERT_TRUE(manager.LoadDocument(doc));
  }
  // Inside the tests this name hides guitest::Color, which builds XML. Red and alpha are enough to
  // tell the fades apart: a brightness fade moves red, an alpha fade moves alpha.
  static void Color(cGuiElement* e, float& r, float& a) {
    float g, b;
    e->GetColor(r, g, b, a);
  }
};
}  // namespace

// Screens of one name pile up: Find returns the one loaded last and Remove takes away just that
// one. The x of the rectangle marks the file, so reading 1 after the removal shows that the page
// from one.xml was kept underneath.
TEST_F(GuiManagerTest, LaterFileShadowsAnEarlierScreenOfTheSameName) {
  WriteText(root / "one.xml", "<gui>" + Element("window", "page", Rect(1, 0, 10, 10)) + "</gui>");
  WriteText(root / "two.xml", "<gui>" + Element("window", "page", Rect(2, 0, 10, 10)) + "</gui>");
  ASSERT_TRUE(manager.Load((root / "one.xml").c_str()));
  ASSERT_TRUE(manager.Load((root / "two.xml").c_str()));
  float x, y;
  manager.Find("page")->GetPosition(x, y);
  EXPECT_EQ(x, 2);
  EXPECT_FALSE(manager.Load((root / "missing.xml").c_str()));
  WriteText(root / "bad.xml", "<gui><element");
  EXPECT_FALSE(manager.Load((root / "bad.xml").c_str()));
  WriteText(root / "nogui.xml", "<other/>");
  EXPECT_FALSE(manager.Load((root / "nogui.xml").c_str()));
  EXPECT_TRUE(manager.Remove("page"));
  manager.Find("page")->GetPosition(x, y);
  EXPECT_EQ(x, 1);
}

// Both fades run between 0.2 and 1 in a third of a second, which is 0.8 * 3 = 2.4 per second.
// After 0.1 s the incoming alpha is 0.2 + 0.24 = 0.44 and the outgoing red is 1 - 0.24 = 0.76.
TEST_F(GuiManagerTest, FadeAlphaInBrightnessOut) {
  LoadText(Element("window", "old", Rect(0, 0, 1, 1)) + Element("window", "new", Rect(0, 0, 1, 1)));
  manager.SwitchTo("old", 1, 1);
  manager.SwitchTo("new", 3, 4);
  cGuiElement* in = manager.Find("new");
  cGuiElement* out = manager.Find("old");
  float r, a;
  Color(in, r, a);
  EXPECT_FLOAT_EQ(a, 0.2f);
  Color(out, r, a);
  EXPECT_FLOAT_EQ(r, 1.0f);
  manager.Update(0.1f);
  Color(in, r, a);
  EXPECT_NEAR(a, 0.44f, 1e-5);
  Color(out, r, a);
  EXPECT_NEAR(r, 0.76f, 1e-5);
  // With the 0.1 s before it, this step carries the fade past its end; the short update after it
  // clears both pointers. The screen left by a brightness fade stays on view at 0.2.
  manager.Update(1.0f / 3.0f);
  manager.Update(0.01f);
  EXPECT_EQ(manager.GetIncoming(), nullptr);
  EXPECT_EQ(manager.GetOutgoing(), nullptr);
  Color(out, r, a);
  EXPECT_NEAR(r, 0.2f, 1e-5);
  EXPECT_FALSE(out->IsHidden());
}

// Left with mode 3, a stays shown while it fades. No Update runs, so the next switch finds that
// fade unfinished and hides a at once; b goes too because it is left with mode 2.
TEST_F(GuiManagerTest, SwitchDuringFadeOutHidesThatScreen) {
  LoadText(Element("window", "a", Rect(0, 0, 1, 1)) + Element("window", "b", Rect(0, 0, 1, 1)) +
           Element("window", "c", Rect(0, 0, 1, 1)));
  manager.SwitchTo("a", 1, 1);
  manager.SwitchTo("b", 3, 3);
  EXPECT_FALSE(manager.Find("a")->IsHidden());
  manager.SwitchTo("c", 3, 2);
  EXPECT_TRUE(manager.Find("a")->IsHidden());
  EXPECT_TRUE(manager.Find("b")->IsHidden());
  // An unknown name still ends the turn of the current screen and leaves none active.
  manager.SwitchTo("nothing", 1, 1);
  EXPECT_EQ(manager.GetActive(), nullptr);
  EXPECT_FALSE(manager.OnMouse(1, 1, 1));
  EXPECT_FALSE(manager.Activate());
}

// Focus targets are element names, but one that starts with an exclamation mark is sent as a
// command to the focused element's listener and leaves the focus alone. Left names an element that
// does not exist and up is not given, so both fail.
TEST_F(GuiManagerTest, NavigationCommandsInitialFocusAndMissingTargets) {
  LoadText(Element("window", "s",
                   "<focus><initial>a</initial><item name=\"a\"><down>!quit</down><right>b</right><left>nobody</left></item></focus>" +
                       Rect(0, 0, 100, 100) + Element("window", "a", Rect(0, 0, 10, 10)) +
                       Element("window", "b", Rect(0, 0, 10, 10))));
  cGuiElement* s = manager.Find("s");
  s->FindChild("a")->SetListener(&rec);
  manager.SwitchTo("s", 1, 1);
  // With no focus, the first NavigateRight lands on the initial element a and not on its right
  // neighbour b.
  g_guiFocusedElement = nullptr;
  EXPECT_TRUE(manager.NavigateRight());
  EXPECT_EQ(g_guiFocusedElement, s->FindChild("a"));
  EXPECT_TRUE(manager.NavigateDown());
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0], "command a 1000 !quit 5");
  EXPECT_EQ(g_guiFocusedElement, s->FindChild("a"));
  EXPECT_FALSE(manager.NavigateLeft());
  EXPECT_FALSE(manager.NavigateUp());
  EXPECT_TRUE(manager.NavigateRight());
  EXPECT_EQ(g_guiFocusedElement, s->FindChild("b"));
  EXPECT_FALSE(manager.FocusByName(""));
  EXPECT_TRUE(manager.FocusByName("A"));
}

// The third argument of OnMouse is a mask of held buttons, 1 for left and 2 for right. A right
// press reaches w as a down event but sets no focus; the left press at the end does.
TEST_F(GuiManagerTest, MouseEnterLeaveRightButtonAndReleaseEverywhere) {
  LoadText(Element("window", "s",
                   Rect(0, 0, 200, 200) + Element("window", "w", Rect(10, 10, 20, 20)) +
                       Element("window", "v", Rect(100, 100, 20, 20))));
  cGuiElement* s = manager.Find("s");
  s->FindChild("w")->SetListener(&rec);
  s->FindChild("v")->SetListener(&rec);
  manager.SwitchTo("s", 1, 1);
  manager.OnMouse(15, 15, 2);
  EXPECT_EQ(g_guiFocusedElement, nullptr);
  EXPECT_EQ(rec.Count("down w 15,15 2"), 1);
  manager.OnMouse(15, 15, 0);
  rec.events.clear();
  // Held left button moving across: enter and leave, no down.
  manager.OnMouse(0, 0, 1);
  rec.events.clear();
  manager.OnMouse(12, 12, 1);
  manager.OnMouse(50, 50, 1);
  EXPECT_EQ(rec.Count("enter w"), 1);
  EXPECT_EQ(rec.Count("leave w"), 1);
  EXPECT_EQ(rec.Count("down"), 0);
  // The pointer is outside both windows, yet each hears the release, so an element can end a press
  // that was dragged off it. The logged 1 is the button let go, since the mask passed in is
  // already 0.
  manager.OnMouse(50, 50, 0);
  EXPECT_EQ(rec.Count("up w 50,50 1"), 1);
  EXPECT_EQ(rec.Count("up v 50,50 1"), 1);
  rec.events.clear();
  manager.OnMouse(12, 12, 1);
  EXPECT_EQ(rec.Count("down w 12,12 1"), 1);
  EXPECT_EQ(g_guiFocusedElement, s->FindChild("w"));
}

// The manager holds 16 fonts. All 17 definition files exist, so f16 fails for lack of room, while
// a font already loaded is still found whatever the case of its name.
TEST_F(GuiManagerTest, SeventeenthFontFails) {
  for (int i = 0; i < 17; ++i) WriteFile(root / ("gfx/fonts/f" + std::to_string(i) + ".def"), FontDefBytes(10, 5, 5, 5, 5));
  cBitmapFont* first = nullptr;
  for (int i = 0; i < 16; ++i) {
    cBitmapFont* f = manager.GetFont(("f" + std::to_string(i)).c_str());
    ASSERT_NE(f, nullptr) << i;
    if (i == 0) first = f;
  }
  EXPECT_EQ(manager.GetFont("f16"), nullptr);
  EXPECT_EQ(manager.GetFont("F0"), first);
  EXPECT_EQ(first->GetCapacity(), 512);
  EXPECT_EQ(manager.GetFont("missing"), nullptr);
}

// Mode 3 fades the incoming alpha but leaves the outgoing colour alone, mode 4 moves red on either
// side, and mode 1 changes nothing.
TEST_F(GuiManagerTest, FadeTable) {
  // Colour (red, alpha) of the incoming and the outgoing screen right after
  // the switch and 0.1 s later.
  struct Case {
    int in, out;
    float inR0, inA0, outR0, outA0;
    float inR1, inA1, outR1, outA1;
  } cases[] = {
      {3, 4, 1, 0.2f, 1, 1, 1, 0.44f, 0.76f, 1},
      {4, 3, 0.2f, 1, 1, 1, 0.44f, 1, 1, 1},
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    cGuiManager m;
    TiXmlDocument doc;
    GuiToolkit::ParseXml(doc, ("<gui>" + Element("window", "old", Rect(0, 0, 1, 1)) + Element("window", "new", Rect(0, 0, 1, 1)) +
                           "</gui>").c_str());
    ASSERT_TRUE(m.LoadDocument(doc));
    m.SwitchTo("old", 1, 1);
    // The expected outgoing values count down from 1, so the old screen starts at full white.
    m.Find("old")->SetColor(1, 1, 1, 1);
    m.SwitchTo("new", c.in, c.out);
    float r, a;
    Color(m.Find("new"), r, a);
    EXPECT_NEAR(r, c.inR0, 1e-5) << c.in << c.out;
    EXPECT_NEAR(a, c.inA0, 1e-5) << c.in << c.out;
    Color(m.Find("old"), r, a);
    EXPECT_NEAR(r, c.outR0, 1e-5) << c.in << c.out;
    EXPECT_NEAR(a, c.outA0, 1e-5) << c.in << c.out;
    m.Update(0.1f);
    Color(m.Find("new"), r, a);
    EXPECT_NEAR(r, c.inR1, 1e-5) << c.in << c.out;
    EXPECT_NEAR(a, c.inA1, 1e-5) << c.in << c.out;
    Color(m.Find("old"), r, a);
    EXPECT_NEAR(r, c.outR1, 1e-5) << c.in << c.out;
    EXPECT_NEAR(a, c.outA1, 1e-5) << c.in << c.out;
  }
}

// NaN and negative infinity must leave the alpha at its start of 0.2, while positive infinity ends
// the fade at 1.
TEST_F(GuiManagerTest, ABrokenFrameTimeDoesNotPoisonAFade) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float dt;
    float alphaAfter;  // incoming alpha after the broken step
  } cases[] = {{nan, 0.2f}, {inf, 1.0f}, {-inf, 0.2f}};
  for (const Case& c : cases) {
    cGuiManager m;
    TiXmlDocument doc;
    GuiToolkit::ParseXml(doc, ("<gui>" + Element("window", "old", Rect(0, 0, 1, 1)) + Element("window", "new", Rect(0, 0, 1, 1)) +
                           "</gui>").c_str());
    ASSERT_TRUE(m.LoadDocument(doc));
    m.SwitchTo("old", 1, 1);
    m.SwitchTo("new", 3, 4);
    m.Update(c.dt);
    float r, a;
    Color(m.Find("new"), r, a);
    EXPECT_NEAR(a, c.alphaAfter, 1e-5) << c.dt;
    Color(m.Find("old"), r, a);
    // Adding to NaN gives NaN again, so one bad step stored in a colour would stay there for good.
    EXPECT_FALSE(std::isnan(r)) << c.dt;
    // The fade goes on (or has ended) normally afterwards.
    m.Update(0.5f);
    m.Update(0.01f);
    EXPECT_EQ(m.GetIncoming(), nullptr) << c.dt;
    Color(m.Find("new"), r, a);
    EXPECT_FLOAT_EQ(a, 1.0f) << c.dt;
  }
}

// Removes a screen that is both active and fading in. The manager's pointers to it must go too,
// but b keeps its own fade out until one update has finished it and another has forgotten it.
TEST_F(GuiManagerTest, RemovingTheActiveScreenLeavesNoActiveScreen) {
  LoadText(Element("window", "a", Rect(0, 0, 100, 100) + Element("window", "w", Rect(0, 0, 10, 10))) +
           Element("window", "b", Rect(0, 0, 100, 100)));
  manager.SwitchTo("b", 1, 1);
  manager.SwitchTo("a", 3, 3);
  ASSERT_EQ(manager.GetIncoming(), manager.Find("a"));
  EXPECT_TRUE(manager.Remove("a"));
  EXPECT_EQ(manager.Find("a"), nullptr);
  EXPECT_EQ(manager.GetActive(), nullptr);
  EXPECT_EQ(manager.GetIncoming(), nullptr);
  EXPECT_EQ(manager.GetOutgoing(), manager.Find("b"));
  // Input and updates after the removal touch nothing that is gone.
  EXPECT_FALSE(manager.OnMouse(5, 5, 1));
  EXPECT_FALSE(manager.NavigateDown());
  manager.Update(1);
  manager.Update(1);
  EXPECT_EQ(manager.GetOutgoing(), nullptr);
  // With b first and nothing after it, a was really unlinked from the list.
  EXPECT_EQ(manager.GetFirstScreen(), manager.Find("b"));
  EXPECT_EQ(manager.Find("b")->GetNext(), nullptr);
}

// Three points are hovered, pressed and released: 15 lies in the first window, 55 and 60 in inner,
// which covers 50 to 70. inner itself stays visible, so its silence comes from its parent panel.
TEST_F(GuiManagerTest, HiddenOrInvisibleElementsGetNoMouseEvents) {
  LoadText(Element("window", "s",
                   Rect(0, 0, 200, 200) + Element("window", "hidden", Rect(10, 10, 20, 20)) +
                       Element("window", "panel", Rect(50, 50, 50, 50) + Element("window", "inner", Rect(0, 0, 20, 20)))));
  cGuiElement* s = manager.Find("s");
  for (const char* n : {"hidden", "panel", "inner"}) s->FindChild(n)->SetListener(&rec);
  manager.SwitchTo("s", 1, 1);
  s->FindChild("hidden")->SetVisible(false);
  s->FindChild("panel")->SetVisible(false);
  for (float x : {15.0f, 55.0f, 60.0f}) {
    manager.OnMouse(x, x, 0);
    manager.OnMouse(x, x, 1);
    manager.OnMouse(x, x, 0);
  }
  EXPECT_TRUE(rec.events.empty()) << ::testing::PrintToString(rec.events);
  EXPECT_EQ(g_guiFocusedElement, nullptr);
  s->FindChild("panel")->SetVisible(true);
  manager.OnMouse(55, 55, 1);
  EXPECT_EQ(rec.Count("down inner 55,55 1"), 1);
}

// Scale 2 doubles offset and size: x runs from 10 * 2 = 20 to (10 + 30) * 2 = 80. The point (15,
// 25) would hit the unscaled rectangle and (45, 50) would miss it, so these two rows prove that
// the scale is used.
TEST_F(GuiManagerTest, HitTestUsesTheScaledRectangle) {
  LoadText(Element("window", "s", Rect(0, 0, 400, 400) + Element("window", "w", Rect(10, 20, 30, 40))));
  cGuiElement* s = manager.Find("s");
  cGuiElement* w = s->FindChild("w");
  w->SetListener(&rec);
  manager.SwitchTo("s", 1, 1);
  s->SetScale(2);
  // On screen: (20, 40) to (80, 120), left and top inside, right and bottom out.
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {{20, 40, true}, {79.9f, 119.9f, true}, {80, 60, false}, {30, 120, false},
               {19.9f, 60, false}, {15, 25, false}, {45, 50, true}};
  for (const Case& c : cases) {
    rec.events.clear();
    manager.OnMouse(c.x, c.y, 1);
    manager.OnMouse(c.x, c.y, 0);
    EXPECT_EQ(rec.Count("down w"), c.inside ? 1 : 0) << c.x << "," << c.y;
    manager.OnMouse(300, 300, 0);
  }
}

TEST_F(GuiManagerTest, AnAnsweredMouseDownStopsAtThatElement) {
  // Two overlapping windows: the first in the list gets the press first.
  LoadText(Element("window", "s",
                   Rect(0, 0, 200, 200) + Element("window", "front", Rect(0, 0, 50, 50)) +
                       Element("window", "back", Rect(0, 0, 50, 50))));
  cGuiElement* s = manager.Find("s");
  Recorder back;
  s->FindChild("front")->SetListener(&rec);
  s->FindChild("back")->SetListener(&back);
  manager.SwitchTo("s", 1, 1);
  manager.OnMouse(10, 10, 0);
  rec.events.clear();
  back.events.clear();
  // While front declines the press it goes on to back; once front answers true, back hears nothing
  // and OnMouse returns true.
  rec.answerDown = false;
  EXPECT_FALSE(manager.OnMouse(10, 10, 1));
  EXPECT_EQ(back.Count("down back"), 1);
  manager.OnMouse(10, 10, 0);
  rec.events.clear();
  back.events.clear();
  rec.answerDown = true;
  EXPECT_TRUE(manager.OnMouse(10, 10, 1));
  EXPECT_EQ(rec.Count("down front 10,10 1"), 1);
  EXPECT_EQ(back.Count("down"), 0);
  EXPECT_EQ(s->FindChild("front")->GetLastButtons(), 1u);
}

// Lower orders are drawn in front, so EXPECT_LT here means in front of. Show on a page already on
// view still brings it forward.
TEST_F(GuiManagerTest, AScreenShownLaterDrawsInFront) {
  LoadText(Element("window", "back", Rect(0, 0, 100, 100) + Element("picture", "p", PictureBody(0, 0, 8, 8))) +
           Element("window", "front", Rect(0, 0, 100, 100) + Element("picture", "q", PictureBody(0, 0, 8, 8))));
  auto order = [&](const char* screen, const char* name) {
    auto* p = dynamic_cast<cGuiPicture*>(manager.Find(screen)->FindChild(name));
    return p->GetSpriteSheet()->GetMask()->GetOrder();
  };
  manager.SwitchTo("back", 1, 1);
  ASSERT_TRUE(manager.Show("front"));
  EXPECT_LT(order("front", "q"), order("back", "p"));
  // Showing the first one again puts it in front.
  ASSERT_TRUE(manager.Show("back"));
  EXPECT_LT(order("back", "p"), order("front", "q"));
  manager.SwitchTo("front", 1, 1);
  EXPECT_LT(order("front", "q"), order("back", "p"));
}

// Pages left with a fade that keeps them shown stay behind every page shown
// after them, however many switches ago they were left: the menu goes to
// the load list, back to the main menu and on to the credits, and the load
// list, still shown, must not draw over the credits.
TEST_F(GuiManagerTest, PagesShownEarlierStayBehindTheOnesShownAfterThem) {
  const auto page = [](const char* name) {
    return Element("window", name,
                   Rect(0, 0, 100, 100) + Element("picture", "back", PictureBody(0, 0, 8, 8)) +
                       Element("picture", "front", PictureBody(0, 0, 8, 8)));
  };
  LoadText(page("main") + page("load") + page("credits"));
  // The front-most and back-most orders of a page's two pictures.
  auto orders = [&](const char* screen) {
    cGuiElement* back = manager.Find(screen)->FindChild("back");
    cGuiElement* front = manager.Find(screen)->FindChild("front");
    const int b = dynamic_cast<cGuiPicture*>(back)->GetSpriteSheet()->GetMask()->GetOrder();
    const int f = dynamic_cast<cGuiPicture*>(front)->GetSpriteSheet()->GetMask()->GetOrder();
    return std::pair<int, int>{f, b};
  };
  for (const int fade : {GUI_FADE_ALPHA, GUI_FADE_BRIGHT}) {
    SCOPED_TRACE(fade);
    // In the second round load is still active here and the others are still shown, so the order
    // must come out the same from that start as from an empty one.
    manager.SwitchTo("main", GUI_FADE_NONE, GUI_FADE_HIDE);
    for (const char* next : {"load", "main", "credits", "load"}) {
      manager.SwitchTo(next, fade, fade);
      // The fades end, and the next update forgets them.
      manager.Update(1);
      manager.Update(1);
    }
    // Shown now, front to back: load, credits, main.
    ASSERT_FALSE(manager.Find("credits")->IsHidden());
    ASSERT_FALSE(manager.Find("main")->IsHidden());
    // The back-most picture of one page is compared with the front-most of the next, so the pages
    // may not interleave.
    EXPECT_LT(orders("load").second, orders("credits").first);
    EXPECT_LT(orders("credits").second, orders("main").first);
  }
  // A page hidden meanwhile drops out; one shown again goes in front.
  manager.Hide("credits");
  manager.SwitchTo("main", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
  EXPECT_LT(orders("main").second, orders("load").first);
  EXPECT_TRUE(manager.Show("credits"));
  EXPECT_LT(orders("credits").second, orders("main").first);
}

TEST_F(GuiManagerTest, DrawOrdersDoNotDriftOverManySwitches) {
  // The screens keep the mouse cursor at a fixed order in front of every
  // page; pages switched back and forth must never pass it.
  constexpr int kCursorOrder = -99999;
  LoadText(Element("window", "a", Rect(0, 0, 100, 100) + Element("picture", "p", PictureBody(0, 0, 8, 8))) +
           Element("window", "b", Rect(0, 0, 100, 100) + Element("picture", "q", PictureBody(0, 0, 8, 8))));
  auto order = [&](const char* screen) {
    auto* p = dynamic_cast<cGuiPicture*>(manager.Find(screen)->GetFirstChild());
    return p->GetSpriteSheet()->GetMask()->GetOrder();
  };
  // This starts ten steps short of the cursor, so spending a new order on each switch would reach
  // it long before 2000 switches are done.
  g_guiDrawOrder = kCursorOrder + 10;  // a counter already far down
  for (int i = 0; i < 2000; ++i) {
    const bool toB = i % 2 == 0;
    manager.SwitchTo(toB ? "b" : "a", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
    const int active = order(toB ? "b" : "a"), outgoing = order(toB ? "a" : "b");
    ASSERT_GT(active, kCursorOrder) << i;
    // On the first pass a has not been shown yet, so no page is going out.
    if (i > 0) {
      ASSERT_LT(active, outgoing) << i;  // the page coming in is in front
    }
  }
}

// Targets the player cannot see are passed over in the direction taken, so
// the focus never lands on a widget the page has hidden; a ring of hidden
// targets leaves the focus where it is.
TEST_F(GuiManagerTest, NavigationPassesOverHiddenTargets) {
  // Down leads from a to b, inner, d and back to a. Up from a leads to c, and c and e point only
  // at each other.
  const std::string items =
      "<focus><initial>a</initial>"
      "<item name=\"a\"><down>b</down><up>c</up></item>"
      "<item name=\"b\"><down>inner</down><up>a</up></item>"
      "<item name=\"inner\"><down>d</down><up>b</up></item>"
      "<item name=\"d\"><down>a</down><up>inner</up></item>"
      "<item name=\"c\"><down>e</down><up>e</up></item>"
      "<item name=\"e\"><down>c</down><up>c</up></item></focus>";
  LoadText(Element("window", "s",
                   items + Rect(0, 0, 100, 100) + Element("window", "a", Rect(0, 0, 10, 10)) +
                       Element("window", "b", Rect(0, 0, 10, 10)) +
                       Element("window", "box", Rect(0, 0, 50, 50) + Element("window", "inner", Rect(0, 0, 5, 5))) +
                       Element("window", "d", Rect(0, 0, 10, 10)) + Element("window", "c", Rect(0, 0, 10, 10)) +
                       Element("window", "e", Rect(0, 0, 10, 10))));
  cGuiElement* s = manager.Find("s");
  manager.SwitchTo("s", 1, 1);
  struct Case {
    const char* hidden;  // elements made invisible
    bool down;
    const char* expected;  // focused element afterwards
    bool result;
  };
  // With b and box hidden the walk passes b, then inner, and stops at d. Coming round to a counts
  // as success, while the ring of c and e offers no visible target and gives false.
  const Case cases[] = {
      {"", true, "b", true},         // nothing hidden: the plain target
      {"b", true, "inner", true},    // one hidden target passed over
      {"b box", true, "d", true},    // hidden by its parent, passed over too
      {"b box d", true, "a", true},  // every other element below hidden: round to where it began
      {"c e", false, "a", false},    // a ring of hidden targets ends the walk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden);
    // The rows share one page, so what an earlier row hid is shown again first. inner is not in
    // the list because it goes with box.
    for (const char* name : {"b", "box", "d", "c", "e"}) s->FindChild(name)->SetVisible(true);
    std::string hidden = c.hidden;
    // Names are matched with a space on each side, so b is not found inside box.
    for (const char* name : {"b", "box", "d", "c", "e"})
      if ((" " + hidden + " ").find(std::string(" ") + name + " ") != std::string::npos)
        s->FindChild(name)->SetVisible(false);
    s->FindChild("a")->SetFocus();
    EXPECT_EQ(c.down ? manager.NavigateDown() : manager.NavigateUp(), c.result);
    EXPECT_EQ(g_guiFocusedElement, s->FindChild(c.expected));
  }
}
