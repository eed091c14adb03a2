#include "platform/base/aside_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using aside_name::Placing;

// The first free numbered name is taken; names in use are passed over and
// never offered twice; a failure ends the search.
TEST(AsideName, TheFirstFreeNumberedNameIsUsedAndNoneIsReplaced) {
  struct Case {
    const char* name;
    std::set<std::string> taken;
    std::string failsAt;  // a name whose placing fails
    std::string expected;
  };
  const Case cases[] = {
      {"no copy yet", {}, "", "options.dat.bad"},
      {"one copy", {"options.dat.bad"}, "", "options.dat.bad.1"},
      {"two copies", {"options.dat.bad", "options.dat.bad.1"}, "", "options.dat.bad.2"},
      {"a gap is filled", {"options.dat.bad", "options.dat.bad.2"}, "", "options.dat.bad.1"},
      {"the move fails", {"options.dat.bad"}, "options.dat.bad.1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> offered;
    const std::string placed = aside_name::PlaceAside("options.dat", [&](const std::string& name) {
      offered.push_back(name);
      if (name == c.failsAt) return Placing::kFailed;
      return c.taken.count(name) ? Placing::kTaken : Placing::kPlaced;
    });
    EXPECT_EQ(placed, c.expected);
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()).size(), offered.size());
  }

  // Every name taken: the search ends, with nothing placed.
  int offers = 0;
  EXPECT_EQ(aside_name::PlaceAside("controls.map",
                                   [&](const std::string&) {
                                     ++offers;
                                     return Placing::kTaken;
                                   }),
            "");
  EXPECT_EQ(offers, aside_name::kMaxNumber + 1);
}
