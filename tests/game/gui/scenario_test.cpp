// Drives the shipped test screen (gfx/screens/test/all.xml in the staged
// install tree, with its generated font and sprite sheets) through a GUI
// manager: mouse, navigation, activation and keys, reading back listener
// events, focus moves and what the screen masks would draw.
#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "game/gui/gui_button.h"
#include "game/gui/gui_checkbox.h"
#include "game/gui/gui_country.h"
#include "game/gui/gui_edit.h"
#include "game/gui/gui_enumerator.h"
#include "game/gui/gui_input_assoc.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_picture.h"
#include "game/gui/gui_slider.h"
#include "game/gui/sprite_sheet.h"
#include "game/gui/text_object.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/texture.h"
#include "tests/game/gui/gui_test_support.h"
#include "tests/game/gui/toolkit_rig.h"

using namespace guitest;

namespace {
std::string Stage(const char* relative) { return std::string(VELMORA_STAGE_DIR) + "/" + relative; }

// Loads the staged screen anew for each test and gives the recorder to the screen and its named
// widgets. Tests clear rec.events just before the step they check, because earlier steps may have
// added lines of their own.
class TestScreen : public ::testing::Test {
 protected:
  cHostFiles files;
  std::unique_ptr<ToolkitRig> rig;
  cGuiManager manager;
  Recorder rec;
  cGuiElement* screen = nullptr;

  void SetUp() override {
    // These globals outlive a test, so a focus pointer left by an earlier one could point at an
    // element that is gone.
    g_guiFocusedElement = nullptr;
    g_guiMouseButtons = 0;
    g_guiDrawOrder = 0;
    rig = std::make_unique<ToolkitRig>(VELMORA_STAGE_DIR, &files);
    ASSERT_TRUE(manager.Load(Stage("gfx/screens/test/all.xml").c_str()));
    screen = manager.Find("test");
    ASSERT_NE(screen, nullptr);
    for (const char* n : {"logo", "title", "ok", "quit", "sound", "name", "level", "volume", "fire"}) {
      cGuiElement* e = screen->FindChild(n);
      ASSERT_NE(e, nullptr) << n;
      e->SetListener(&rec);
    }
    manager.SetListener("test", &rec);
    // The fade only begins here; it moves on when a test calls Update.
    manager.SwitchTo("test", GUI_FADE_ALPHA, GUI_FADE_HIDE);
  }
  void TearDown() override {
    // The order matters: rec is declared after manager and so destroyed before it, which is why
    // the elements holding a pointer to it are cleared first. The rig goes next, and unused
    // textures are purged last, when the screen no longer needs them.
    manager.Clear();
    g_guiFocusedElement = nullptr;
    rig.reset();
    Vision::TextureManager.PurgeUnusedTextures();
  }
  template <class T>
  T* Get(const char* name) {
    // Null means either that no child has this name or that it is of another type.
    return dynamic_cast<T*>(screen->FindChild(name));
  }
};
}  // namespace

TEST_F(TestScreen, HoldsOneElementOfEachType) {
  EXPECT_NE(Get<cGuiPicture>("logo"), nullptr);
  EXPECT_NE(Get<cGuiLabel>("title"), nullptr);
  EXPECT_NE(Get<cGuiButton>("ok"), nullptr);
  EXPECT_NE(Get<cGuiCheckbox>("sound"), nullptr);
  EXPECT_NE(Get<cGuiEdit>("name"), nullptr);
  EXPECT_NE(Get<cGuiEnumerator>("level"), nullptr);
  EXPECT_NE(Get<cGuiSlider>("volume"), nullptr);
  EXPECT_NE(Get<cGuiInputAssoc>("fire"), nullptr);
  cGuiElement* panel = screen->FindChild("panel");
  ASSERT_NE(panel, nullptr);
  // An exact type check, since a dynamic_cast to the base class would accept every widget.
  EXPECT_EQ(typeid(*panel), typeid(cGuiElement));
  EXPECT_NE(panel->FindChild("panelback"), nullptr);
}

