#include <cmath>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "game/gui/bitmap_font.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_checkbox.h"
#include "game/gui/gui_edit.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_picture.h"
#include "game/gui/sprite_sheet.h"
#include "game/gui/text_object.h"
#include "platform/engine/screen_mask.h"
#include "tests/game/gui/gui_test_support.h"

using namespace guitest;

namespace {
class WidgetTest : public ScreenTest {
 protected:
  static VisScreenMask_cl* Mask(cGuiPicture* p) { return p->GetSpriteSheet()->GetMask(); }
};
}  // namespace

// ---- picture ----

TEST_F(WidgetTest, PictureColourIsItsOwnTimesTheElementColour) {
  Screen(Element("picture", "p", PictureBody(10, 20, 32, 32, 0, Color(200, 100, 50, 255))) +
         Element("picture", "q", PictureBody(0, 0, 32, 32, 0, Color(255, 255, 255, 128))));
  auto* p = Get<cGuiPicture>("p");
  auto* q = Get<cGuiPicture>("q");
  ASSERT_TRUE(p && q);
  p->SetColor(0.2f, 0.2f, 0.2f, 1);
  EXPECT_EQ(Mask(p)->GetColor(), VColorRef(40, 20, 10, 255));
  q->SetColor(1, 1, 1, 0.5f);
  EXPECT_EQ(Mask(q)->GetColor().a, 64);
}

TEST_F(WidgetTest, PictureFollowsScaleVisibilityAndImageChanges) {
  cGuiElement* s = Screen(Element("picture", "p", PictureBody(10, 20, 32, 32, -1)));
  auto* p = Get<cGuiPicture>("p");
  EXPECT_EQ(p->GetSpriteSheet()->GetFrame(), 4);  // frame -1 is the last one
  s->SetScale(2);
  float x, y, w, h;
  Mask(p)->GetPos(x, y);
  Mask(p)->GetTargetSize(w, h);
  EXPECT_EQ(x, 19);  // floor(20 - 0.5)
  EXPECT_EQ(y, 39);
  EXPECT_FLOAT_EQ(w, 64);  // the bar frame is 64 wide for a logical 64: 32 x scale 2 shows 64
  manager.Hide("s");
  EXPECT_FALSE(Mask(p)->IsVisible());
  manager.Show("s");
  EXPECT_TRUE(Mask(p)->IsVisible());
  p->SetPictureColor(VColorRef(1, 2, 3, 4));
  EXPECT_TRUE(p->SetImage("gfx/test/sheet"));
  EXPECT_EQ(p->GetPictureColor(), V_RGBA_WHITE);
}

TEST_F(WidgetTest, PictureNeedsEveryValueOfItsBlock) {
  std::string noFrame = Rect(0, 0, 1, 1) + "<picture><file>gfx/test/sheet</file>" + Color(1, 1, 1, 1) + "</picture>";
  Screen(Element("picture", "bad", noFrame) + Element("picture", "missing", PictureBody(0, 0, 4, 4, 0, Color(1, 1, 1, 1), "gfx/none")));
  EXPECT_EQ(Get<cGuiPicture>("bad"), nullptr);
  auto* missing = Get<cGuiPicture>("missing");
  ASSERT_NE(missing, nullptr);  // a missing sheet still loads, drawing nothing
  EXPECT_EQ(missing->GetSpriteSheet()->GetMask(), nullptr);
}

// ---- label ----

TEST_F(WidgetTest, LabelCentresOnItsRectangle) {
  Screen(Element("label", "l", Rect(100, 50, 200, 40) + FontBlock("center", "center")));
  auto* l = Get<cGuiLabel>("l");
  ASSERT_NE(l, nullptr);
  float x, y;
  l->GetTextObject()->GetPosition(x, y);
  EXPECT_FLOAT_EQ(x, 200);
  EXPECT_FLOAT_EQ(y, 70);
  ASSERT_TRUE(l->SetText("AAAA"));
  const VisMaskFrame_t* f = l->GetTextObject()->GetFrames();
  EXPECT_FLOAT_EQ(f[0].x, 200 - 18 - 0.5f);  // four glyphs of 8 plus spacing 1
  EXPECT_FLOAT_EQ(f[0].y, 62 - 0.5f);
}

TEST_F(WidgetTest, ReloadingALabelKeepsThePoolSize) {
  const TiXmlElement* e = ParseElement(Element("label", "l", Rect(0, 0, 100, 20) + FontBlock()));
  cGuiLabel label(&manager, nullptr, nullptr);
  ASSERT_TRUE(label.Load(e, false));
  cBitmapFont* font = manager.GetFont("mono");
  EXPECT_EQ(font->GetTextCount(), 1);
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(label.Load(e, false)) << i;
  EXPECT_EQ(font->GetTextCount(), 1);
}

