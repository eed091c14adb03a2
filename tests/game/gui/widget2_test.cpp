/*
 * Builds small screens from XML for the enumerator, slider and input association widgets, drives
 * them with pointer, keys and time, and reads back their state, the events the listener rec
 * recorded and the masks on screen. The body builders fix the geometry, so the pointer positions
 * in the tests follow from their rectangles. Focus is one global, g_guiFocusedElement, which
 * several tests read directly. Lit parts reach their new alpha in manager.Update, so a fade is
 * checked only after time has been passed to it. The last tests run the compound widgets together
 * through loading and clearing, tinting and draw order.
 */
#include <cmath>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "game/gui/gui_button.h"
#include "game/gui/gui_enumerator.h"
#include "game/gui/gui_input_assoc.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_picture.h"
#include "game/gui/gui_slider.h"
#include "game/gui/sprite_sheet.h"
#include "game/gui/text_object.h"
#include "platform/engine/screen_mask.h"
#include "tests/game/gui/gui_test_support.h"

using namespace guitest;

namespace {

// The helpers read what a player would see rather than a widget's own flags. Drawn goes through
// the sprite sheet's mask, so it needs a picture whose sheet loaded; a picture with a missing
// sheet has a null mask.
class Widget2Test : public ScreenTest {
 protected:
  static float Alpha(cGuiElement* e) { return e->GetAlpha(); }
  static bool Drawn(cGuiPicture* p) { return p->GetSpriteSheet()->GetMask()->IsVisible(); }
};

// The parts are placed relative to the widget at (100, 100). The left arrow therefore covers x 100
// to 132 on screen and the right one 368 to 400, both y 100 to 132, with bare background and
// caption between them.
std::string EnumBody() {
  return Rect(100, 100, 300, 40) + PictureBlock("background", 0, 0, 300, 40) + LabelBlock("caption", 40, 0, 220, 40) +
         "<left>" + ButtonStates(0, 0, 32, 32) + "</left><right>" + ButtonStates(268, 0, 32, 32) + "</right>" +
         PictureBlock("focus", 0, 0, 300, 40);
}

// Unlike the pictures, the thumb's area is given in screen coordinates: 110, 210 for a slider at
// 100, 200 becomes 10, 10 inside it. The thumb is 20 wide on a 200 wide area, which leaves 180 of
// travel, and at 30 high it is taller than the area.
std::string SliderBody() {
  return Rect(100, 200, 300, 40) + PictureBlock("background", 0, 0, 300, 40) + "<thumb><area><x>110</x><y>210</y><width>" +
         "200</width><height>20</height></area>" + PictureBlock("normal", 0, 0, 20, 30, 1) +
         PictureBlock("over", 0, 0, 20, 30, 1) + "</thumb>" + PictureBlock("focus", 0, 0, 300, 40);
}

// The active picture uses sheet frame 1 and covers the same 200 x 30 as the normal one, since the
// widget shows one in place of the other.
std::string AssocBody() {
  return Rect(100, 300, 200, 30) + PictureBlock("normal", 0, 0, 200, 30) + PictureBlock("active", 0, 0, 200, 30, 1) +
         LabelBlock("caption", 0, 0, 200, 30) + PictureBlock("focus", 0, 0, 200, 30);
}
}  // namespace

// ---- enumerator ----