TEST_F(TestScreen, NavigationFollowsTheFocusTable) {
  EXPECT_EQ(g_guiFocusedElement, Get<cGuiButton>("ok"));
  EXPECT_TRUE(manager.NavigateDown());
  EXPECT_EQ(g_guiFocusedElement, Get<cGuiButton>("quit"));
  EXPECT_EQ(Get<cGuiButton>("quit")->GetState(), GUI_BUTTON_OVER);
  EXPECT_TRUE(manager.NavigateDown());
  EXPECT_EQ(g_guiFocusedElement, Get<cGuiCheckbox>("sound"));
  rec.events.clear();
  EXPECT_TRUE(manager.NavigateDown());
  // The entry below "sound" starts with "!", so it goes to the listener as a command and the focus
  // stays where it is. The final 5 is the length of "!back".
  EXPECT_EQ(rec.events, (std::vector<std::string>{"command sound 1000 !back 5"}));
  EXPECT_EQ(g_guiFocusedElement, Get<cGuiCheckbox>("sound"));
  EXPECT_FALSE(manager.NavigateRight());
  EXPECT_TRUE(manager.NavigateUp());
  EXPECT_EQ(g_guiFocusedElement, Get<cGuiButton>("quit"));
  rec.events.clear();
  EXPECT_FALSE(manager.Activate());  // the recorder answers false
  EXPECT_EQ(rec.events, (std::vector<std::string>{"down quit 0,0 1"}));

  ASSERT_TRUE(manager.FocusByName("sound"));
  rec.events.clear();
  EXPECT_TRUE(manager.Activate());
  EXPECT_TRUE(Get<cGuiCheckbox>("sound")->IsChecked());
  // The checkbox counts as activated although the recorder answers false. Its press carries -1 for
  // both coordinates and for the buttons, and 4294967295 is that -1 as an unsigned 32-bit number.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"down sound -1,-1 4294967295"}));
}

TEST_F(TestScreen, EnumeratorAndSliderTakeLeftAndRight) {
  auto* level = Get<cGuiEnumerator>("level");
  level->SetItems("leicht;mittel;schwer");
  ASSERT_TRUE(manager.FocusByName("level"));
  rec.events.clear();
  EXPECT_TRUE(manager.NavigateRight());
  EXPECT_TRUE(manager.Activate());
  // Right and Activate both step forward, so the index goes 0, 1, 2, and the next step wraps to 0.
  // That makes three changes and three commands.
  EXPECT_EQ(level->GetIndex(), 2);
  EXPECT_STREQ(level->GetCurrentItem(), "schwer");
  EXPECT_TRUE(manager.NavigateRight());
  EXPECT_EQ(level->GetIndex(), 0);
  EXPECT_EQ(rec.Count("command level 2000"), 3);
  EXPECT_TRUE(manager.NavigateDown());
  ASSERT_EQ(g_guiFocusedElement, Get<cGuiSlider>("volume"));
  auto* volume = Get<cGuiSlider>("volume");
  volume->SetValue(0.5f);
  EXPECT_TRUE(manager.NavigateLeft());
  EXPECT_TRUE(manager.NavigateLeft());
  // Two steps take 0.5 to 0.4, so one step is 0.05. Only these steps send a command; SetValue
  // sends none.
  EXPECT_NEAR(volume->GetValue(), 0.4f, 1e-6);
  EXPECT_EQ(rec.Count("command volume 3000"), 2);
}

TEST_F(TestScreen, MouseOverAndPressOfAButton) {
  auto* ok = Get<cGuiButton>("ok");
  rec.events.clear();
  // Starts away from the button, so that the next move is a real entry.
  manager.OnMouse(500, 700, 0);
  manager.OnMouse(60, 130, 0);
  EXPECT_EQ(ok->GetState(), GUI_BUTTON_OVER);
  manager.OnMouse(60, 130, 1);
  EXPECT_EQ(ok->GetState(), GUI_BUTTON_PRESSED);
  manager.OnMouse(60, 130, 0);
  // One hover, one press, and the release while still pressed.
  EXPECT_EQ(rec.Count("enter ok 60,130 0"), 1);
  EXPECT_EQ(rec.Count("down ok 60,130 1"), 1);
  // The release reports button 1, the one let go, although the call itself passes 0 for the
  // buttons now held.
  EXPECT_EQ(rec.Count("up ok 60,130 1"), 1);
  manager.OnMouse(500, 700, 0);
  manager.Update(1.0f);
  EXPECT_EQ(ok->GetState(), GUI_BUTTON_NORMAL);
}

