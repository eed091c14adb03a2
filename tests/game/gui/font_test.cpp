/*
 * Checks a bitmap font from its binary definition to the frames that reach the screen mask. Some
 * tests feed definition bytes to a cBitmapFont and ask Measure for sizes; others take text objects
 * from the fixture font's pool and read the frames that layout built. A letter starts at the pen,
 * is moved by alignment, cut by the box or the screen, and last shifted half a pixel left and up,
 * which is why expected frame places end in .5. Setters take a closing flag, and the last setter
 * before frames are read passes true. Letters of the fixture font advance 8 and its lines are 16
 * high.
 */
#include <gtest/gtest.h>

#include "game/gui/bitmap_font.h"
#include "game/gui/gui_xml.h"
#include "game/gui/text_object.h"
#include "tests/game/gui/gui_test_support.h"

using namespace guitest;

namespace {
// Googletest builds a new fixture for each test, so texts that a test leaves in the font's pool
// take no slots from the next one.
class FontTest : public GuiTest {
 protected:
  cBitmapFont font;
  void SetUp() override {
    GuiTest::SetUp();
    // Starts as true, so a Load that never writes the flag fails the set-up instead of passing
    // unnoticed.
    bool failed = true;
    // The 512 is the number of text slots in the pool; PoolOf512AndSlotReuse fills exactly that
    // many.
    font.Load((root / "gfx/fonts/mono").c_str(), failed, 512);
    ASSERT_FALSE(failed);
  }
  // Needs a free slot in the pool, since CreateText gives null once all are taken. The text is set
  // with true, so its frames can be read straight after the call.
  cTextObject* Text(const char* text, float x, float y, std::uint32_t align = 0, const cTextBox* box = nullptr,
                    float cs = 0) {
    cTextObject* t = font.CreateText(nullptr, x, y, align, V_RGBA_WHITE, box, cs, 0);
    t->SetText(text, true);
    return t;
  }
};
}  // namespace

// A definition needs at least 3660 bytes: one byte less fails, one byte more is accepted. A failed
// load must also leave the line height at 0, so the flag is not the only sign of it.
TEST_F(FontTest, DefinitionSizes) {
  std::vector<std::uint8_t> def = FontDefBytes(16, 8, 12, 8, 8);
  struct Case {
    size_t size;
    bool loads;
  } cases[] = {{3659, false}, {3660, true}, {3661, true}, {0, false}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = def;
    // Cuts the definition short or lengthens it; bytes added past its own end are 0x5A.
    bytes.resize(c.size, 0x5A);
    WriteFile(root / "gfx/fonts/sized.def", bytes);
    cBitmapFont f;
    bool failed = false;
    f.Load((root / "gfx/fonts/sized").c_str(), failed, 4);
    EXPECT_EQ(!failed, c.loads) << c.size;
    EXPECT_EQ(f.GetLineHeight(), c.loads ? 16 : 0);
  }
  cBitmapFont f;
  bool failed = false;
  // A good font file still fails to load when the pool is asked to hold 0 texts.
  f.Load((root / "gfx/fonts/mono").c_str(), failed, 0);
  EXPECT_TRUE(failed);
  f.Load((root / "gfx/fonts/none").c_str(), failed, 4);
  EXPECT_TRUE(failed);
}

// The values are chosen to catch a wrong field type: -3 and -1 need signed fields, 500 does not
// fit in one byte, and the code 0xE4 lies above the ASCII range.
TEST_F(FontTest, GlyphRecordsAreReadFieldByField) {
  std::vector<std::uint8_t> def = FontDefBytes(20, 1, 1, 1, 1);
  SetGlyph(def, 0xE4, -3, 500, 9, 10, -1, 2, 11);
  cBitmapFont f;
  ASSERT_TRUE(f.ParseDefinition(def.data(), def.size()));
  const cFontGlyph& g = f.GetGlyph(0xE4);
  EXPECT_EQ(g.srcX, -3);
  EXPECT_EQ(g.srcY, 500);
  EXPECT_EQ(g.xOffset, -1);
  EXPECT_EQ(g.advance, 11);
  EXPECT_EQ(f.GetLineHeight(), 20);
}