TEST_F(Widget2Test, EnumeratorIndexTable) {
  Screen(Element("enumerator", "e", EnumBody()));
  auto* e = Get<cGuiEnumerator>("e");
  ASSERT_NE(e, nullptr);
  // Before it has been given items, the enumerator reports a dash as its current item.
  EXPECT_STREQ(e->GetCurrentItem(), "-");
  e->SetListener(&rec);
  // Empty pieces between or after separators are dropped, so this gives three items. The listener
  // is already set, which lets the check below prove that filling the list sends no command.
  e->SetItems("a;;b;c;");
  EXPECT_EQ(e->GetItemCount(), 3);
  EXPECT_EQ(rec.Count("command"), 0);
  // Left of the first item wraps to the last, index 2, and that change is announced.
  EXPECT_TRUE(e->NavigateLeft());
  EXPECT_EQ(e->GetIndex(), 2);
  EXPECT_EQ(rec.Count("command e 2000 (null) 0"), 1);
  struct Case {
    int set;
    int index;
  } cases[] = {{-4, 2}, {7, 1}, {1, 1}, {-2147483647 - 1, 1}, {0, 0}};
  // SetIndex wraps any integer into the list, negative ones too. With three items, -4 leaves
  // remainder -1, which plus 3 is 2; 7 leaves 1; the smallest int leaves -2, which plus 3 is 1.
  // That last case would break a wrap that negated its argument first, as the result does not fit
  // an int.
  for (const Case& c : cases) {
    e->SetIndex(c.set);
    EXPECT_EQ(e->GetIndex(), c.index) << c.set;
  }
  EXPECT_EQ(rec.Count("command"), 3);  // -4 to 2 is no change; 7, INT_MIN (2 -> 1? no: 1 stays), 0
  EXPECT_STREQ(e->GetCaption()->GetTextObject()->GetText(), "a");
  // Moves off the first item so that the reset to 0 by the new list shows. Activate then acts as a
  // step to the right, from 0 to 1.
  e->SetIndex(2);
  e->SetItems("x;y");
  EXPECT_EQ(e->GetIndex(), 0);
  EXPECT_TRUE(e->Activate());
  EXPECT_EQ(e->GetIndex(), 1);
}

TEST_F(Widget2Test, EnumeratorSingleAndEmptyLists) {
  Screen(Element("enumerator", "e", EnumBody()));
  auto* e = Get<cGuiEnumerator>("e");
  e->SetListener(&rec);
  // With one item each step wraps back onto it, and since the index does not change, no command
  // goes out.
  e->SetItems("only");
  e->NavigateRight();
  e->NavigateLeft();
  EXPECT_EQ(e->GetIndex(), 0);
  EXPECT_EQ(rec.Count("command"), 0);
  // Only separators means no items at all. The current item is then null, and stepping or setting
  // an index has no count to wrap by, so it must leave the caption empty.
  e->SetItems(";;");
  EXPECT_EQ(e->GetCurrentItem(), nullptr);
  e->NavigateRight();
  e->SetIndex(3);
  EXPECT_STREQ(e->GetCaption()->GetTextObject()->GetText(), "");
}

TEST_F(Widget2Test, EnumeratorButtonsStepAndBackgroundOnlyRefreshes) {
  Screen(Element("enumerator", "e", EnumBody()));
  auto* e = Get<cGuiEnumerator>("e");
  e->SetItems("a;b;c");
  e->SetListener(&rec);
  // Hover first, then press, as a real pointer would do. The release before going to the other
  // arrow ends the first press, so the next one counts as new.
  manager.OnMouse(380, 110, 0);
  manager.OnMouse(380, 110, 1);
  EXPECT_EQ(e->GetIndex(), 1);
  manager.OnMouse(380, 110, 0);
  manager.OnMouse(105, 110, 0);
  manager.OnMouse(105, 110, 1);
  EXPECT_EQ(e->GetIndex(), 0);
  manager.OnMouse(105, 110, 0);
  rec.events.clear();
  // This point lies on the background, between the arrows and below neither: x 200 is past 132 and
  // short of 368. A press there must not step the list.
  manager.OnMouse(200, 130, 0);
  manager.OnMouse(200, 130, 1);
  EXPECT_EQ(e->GetIndex(), 0);
}

TEST_F(Widget2Test, EnumeratorFocusPictureFades) {
  // The one-pixel window is there only to take the focus away from the enumerator later.
  Screen(Element("enumerator", "e", EnumBody()) + Element("window", "w", Rect(0, 0, 1, 1)));
  auto* e = Get<cGuiEnumerator>("e");
  EXPECT_EQ(Alpha(e->GetFocusPicture()), 0);
  e->SetFocus();
  // Gaining the focus lights the picture fully at the first update, however short; there is no
  // fade in.
  manager.Update(0.01f);
  EXPECT_EQ(Alpha(e->GetFocusPicture()), 1);
  EXPECT_TRUE(Drawn(e->GetFocusPicture()));
  manager.FocusByName("w");
  // Losing the focus fades by 1 per second: half a second leaves 0.5, and a further 0.6 would pass
  // zero, so alpha stops at 0 and the picture is hidden.
  manager.Update(0.5f);
  EXPECT_FLOAT_EQ(Alpha(e->GetFocusPicture()), 0.5f);
  manager.Update(0.6f);
  EXPECT_EQ(Alpha(e->GetFocusPicture()), 0);
  EXPECT_FALSE(Drawn(e->GetFocusPicture()));
}