TEST_F(WidgetTest, LabelEffectsOverTime) {
  Screen(Element("label", "fade", Rect(0, 0, 300, 20) + FontBlock()) +
         "<element type=\"label\" name=\"type\" effect=\"TYPE\">" + Rect(0, 30, 300, 20) + FontBlock() + "</element>" +
         "<element type=\"label\" name=\"sway\" effect=\"marquee\">" + Rect(0, 60, 300, 20) + FontBlock() + "</element>");
  auto* fade = Get<cGuiLabel>("fade");
  auto* type = Get<cGuiLabel>("type");
  auto* sway = Get<cGuiLabel>("sway");
  EXPECT_EQ(type->GetEffect(), 3);
  EXPECT_EQ(sway->GetEffect(), 1);
  fade->SetEffect(2, 0);
  fade->SetText("AB");
  type->SetText("ABCDEFGHIJ");
  sway->SetText("AB");
  manager.Update(0.25f);
  EXPECT_EQ(fade->GetTextObject()->GetColor().a, 63);
  manager.Update(0.75f);
  EXPECT_EQ(type->GetTextObject()->GetFrameCount(), 5);
  EXPECT_STREQ(type->GetTextObject()->GetText(), "ABCDEFGHIJ");
  manager.Update(1.0f);
  EXPECT_EQ(type->GetTextObject()->GetFrameCount(), 10);
  float x, y;
  sway->GetTextObject()->GetPosition(x, y);
  EXPECT_FLOAT_EQ(x, 0);  // narrower than its rectangle: no sway
  type->SetText("XY");
  EXPECT_EQ(type->GetEffectTime(), 0);
  manager.Hide("s");
  EXPECT_EQ(fade->GetEffectTime(), 0);
}

TEST_F(WidgetTest, FadeInDuringADelayStaysOut) {
  Screen(Element("label", "l", Rect(0, 0, 300, 20) + FontBlock()));
  auto* l = Get<cGuiLabel>("l");
  l->SetText("AB");
  l->SetEffect(2, 3);
  l->Refresh();
  EXPECT_EQ(l->GetTextObject()->GetColor().a, 0);
}

TEST_F(WidgetTest, SeventeenthFontFailsTheLabel) {
  for (int i = 0; i < 16; ++i) {
    WriteFile(root / ("gfx/fonts/f" + std::to_string(i) + ".def"), FontDefBytes(10, 5, 5, 5, 5));
    ASSERT_NE(manager.GetFont(("f" + std::to_string(i)).c_str()), nullptr);
  }
  Screen(Element("label", "l", Rect(0, 0, 300, 20) + FontBlock()));
  EXPECT_EQ(Get<cGuiLabel>("l"), nullptr);
}

// ---- button ----

TEST_F(WidgetTest, ButtonNeedsAllFourStates) {
  std::string three = PictureBlock("over", 0, 0, 32, 32) + PictureBlock("pressed", 0, 0, 32, 32) + PictureBlock("normal", 0, 0, 32, 32);
  Screen(Element("button", "b3", three) + Element("button", "b4", ButtonStates(0, 0, 32, 32)));
  EXPECT_EQ(Get<cGuiButton>("b3"), nullptr);
  ASSERT_NE(Get<cGuiButton>("b4"), nullptr);
}

