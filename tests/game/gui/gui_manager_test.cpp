#include <gtest/gtest.h>
#include <tinyxml.h>

#include "game/gui/bitmap_font.h"
#include "game/gui/gui_env.h"
#include "game/gui/gui_manager.h"
#include "tests/game/gui/gui_test_support.h"

using namespace guitest;

namespace {
class GuiManagerTest : public GuiTest {
 protected:
  cGuiManager manager;
  Recorder rec;
  void LoadText(const std::string& body) {
    TiXmlDocument doc;
    GuiEnv::ParseXml(doc, ("<gui>" + body + "</gui>").c_str());
    ASSERT_TRUE(manager.LoadDocument(doc));
  }
  static void Color(cGuiElement* e, float& r, float& a) {
    float g, b;
    e->GetColor(r, g, b, a);
  }
};
}  // namespace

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
  manager.Update(1.0f / 3.0f);
  manager.Update(0.01f);
  EXPECT_EQ(manager.GetIncoming(), nullptr);
  EXPECT_EQ(manager.GetOutgoing(), nullptr);
  Color(out, r, a);
  EXPECT_NEAR(r, 0.2f, 1e-5);
  EXPECT_FALSE(out->IsHidden());
}

TEST_F(GuiManagerTest, SwitchDuringFadeOutHidesThatScreen) {
  LoadText(Element("window", "a", Rect(0, 0, 1, 1)) + Element("window", "b", Rect(0, 0, 1, 1)) +
           Element("window", "c", Rect(0, 0, 1, 1)));
  manager.SwitchTo("a", 1, 1);
  manager.SwitchTo("b", 3, 3);
  EXPECT_FALSE(manager.Find("a")->IsHidden());
  manager.SwitchTo("c", 3, 2);
  EXPECT_TRUE(manager.Find("a")->IsHidden());
  EXPECT_TRUE(manager.Find("b")->IsHidden());
  manager.SwitchTo("nothing", 1, 1);
  EXPECT_EQ(manager.GetActive(), nullptr);
  EXPECT_FALSE(manager.OnMouse(1, 1, 1));
  EXPECT_FALSE(manager.Activate());
}

TEST_F(GuiManagerTest, NavigationCommandsInitialFocusAndMissingTargets) {
  LoadText(Element("window", "s",
                   "<focus><initial>a</initial><item name=\"a\"><down>!quit</down><right>b</right><left>nobody</left></item></focus>" +
                       Rect(0, 0, 100, 100) + Element("window", "a", Rect(0, 0, 10, 10)) +
                       Element("window", "b", Rect(0, 0, 10, 10))));
  cGuiElement* s = manager.Find("s");
  s->FindChild("a")->SetListener(&rec);
  manager.SwitchTo("s", 1, 1);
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
  manager.OnMouse(50, 50, 0);
  EXPECT_EQ(rec.Count("up w 50,50 1"), 1);
  EXPECT_EQ(rec.Count("up v 50,50 1"), 1);
  rec.events.clear();
  manager.OnMouse(12, 12, 1);
  EXPECT_EQ(rec.Count("down w 12,12 1"), 1);
  EXPECT_EQ(g_guiFocusedElement, s->FindChild("w"));
}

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