// ---- slider ----

TEST_F(Widget2Test, SliderValueAndThumbPlacement) {
  Screen(Element("slider", "s1", SliderBody()));
  auto* s = Get<cGuiSlider>("s1");
  ASSERT_NE(s, nullptr);
  float ax, ay, aw, ah;
  s->GetArea(ax, ay, aw, ah);
  EXPECT_EQ(ax, 10);
  EXPECT_EQ(ay, 10);
  s->SetRange(0, 100);
  s->SetValue(25);
  EXPECT_FLOAT_EQ(s->GetValue(), 25);
  float x, y;
  s->GetThumb()->GetPosition(x, y);
  // The thumb travels over the area less its own width: a quarter of 180 is 45, so its left edge
  // stands at 55.
  EXPECT_FLOAT_EQ(x, 10 + (200 - 20) * 0.25f);
  EXPECT_FLOAT_EQ(y, 10 + (20 - 30) / 2.0f);  // a taller thumb is centred on the area
  s->SetValue(-5);
  EXPECT_EQ(s->GetPosition01(), 0);
  s->SetValue(500);
  EXPECT_EQ(s->GetPosition01(), 1);
}

TEST_F(Widget2Test, SliderWithAnEmptyRangeStaysInside) {
  Screen(Element("slider", "s1", SliderBody()));
  auto* s = Get<cGuiSlider>("s1");
  // Equal ends leave no width to divide by. The position is then 0 for a value on the range or
  // outside it, and the value reads back as the minimum.
  s->SetRange(3, 3);
  s->SetValue(3);
  EXPECT_EQ(s->GetPosition01(), 0);
  s->SetValue(4);
  EXPECT_EQ(s->GetPosition01(), 0);
  EXPECT_FLOAT_EQ(s->GetValue(), 3);
}

TEST_F(Widget2Test, SliderNavigationSendsEveryStep) {
  Screen(Element("slider", "s1", SliderBody()));
  auto* s = Get<cGuiSlider>("s1");
  s->SetListener(&rec);
  s->SetValue(0);
  // A step against the end moves nothing but still returns true and sends its command, which is
  // why the total below is 21: this one and twenty to the right.
  EXPECT_TRUE(s->NavigateLeft());
  EXPECT_EQ(rec.Count("command s1 3000"), 1);
  for (int i = 0; i < 20; ++i) s->NavigateRight();
  EXPECT_FLOAT_EQ(s->GetPosition01(), 1.0f);
  EXPECT_EQ(rec.Count("command s1 3000"), 21);
  EXPECT_TRUE(s->Activate());
}

// A key moves the thumb by a twentieth of the track, whatever the range:
// the value changes by a twentieth of the range.
TEST_F(Widget2Test, SliderKeyStepIsATwentiethOfTheRange) {
  Screen(Element("slider", "s1", SliderBody()));
  auto* s = Get<cGuiSlider>("s1");
  struct Case {
    float min, max, start;
    bool right;
    float expected;
  };
  const Case cases[] = {
      {0, 1, 0.5f, true, 0.55f},        {0, 1, 0.5f, false, 0.45f},      {0, 100, 25, true, 30},
      {0.25f, 1.75f, 1, false, 0.925f}, {1.75f, 0.25f, 1, true, 0.925f}, {0, 1, 0.98f, true, 1},
  };
  // The step is 0.05 of position, applied before converting to a value. On the reversed range 1.75
  // to 0.25, value 1 is position 0.5; a step right gives 0.55, and 1.75 - 1.5 x 0.55 = 0.925, so
  // right lowers the value there. From 0.98 the step is cut off at 1.
  for (const Case& c : cases) {
    s->SetRange(c.min, c.max);
    s->SetValue(c.start);
    c.right ? s->NavigateRight() : s->NavigateLeft();
    EXPECT_NEAR(s->GetValue(), c.expected, 1e-4f) << c.min << ".." << c.max << " from " << c.start;
  }
}