// A letter counts 8 here, so in "aa aa" the second word ends at 16 + 8 + 16 = 40. A wrap width of
// 40 is already reached and breaks the line, while 41 is not. The broken line measures 16, without
// the space at its end. A carriage return goes back to the line start without adding height, so
// "abc\rd" keeps the wider 24.
TEST_F(FontTest, MeasureTable) {
  std::vector<std::uint8_t> def = FontDefBytes(16, 7, 10, 7, 7);
  cBitmapFont f;
  ASSERT_TRUE(f.ParseDefinition(def.data(), def.size()));
  struct Case {
    const char* text;
    float wrap;
    bool single;
    float w, h;
  } cases[] = {
      {"a\tb", 0, false, 24, 16},       // a to 8, tab 8 + 8 + 0 = 16, b to 24
      {"ab\ncd", 0, false, 16, 32},
      {"ab\ncd", 0, true, 16, 16},      // single line stops at the newline
      {"abc\rd", 0, false, 24, 16},
      {"aa aa", 40, false, 16, 32},     // the second word would end at 40: new line
      {"aa aa", 41, false, 40, 16},
      {"aa aa", 40, true, 16, 16},
      {"", 0, false, 0, 16},
  };
  for (const Case& c : cases) {
    float w, h;
    f.Measure(c.text, 8, c.wrap, w, h, c.single, 1, 0);
    EXPECT_FLOAT_EQ(w, c.w) << c.text << " wrap " << c.wrap;
    EXPECT_FLOAT_EQ(h, c.h) << c.text << " wrap " << c.wrap;
  }
  float w, h;
  f.Measure("a\tb", 0, 0, w, h, false, 1, 0);  // a tab width of 0 is no division
  EXPECT_FLOAT_EQ(w, 16);
}

// Spacing is added between lines and not after the last one: three lines at spacing 4 give 3 * 16
// + 2 * 4 = 56, and at -2 they give 48 - 4 = 44. A line made by wrapping counts like one made by a
// newline, hence 36 for "aa aa".
TEST_F(FontTest, LineSpacingAddsToEveryLineStepOnly) {
  std::vector<std::uint8_t> def = FontDefBytes(16, 7, 10, 7, 7);
  cBitmapFont f;
  ASSERT_TRUE(f.ParseDefinition(def.data(), def.size()));
  struct Case {
    const char* text;
    float wrap;
    float spacing;
    float h;
  } cases[] = {{"ab", 0, 4, 16}, {"ab\ncd", 0, 4, 36}, {"a\nb\nc", 0, 4, 56}, {"a\nb\nc", 0, -2, 44}, {"aa aa", 20, 4, 36}};
  for (const Case& c : cases) {
    float w, h;
    f.Measure(c.text, 8, c.wrap, w, h, false, 1, c.spacing);
    EXPECT_FLOAT_EQ(h, c.h) << c.text << " spacing " << c.spacing;
  }
}

// A full pool answers with null rather than growing. Destroying one text from the middle makes
// room for exactly one more, and destroying null is refused with false.
TEST_F(FontTest, PoolOf512AndSlotReuse) {
  std::vector<cTextObject*> made;
  for (int i = 0; i < 512; ++i) {
    cTextObject* t = font.CreateText(nullptr, 0, 0, 0, V_RGBA_WHITE, nullptr, 0, 0);
    ASSERT_NE(t, nullptr) << i;
    made.push_back(t);
  }
  EXPECT_EQ(font.CreateText(nullptr, 0, 0, 0, V_RGBA_WHITE, nullptr, 0, 0), nullptr);
  EXPECT_TRUE(font.DestroyText(made[100]));
  EXPECT_FALSE(font.DestroyText(nullptr));
  EXPECT_NE(font.CreateText(nullptr, 0, 0, 0, V_RGBA_WHITE, nullptr, 0, 0), nullptr);
  EXPECT_EQ(font.GetTextCount(), 512);
}

