/*
 * Checks the count of how deeply XML elements nest, first on small hand-written texts, then with
 * generated ones at the limit and past it.
 */
#include "platform/base/xml_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string Nested(size_t levels) {
  std::string text;
  for (size_t i = 0; i < levels; ++i) text += "<a>";
  for (size_t i = 0; i < levels; ++i) text += "</a>";
  return text;
}
}  // namespace

TEST(XmlNesting, CountsOpenElementsOnly) {
  struct Case {
    const char* text;
    size_t depth;
  };
  // A self-closing tag adds no level, so <c/> inside two open elements leaves the depth at 2. A >
  // or / inside a quoted attribute value does not end its tag.
  const Case cases[] = {
      {"", 0},
      {"plain text", 0},
      {"<a/>", 0},
      {"<a />", 0},
      {"<a></a><b></b>", 1},
      {"<a><b><c/></b></a>", 2},
      {"<?xml version=\"1.0\"?><a><b>x</b></a>", 2},
      {"<!-- <a><b><c> --><a/>", 0},
      {"<a><![CDATA[<b><c><d>]]></a>", 1},
      {"<!DOCTYPE a><a></a>", 1},
      {"<a title=\"x>y/\"><b t='<c>'/></a>", 1},
      {"<a><b><c>", 3},  // never closed: still open
      {"<a", 1},
      {"</a></a><b></b>", 1},  // stray end tags do not go below zero
  };
  for (const Case& c : cases) EXPECT_EQ(xml_nesting::Depth(c.text), c.depth) << c.text;
}

TEST(XmlNesting, StopsCountingPastTheLimit) {
  EXPECT_TRUE(xml_nesting::Within(Nested(xml_nesting::kMaxDepth)));
  EXPECT_FALSE(xml_nesting::Within(Nested(xml_nesting::kMaxDepth + 1)));
  EXPECT_EQ(xml_nesting::Depth(Nested(3), 2), 3u);
  // The file that crashed the updater: 350 KB of open tags.
  std::string flood;
  for (int i = 0; i < 350 * 1024 / 3; ++i) flood += "<a>";
  // The flood opens 119466 elements, yet the count ends one past the default limit, so that result
  // means "at least this deep", not the real depth.
  EXPECT_EQ(xml_nesting::Depth(flood), xml_nesting::kMaxDepth + 1);
}