TEST_F(Widget2Test, SliderDragTakesThePointerAsTheThumbCentre) {
  Screen(Element("slider", "s1", SliderBody()));
  auto* s = Get<cGuiSlider>("s1");
  s->SetListener(&rec);
  s->SetValue(0);
  // Thumb at (110, 205) on screen, 20 x 30.
  manager.OnMouse(115, 215, 0);
  manager.OnMouse(115, 215, 1);
  EXPECT_TRUE(s->IsDragging());
  // With the value at 0 the thumb's centre is at x 120, and half of the 180 travel is 90, so x 210
  // must give 0.5.
  manager.OnMouse(120 + 90, 215, 1);
  EXPECT_FLOAT_EQ(s->GetPosition01(), 0.5f);
  // The drag goes on with the pointer far outside the slider, and the position stops at the end of
  // the track until the button is released.
  manager.OnMouse(900, 600, 1);
  EXPECT_FLOAT_EQ(s->GetPosition01(), 1.0f);
  EXPECT_GE(rec.Count("command s1 3000"), 2);
  manager.OnMouse(900, 600, 0);
  EXPECT_FALSE(s->IsDragging());
  // The thumb moved away under the pointer, so hover ends only when the
  // pointer crosses it again. The lit thumb then fades in half a second.
  manager.OnMouse(300, 215, 0);
  manager.Update(0.01f);
  EXPECT_EQ(Alpha(s->GetThumbOver()), 1);
  manager.OnMouse(600, 600, 0);
  EXPECT_FALSE(s->IsHover());
  manager.Update(0.25f);
  EXPECT_NEAR(Alpha(s->GetThumbOver()), 0.5f, 1e-5);
}

// The arguments are pointer, area start, area width and thumb width. When the thumb fills the area
// there is no travel to divide by, so the side of the centre decides: past 10 gives 1, on it or
// before gives 0. With travel, (60 - 10) / (120 - 20) is 0.5. A pointer that is not a number gives
// 0 instead of spreading into the value.
TEST_F(Widget2Test, DragWithoutAFreeTrackGivesAnEnd) {
  EXPECT_EQ(GuiSliderDragPosition(50, 0, 20, 20), 1.0f);
  EXPECT_EQ(GuiSliderDragPosition(5, 0, 20, 20), 0.0f);
  EXPECT_EQ(GuiSliderDragPosition(10, 0, 20, 20), 0.0f);
  EXPECT_FLOAT_EQ(GuiSliderDragPosition(60, 0, 120, 20), 0.5f);
  EXPECT_EQ(GuiSliderDragPosition(NAN, 0, 120, 20), 0.0f);
}

// ---- input association ----

TEST_F(Widget2Test, InputAssocStates) {
  Screen(Element("inputassoc", "ia", AssocBody()));
  auto* ia = Get<cGuiInputAssoc>("ia");
  ASSERT_NE(ia, nullptr);
  ia->SetMarked(true);
  EXPECT_TRUE(ia->IsMarked());
  // Active and marked exclude each other: going active clears the mark, a mark set while active is
  // ignored, and going inactive does not bring it back.
  ia->SetActive(true);
  EXPECT_FALSE(ia->IsMarked());
  ia->SetMarked(true);
  EXPECT_FALSE(ia->IsMarked());
  // The normal picture is hidden at once, while the active one appears only with the next update.
  EXPECT_FALSE(Drawn(ia->GetNormalPicture()));
  manager.Update(0.01f);
  EXPECT_TRUE(Drawn(ia->GetActivePicture()));
  EXPECT_EQ(Alpha(ia->GetActivePicture()), 1);
  ia->SetActive(false);
  EXPECT_FALSE(ia->IsMarked());
  EXPECT_TRUE(Drawn(ia->GetNormalPicture()));
  // The active picture fades out over 0.8 seconds, so 0.4 leaves half, with the normal picture
  // already back beneath it.
  manager.Update(0.4f);
  EXPECT_NEAR(Alpha(ia->GetActivePicture()), 0.5f, 1e-5);
  manager.Update(0.4f);
  EXPECT_FALSE(Drawn(ia->GetActivePicture()));
  // Marked dims the normal picture and the caption to a quarter.
  ia->SetMarked(true);
  // One second in small steps, enough for the dimming to settle at its final value.
  for (int i = 0; i < 10; ++i) manager.Update(0.1f);
  EXPECT_FLOAT_EQ(Alpha(ia->GetNormalPicture()), 0.25f);
  EXPECT_FLOAT_EQ(Alpha(ia->GetCaption()), 0.25f);
}