TEST_F(WidgetTest, ButtonStateTable) {
  Screen(Element("button", "b", ButtonStates(100, 100, 32, 32, true)) + Element("window", "other", Rect(0, 0, 1, 1)));
  auto* b = Get<cGuiButton>("b");
  ASSERT_NE(b, nullptr);
  b->SetListener(&rec);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_NORMAL);
  EXPECT_EQ(b->GetFade(), 0);  // a fresh button starts without the over fade
  EXPECT_TRUE(Mask(b->GetPicture(GUI_BUTTON_NORMAL))->IsVisible());
  EXPECT_FALSE(Mask(b->GetPicture(GUI_BUTTON_OVER))->IsVisible());

  manager.OnMouse(110, 110, 0);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_OVER);
  EXPECT_EQ(g_guiFocusedElement, b);
  manager.OnMouse(110, 110, 1);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_PRESSED);
  EXPECT_EQ(rec.Count("down b 110,110 1"), 1);
  // Released while still pressed (no Update in between): reported, and
  // the button is over again.
  manager.OnMouse(111, 110, 0);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_OVER);
  EXPECT_EQ(rec.Count("up b 111,110 1"), 1);
  // The press gave the focus to the picture pressed, not to the button, so
  // leaving the button does not empty it.
  manager.OnMouse(500, 500, 0);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_NORMAL);
  EXPECT_EQ(g_guiFocusedElement, b->GetPicture(GUI_BUTTON_OVER));
  EXPECT_FLOAT_EQ(b->GetFade(), 0.75f);

  // The fade shows the over picture at alpha 0.75 * 0.5 after half of it has
  // gone (element alpha 1), then hides it.
  manager.Update(0.375f);
  float r, g, bb, a;
  b->GetPicture(GUI_BUTTON_OVER)->GetColor(r, g, bb, a);
  EXPECT_FLOAT_EQ(a, 0.375f);
  EXPECT_TRUE(Mask(b->GetPicture(GUI_BUTTON_OVER))->IsVisible());
  manager.Update(0.5f);
  EXPECT_FALSE(Mask(b->GetPicture(GUI_BUTTON_OVER))->IsVisible());

  // Pressed to normal (release outside) starts no fade.
  manager.OnMouse(110, 110, 1);
  manager.OnMouse(500, 500, 1);
  manager.OnMouse(500, 500, 0);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_NORMAL);
  EXPECT_EQ(b->GetFade(), 0);
}

// Two buttons in a row, as the options pages' tabs: the pointer rests on
// the first, moves onto the second and presses there without moving again.
// The first button went back to normal when the second took the focus; its
// normal picture must not still think the pointer is inside and answer the
// press frame with a leave, which would keep the press from the second.
TEST_F(WidgetTest, APressOnTheNextButtonIsNotLostToThePreviousOne) {
  Screen(Element("button", "a", ButtonStates(100, 100, 32, 32)) + Element("button", "b", ButtonStates(200, 100, 32, 32)));
  auto* a = Get<cGuiButton>("a");
  auto* b = Get<cGuiButton>("b");
  ASSERT_TRUE(a && b);
  a->SetListener(&rec);
  b->SetListener(&rec);
  manager.OnMouse(110, 110, 0);
  EXPECT_EQ(a->GetState(), GUI_BUTTON_OVER);
  manager.OnMouse(210, 110, 0);
  manager.OnMouse(210, 110, 1);
  EXPECT_EQ(rec.Count("down b 210,110 1"), 1);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_PRESSED);
  EXPECT_EQ(a->GetState(), GUI_BUTTON_NORMAL);
  EXPECT_EQ(rec.Count("down a"), 0);
  EXPECT_EQ(rec.Count("up a"), 0);
}

TEST_F(WidgetTest, DisabledButtonIgnoresEverythingButDropsTheFocus) {
  Screen(Element("button", "b", ButtonStates(100, 100, 32, 32)));
  auto* b = Get<cGuiButton>("b");
  b->SetListener(&rec);
  b->SetEnabled(false);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_DISABLED);
  manager.OnMouse(110, 110, 0);
  EXPECT_EQ(g_guiFocusedElement, nullptr);  // refused on enter
  EXPECT_FALSE(b->SetFocus());
  g_guiFocusedElement = b;
  EXPECT_FALSE(b->Activate());
  b->SetHotKey('x', 0, 0, 0);
  EXPECT_FALSE(b->OnHotKey('x', 0, 0, 0));
  manager.OnMouse(500, 500, 0);
  EXPECT_EQ(g_guiFocusedElement, nullptr);
  manager.OnMouse(110, 110, 1);
  EXPECT_EQ(rec.Count("down"), 0);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_DISABLED);
  EXPECT_TRUE(b->ToggleEnabled());
  EXPECT_EQ(b->GetState(), GUI_BUTTON_NORMAL);
}

