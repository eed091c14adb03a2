/*
 * Checks the printing of plain text, its string helpers and the moving block of a busy bar. The
 * printing tests hand the code a fake printer with fixed character widths, then compare the lines,
 * heights and page counts it recorded. Sizes are chosen so that each wrap or page break can be
 * worked out by hand. One test goes through the dialog backend instead, which supplies the
 * printer.
 */
#include "updater/print_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "updater/progress_dialog.h"
#include "platform/ui/dialogs_testing.h"

namespace {

// A printer that records what is drawn where; every character is 10 units
// wide except "W" (30) and CR/LF (0).
class FakeDevice : public ui::PrintDevice {
 public:
  // Width and height are those of the whole sheet; the offsets of 10 below are taken off at both
  // edges to get the printable area.
  FakeDevice(int width, int height, int ppi = 144) : width_(width), height_(height), ppi_(ppi) {}
  int PixelsPerInchY() const override { return ppi_; }
  int PhysicalWidth() const override { return width_; }
  int PhysicalHeight() const override { return height_; }
  int PhysicalOffsetX() const override { return 10; }
  int PhysicalOffsetY() const override { return 10; }
  bool StartDoc(std::string_view name) override {
    doc = name;
    return true;
  }
  bool StartPage() override {
    pages.emplace_back();
    return true;
  }
  bool EndPage() override {
    ++ended_pages;
    return true;
  }
  bool EndDoc() override {
    ended = true;
    return true;
  }
  void SelectFont(std::string_view f, int w, int h) override {
    face = f;
    weight = w;
    height = h;
  }
  std::array<int, 256> CharWidths() const override {
    // The array starts uninitialised, so the fill has to come before the exceptions.
    std::array<int, 256> w;
    w.fill(10);
    w['W'] = 30;
    w['\r'] = 0;
    w['\n'] = 0;
    return w;
  }
  void TextOut(int x, int y, std::string_view text) override {
    EXPECT_EQ(x, 0);
    // Needs a page begun by StartPage, since back() on an empty list is undefined.
    pages.back().push_back({y, std::string(text)});
  }

  struct Line {
    int y;
    std::string text;
  };
  // One entry for each StartPage, its lines in the order drawn; EndPage only counts, so pages stay
  // readable after printing.
  std::vector<std::vector<Line>> pages;
  std::string doc, face;
  int weight = 0, height = 0, ended_pages = 0;
  bool ended = false;