TEST_F(Widget2Test, InputAssocHoverTakesTheFocusSilently) {
  Screen(Element("inputassoc", "ia", AssocBody()) + Element("button", "b", ButtonStates(600, 600, 32, 32)));
  auto* ia = Get<cGuiInputAssoc>("ia");
  auto* b = Get<cGuiButton>("b");
  b->SetFocus();
  ASSERT_EQ(b->GetState(), GUI_BUTTON_OVER);
  ia->SetListener(&rec);
  // Hovering writes the global focus directly instead of going through SetFocus, so the button
  // that held it is not told and keeps its lit state.
  manager.OnMouse(150, 310, 0);
  EXPECT_EQ(g_guiFocusedElement, ia);
  EXPECT_EQ(b->GetState(), GUI_BUTTON_OVER);  // no OnFocusLost reached it
  manager.Update(0.01f);
  EXPECT_EQ(Alpha(ia->GetFocusPicture()), 1);
  rig->SetTime(0.3);
  ia->SetActive(true);
  manager.Update(0.01f);
  // While active, the focus picture pulses with the application clock between 0.5 and 1. The sine
  // runs at 4 radians per second, so 0.3 seconds gives sin(1.2).
  EXPECT_NEAR(Alpha(ia->GetFocusPicture()), 0.75f + 0.25f * std::sin(1.2f), 1e-5);
  ia->SetActive(false);
  // Unlike a button losing the focus by navigation, leaving by pointer simply empties the global.
  manager.OnMouse(500, 500, 0);
  EXPECT_EQ(g_guiFocusedElement, nullptr);
  rec.events.clear();
  // Activation has no pointer behind it, so the listener gets -1, -1 as the position, with button
  // 1 as for a real press.
  ia->Activate();
  EXPECT_EQ(rec.Count("down ia -1,-1 1"), 1);
}

TEST_F(Widget2Test, ClearingAnEnumeratorWhoseArrowHasTheFocusLeavesNoDanglingFocus) {
  Screen(Element("enumerator", "e", EnumBody()));
  auto* e = Get<cGuiEnumerator>("e");
  manager.OnMouse(105, 110, 0);  // hovering the left arrow focuses that button
  ASSERT_EQ(g_guiFocusedElement, e->GetLeftButton());
  // Clear destroys the arrow that the global focus points to. The pointer must be emptied with it,
  // since the navigation, key and activation calls below all start from the focused element and
  // would otherwise reach freed memory.
  e->Clear();
  EXPECT_EQ(g_guiFocusedElement, nullptr);
  EXPECT_FALSE(manager.NavigateDown());
  EXPECT_FALSE(manager.OnKey('a', 0, false, false, false));
  EXPECT_FALSE(manager.Activate());
}

// ---- every compound widget ----

namespace {
std::string EditBodyOf(int max) {
  return Rect(10, 10, 200, 20) + "<cursor><file>gfx/test/sheet</file><frame>3</frame>" + Color(255, 255, 255, 255) +
         "</cursor><maxcharacters>" + std::to_string(max) + "</maxcharacters>" + PictureBlock("background", 0, 0, 200, 20) +
         LabelBlock("text", 0, 0, 200, 20);
}

struct WidgetCase {
  const char* type;
  std::string body;
};

// Bodies hold what goes inside the element tag, which Element adds. LabelBlock wraps its content
// in its own tag, so the label case cuts the 3 characters of the opening x tag and the 4 of the
// closing one, hence the size less 7.
std::vector<WidgetCase> EveryWidget() {
  return {
      {"window", Rect(0, 0, 100, 100) + Element("picture", "inner", PictureBody(0, 0, 8, 8))},
      {"picture", PictureBody(10, 10, 32, 32)},
      {"label", LabelBlock("x", 0, 0, 100, 20).substr(3, LabelBlock("x", 0, 0, 100, 20).size() - 7)},
      {"button", Rect(0, 0, 40, 40) + ButtonStates(0, 0, 32, 32, true)},
      {"checkbox", Rect(90, 90, 100, 60) + ButtonStates(10, 10, 32, 32) + PictureBlock("checkbox", 0, 0, 16, 16, 2)},
      {"edit", EditBodyOf(8)},
      {"enumerator", EnumBody()},
      {"slider", SliderBody()},
      {"inputassoc", AssocBody()},
  };
}
}  // namespace