// The capacity includes the closing zero: 15 characters need 16 bytes and stay in the first block,
// 16 characters need 17 and move to 32. A null text reads back as an empty string.
TEST_F(FontTest, CapacityGrowsInBlocksOf16) {
  cTextObject* t = Text("", 0, 0);
  EXPECT_EQ(t->GetCapacity(), 16);
  t->SetText("123456789012345", true);
  EXPECT_EQ(t->GetCapacity(), 16);
  t->SetText("1234567890123456", true);
  EXPECT_EQ(t->GetCapacity(), 32);
  EXPECT_STREQ(t->GetText(), "1234567890123456");
  t->SetText(nullptr, true);
  EXPECT_STREQ(t->GetText(), "");
  EXPECT_EQ(t->GetFrameCount(), 0);
}

// One letter with both effects makes six frames in a fixed order: the shadow, four antialias
// copies, then the glyph itself. The shadow stands at 10 + 2 - 0.5 = 11.5.
TEST_F(FontTest, ShadowAntialiasGlyphOrderAndHalfPixelShift) {
  cTextObject* t = Text("A", 10, 20);
  t->SetShadow(2, 2, VColorRef(1, 2, 3, 255), false);
  t->SetAntialias(1.0f, true);
  ASSERT_EQ(t->GetFrameCount(), 6);
  const VisMaskFrame_t* f = t->GetFrames();
  EXPECT_EQ(f[0].color, VColorRef(1, 2, 3, 255));
  EXPECT_FLOAT_EQ(f[0].x, 11.5f);
  EXPECT_FLOAT_EQ(f[0].y, 21.5f);
  const float dx[4] = {0.5f, -0.5f, 0, 0}, dy[4] = {0, 0, 0.5f, -0.5f};
  for (int k = 0; k < 4; ++k) {
    // The four copies share the glyph's alpha: 255 / 4, cut to a whole number, is 63.
    EXPECT_EQ(f[1 + k].color.a, 63);
    EXPECT_FLOAT_EQ(f[1 + k].x, 9.5f + dx[k]);
    EXPECT_FLOAT_EQ(f[1 + k].y, 19.5f + dy[k]);
  }
  EXPECT_EQ(f[5].color, V_RGBA_WHITE);
  EXPECT_FLOAT_EQ(f[5].x, 9.5f);
  // 'A' is 65, so it sits in column 1 of the 16 columns and its source starts at 16.
  EXPECT_FLOAT_EQ(f[5].srcX, ('A' % 16) * 16);
  EXPECT_FLOAT_EQ(f[5].width, 8);
  // The mask carries the same list.
  EXPECT_EQ(t->GetMask()->GetFrames().size(), 6u);
  EXPECT_TRUE(t->GetMask()->IsVisible());
}

// The box starts at 4, so the left half of an 8 wide A is lost. Its source must move by the same
// 4, from 16 to 20, or the wrong half of the letter would be shown. The half-pixel shift comes
// after the cut, which puts the frame at 3.5 and not at 4.
TEST_F(FontTest, ClippingCutsTargetAndSourceTogether) {
  cTextBox box{4, 0, 100, 100};
  cTextObject* t = Text("AB", 0, 0, 0, &box);
  ASSERT_EQ(t->GetFrameCount(), 2);
  const VisMaskFrame_t& a = t->GetFrames()[0];
  EXPECT_FLOAT_EQ(a.x, 3.5f);
  EXPECT_FLOAT_EQ(a.width, 4);
  EXPECT_FLOAT_EQ(a.srcX, ('A' % 16) * 16 + 4);
  EXPECT_FLOAT_EQ(a.srcWidth, 4);
  cTextBox tight{0, 0, 4, 100};
  t->SetBox(&tight, true);
  EXPECT_EQ(t->GetFrameCount(), 1);  // the B lies wholly outside
  // Without a box the screen clips.
  cTextObject* edge = Text("A", 1020, 0);
  // The screen ends at 1024, so 4 of the letter's 8 units are left from 1020 on.
  EXPECT_FLOAT_EQ(edge->GetFrames()[0].width, 4);
}