// A disabled button in the middle of a cross of buttons. A key that leads
// onto it and cannot pass over it (the button beyond is hidden) goes on
// from there sideways, as the Load page's disabled Load hands the focus to
// Back beside it; it never hands the focus back to where the key came from,
// which would make the key look as if it did nothing.
TEST_F(WidgetTest, AKeyOntoADisabledButtonGoesOnSidewaysNotBack) {
  const std::string focus =
      "<focus><initial>north</initial>"
      "<item name=\"mid\"><up>north</up><down>south</down><left>west</left><right>east</right></item>"
      "<item name=\"north\"><down>mid</down></item><item name=\"south\"><up>mid</up></item>"
      "<item name=\"west\"><right>mid</right></item><item name=\"east\"><left>mid</left></item></focus>";
  Screen(focus + Element("button", "mid", ButtonStates(100, 100, 32, 32)) +
         Element("button", "north", ButtonStates(100, 50, 32, 32)) + Element("button", "south", ButtonStates(100, 150, 32, 32)) +
         Element("button", "west", ButtonStates(50, 100, 32, 32)) + Element("button", "east", ButtonStates(150, 100, 32, 32)));
  Get<cGuiButton>("mid")->SetEnabled(false);
  struct Case {
    const char* from;
    int direction;  // 0 up, 1 down, 2 left, 3 right
    const char* hidden;
    const char* expected;  // focused afterwards
    bool moved;
  };
  const Case cases[] = {
      {"north", 1, "", "south", true},                    // a disabled button is passed over
      {"north", 1, "south", "east", true},                // down onto it, nothing below: right first
      {"north", 1, "south east", "west", true},           // nothing below or right: left, not back up
      {"south", 0, "north", "east", true},                // up onto it, nothing above: sideways, not back down
      {"east", 2, "west south", "north", true},           // left onto it, nothing left or below: up, not back right
      {"west", 3, "east north south", "west", false},     // only the way back is open: the key does nothing
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.direction) + " hidden: " + c.hidden);
    const std::string hidden = std::string(" ") + c.hidden + " ";
    for (const char* name : {"north", "south", "west", "east"})
      Get<cGuiButton>(name)->SetVisible(hidden.find(std::string(" ") + name + " ") == std::string::npos);
    ASSERT_TRUE(Get<cGuiButton>(c.from)->SetFocus());
    const bool moved = c.direction == 0   ? manager.NavigateUp()
                       : c.direction == 1 ? manager.NavigateDown()
                       : c.direction == 2 ? manager.NavigateLeft()
                                          : manager.NavigateRight();
    EXPECT_EQ(moved, c.moved);
    ASSERT_NE(g_guiFocusedElement, nullptr);
    EXPECT_STREQ(g_guiFocusedElement->GetName(), c.expected);
  }
}

TEST_F(WidgetTest, ButtonHotKeysActivationAndCaptions) {
  Screen(Element("button", "b", ButtonStates(100, 100, 32, 32, true)));
  auto* b = Get<cGuiButton>("b");
  std::uint8_t k[4];
  EXPECT_FALSE(b->GetHotKey(k[0], k[1], k[2], k[3]));
  b->SetHotKey('q', 1, 2, 3);
  EXPECT_TRUE(b->GetHotKey(k[0], k[1], k[2], k[3]));
  EXPECT_FALSE(b->OnHotKey('q', 1, 2, 3));  // no listener
  EXPECT_EQ(b->GetState(), GUI_BUTTON_PRESSED);
  manager.Update(0.01f);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_NORMAL);
  b->SetListener(&rec);
  EXPECT_FALSE(b->OnHotKey('q', 1, 2, 4));
  b->OnHotKey('q', 1, 2, 3);
  EXPECT_EQ(rec.Count("hotkey b"), 1);
  EXPECT_EQ(rec.Count("down b 0,0 1"), 1);
  b->Activate();
  EXPECT_EQ(rec.Count("down b 0,0 1"), 2);
  b->SetCaption("OK");
  EXPECT_STREQ(b->GetCaption(GUI_BUTTON_NORMAL)->GetTextObject()->GetText(), "OK");
  float x, y, w, h;
  b->GetCaption(GUI_BUTTON_NORMAL)->GetTextRect(x, y, w, h);
  EXPECT_FLOAT_EQ(x, 0);   // 4 less 4
  EXPECT_FLOAT_EQ(w, 32);  // 24 plus 8
}

TEST_F(WidgetTest, NavigatingAwayFromAnOverButtonFadesIt) {
  Screen(Element("button", "b", ButtonStates(100, 100, 32, 32)) + Element("window", "w", Rect(0, 0, 1, 1)));
  auto* b = Get<cGuiButton>("b");
  b->SetFocus();
  EXPECT_EQ(b->GetState(), GUI_BUTTON_OVER);
  manager.FocusByName("w");
  EXPECT_EQ(b->GetState(), GUI_BUTTON_NORMAL);
  EXPECT_FLOAT_EQ(b->GetFade(), 0.75f);
}

// ---- checkbox ----

