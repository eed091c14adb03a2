/*
 * Checks the tree of GUI elements: how it is built from XML or by hand, and how focus, visibility,
 * held buttons, colour and draw order move through it. Tests that need screens load them into the
 * fixture's manager and switch between them; the others link elements directly with AppendChild.
 * Children made with new are mostly left to their parent to delete. The focused element and the
 * mouse button mask are globals shared by the whole program, so a test that sets the mask puts it
 * back to 0.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include "game/gui/gui_element.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_picture.h"
#include "game/gui/sprite_sheet.h"
#include "platform/engine/screen_mask.h"
#include "tests/game/gui/gui_test_support.h"

using namespace guitest;

namespace {
class GuiElementTest : public GuiTest {
 protected:
  cGuiManager manager;
  // Wraps the body in the root element that LoadDocument expects. It can be called more than once
  // in a test: later screens join those already in the manager. The document is gone on return, so
  // only the elements built from it remain.
  bool LoadText(const std::string& body) {
    TiXmlDocument doc;
    GuiToolkit::ParseXml(doc, ("<gui>" + body + "</gui>").c_str());
    return manager.LoadDocument(doc);
  }
};
}  // namespace

// Type names match in any mix of case. An unknown type and a null type both give null, which
// callers have to check.
TEST_F(GuiElementTest, FactoryAcceptsTypeNamesWithoutRegardToCase) {
  for (const char* type : {"Window", "PICTURE", "Label", "button", "EDIT", "checkbox", "Enumerator", "slider", "InputAssoc"}) {
    cGuiElement* e = CreateGuiElement(&manager, nullptr, type);
    EXPECT_NE(e, nullptr) << type;
    // An element made without a parent belongs to the caller. Deleting null does nothing, so a
    // failed check above does not stop the loop.
    delete e;
  }
  EXPECT_EQ(CreateGuiElement(&manager, nullptr, "country"), nullptr);
  EXPECT_EQ(CreateGuiElement(&manager, nullptr, nullptr), nullptr);
}

// One bad element must not cost its siblings or the load as a whole. A button at the top level is
// dropped because a screen has to be a window. "broken" has no height in its rectangle and goes
// together with its child "inner". An unknown type and an absent type are dropped too, while "ok",
// which stands among them, stays.
TEST_F(GuiElementTest, ScreenMustBeAWindowAndBrokenChildrenAreDroppedAlone) {
  ASSERT_TRUE(LoadText(Element("button", "notascreen", Rect(0, 0, 1, 1)) +
                       Element("window", "main",
                               Rect(0, 0, 1024, 768) +
                                   Element("window", "broken",
                                           "<relativerect><x>1</x><y>1</y><width>1</width></relativerect>" +
                                               Element("window", "inner", Rect(0, 0, 1, 1))) +
                                   Element("window", "ok", Rect(5, 6, 7, 8)) + Element("gizmo", "unknown", Rect(0, 0, 1, 1)) +
                                   "<element name=\"notype\">" + Rect(0, 0, 1, 1) + "</element>")));
  EXPECT_EQ(manager.Find("notascreen"), nullptr);
  // Finding a screen by name ignores case as well.
  cGuiElement* main = manager.Find("MAIN");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->FindChild("broken"), nullptr);
  EXPECT_EQ(main->FindChild("inner"), nullptr);
  ASSERT_NE(main->FindChild("ok"), nullptr);
  // Being the first child with nothing after it proves that "ok" is the only one left.
  EXPECT_EQ(main->GetFirstChild(), main->FindChild("ok"));
  EXPECT_EQ(main->GetFirstChild()->GetNext(), nullptr);
}

// Two items are named "a", with Down to b and then Down to c, and the focus must end on c. The
// focus block inside the child c is not read, so its initial name stays empty.
TEST_F(GuiElementTest, FocusItemsLastDuplicateWinsAndNestedFocusIsIgnored) {
  ASSERT_TRUE(LoadText(Element("window", "s",
                               "<focus><initial>a</initial><item name=\"a\"><down>b</down></item>"
                               "<item name=\"a\"><down>c</down></item><item><down>a</down></item></focus>" +
                                   Rect(0, 0, 100, 100) + Element("window", "a", Rect(0, 0, 1, 1)) +
                                   Element("window", "b", Rect(0, 0, 1, 1)) +
                                   Element("window", "c", "<focus><initial>b</initial></focus>" + Rect(0, 0, 1, 1)))));
  cGuiElement* s = manager.Find("s");
  // Switching to a screen puts the focus on the element named as its initial one, which is where
  // navigation starts.
  manager.SwitchTo("s", 1, 1);
  EXPECT_EQ(g_guiFocusedElement, s->FindChild("a"));
  EXPECT_STREQ(s->FindChild("c")->GetInitialFocus(), "");
  EXPECT_TRUE(manager.NavigateDown());
  EXPECT_EQ(g_guiFocusedElement, s->FindChild("c"));
}

// Comparing names alone would make an empty item name match an empty element name, and Down would
// then lead to b. NavigateDown must return false and leave the focus where it is.
TEST_F(GuiElementTest, AFocusItemWithoutANameMatchesNoElement) {
  // The part of a compound widget that a click focuses has no name; a
  // nameless item must not take over its navigation.
  ASSERT_TRUE(LoadText(Element("window", "s",
                               "<focus><item><down>b</down></item></focus>" + Rect(0, 0, 100, 100) +
                                   "<element type=\"window\">" + Rect(0, 0, 1, 1) + "</element>" +
                                   Element("window", "b", Rect(0, 0, 1, 1)))));
  cGuiElement* s = manager.Find("s");
  manager.SwitchTo("s", 1, 1);
  cGuiElement* unnamed = s->GetFirstChild();
  ASSERT_NE(unnamed, nullptr);
  ASSERT_STREQ(unnamed->GetName(), "");
  // The focus is set directly, as an element without a name cannot be named as the initial one.
  unnamed->SetFocus();
  EXPECT_FALSE(manager.NavigateDown());
  EXPECT_EQ(g_guiFocusedElement, unnamed);
}

// Load clears the listener, so it has to be set after loading; one set before gets no events from
// then on.
TEST_F(GuiElementTest, ListenerSetBeforeLoadIsLost) {
  Recorder rec;
  cGuiElement e(&manager, "x", nullptr);
  e.SetListener(&rec);
  ASSERT_TRUE(e.Load(ParseElement(Element("window", "w", Rect(0, 0, 10, 10))), false));
  EXPECT_EQ(e.GetListener(), nullptr);
  e.SetListener(&rec);
  EXPECT_EQ(e.GetListener(), &rec);
}

// An element has its own visible flag and a hidden state that comes from above, and it is shown
// only when both allow it. Switching the parent off and on brings a back, but b was switched off
// by itself and stays off.
TEST_F(GuiElementTest, VisibilityPropagatesWithoutTouchingChildFlags) {
  cGuiElement w(&manager, "w", nullptr);
  auto* a = new cGuiElement(&manager, "a", &w);
  auto* b = new cGuiElement(&manager, "b", &w);
  w.AppendChild(a);
  w.AppendChild(b);
  b->SetVisible(false);
  w.SetVisible(false);
  EXPECT_TRUE(a->IsHidden());
  EXPECT_FALSE(a->IsShown());
  w.SetVisible(true);
  EXPECT_TRUE(a->IsShown());
  EXPECT_FALSE(b->IsVisible());
  EXPECT_FALSE(b->IsShown());
}

// Showing the screen passes down the tree but must stop at a panel whose own flag is off, or the
// leaf would appear without its panel. The other way round, switching the panel on under a hidden
// screen changes only its flag, and the leaf appears once the screen does.
TEST_F(GuiElementTest, ASwitchedOffPanelKeepsItsChildrenHiddenWhenItsScreenShows) {
  cGuiElement screen(&manager, "s", nullptr);
  auto* panel = new cGuiElement(&manager, "panel", &screen);
  auto* leaf = new cGuiElement(&manager, "leaf", panel);
  screen.AppendChild(panel);
  panel->AppendChild(leaf);
  panel->SetVisible(false);
  // A page switch: the screen is hidden and shown again.
  screen.SetHidden(true);
  screen.SetHidden(false);
  EXPECT_FALSE(panel->IsShown());
  EXPECT_FALSE(leaf->IsShown());
  panel->SetVisible(true);
  EXPECT_TRUE(leaf->IsShown());
  // Switching the panel on inside a hidden screen shows nothing yet.
  screen.SetHidden(true);
  panel->SetVisible(false);
  panel->SetVisible(true);
  EXPECT_FALSE(leaf->IsShown());
  screen.SetHidden(false);
  EXPECT_TRUE(leaf->IsShown());
}

// The same rule on a real page switch, checked at the sprite sheet's mask, which is what gets
// drawn: the flags could be right while the mask was turned on again.
TEST_F(GuiElementTest, ASwitchedOffPictureStaysUndrawnAcrossPageSwitches) {
  ASSERT_TRUE(LoadText(Element("window", "page", Rect(0, 0, 1024, 768) +
                                                     Element("window", "panel", Rect(0, 0, 100, 100) +
                                                                                    Element("picture", "p", PictureBody(0, 0, 8, 8))))));
  ASSERT_TRUE(LoadText(Element("window", "other", Rect(0, 0, 1024, 768))));
  manager.SwitchTo("page", 1, 2);
  cGuiElement* panel = manager.Find("page")->FindChild("panel");
  // FindChild looks below the direct children: p is found from the page although it belongs to the
  // panel.
  auto* p = dynamic_cast<cGuiPicture*>(manager.Find("page")->FindChild("p"));
  ASSERT_TRUE(panel && p);
  EXPECT_TRUE(p->GetSpriteSheet()->GetMask()->IsVisible());
  panel->SetVisible(false);
  EXPECT_FALSE(p->GetSpriteSheet()->GetMask()->IsVisible());
  manager.SwitchTo("other", 1, 2);
  manager.SwitchTo("page", 1, 2);
  EXPECT_FALSE(p->GetSpriteSheet()->GetMask()->IsVisible());
}

// The destructor takes the element out of its parent's list and joins its neighbours in both
// directions. Deleting the first child also moves the parent's first pointer on, and the new first
// has no previous. Without this the parent would keep a pointer to freed memory.
TEST_F(GuiElementTest, ADeletedElementLeavesItsParentsList) {
  cGuiElement w(&manager, "w", nullptr);
  auto* a = new cGuiElement(&manager, "a", &w);
  auto* b = new cGuiElement(&manager, "b", &w);
  auto* c = new cGuiElement(&manager, "c", &w);
  w.AppendChild(a);
  w.AppendChild(b);
  w.AppendChild(c);
  delete b;
  EXPECT_EQ(w.GetFirstChild(), a);
  EXPECT_EQ(a->GetNext(), c);
  EXPECT_EQ(c->GetPrevious(), a);
  delete a;
  EXPECT_EQ(w.GetFirstChild(), c);
  EXPECT_EQ(c->GetPrevious(), nullptr);
  EXPECT_EQ(w.FindChild("b"), nullptr);
}

// An element takes over the global button mask at the moment it goes from not shown to shown, and
// so do its children. Setting visible on one that is already shown is no such change, so its mask
// stays 0 though 5 is held.
TEST_F(GuiElementTest, ShowingTakesTheHeldButtonsAsLastMask) {
  // Which way the element goes off and on again, and the mask it then holds.
  struct Case {
    const char* what;
    void (*off)(cGuiElement&);
    void (*on)(cGuiElement&);
    std::uint32_t child;  // the child's mask afterwards
  } cases[] = {
      {"hidden", [](cGuiElement& e) { e.SetHidden(true); }, [](cGuiElement& e) { e.SetHidden(false); }, 5},
      {"invisible", [](cGuiElement& e) { e.SetVisible(false); }, [](cGuiElement& e) { e.SetVisible(true); }, 5},
      // Shown all along: nothing is captured.
      {"stays", [](cGuiElement&) {}, [](cGuiElement& e) { e.SetVisible(true); }, 0},
  };
  for (const Case& c : cases) {
    // The mask is 0 while the elements are made, so a 5 found later can only come from the moment
    // of showing.
    g_guiMouseButtons = 0;
    cGuiElement w(&manager, "w", nullptr);
    auto* child = new cGuiElement(&manager, "c", &w);
    w.AppendChild(child);
    c.off(w);
    g_guiMouseButtons = 5;
    c.on(w);
    EXPECT_EQ(w.GetLastButtons(), c.child) << c.what;
    EXPECT_EQ(child->GetLastButtons(), c.child) << c.what;
  }
  g_guiMouseButtons = 0;
}

// Position plus half the size: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
TEST_F(GuiElementTest, CenterIsTheMiddleOfTheRectangle) {
  cGuiElement w(&manager, "w", nullptr);
  w.SetPosition(10, 20);
  w.SetSize(100, 50);
  float x, y;
  w.GetCenter(x, y);
  EXPECT_FLOAT_EQ(x, 60);
  EXPECT_FLOAT_EQ(y, 45);
}

// Setting a colour on the parent sets it on the child too. Both read back within 0 to 1: 2 becomes
// 1, -1 becomes 0, and 0.5 arrives unchanged.
TEST_F(GuiElementTest, ColourIsClampedHereButPassedOnUnclamped) {
  cGuiElement w(&manager, "w", nullptr);
  auto* c = new cGuiElement(&manager, "c", &w);
  w.AppendChild(c);
  w.SetColor(2, -1, 0.5f, 1);
  float r, g, b, a;
  w.GetColor(r, g, b, a);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 0);
  c->GetColor(r, g, b, a);
  EXPECT_EQ(r, 1);
  EXPECT_FLOAT_EQ(b, 0.5f);
}

// The focus is a plain global pointer, so an element must clear it when it is destroyed, whether
// through its parent's Clear or by its own delete. With no focus, OnKey reports the key as not
// handled.
TEST_F(GuiElementTest, DestroyingTheFocusedElementClearsTheFocus) {
  auto* w = new cGuiElement(&manager, "w", nullptr);
  auto* c = new cGuiElement(&manager, "c", w);
  w->AppendChild(c);
  c->SetFocus();
  ASSERT_EQ(g_guiFocusedElement, c);
  w->Clear();
  EXPECT_EQ(g_guiFocusedElement, nullptr);
  // The next navigation, key or activation finds no focus instead of a dead one.
  EXPECT_FALSE(manager.OnKey('a', 0, false, false, false));
  w->SetFocus();
  delete w;
  EXPECT_EQ(g_guiFocusedElement, nullptr);
}

// A round trip: the screen is saved into a new document and a second manager loads that, so
// nothing can be found there by way of the first one.
TEST_F(GuiElementTest, SaveAndLoadKeepRectanglesAndChildren) {
  ASSERT_TRUE(LoadText(Element("window", "s",
                               Rect(1, 2, 300, 400) + Element("picture", "pic", PictureBody(10, 11, 12, 13, 1)) +
                                   Element("label", "lab", Rect(20, 21, 22, 23) + FontBlock("center")))));
  cGuiElement* s = manager.Find("s");
  ASSERT_NE(s->FindChild("pic"), nullptr);
  ASSERT_NE(s->FindChild("lab"), nullptr);
  TiXmlDocument out;
  auto* gui = new TiXmlElement("gui");
  // The document takes ownership of the linked element and frees it, so gui needs no delete.
  out.LinkEndChild(gui);
  ASSERT_TRUE(s->Save(gui, false));
  cGuiManager other;
  ASSERT_TRUE(other.LoadDocument(out));
  cGuiElement* t = other.Find("s");
  ASSERT_NE(t, nullptr);
  float x, y, w, h;
  t->GetPosition(x, y);
  t->GetSize(w, h);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(h, 400);
  cGuiElement* pic = t->FindChild("pic");
  ASSERT_NE(pic, nullptr);
  pic->GetPosition(x, y);
  // Still 10 although the parent lies at 1: a child's place is kept relative to its parent, and
  // saving must not add the two together.
  EXPECT_EQ(x, 10);
  EXPECT_EQ(static_cast<cGuiPicture*>(pic)->GetSpriteSheet()->GetFrame(), 1);
  ASSERT_NE(t->FindChild("lab"), nullptr);
}

// The counter is lowered before it is given out, so from 0 the parent gets -1 and its child -2. It
// is passed by reference and ends on the last number used, from which a further tree can go on.
TEST_F(GuiElementTest, DrawOrderDecreasesChildrenInFrontOfParents) {
  cGuiPicture a(&manager, "a", nullptr), b(&manager, "b", &a);
  a.SetImage("gfx/test/sheet");
  b.SetImage("gfx/test/sheet");
  a.AppendChild(&b);
  int order = 0;
  a.AssignDrawOrder(order);
  EXPECT_EQ(order, -2);
  EXPECT_EQ(a.GetSpriteSheet()->GetMask()->GetOrder(), -1);
  EXPECT_EQ(b.GetSpriteSheet()->GetMask()->GetOrder(), -2);
  // b lives on the stack and not on the heap, so it is taken off a's list before the two go out of
  // scope.
  a.UnlinkChild(&b);
}