TEST_F(TestScreen, EditTakesKeysFromItsScreen) {
  auto* name = Get<cGuiEdit>("name");
  // The space and the "!" do not get into the buffer, but the listener hears of every key: seven
  // characters and the backspace make the 8 events counted below.
  for (char c : std::string("Heli 7!")) name->OnKey(c, 0, false, false, false);
  EXPECT_STREQ(name->GetBuffer(), "Heli7");
  name->OnKey(0, GUI_KEY_BACKSPACE, false, false, false);
  EXPECT_STREQ(name->GetBuffer(), "Heli");
  EXPECT_STREQ(name->GetLabel()->GetTextObject()->GetText(), "Heli");
  EXPECT_EQ(rec.Count("key name"), 8);
}

TEST_F(TestScreen, MasksShowWhatEachWidgetDraws) {
  auto* logo = Get<cGuiPicture>("logo");
  VisScreenMask_cl* m = logo->GetSpriteSheet()->GetMask();
  ASSERT_NE(m, nullptr);
  float x, y, w, h, r[4];
  m->GetPos(x, y);
  EXPECT_EQ(x, 43);  // trimmed frame: image at offset 4, floor(40 + 4 - 0.5)
  m->GetTargetSize(w, h);
  // The texture range below runs from 48 to 72, also 24 wide, so the image is drawn unscaled.
  EXPECT_EQ(w, 24);
  m->GetTextureRange(r[0], r[1], r[2], r[3]);
  EXPECT_EQ(r[0], 48);
  EXPECT_EQ(r[2], 72);
  EXPECT_TRUE(m->IsDrawn());

  auto* title = Get<cGuiLabel>("title");
  // The escape is a single byte, so the text has nine characters, of which eight are drawn.
  ASSERT_TRUE(title->SetText("Velmora \xE4"));
  const VisScreenMask_cl* text = title->GetTextObject()->GetMask();
  ASSERT_NE(text, nullptr);
  // Antialias 1 and a shadow: six frames per drawn glyph (the space draws none).
  EXPECT_EQ(text->GetFrames().size(), 8u * 6);
  // The screen fades in from alpha 0.2: the shadow (alpha 160) starts at 32.
  EXPECT_EQ(text->GetFrames()[0].color.a, 32);
  // One second completes the fade, and Refresh brings the new alpha into the frames. The mask
  // pointer taken above must stay valid through both calls.
  manager.Update(1.0f);
  title->Refresh();
  EXPECT_EQ(text->GetFrames()[0].color, VColorRef(0, 0, 0, 160));

  // Every mask of the shown screen has its own negative order.
  std::set<int> orders;
  int drawn = 0;
  for (VisScreenMask_cl* mask : VisScreenMask_cl::GetAll()) {
    if (!mask->IsVisible()) continue;
    ++drawn;
    EXPECT_LT(mask->GetOrder(), 0);
    orders.insert(mask->GetOrder());
  }
  // Without this the loop would also pass on a screen that draws nothing.
  EXPECT_GT(drawn, 10);
  manager.Hide("test");
  for (VisScreenMask_cl* mask : VisScreenMask_cl::GetAll()) {
    // A mask with a frame list also counts as hidden when its list is empty, even if it is still
    // flagged visible; a plain mask must be invisible.
    if (mask->HasFrameList()) EXPECT_TRUE(!mask->IsVisible() || mask->GetFrames().empty());
    else EXPECT_FALSE(mask->IsVisible());
  }
}

TEST_F(TestScreen, CountryHitsItsIrregularShapeOnly) {
  // The screen is passed as the parent, which is how mouse moves given to the manager reach the
  // country.
  auto* land = new cGuiCountry(&manager, "land", Stage("gfx/screens/test/countries/land.xml").c_str(), screen);
  land->SetPosition(600, 400);
  land->SetListener(&rec);
  // The literal is split because a hex escape takes in every hex digit that follows, and the "d"
  // of "dland" is one.
  EXPECT_STREQ(land->GetDisplayName(), "S\xFC" "dland");
  ASSERT_EQ(land->GetMaskWidth(), 128);
  rec.events.clear();
  // The mask is 128 wide and placed at 600, so its middle is at 600 + 64 = 664.
  manager.OnMouse(664, 464, 0);  // the middle of the shape
  EXPECT_TRUE(land->IsHover());
  manager.OnMouse(601, 401, 0);  // the corner of its rectangle is outside the shape
  EXPECT_FALSE(land->IsHover());
  EXPECT_EQ(rec.Count("enter land"), 1);
  EXPECT_EQ(rec.Count("leave land"), 1);
}