TEST_F(WidgetTest, CheckboxTogglesByButtonAndActivation) {
  // The button sits at its parent's origin: state pictures at (10, 10) of
  // the checkbox at (90, 90) lie at (100, 100) on screen.
  Screen(Element("checkbox", "c", Rect(90, 90, 100, 60) + ButtonStates(10, 10, 32, 32) + PictureBlock("checkbox", 10, 10, 16, 16, 1)) +
         Element("checkbox", "plain", Rect(300, 300, 10, 10) + ButtonStates(0, 0, 32, 32)));
  auto* c = Get<cGuiCheckbox>("c");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(Get<cGuiCheckbox>("plain"), nullptr);
  c->SetListener(&rec);
  EXPECT_FALSE(c->IsChecked());
  EXPECT_FALSE(Mask(c->GetCheckMark())->IsVisible());
  manager.OnMouse(110, 110, 0);
  manager.OnMouse(110, 110, 1);
  EXPECT_TRUE(c->IsChecked());
  EXPECT_TRUE(Mask(c->GetCheckMark())->IsVisible());
  EXPECT_EQ(rec.Count("down c 110,110 1"), 1);
  manager.OnMouse(110, 110, 0);
  // Inside the checkbox but outside the button: reported, not toggled.
  // (each state picture keeps its own last pointer position: the normal
  // picture reports its leave on the second move)
  manager.OnMouse(180, 140, 0);
  manager.OnMouse(180, 140, 0);
  manager.OnMouse(180, 140, 1);
  EXPECT_TRUE(c->IsChecked());
  EXPECT_EQ(rec.Count("down c 180,140 1"), 1);
  rec.events.clear();
  c->Activate();
  c->Activate();
  EXPECT_TRUE(c->IsChecked());
  EXPECT_EQ(rec.Count("down c -1,-1 4294967295"), 2);
  manager.Hide("s");
  c->SetChecked(false);
  c->SetChecked(true);
  EXPECT_FALSE(Mask(c->GetCheckMark())->IsVisible());
  manager.Show("s");
  EXPECT_TRUE(Mask(c->GetCheckMark())->IsVisible());
}

TEST_F(WidgetTest, CheckboxFocusByNavigationLightsItsButton) {
  Screen(Element("checkbox", "c", Rect(90, 90, 100, 60) + ButtonStates(10, 10, 32, 32)));
  auto* c = Get<cGuiCheckbox>("c");
  c->SetFocus();
  EXPECT_EQ(c->GetButton()->GetState(), GUI_BUTTON_OVER);
  // Lit for as long as the checkbox holds the focus; the light fades once
  // the focus goes elsewhere.
  manager.Update(0.01f);
  manager.Update(1.0f);
  EXPECT_EQ(c->GetButton()->GetState(), GUI_BUTTON_OVER);
  cGuiElement* screen = manager.Find("s");
  ASSERT_NE(screen, nullptr);
  screen->SetFocus();
  manager.Update(0.01f);
  EXPECT_EQ(c->GetButton()->GetState(), GUI_BUTTON_NORMAL);
  EXPECT_GT(c->GetButton()->GetFade(), 0.7f);
}

// ---- edit ----

namespace {
std::string EditBody(int max) {
  return Rect(10, 10, 200, 20) + "<cursor><file>gfx/test/sheet</file><frame>3</frame>" + Color(255, 255, 255, 255) +
         "</cursor><maxcharacters>" + std::to_string(max) + "</maxcharacters>" + PictureBlock("background", 0, 0, 200, 20) +
         LabelBlock("text", 0, 0, 200, 20);
}
}  // namespace

TEST_F(WidgetTest, EditKeyTable) {
  Screen(Element("edit", "e", EditBody(4)));
  auto* e = Get<cGuiEdit>("e");
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->GetLabel()->GetTextObject()->GetText(), " ");
  struct Step {
    char ch;
    int code;
    bool result;
    const char* text;
    int cursor;
  } steps[] = {
      {'a', 0, true, "a", 1},      {' ', 0, false, "a", 1},     {'!', 0, false, "a", 1},
      {'\xE4', 0, false, "a", 1},  {'B', 0, true, "aB", 2},     {0, 8, true, "aB", 0},
      {'7', 0, true, "7aB", 1},    {0, 9, true, "7aB", 3},      {0, 6, true, "7aB", 3},
      {'z', 0, true, "7aBz", 4},   {'y', 0, true, "7aBz", 4},   {0, 3, true, "7aBz", 3},
      {0, 7, true, "7az", 2},      {0, 8, true, "7az", 0},      {0, 7, true, "7az", 0},
      {0, 6, true, "az", 0},       {0, 4, true, "az", 1},       {0, 99, true, "az", 1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(e->OnKey(s.ch, s.code, false, false, false), s.result) << int(s.ch) << "/" << s.code;
    EXPECT_STREQ(e->GetBuffer(), s.text) << int(s.ch) << "/" << s.code;
    EXPECT_EQ(e->GetCursor(), s.cursor) << int(s.ch) << "/" << s.code;
  }
  EXPECT_STREQ(e->GetLabel()->GetTextObject()->GetText(), "az");
  e->SetCursor(-1);
  e->SetCursor(3);
  EXPECT_EQ(e->GetCursor(), 1);
  EXPECT_TRUE(e->SetText("abcdefgh"));
  EXPECT_STREQ(e->GetBuffer(), "abcd");
  char out[3];
  EXPECT_TRUE(e->GetText(out, sizeof out));
  EXPECT_STREQ(out, "ab");
  EXPECT_FALSE(e->GetText(out, 0));
  EXPECT_FALSE(e->SetFocus());
}