// The glyph is 12 high and loses its top 4, which leaves 8; the source row of 'A' starts at 4 * 16
// = 64 and moves to 68. The horizontal values must stay as they were.
TEST_F(FontTest, ClippingAtTheTopCutsTargetAndSourceTogether) {
  cTextBox box{0, 4, 100, 100};
  cTextObject* t = Text("A", 0, 0, 0, &box);
  ASSERT_EQ(t->GetFrameCount(), 1);
  const VisMaskFrame_t& a = t->GetFrames()[0];
  EXPECT_FLOAT_EQ(a.y, 3.5f);
  EXPECT_FLOAT_EQ(a.height, 8);
  EXPECT_FLOAT_EQ(a.srcY, ('A' / 16) * 16 + 4);
  EXPECT_FLOAT_EQ(a.srcHeight, 8);
  EXPECT_FLOAT_EQ(a.x, -0.5f);
  EXPECT_FLOAT_EQ(a.width, 8);
  // The glyph ends at 12, just where this box begins; touching the edge leaves no height, so no
  // frame is made.
  cTextBox below{0, 12, 100, 100};
  t->SetBox(&below, true);
  EXPECT_EQ(t->GetFrameCount(), 0);  // wholly above the box
}

// The tab rule uses the pen's place on the screen, not its distance from the start of the text, so
// the start at 10 matters. Tabs, carriage returns and newlines make no frames of their own, which
// is why the counts match the letters alone.
TEST_F(FontTest, LayoutOfTabsAndCarriageReturns) {
  // Glyphs advance 8; the tab rule is tab width + (x mod tab width).
  struct Case {
    const char* text;
    std::vector<float> xs;
    std::vector<float> ys;
  } cases[] = {
      {"A\tB", {9.5f, 27.5f}, {-0.5f, -0.5f}},          // after A at 18: 8 + 2 = 10
      {"\tA", {19.5f}, {-0.5f}},                          // at 10: 8 + 2
      {"AB\rC", {9.5f, 17.5f, 9.5f}, {-0.5f, -0.5f, -0.5f}},
      {"AB\r\nC", {9.5f, 17.5f, 9.5f}, {-0.5f, -0.5f, 15.5f}},
  };
  for (const Case& c : cases) {
    cTextObject* t = Text(c.text, 10, 0);
    ASSERT_EQ(t->GetFrameCount(), static_cast<int>(c.xs.size())) << c.text;
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
      EXPECT_FLOAT_EQ(t->GetFrames()[i].x, c.xs[i]) << c.text << " " << i;
      EXPECT_FLOAT_EQ(t->GetFrames()[i].y, c.ys[i]) << c.text << " " << i;
    }
    font.DestroyText(t);
  }
}