// Loading again without Clear must replace the old parts, and a cleared widget must stand updates,
// pointer moves and a second Clear while it has no parts. The focus is set last in each pass, just
// before the screen goes out of scope, so the check after the loop shows that no destroyed widget
// stays focused.
TEST_F(Widget2Test, EveryWidgetLoadsTwiceAndClears) {
  for (const WidgetCase& c : EveryWidget()) {
    const TiXmlElement* xml = ParseElement(Element(c.type, "w", c.body));
    cGuiElement screen(&manager, "s", nullptr);
    cGuiElement* w = CreateGuiElement(&manager, &screen, c.type);
    ASSERT_NE(w, nullptr) << c.type;
    screen.AppendChild(w);
    EXPECT_TRUE(w->Load(xml, false)) << c.type;
    EXPECT_TRUE(w->Load(xml, false)) << c.type;
    int order = 0;
    w->AssignDrawOrder(order);
    w->OnMouse(20, 20, 1);
    w->Update(0.1f);
    w->Clear();
    w->Update(0.1f);
    w->OnMouse(20, 20, 0);
    w->Clear();
    EXPECT_TRUE(w->Load(xml, false)) << c.type;
    w->SetFocus();
    EXPECT_EQ(screen.GetFirstChild(), w) << c.type;
  }
  EXPECT_EQ(g_guiFocusedElement, nullptr);
}

TEST_F(Widget2Test, SetColorTintsTheWidgetButLeavesFadedPartsTheirOwn) {
  Screen(Element("slider", "sl", SliderBody()) + Element("enumerator", "en", EnumBody()) +
         Element("inputassoc", "ia", AssocBody()));
  auto* sl = Get<cGuiSlider>("sl");
  auto* en = Get<cGuiEnumerator>("en");
  auto* ia = Get<cGuiInputAssoc>("ia");
  ASSERT_TRUE(sl && en && ia);
  // Light the faded parts first, so that a change would show.
  sl->GetFocusPicture()->SetAlphaOnly(0.75f);
  sl->GetThumbOver()->SetAlphaOnly(0.75f);
  en->GetFocusPicture()->SetAlphaOnly(0.75f);
  ia->GetFocusPicture()->SetAlphaOnly(0.75f);
  ia->GetActivePicture()->SetAlphaOnly(0.75f);
  // The list type is spelled out because three different pointer types give the braces no common
  // type to deduce.
  for (cGuiElement* e : std::initializer_list<cGuiElement*>{sl, en, ia}) e->SetColor(0.5f, 0.25f, 1, 0.5f);
  struct Case {
    const char* what;
    cGuiElement* part;
    float red, alpha;
  } cases[] = {
      {"slider background", sl->GetBackground(), 0.5f, 0.5f},
      {"slider thumb", sl->GetThumb(), 0.5f, 0.5f},
      {"slider thumb over", sl->GetThumbOver(), 1, 0.75f},
      {"slider focus", sl->GetFocusPicture(), 1, 0.75f},
      {"enumerator background", en->GetBackground(), 0.5f, 0.5f},
      {"enumerator caption", en->GetCaption(), 0.5f, 0.5f},
      {"enumerator left", en->GetLeftButton(), 0.5f, 0.5f},
      {"enumerator right", en->GetRightButton(), 0.5f, 0.5f},
      {"enumerator focus", en->GetFocusPicture(), 1, 0.75f},
      {"assoc normal", ia->GetNormalPicture(), 0.5f, 0.5f},
      {"assoc caption", ia->GetCaption(), 0.5f, 0.5f},
      {"assoc focus", ia->GetFocusPicture(), 1, 0.75f},
      {"assoc active", ia->GetActivePicture(), 1, 0.75f},
  };
  // Red and alpha are enough to tell the two groups apart: tinted parts take 0.5 for both, while
  // the parts with their own fade keep red 1 and the 0.75 set above.
  for (const Case& c : cases) {
    float r, g, b, a;
    c.part->GetColor(r, g, b, a);
    EXPECT_FLOAT_EQ(r, c.red) << c.what;
    EXPECT_FLOAT_EQ(a, c.alpha) << c.what;
  }
}