TEST_F(WidgetTest, EditAfterSetTextShortensTheTextUnderTheCursor) {
  Screen(Element("edit", "e", EditBody(8)));
  auto* e = Get<cGuiEdit>("e");
  for (char c : std::string("abcdef")) e->OnKey(c, 0, false, false, false);
  ASSERT_EQ(e->GetCursor(), 6);
  e->SetText("xy");
  EXPECT_EQ(e->GetCursor(), 6);  // SetText leaves the cursor alone
  EXPECT_TRUE(e->OnKey(0, GUI_KEY_BACKSPACE, false, false, false));
  EXPECT_STREQ(e->GetBuffer(), "x");
  EXPECT_TRUE(e->OnKey('z', 0, false, false, false));
  EXPECT_STREQ(e->GetBuffer(), "xz");
  EXPECT_EQ(e->GetCursor(), 2);
}

TEST_F(WidgetTest, EditWithNegativeCapacityFailsToLoad) {
  Screen(Element("edit", "neg", EditBody(-1)) + Element("edit", "zero", EditBody(0)));
  EXPECT_EQ(Get<cGuiEdit>("neg"), nullptr);
  auto* zero = Get<cGuiEdit>("zero");
  ASSERT_NE(zero, nullptr);
  EXPECT_TRUE(zero->OnKey('a', 0, false, false, false));
  EXPECT_STREQ(zero->GetBuffer(), "");
}

TEST_F(WidgetTest, EditCaretFollowsTheCursor) {
  Screen(Element("edit", "e", EditBody(8)));
  auto* e = Get<cGuiEdit>("e");
  e->SetText("");
  // The caret frame has offset x 3: the mask stands at floor(x + 3 - 0.5).
  float x, y;
  e->GetCaret()->GetMask()->GetPos(x, y);
  EXPECT_FLOAT_EQ(x, 14);  // the 1 x 1 placeholder at the anchor 10, plus 1, plus 1
  e->OnKey('A', 0, false, false, false);
  e->GetCaret()->GetMask()->GetPos(x, y);
  EXPECT_FLOAT_EQ(x, 21);  // glyph at 9.5, 8 wide, plus 1
  e->OnKey(0, 8, false, false, false);
  e->GetCaret()->GetMask()->GetPos(x, y);
  EXPECT_FLOAT_EQ(x, 12);
}

// A text wider than the box moves along under it: the caret stays inside
// the box and the label shows the part around it, while the buffer keeps
// every character.
TEST_F(WidgetTest, EditTextWiderThanItsBoxKeepsTheCaretInside) {
  Screen(Element("edit", "e", EditBody(64)));
  auto* e = Get<cGuiEdit>("e");
  const float left = 10, right = 10 + 200;  // the label's box on screen
  auto caretX = [&] {
    float x, y;
    e->GetCaret()->GetMask()->GetPos(x, y);
    return x;
  };
  auto shown = [&] { return std::string(e->GetLabel()->GetTextObject()->GetText()); };
  for (int i = 0; i < 64; ++i) e->OnKey(static_cast<char>('A' + i % 26), 0, false, false, false);
  const std::string all = e->GetBuffer();
  ASSERT_EQ(all.size(), 64u);
  struct Step {
    int code;
    int repeat;
    bool atStart;  // the label shows the text from its first character
  } steps[] = {{0, 0, false},
               {GUI_KEY_HOME, 1, true},
               {GUI_KEY_END, 1, false},
               {GUI_KEY_LEFT, 30, false},
               {GUI_KEY_BACKSPACE, 30, false}};
  for (const Step& s : steps) {
    for (int i = 0; i < s.repeat; ++i) e->OnKey(0, s.code, false, false, false);
    SCOPED_TRACE(s.code);
    const std::string text = e->GetBuffer();
    // What shows is the buffer from the first shown character on.
    EXPECT_EQ(text.substr(static_cast<size_t>(e->GetFirstShown())), shown());
    EXPECT_EQ(e->GetFirstShown() == 0, s.atStart);
    EXPECT_GE(caretX(), left);
    EXPECT_LE(caretX(), right);
  }
  EXPECT_EQ(std::string(e->GetBuffer()).size(), 34u);
  // Short again: the whole text shows.
  for (int i = 0; i < 30; ++i) e->OnKey(0, GUI_KEY_DELETE, false, false, false);
  EXPECT_EQ(shown(), e->GetBuffer());
  EXPECT_EQ(e->GetFirstShown(), 0);
}

