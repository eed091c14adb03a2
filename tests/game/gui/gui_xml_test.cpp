/*
 * Feeds short XML snippets to the toolkit's readers for colours, integers, text, rectangles and
 * fonts, and checks both the answer and what is left in the output variable. ParseElement turns
 * each string into an element, and FontBlock builds the font snippets so that a case changes one
 * part at a time. One font also goes through the writer and back, and the last test checks the
 * nesting limit of whole documents.
 */
#include <cstring>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_xml.h"
#include "tests/game/gui/gui_test_support.h"

using namespace guitest;

TEST(GuiXml, ColourValuesClampAndFollowLeadingDigits) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"300", 255}, {"-5", 0}, {"12abc", 12}, {"abc", 0}, {" 7", 7}, {"99999999999", 255}};
  // Red takes the odd text while the other channels stay plain, so alpha 3 shows that a bad
  // channel does not disturb its neighbours. "12abc" gives 12, "abc" has no leading digits and
  // gives 0, and 99999999999 does not fit a 32-bit int but must still end at 255 rather than wrap.
  for (const Case& c : cases) {
    std::string xml = std::string("<color><red>") + c.text + "</red><green>1</green><blue>2</blue><alpha>3</alpha></color>";
    VColorRef color;
    ASSERT_TRUE(GuiReadColor(ParseElement(xml), color)) << c.text;
    EXPECT_EQ(color.r, c.expected) << c.text;
    EXPECT_EQ(color.a, 3);
  }
}

TEST(GuiXml, ValueIsTheFirstChildTextOnly) {
  int v = -1;
  EXPECT_TRUE(GuiReadInt(ParseElement("<x>12</x>"), v));
  EXPECT_EQ(v, 12);
  // The comment is the first child node, so the 12 behind it is not reached. The failed read also
  // overwrites the earlier 12 with 0.
  EXPECT_FALSE(GuiReadInt(ParseElement("<x><!-- c -->12</x>"), v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(GuiReadInt(ParseElement("<x><y>1</y></x>"), v));
  EXPECT_FALSE(GuiReadInt(nullptr, v));
  char buffer[4] = "zz";
  EXPECT_FALSE(GuiReadText(ParseElement("<x/>"), buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  // Four bytes hold three characters and the terminator. Cutting the text still counts as success.
  EXPECT_TRUE(GuiReadText(ParseElement("<x>abcdef</x>"), buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_FALSE(GuiReadText(ParseElement("<x>a</x>"), buffer, 0));
}

TEST(GuiXml, RectNeedsAllFourChildElements) {
  float x, y, w, h;
  EXPECT_TRUE(GuiReadRect(ParseElement("<r><x>1</x><y>2.5</y><width>3</width><height>4</height></r>"), x, y, w, h));
  EXPECT_FLOAT_EQ(y, 2.5f);
  EXPECT_FALSE(GuiReadRect(ParseElement("<r><x>1</x><y>2</y><width>3</width></r>"), x, y, w, h));
  // The same four values as attributes do not count.
  EXPECT_FALSE(GuiReadRect(ParseElement("<r x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>"), x, y, w, h));
}

TEST(GuiXml, FontKeywordsAreCaseBlindAndEveryPartIsRequired) {
  cGuiFontDesc font;
  ASSERT_TRUE(GuiReadFont(ParseElement(FontBlock("CENTER", "Bottom", "Enable", 1.5f, 2, 3)), font));
  EXPECT_STREQ(font.name, "mono");
  EXPECT_EQ(font.alignment, GUI_ALIGN_HCENTER | GUI_ALIGN_BOTTOM);
  EXPECT_TRUE(font.wordWrap);
  EXPECT_FLOAT_EQ(font.antialias, 1.5f);
  EXPECT_FLOAT_EQ(font.shadowY, 3);
  // Neither "middle" nor "yes" is a keyword here. The same font object is read again, so the
  // centring and wrapping of the first read must be replaced, not kept.
  ASSERT_TRUE(GuiReadFont(ParseElement(FontBlock("middle", "top", "yes")), font));
  EXPECT_EQ(font.alignment, 0u);
  EXPECT_FALSE(font.wordWrap);
  std::string noShadow = FontBlock();
  // The 9 is the length of "</shadow>", so the whole element goes and the rest stays well-formed.
  noShadow.erase(noShadow.find("<shadow>"), noShadow.find("</shadow>") + 9 - noShadow.find("<shadow>"));
  EXPECT_FALSE(GuiReadFont(ParseElement(noShadow), font));
}

TEST(GuiXml, FontWritesBackWhatItReads) {
  cGuiFontDesc in;
  ASSERT_TRUE(GuiReadFont(ParseElement(FontBlock("right", "center", "on", 2, -1, 1)), in));
  TiXmlElement root("root");
  ASSERT_TRUE(GuiWriteFont(&root, "font", in));
  cGuiFontDesc out;
  ASSERT_TRUE(GuiReadFont(root.FirstChildElement("font"), out));
  EXPECT_STREQ(out.name, in.name);
  EXPECT_EQ(out.alignment, in.alignment);
  EXPECT_EQ(out.wordWrap, in.wordWrap);
  EXPECT_FLOAT_EQ(out.shadowX, -1);
  EXPECT_STREQ(root.FirstChildElement("font")->FirstChildElement("antialias")->GetText(), "2.000000");
}

TEST(GuiXml, ADocumentNestedTooDeeplyIsRefusedBeforeParsing) {
  std::string deep;
  // TinyXML descends one call deeper for each open element, so this text could use up the stack if
  // it reached the parser.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  TiXmlDocument doc;
  EXPECT_FALSE(GuiToolkit::ParseXml(doc, deep.c_str()));
  EXPECT_TRUE(doc.Error());
  // The same document object is used again, so the error of the refused text must not stick to it.
  EXPECT_TRUE(GuiToolkit::ParseXml(doc, "<gui><window/></gui>"));
}