// "AAAA" is 32 wide and "AA" 16, so centred on 100 they start at 84 and 92. The newline makes no
// frame, so frame 4 is the first letter of the second line. The vertical cases use the line height
// of 16, not the glyph height of 12: 100 - 16 = 84 and 100 - 8 = 92.
TEST_F(FontTest, AlignmentOfLines) {
  // Centred, no wrap: each line on x = 100.
  cTextObject* c = Text("AAAA\nAA", 100, 0, GUI_ALIGN_HCENTER);
  ASSERT_EQ(c->GetFrameCount(), 6);
  EXPECT_FLOAT_EQ(c->GetFrames()[0].x, 84 - 0.5f);
  EXPECT_FLOAT_EQ(c->GetFrames()[4].x, 92 - 0.5f);
  EXPECT_FLOAT_EQ(c->GetFrames()[4].y, 16 - 0.5f);
  // Centred with word wrap: the block is centred, its lines share one x.
  cTextObject* w = Text("AAAA\nAA", 100, 0, GUI_ALIGN_HCENTER);
  w->SetWordWrap(true, true);
  EXPECT_FLOAT_EQ(w->GetFrames()[0].x, 84 - 0.5f);
  EXPECT_FLOAT_EQ(w->GetFrames()[4].x, 84 - 0.5f);
  // Right-aligned: both lines start at x minus the wider line.
  cTextObject* r = Text("AA\nAAAA", 100, 0, GUI_ALIGN_RIGHT);
  EXPECT_FLOAT_EQ(r->GetFrames()[0].x, 68 - 0.5f);
  EXPECT_FLOAT_EQ(r->GetFrames()[2].x, 68 - 0.5f);
  // Bottom and vertical centre move the block up.
  cTextObject* b = Text("A", 0, 100, GUI_ALIGN_BOTTOM);
  EXPECT_FLOAT_EQ(b->GetFrames()[0].y, 84 - 0.5f);
  cTextObject* v = Text("A", 0, 100, GUI_ALIGN_VCENTER);
  EXPECT_FLOAT_EQ(v->GetFrames()[0].y, 92 - 0.5f);
}

// The second word would end at 40. With the edge at 40 it goes to the next line, with 41 it stays
// at 24. The space makes no frame, so frame 2 is the second word's first letter.
TEST_F(FontTest, WordWrapBreaksWhenAWordWouldReachTheEdge) {
  cTextBox box{0, 0, 40, 100};
  cTextObject* t = Text("AA AA", 0, 0, 0, &box);
  t->SetWordWrap(true, true);
  ASSERT_EQ(t->GetFrameCount(), 4);
  EXPECT_FLOAT_EQ(t->GetFrames()[2].x, -0.5f);
  EXPECT_FLOAT_EQ(t->GetFrames()[2].y, 15.5f);
  box.right = 41;
  t->SetBox(&box, true);
  EXPECT_FLOAT_EQ(t->GetFrames()[2].x, 23.5f);
  EXPECT_FLOAT_EQ(t->GetFrames()[2].y, -0.5f);
}

// Index -1 asks for the placeholder: one unit wide, at the place where the aligned text starts
// (100 - 16 / 2 = 92), and without the half-pixel shift that the rectangle of a real character
// has.
TEST_F(FontTest, CharRectAndPlaceholder) {
  cTextObject* t = Text("AB", 10, 10);
  float x, y, w, h;
  t->GetCharRect(1, x, y, w, h);
  EXPECT_FLOAT_EQ(x, 17.5f);
  EXPECT_FLOAT_EQ(w, 8);
  cTextObject* c = Text("AB", 100, 10, GUI_ALIGN_HCENTER);
  c->GetCharRect(-1, x, y, w, h);
  EXPECT_FLOAT_EQ(x, 92);
  EXPECT_FLOAT_EQ(w, 1);
}