TEST_F(WidgetTest, CaretBlinkParity) {
  struct Case {
    std::uint32_t blinkMs;
    bool visibleAfterKey;
  } cases[] = {{500, false}, {530, true}, {0xFFFFFFFFu, false}, {0, false}};
  for (const Case& c : cases) {
    GuiToolkit::SetCaretBlinkTime(c.blinkMs);
    EXPECT_TRUE(std::isfinite(GuiToolkit::CaretBlinkRate()));
    EXPECT_EQ(GuiCaretPhaseOn(GuiToolkit::CaretBlinkRate(), GuiToolkit::CaretBlinkRate()), c.visibleAfterKey) << c.blinkMs;
  }
  GuiToolkit::SetCaretBlinkTime(500);
  EXPECT_FALSE(GuiCaretPhaseOn(2.0f, 0.25f));
  EXPECT_TRUE(GuiCaretPhaseOn(2.0f, 0.75f));
  EXPECT_FALSE(GuiCaretPhaseOn(2.0f, 1.25f));
  EXPECT_FALSE(GuiCaretPhaseOn(3.4e38f, 3.4e38f));  // infinite product: hidden, no overflow

  Screen(Element("edit", "e", EditBody(8)));
  auto* e = Get<cGuiEdit>("e");
  e->OnKey('a', 0, false, false, false);
  EXPECT_FLOAT_EQ(e->GetBlinkClock(), 2.0f);
  manager.Update(0.1f);
  EXPECT_FALSE(e->GetCaret()->IsVisible());
  manager.Update(0.5f);
  EXPECT_TRUE(e->GetCaret()->IsVisible());
}

TEST_F(WidgetTest, EditCaretStandsUnderItsCharacterWithShadowOrAntialias) {
  struct Case {
    float antialias, shadow;
  } cases[] = {{0, 2}, {1, 0}, {1, 2}};
  for (const Case& c : cases) {
    cGuiManager m;
    const std::string body = Rect(10, 10, 200, 20) + "<cursor><file>gfx/test/sheet</file><frame>3</frame>" +
                             Color(255, 255, 255, 255) + "</cursor><maxcharacters>8</maxcharacters>" +
                             PictureBlock("background", 0, 0, 200, 20) +
                             LabelBlock("text", 0, 0, 200, 20, FontBlock("left", "top", "off", c.antialias, c.shadow, c.shadow));
    cGuiEdit e(&m, nullptr, nullptr);
    ASSERT_TRUE(e.Load(ParseElement(Element("edit", "e", body)), false));
    e.OnKey('A', GUI_KEY_CHAR, false, false, false);
    e.OnKey('B', GUI_KEY_CHAR, false, false, false);
    // Glyphs at 9.5 and 18.5 (8 wide, spacing 1); the caret frame adds 3 - 0.5.
    struct Step {
      int key;
      float caretX;
    } steps[] = {{GUI_KEY_HOME, 12}, {GUI_KEY_RIGHT, 21}, {GUI_KEY_END, 30}};
    for (const Step& s : steps) {
      e.OnKey(0, s.key, false, false, false);
      float x, y;
      e.GetCaret()->GetMask()->GetPos(x, y);
      EXPECT_FLOAT_EQ(x, s.caretX) << "antialias " << c.antialias << " shadow " << c.shadow << " key " << s.key;
    }
  }
}