TEST_F(Widget2Test, EachWidgetDrawsItsPartsInOrder) {
  Screen(Element("slider", "sl", SliderBody()) + Element("enumerator", "en", EnumBody()) +
         Element("inputassoc", "ia", AssocBody()));
  auto* sl = Get<cGuiSlider>("sl");
  auto* en = Get<cGuiEnumerator>("en");
  auto* ia = Get<cGuiInputAssoc>("ia");
  auto pic = [](cGuiPicture* p) { return p->GetSpriteSheet()->GetMask()->GetOrder(); };
  auto lab = [](cGuiLabel* l) { return l->GetTextObject()->GetMask()->GetOrder(); };
  auto btn = [&](cGuiButton* b) { return pic(b->GetPicture(GUI_BUTTON_NORMAL)); };
  // AssignDrawOrder counts the caller's number down by one for each mask and hands it on, so a
  // widget starting from 0 gets -1 first. It is put back to 0 before each widget to keep the
  // expected numbers independent.
  int order = 0;
  sl->AssignDrawOrder(order);
  EXPECT_EQ((std::vector<int>{pic(sl->GetBackground()), pic(sl->GetThumb()), pic(sl->GetThumbOver()), pic(sl->GetFocusPicture())}),
            (std::vector<int>{-1, -2, -3, -4}));
  order = 0;
  // Background and caption take -1 and -2. The left button uses -3 to -6, its over picture first
  // and its normal one last, the right button -7 to -10, and the focus picture follows at -11.
  en->AssignDrawOrder(order);
  // Each arrow button draws its four state pictures.
  EXPECT_EQ((std::vector<int>{pic(en->GetBackground()), lab(en->GetCaption()), pic(en->GetLeftButton()->GetPicture(GUI_BUTTON_OVER)),
                              btn(en->GetLeftButton()), btn(en->GetRightButton()), pic(en->GetFocusPicture())}),
            (std::vector<int>{-1, -2, -3, -6, -10, -11}));
  order = 0;
  ia->AssignDrawOrder(order);
  EXPECT_EQ((std::vector<int>{pic(ia->GetNormalPicture()), pic(ia->GetFocusPicture()), pic(ia->GetActivePicture()), lab(ia->GetCaption())}),
            (std::vector<int>{-1, -2, -3, -4}));
}

TEST_F(Widget2Test, DraggingSendsOneCommandPerMove) {
  Screen(Element("slider", "s1", SliderBody()));
  auto* s = Get<cGuiSlider>("s1");
  s->SetListener(&rec);
  s->SetValue(0);
  manager.OnMouse(115, 215, 0);
  manager.OnMouse(115, 215, 1);
  ASSERT_TRUE(s->IsDragging());
  // Pressing on the thumb starts the drag without moving it, so no command has been sent yet.
  EXPECT_EQ(rec.Count("command s1 3000"), 0);
  const float xs[] = {130, 160, 160, 400, 50};
  int moves = 0;
  float last = 115;
  // The repeated 160 is no move, so four commands are expected from five calls. 400 and 50 lie
  // beyond the track's ends and still count, as each takes the thumb to another position.
  for (float x : xs) {
    manager.OnMouse(x, 215, 1);
    if (x != last) ++moves;
    last = x;
  }
  EXPECT_EQ(rec.Count("command s1 3000"), moves);
  // Neither the release nor a move with the button up may send another command.
  manager.OnMouse(50, 215, 0);
  manager.OnMouse(200, 215, 0);
  EXPECT_EQ(rec.Count("command s1 3000"), moves);
}
