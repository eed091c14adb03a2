// Every file the toolkit refuses (screen files and their pages, fonts,
// sprite definitions and the pictures they name, country files) is named in
// the engine's log with what was wrong, and named once however often it is
// asked for again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/gui/bitmap_font.h"
#include "game/gui/gui_country.h"
#include "game/gui/gui_manager.h"
#include "game/gui/sprite_sheet.h"
#include "game/gui/text_object.h"
#include "tests/game/gui/gui_test_support.h"
#include "tests/support/bait_watch.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/temp_dir.h"

using namespace guitest;

namespace {

// A test body belongs to a class derived from this one, and C++ does not let it reach a protected
// base member through a plain RefusedFilesTest reference. The lambdas get just such a reference,
// so everything they use has to be public here.
class RefusedFilesTest : public GuiTest {
 public:
  // The cases' steps reach the fixture as a parameter.
  using GuiTest::root;
  // Gives the full path as the log prints it. The argument must not start with a slash, or the
  // path operator would drop root.
  std::string Path(const std::string& relative) const { return (root / relative).string(); }
  cGuiManager manager;
};

// Each case has three steps: setUp writes the file, ask requests it and checks the failing result,
// and line gives the text expected in the log. The fixture and its manager live through all cases,
// and three of them write gfx/menu.xml in turn, yet each must still get its own line.
TEST_F(RefusedFilesTest, EachRefusedFileIsNamedOnceInTheEngineLog) {
  // A page of the right type, so that in the wrong-root case only the root is at fault.
  const std::string window = Element("window", "page", Rect(0, 0, 10, 10));
  const struct Case {
    const char* name;
    std::function<void(RefusedFilesTest&)> setUp;
    std::function<void(RefusedFilesTest&)> ask;
    std::function<std::string(const RefusedFilesTest&)> line;
  } cases[] = {
      {"screen file that is not XML",
       [](RefusedFilesTest& t) { WriteText(t.root / "gfx/menu.xml", "this is not a screen <gui"); },
       [](RefusedFilesTest& t) { EXPECT_FALSE(t.manager.Load(t.Path("gfx/menu.xml").c_str())); },
       [](const RefusedFilesTest& t) {
         // The expected text stops at the open bracket, which leaves the parser's own detail
         // behind it free to change.
         return "Screen file \"" + t.Path("gfx/menu.xml") + "\" is refused: it is not well-formed XML (";
       }},
      {"screen file without its root",
       [&](RefusedFilesTest& t) { WriteText(t.root / "gfx/menu.xml", "<screens>" + window + "</screens>"); },
       [](RefusedFilesTest& t) { EXPECT_FALSE(t.manager.Load(t.Path("gfx/menu.xml").c_str())); },
       [](const RefusedFilesTest& t) {
         return "Screen file \"" + t.Path("gfx/menu.xml") + "\" is refused: it has no \"gui\" root";
       }},
      {"page that is not a window",
       [](RefusedFilesTest& t) {
         // The root is right this time, so loading gets as far as the page; the log line then
         // names both the page and its screen file.
         WriteText(t.root / "gfx/menu.xml", "<gui>" + Element("label", "page", Rect(0, 0, 10, 10)) + "</gui>");
       },
       [](RefusedFilesTest& t) { EXPECT_FALSE(t.manager.Load(t.Path("gfx/menu.xml").c_str())); },
       [](const RefusedFilesTest& t) {
         return "Page \"page\" of screen file \"" + t.Path("gfx/menu.xml") + "\" is refused";
       }},
      {"missing font", [](RefusedFilesTest&) {},
       [](RefusedFilesTest& t) { EXPECT_EQ(t.manager.GetFont("gone"), nullptr); },
       [](const RefusedFilesTest& t) {
         // GetFont takes the bare name, while the log shows it with the font folder and the
         // extension added.
         return "Font \"" + t.Path("gfx/fonts/gone") + ".def\" is refused: it is missing";
       }},
      {"font definition cut short",
       [](RefusedFilesTest& t) {
         std::vector<std::uint8_t> def = FontDefBytes(16, 8, 12, 8, 8);
         // One byte less than the 3660 that the message names, the closest length that must fail.
         def.resize(3659);
         WriteFile(t.root / "gfx/fonts/cut.def", def);
       },
       [](RefusedFilesTest& t) { EXPECT_EQ(t.manager.GetFont("cut"), nullptr); },
       [](const RefusedFilesTest& t) {
         return "Font \"" + t.Path("gfx/fonts/cut") + ".def\" is refused: it is shorter than its 3660-byte glyph table";
       }},
      {"sprite definition cut short",
       [](RefusedFilesTest& t) {
         std::vector<std::uint8_t> def = SpriteDefBytes("sheet", SheetFrames());
         // A frame takes 32 bytes, so the five sheet frames need 160 and only 159 are left, while
         // the header still claims five.
         def.resize(def.size() - 1);
         WriteFile(t.root / "gfx/test/cut.def", def);
       },
       [](RefusedFilesTest&) { EXPECT_EQ(cSpriteSheet("gfx/test/cut").GetFrameCount(), 0); },
       [](const RefusedFilesTest& t) {
         return "Sprite definition \"" + t.Path("gfx/test/cut.def") +
                "\" is refused: its texture name or frame table runs past the end of the file";
       }},
      {"sprite definition naming a picture that is not there",
       [](RefusedFilesTest& t) { WriteFile(t.root / "gfx/test/lost.def", SpriteDefBytes("lostpic", SheetFrames())); },
       [](RefusedFilesTest&) { EXPECT_EQ(cSpriteSheet("gfx/test/lost").GetMask(), nullptr); },
       [](const RefusedFilesTest& t) {
         // The definition itself is sound, so the fault shows in the missing mask. The picture's
         // name is taken from the definition's own folder and logged without an extension.
         return "Sprite definition \"" + t.Path("gfx/test/lost.def") + "\" is refused: its picture \"" +
                t.Path("gfx/test/lostpic") + "\" is missing";
       }},
      {"empty sprite picture",
       [](RefusedFilesTest& t) {
         // Unlike the case before, the picture exists but has no bytes, so the log line is about
         // the texture and not the definition.
         WriteFile(t.root / "gfx/test/blank.def", SpriteDefBytes("blank", SheetFrames()));
         WriteFile(t.root / "gfx/test/blank.png", {});
       },
       [](RefusedFilesTest&) { EXPECT_EQ(cSpriteSheet("gfx/test/blank").GetMask(), nullptr); },
       [](const RefusedFilesTest& t) {
         return "Texture \"" + t.Path("gfx/test/blank.png") + "\" is refused: it is empty";
       }},
      {"empty font picture",
       [](RefusedFilesTest& t) {
         WriteFile(t.root / "gfx/fonts/blank.def", FontDefBytes(16, 8, 12, 8, 8));
         WriteFile(t.root / "gfx/fonts/blank.png", {});
       },
       [](RefusedFilesTest& t) {
         // The font's definition is good, so both the font and the text object are made and only
         // the mask is missing. A failed ASSERT leaves just this lambda, and the loop still goes
         // on to check the log.
         cBitmapFont* font = t.manager.GetFont("blank");
         ASSERT_NE(font, nullptr);
         cTextObject* text = font->CreateText("A", 0, 0, 0, V_RGBA_WHITE, nullptr, 0, 0);
         ASSERT_NE(text, nullptr);
         EXPECT_EQ(text->GetMask(), nullptr);
         font->DestroyText(text);
       },
       [](const RefusedFilesTest& t) {
         return "Texture \"" + t.Path("gfx/fonts/blank.png") + "\" is refused: it is empty";
       }},
      {"country file that is not XML",
       [](RefusedFilesTest& t) { WriteText(t.root / "gfx/countries/land.xml", "<country><images>"); },
       [](RefusedFilesTest& t) {
         // Each ask builds a new country, so the refusal must be remembered outside the object. A
         // constructor returns nothing, which is why the missing image serves as the sign of
         // failure.
         cGuiCountry country(&t.manager, "land", t.Path("gfx/countries/land.xml").c_str(), nullptr);
         EXPECT_EQ(country.GetOverImage(), nullptr);
       },
       [](const RefusedFilesTest& t) {
         return "Country file \"" + t.Path("gfx/countries/land.xml") + "\" is refused: it is not well-formed XML (";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineLogFile log;
    c.setUp(*this);
    c.ask(*this);
    // The second request must fail like the first but add no line, so the count stays at 1.
    c.ask(*this);
    EXPECT_EQ(log.Count(c.line(*this)), 1) << log.Text();
  }
}

// A screen file's font name that leads out of the install (climbing, with
// '\', into a device) is refused before anything is
// asked about it: the bait's definition is never read, and the log names
// the name with the screen file. The page's other fonts still load.
TEST_F(RefusedFilesTest, AScreenFilesFontNameLeadingOutIsRefusedAndNamedWithTheScreenFile) {
  TempDir outside("velmora-bait");
  // The bait is a complete font with its picture, so a name that slipped through would load and be
  // noticed.
  WriteFile(outside.path / "evil.def", FontDefBytes(16, 8, 12, 8, 8));
  WritePng(outside.path / "evil.png", 256, 256);
  Vision::File.AddRootDirectory(root.c_str());
  std::string up14;
  // Enough steps to reach the file system's root from a folder up to fourteen levels deep; surplus
  // ".." steps at the root stay there.
  for (int i = 0; i < 14; ++i) up14 += "../";
  // Up out of the install and down into the bait's folder beside it: a
  // short name, whatever the length of the temp folder's path.
  const std::string climb = std::filesystem::relative(outside.path, root / "gfx/fonts").string();
  std::string back = climb;
  // The same climb with every separator turned round, which a check that splits at '/' alone would
  // take for one plain name.
  std::replace(back.begin(), back.end(), '/', '\\');
  const std::string screen = Path("gfx/screens/hostile.xml");
  const struct Case {
    std::string font;
  } cases[] = {{climb + "/evil"}, {back + "\\evil"}, {up14 + "dev/null"}, {up14 + "dev/Nothing"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    // The two labels have the same rectangle and font settings and differ only in their own name
    // and the font's, so the loss of "bad" can only come from its font name.
    const std::string good = Element("label", "good", Rect(0, 0, 5, 5) + FontBlock());
    const std::string bad =
        Element("label", "bad", Rect(0, 0, 5, 5) + FontBlock("left", "top", "off", 0, 0, 0, c.font));
    WriteText(screen, "<gui>" + Element("window", "page", Rect(0, 0, 10, 10) + good + bad) + "</gui>");
    // Every pass loads the same path and page name, so a new manager keeps Find from returning the
    // page of an earlier pass.
    cGuiManager fresh;
    EngineLogFile log;
    // Starts after the bait was written, so the test's own writes are not counted.
    BaitWatch watch({outside.path});
    // A refused font costs the label that names it, not the page or the file.
    EXPECT_TRUE(fresh.Load(screen.c_str()));
    cGuiElement* page = fresh.Find("page");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->FindChild("good"), nullptr);
    EXPECT_EQ(page->FindChild("bad"), nullptr);
    EXPECT_EQ(watch.Events(), 0);
    // The name is expected as written, with its ".." steps and backslashes, behind the font
    // folder.
    EXPECT_EQ(log.Count("Name \"" + Path("gfx/fonts/") + c.font + ".def\" in \"" + screen +
                        "\" is refused: it leads outside the install and data folders"),
              1)
        << log.Text();
  }
}

}  // namespace