TEST_F(WidgetTest, EditCapacityHasAnUpperBoundAndTheBufferComesLast) {
  struct Case {
    std::string max;
    bool loads;
  } cases[] = {{"1024", true}, {"1025", false}, {"2000000000", false}, {"99999999999", false}};
  for (const Case& c : cases) {
    cGuiEdit e(&manager, nullptr, nullptr);
    std::string body = EditBody(0);
    body.replace(body.find("<maxcharacters>0<"), 17, "<maxcharacters>" + c.max + "<");
    EXPECT_EQ(e.Load(ParseElement(Element("edit", "e", body)), false), c.loads) << c.max;
    EXPECT_EQ(e.GetMaxCharacters(), c.loads ? 1024 : 0) << c.max;
  }
  // Parts that fail to load leave no buffer behind.
  cGuiEdit e(&manager, nullptr, nullptr);
  std::string body = EditBody(1000);
  body.replace(body.find("<background>"), 12, "<nobackground>");
  body.replace(body.find("</background>"), 13, "</nobackground>");
  EXPECT_FALSE(e.Load(ParseElement(Element("edit", "e", body)), false));
  EXPECT_EQ(e.GetMaxCharacters(), 0);
  EXPECT_STREQ(e.GetBuffer(), "");
}

TEST_F(WidgetTest, LabelRectanglesOutOfRangeAreRefused) {
  struct Case {
    const char* x;
    const char* width;
    bool loads;
  } cases[] = {{"0", "100", true},     {"-1000000", "1000000", true}, {"nan", "100", false}, {"0", "inf", false},
               {"3e9", "100", false},  {"0", "-3e38", false},          {"0", "1e7", false}};
  for (const Case& c : cases) {
    std::string rect = std::string("<relativerect><x>") + c.x + "</x><y>0</y><width>" + c.width +
                       "</width><height>20</height></relativerect>";
    cGuiLabel label(&manager, nullptr, nullptr);
    EXPECT_EQ(label.Load(ParseElement(Element("label", "l", rect + FontBlock())), false), c.loads) << c.x << " " << c.width;
    if (!c.loads) continue;
    label.SetText("AB");
    const cTextBox& box = label.GetTextObject()->GetBox();
    EXPECT_LE(box.left, box.right);
  }
}

TEST_F(WidgetTest, ALabelWhoseFontWentFirstHasNoTextObject) {
  const TiXmlElement* e = ParseElement(Element("label", "l", Rect(0, 0, 100, 20) + FontBlock()));
  auto* owner = new cGuiManager;
  cGuiLabel label(owner, nullptr, nullptr);
  ASSERT_TRUE(label.Load(e, false));
  ASSERT_NE(label.GetTextObject(), nullptr);
  // The manager's fonts go while the label lives on (it is no screen's).
  delete owner;
  EXPECT_EQ(label.GetTextObject(), nullptr);
  EXPECT_FALSE(label.SetText("after"));
  label.Refresh();
  label.Clear();
}

TEST_F(WidgetTest, LabelSaveWritesItsTextRectangleAndFont) {
  const std::string font = FontBlock("right", "bottom", "on", 1.5f, 2, 3);
  const TiXmlElement* e = ParseElement(Element("label", "l", Rect(12, 34, 120, 40) + font));
  cGuiLabel label(&manager, nullptr, nullptr);
  ASSERT_TRUE(label.Load(e, false));
  label.SetText("moves the element rectangle");
  TiXmlElement root("gui");
  ASSERT_TRUE(label.Save(&root, false));
  const TiXmlElement* saved = root.FirstChildElement("element");
  ASSERT_NE(saved, nullptr);
  EXPECT_STREQ(saved->Attribute("type"), "label");
  EXPECT_STREQ(saved->Attribute("name"), "l");
  float x, y, w, h;
  ASSERT_TRUE(GuiReadRect(saved->FirstChildElement("relativerect"), x, y, w, h));
  EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{12, 34, 120, 40}));
  cGuiFontDesc back;
  ASSERT_TRUE(GuiReadFont(saved->FirstChildElement("font"), back));
  const cGuiFontDesc& given = label.GetFontDesc();
  EXPECT_STREQ(back.name, given.name);
  EXPECT_EQ(back.alignment, given.alignment);
  EXPECT_EQ(back.wordWrap, given.wordWrap);
  EXPECT_FLOAT_EQ(back.antialias, 1.5f);
  EXPECT_FLOAT_EQ(back.shadowX, 2);
  EXPECT_FLOAT_EQ(back.shadowY, 3);
  // Loading what was saved gives the same label.
  cGuiLabel again(&manager, nullptr, nullptr);
  ASSERT_TRUE(again.Load(saved, false));
  again.GetTextRect(x, y, w, h);
  EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{12, 34, 120, 40}));
  EXPECT_EQ(again.GetFontDesc().alignment, given.alignment);
}