 private:
  int width_, height_, ppi_;
};

// A page that was never started makes at() throw, which fails the test instead of reading past the
// end.
std::vector<std::string> Texts(const FakeDevice& d, size_t page = 0) {
  std::vector<std::string> out;
  for (const auto& l : d.pages.at(page)) out.push_back(l.text);
  return out;
}

// Width 220 less 2 x 10 offset = 200 -> line limit 180; the words' own
// widths count towards it, not the blanks after them: four words of four
// (160) fit, a fifth (200) does not. Line height 24 at 144 pixels per inch.
TEST(PrintText, WrapsWordsBelowTheLineLimit) {
  FakeDevice d(220, 2000);
  ASSERT_TRUE(PrintTextOn(d, "aaaa bbbb cccc dddd eeee ffff", "Readme"));
  EXPECT_EQ(d.doc, "Readme");
  EXPECT_EQ(d.face, "Arial");
  EXPECT_EQ(d.weight, 700);
  // The height's size, 24, is also the step between lines: they stand at 24 and 48.
  EXPECT_EQ(d.height, -24);
  EXPECT_EQ(Texts(d), (std::vector<std::string>{"aaaa bbbb cccc dddd ", "eeee ffff "}));
  EXPECT_EQ(d.pages[0][0].y, 24);
  EXPECT_EQ(d.pages[0][1].y, 48);
  EXPECT_TRUE(d.ended);
  EXPECT_EQ(d.ended_pages, 1);
}

// Each word is drawn with a blank after it, so an empty paragraph comes out as a single blank.
TEST(PrintText, CrLfEndsALineAndAParagraphLeavesAnEmptyOne) {
  FakeDevice d(220, 2000);
  ASSERT_TRUE(PrintTextOn(d, "one two\r\nthree\r\n\r\nfour", "x"));
  EXPECT_EQ(Texts(d), (std::vector<std::string>{"one two ", "three ", " ", "four "}));
}

TEST(PrintText, PagesBreakAtNineTenthsOfTheHeight) {
  // Height 300 - 20 = 280 -> page limit 252 - 24 = 228: lines at 24..216.
  FakeDevice d(220, 300);
  std::string text;
  for (int i = 0; i < 12; ++i) text += "word\r\n";
  ASSERT_TRUE(PrintTextOn(d, text, "x"));
  // Nine lines end at 216; a tenth at 240 would pass 228, so three of the twelve go to page two.
  // The last CR/LF adds no line of its own.
  ASSERT_EQ(d.pages.size(), 2u);
  EXPECT_EQ(d.pages[0].size(), 9u);
  EXPECT_EQ(d.pages[0].back().y, 216);
  EXPECT_EQ(d.pages[1].size(), 3u);
  EXPECT_EQ(d.pages[1][0].y, 24);
  EXPECT_EQ(d.ended_pages, 2);
}

// Forty W's are 1200 units against a limit of 180. The word gets a line to itself, uncut, and the
// words around it keep theirs.
TEST(PrintText, AWordWiderThanALineStillEnds) {
  FakeDevice d(220, 2000);
  std::string wide(40, 'W');
  ASSERT_TRUE(PrintTextOn(d, "a " + wide + " b", "x"));
  EXPECT_EQ(Texts(d), (std::vector<std::string>{"a ", wide + " ", "b "}));
  FakeDevice empty(220, 2000);
  ASSERT_TRUE(PrintTextOn(empty, "", "x"));
  // Empty text still starts a page and draws one empty line.
  EXPECT_EQ(Texts(empty), (std::vector<std::string>{""}));
}

TEST(PrintText, CancelledPrintDialogPrintsNothing) {
  ui::ScriptedBackend dialogs;
  // No printer is set yet, which stands for a cancelled dialog.
  EXPECT_FALSE(PrintText(dialogs, "text", "doc"));
  FakeDevice* seen = nullptr;
  dialogs.printer = [&] {
    auto d = std::make_unique<FakeDevice>(220, 2000);
    seen = d.get();
    return d;
  };
  EXPECT_TRUE(PrintText(dialogs, "text", "doc"));
  (void)seen;
}

TEST(PrintHelpers, StringWidthTokensAndMulDiv) {
  std::array<int, 256> w{};
  // The index goes through unsigned char because a plain char may be signed, and \xE4 would then
  // be negative.
  w[static_cast<unsigned char>('\xE4')] = 7;
  w['a'] = 2;
  // 2 + 7 + 2 = 11. The literal is split because the second "a" would otherwise be read as another
  // hex digit of the escape.
  EXPECT_EQ(GetStringWidth("a\xE4" "a", w), 11);
  std::string_view text = "  one  two\nthree ";
  // Carries the place in the text from one call to the next; leading, doubled and trailing
  // separators give no empty tokens.
  size_t pos = 0;
  std::string_view tok;
  std::vector<std::string> toks;
  while (NextToken(text, &pos, " \n", &tok)) toks.emplace_back(tok);
  EXPECT_EQ(toks, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(MulDiv(12, 96, 72), 16);
  EXPECT_EQ(MulDiv(12, 100, 72), 17);  // 16.67 rounds up
  // A zero divisor is answered with -1, not a division.
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(BusyAnimation, SwingsAcrossTheBar) {
  // Bar 0..220: centre 110, amplitude 100.
  EXPECT_EQ(BusyBlock(0, 220, 0), std::make_pair(100, 120));
  // The time counts in thousandths of a radian: 1571 is about a quarter turn, so the centre is 110
  // + 100 = 210 and the block 200 to 220. The bounds leave a unit for rounding.
  auto right = BusyBlock(0, 220, 1571);  // sin = 1
  EXPECT_GE(right.first, 199);
  EXPECT_LE(right.second, 220);
  EXPECT_EQ(right.second - right.first, 20);
  auto left = BusyBlock(0, 220, 4712);   // sin = -1
  EXPECT_EQ(left, std::make_pair(0, 20));
  EXPECT_FLOAT_EQ(Sine(0.5f), std::sin(0.5f));
}

}  // namespace