// Effects put more frames in the list than there are characters. With both on, a letter takes six,
// so B is character 1 but its own glyph is frame 11; using the character index as a frame index
// would return part of A.
TEST_F(FontTest, CharRectIsTheCharactersOwnGlyphWithShadowOrAntialias) {
  // "AB" at 10: B's glyph stands at 18, less the half-pixel shift.
  struct Case {
    float shadow;
    float antialias;
  } cases[] = {{0, 0}, {2, 0}, {0, 1}, {2, 1}};
  for (const Case& c : cases) {
    cTextObject* t = Text("AB", 10, 10);
    t->SetShadow(c.shadow, c.shadow, V_RGBA_BLACK, false);
    t->SetAntialias(c.antialias, true);
    float x, y, w, h;
    t->GetCharRect(1, x, y, w, h);
    EXPECT_FLOAT_EQ(x, 17.5f) << c.shadow << " " << c.antialias;
    EXPECT_FLOAT_EQ(y, 9.5f) << c.shadow << " " << c.antialias;
    EXPECT_FLOAT_EQ(w, 8) << c.shadow << " " << c.antialias;
    t->GetCharRect(0, x, y, w, h);
    EXPECT_FLOAT_EQ(x, 9.5f) << c.shadow << " " << c.antialias;
    font.DestroyText(t);
  }
}

// The argument points into the object's own buffer, so SetText must not free or overwrite that
// buffer before it has taken the characters.
TEST_F(FontTest, SetTextTakesAPartOfItsOwnText) {
  cTextObject* t = Text("Hello world", 0, 0);
  // The tail overlaps the place it is copied to.
  t->SetText(t->GetText() + 2, true);
  EXPECT_STREQ(t->GetText(), "llo world");
  EXPECT_EQ(t->GetLength(), 9);
  t->SetText(t->GetText(), true);
  EXPECT_STREQ(t->GetText(), "llo world");
}

// The mask keeps a frame list that is empty, which is a different state from having no list at
// all.
TEST_F(FontTest, InvisibleOrEmptyTextHandsTheMaskNoFrames) {
  cTextObject* t = Text("AB", 0, 0);
  t->SetVisible(false, true);
  EXPECT_EQ(t->GetFrameCount(), 0);
  EXPECT_FALSE(t->GetMask()->IsVisible());
  EXPECT_TRUE(t->GetMask()->HasFrameList());
  EXPECT_TRUE(t->GetMask()->GetFrames().empty());
}

// The hook gets the character's index, so C is still 2 after B was dropped. It changes a glyph
// through the references it is given.
TEST_F(FontTest, GlyphHookCanSkipAndRotate) {
  cTextObject* t = Text("ABC", 0, 0);
  t->SetGlyphHook(
      [](int index, std::uint8_t, float&, float&, float& angle, VColorRef&, float&, float&, cTextObject*, void*) {
        if (index == 1) return false;
        if (index == 2) angle = 1.0f;
        return true;
      },
      nullptr, true);
  ASSERT_EQ(t->GetFrameCount(), 2);
  EXPECT_FLOAT_EQ(t->GetFrames()[1].x, 7.5f);  // the skipped glyph moved the pen no further
  EXPECT_FLOAT_EQ(t->GetFrames()[1].angle, 1.0f);
  // The glyph turns about its own middle: 7.5 + 8 / 2 = 11.5.
  EXPECT_FLOAT_EQ(t->GetFrames()[1].centerX, 11.5f);
}

// GetText returns an empty string for both, yet the object tells an empty text from a null one:
// the first keeps a line height of 16, the second has none. The placeholder's y is 50 - 16 / 2 =
// 42.
TEST_F(FontTest, AnEmptyTextMeasuresOneLineHighAndNoTextMeasuresNothing) {
  cTextObject* t = Text("", 100, 50, GUI_ALIGN_VCENTER);
  float w, h;
  t->GetScaledSize(w, h);
  EXPECT_FLOAT_EQ(w, 0);
  EXPECT_FLOAT_EQ(h, 16);
  // The placeholder rectangle that an edit caret takes for an empty text is
  // centred like a line of text would be.
  float x, y;
  t->GetCharRect(-1, x, y, w, h);
  EXPECT_FLOAT_EQ(x, 100);
  EXPECT_FLOAT_EQ(y, 42);
  t->SetText(nullptr, true);
  t->GetScaledSize(w, h);
  EXPECT_FLOAT_EQ(w, 0);
  EXPECT_FLOAT_EQ(h, 0);
}
