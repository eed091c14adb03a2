#include <gtest/gtest.h>

#include <string>

#include "platform/base/case_fold.h"
#include "platform/base/path_text.h"

TEST(CaseFold, AsciiFoldsTheWholeAlphabetAndNothingElse) {
  for (int c = 0; c < 256; ++c) {
    const bool upper = c >= 'A' && c <= 'Z';
    EXPECT_EQ(case_fold::AsciiLower(static_cast<unsigned char>(c)), upper ? c + 32 : c) << c;
  }
  EXPECT_EQ(case_fold::AsciiLower("DATA\\Sky.PNG \xC4Z"), "data\\sky.png \xC4z");
}

TEST(CaseFold, Cp1252FoldsItsCapitals) {
  struct Case {
    unsigned char in, out;
  };
  const Case cases[] = {
      {'Q', 'q'},   {'q', 'q'},   {'@', '@'},   {'[', '['},   {0xC0, 0xE0}, {0xC4, 0xE4},
      {0xDE, 0xFE}, {0xD7, 0xD7}, {0xDF, 0xDF}, {0xF7, 0xF7}, {0x8A, 0x9A}, {0x8C, 0x9C},
      {0x8E, 0x9E}, {0x9F, 0xFF}, {0x9A, 0x9A}, {0xBF, 0xBF}, {0x80, 0x80},
  };
  for (const Case& c : cases) EXPECT_EQ(case_fold::Cp1252Lower(c.in), c.out) << int(c.in);
}

TEST(CaseFold, Cp1252CompareOrdersByFoldedBytes) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"ABC", "abc", 0},      {"\xC4rger", "\xE4RGER", 0},
      {"abc", "abd", -1},     {"ab", "abc", -1},
      {"abc", "ab", 1},       {"", "", 0},
      {"Z", "a", 1},          {"\x8A", "\x9A", 0},
      {"a\xD7", "a\xF7", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(case_fold::CompareCp1252NoCase(c.a, c.b), c.order) << c.a << " " << c.b;
}

TEST(PathText, BackslashesBecomeSlashes) {
  EXPECT_EQ(path_text::ToSlashes("a\\b/c\\\\d"), "a/b/c//d");
  EXPECT_EQ(path_text::ToSlashes(""), "");
  char buffer[] = "\\data\\Gfx\\x.png";
  path_text::ToSlashesInPlace(buffer);
  EXPECT_STREQ(buffer, "/data/Gfx/x.png");
  path_text::ToSlashesInPlace(nullptr);
}

// A path by its text alone: what ".." takes back, and where it stops. A
// name that climbs past the top stays at "/", as the host does; a folder
// is within itself and "/" holds every absolute path.
TEST(PathText, NormaliseTakesBackEachComponentAndStopsAtTheTop) {
  const struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/", "/"},
      {"//a//./b/", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/./../b", "/b"},
      {"/a/..", "/"},        // a root-level folder climbs to the top
      {"/a/../../..", "/"},  // and past it
      {"/..", "/"},
      {"/../..", "/"},
      {"/../a", "/a"},  // past the top, then down again
      {"/a/b/../../../../c/d", "/c/d"},
      {"/a/...", "/a/..."},  // three dots name a file
      {"/a/..b/c", "/a/..b/c"},
      {"/a/..b/c..", "/a/..b/c.."},  // dots inside a component are text
      {"/a/b/..", "/a"},
      {"/../../etc/x", "/etc/x"},
      {"/a/bc/../b/./d/", "/a/b/d"},
      {"", "/"},
      {"a/b", "/a/b"},  // taken from the top
  };
  for (const Case& c : cases) EXPECT_EQ(path_text::Normalise(c.in), c.out) << c.in;
}

TEST(PathText, IsWithinComparesWholeComponents) {
  const struct Case {
    const char* path;
    const char* folder;
    bool within;
  } cases[] = {
      {"/a/b", "/a/b", true}, {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false}, {"/a", "/a/b", false},
      {"/", "/", true},       {"/a", "/", true},        {"/", "/a", false},       {"", "/", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(path_text::IsWithin(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}
