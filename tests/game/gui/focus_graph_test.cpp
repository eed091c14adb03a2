// Walks the focus tables of the shipped screen files (the staged menu,
// briefing, in-game and result pages): a player with only keys or a pad
// reaches every button, checkbox, slider, enumerator and key field of a page
// from its first element, and from each of them gets back to where the page
// began, so its way out is never out of reach.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

namespace {

namespace fs = std::filesystem;

// Where an element lies on the screen.
struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  double CentreX() const { return x + width / 2; }
  double CentreY() const { return y + height / 2; }
};

struct Page {
  std::string file, name, initial;
  std::set<std::string> controls;    // the elements a player acts on
  std::set<std::string> named;       // every element of the page
  std::map<std::string, Box> boxes;  // the named elements whose place the file gives
  // Target of each direction (up, down, left, right) per item name.
  std::map<std::string, std::vector<std::string>> items;
};

const char* Text(const TiXmlElement* e) { return e && e->GetText() ? e->GetText() : ""; }

// The rectangle of an element's "relativerect" moved by its parent's place.
bool ReadBox(const TiXmlElement* element, double parentX, double parentY, Box& box) {
  const TiXmlElement* rect = element ? element->FirstChildElement("relativerect") : nullptr;
  if (!rect) return false;
  box.x = parentX + std::atof(Text(rect->FirstChildElement("x")));
  box.y = parentY + std::atof(Text(rect->FirstChildElement("y")));
  box.width = std::atof(Text(rect->FirstChildElement("width")));
  box.height = std::atof(Text(rect->FirstChildElement("height")));
  return true;
}

void Collect(const TiXmlElement* element, Page& page, double x = 0, double y = 0) {
  for (const TiXmlElement* child = element->FirstChildElement("element"); child;
       child = child->NextSiblingElement("element")) {
    const std::string type = child->Attribute("type") ? child->Attribute("type") : "";
    const std::string name = child->Attribute("name") ? child->Attribute("name") : "";
    if (!name.empty()) page.named.insert(name);
    if (!name.empty() &&
        (type == "button" || type == "checkbox" || type == "slider" || type == "enumerator" || type == "inputassoc"))
      page.controls.insert(name);
    // A button has no rectangle of its own: its pictures lie where its
    // parent's origin puts them.
    Box box;
    const bool placed =
        type == "button" ? ReadBox(child->FirstChildElement("normal"), x, y, box) : ReadBox(child, x, y, box);
    if (placed && !name.empty()) page.boxes.emplace(name, box);
    Collect(child, page, type == "button" || !placed ? x : box.x, type == "button" || !placed ? y : box.y);
  }
}

std::vector<Page> ReadPages(const fs::path& file) {
  std::vector<Page> pages;
  TiXmlDocument doc;
  if (!doc.LoadFile(file.string().c_str())) {
    ADD_FAILURE() << "cannot read " << file;
    return pages;
  }
  const TiXmlElement* gui = doc.FirstChildElement("gui");
  for (const TiXmlElement* e = gui ? gui->FirstChildElement("element") : nullptr; e;
       e = e->NextSiblingElement("element")) {
    Page page;
    page.file = file.filename().string();
    page.name = e->Attribute("name") ? e->Attribute("name") : "";
    Collect(e, page);
    if (const TiXmlElement* focus = e->FirstChildElement("focus")) {
      page.initial = Text(focus->FirstChildElement("initial"));
      for (const TiXmlElement* item = focus->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
        std::vector<std::string> targets;
        for (const char* d : {"up", "down", "left", "right"}) targets.push_back(Text(item->FirstChildElement(d)));
        // The first item of a name is the one navigation reads.
        page.items.emplace(item->Attribute("name") ? item->Attribute("name") : "", targets);
      }
    }
    pages.push_back(page);
  }
  return pages;
}

// The element a target leads to: a command target names it after its ':'.
std::string Destination(const std::string& target) {
  if (target.empty() || target[0] != '!') return target;
  const auto colon = target.find(':');
  return colon == std::string::npos ? std::string() : target.substr(colon + 1);
}

std::set<std::string> Reachable(const Page& page, const std::string& from) {
  std::set<std::string> seen{from};
  std::vector<std::string> todo{from};
  while (!todo.empty()) {
    const std::string at = todo.back();
    todo.pop_back();
    const auto item = page.items.find(at);
    if (item == page.items.end()) continue;
    for (const std::string& target : item->second) {
      const std::string next = Destination(target);
      if (!next.empty() && seen.insert(next).second) todo.push_back(next);
    }
  }
  return seen;
}

std::vector<Page> ShippedPages() {
  const fs::path screens = fs::path(VELMORA_STAGE_DIR) / "gfx/screens";
  std::vector<fs::path> files = {screens / "menu/screen.xml", screens / "menu/briefing.xml",
                                 screens / "ingame/screen.xml"};
  for (const auto& entry : fs::directory_iterator(screens / "results"))
    if (entry.path().extension() == ".xml") files.push_back(entry.path());
  std::vector<Page> pages;
  for (const fs::path& f : files)
    for (Page& p : ReadPages(f)) pages.push_back(std::move(p));
  return pages;
}

}  // namespace

TEST(ShippedFocusTables, EveryControlIsReachedFromTheFirstAndLeadsBack) {
  const std::vector<Page> pages = ShippedPages();
  // The pages whose keyboard reach the issue is about must be among them.
  std::set<std::string> names;
  for (const Page& p : pages) names.insert(p.name);
  for (const char* required : {"optionsVideo", "optionsAudio", "optionsControl", "options", "loadgame", "startName",
                               "SaveGameName", "menu", "mainmenu"})
    EXPECT_TRUE(names.count(required)) << required;

  for (const Page& page : pages) {
    // The mission map's table is built from the campaign when the menu
    // starts (its countries); the HUD takes no focus.
    if (page.name == "startMission" || page.controls.empty()) continue;
    SCOPED_TRACE(page.file + ": " + page.name);
    ASSERT_TRUE(page.controls.count(page.initial)) << "first element " << page.initial;
    const std::set<std::string> fromFirst = Reachable(page, page.initial);
    for (const std::string& control : page.controls) {
      EXPECT_TRUE(fromFirst.count(control)) << control << " cannot be reached";
      EXPECT_TRUE(Reachable(page, control).count(page.initial)) << control << " leads nowhere back";
    }
    for (const auto& [name, targets] : page.items) {
      EXPECT_TRUE(page.named.count(name)) << "item for a missing " << name;
      for (const std::string& target : targets) {
        if (!Destination(target).empty()) {
          EXPECT_TRUE(page.named.count(Destination(target))) << name << " leads to a missing " << target;
        }
      }
    }
  }
}

// Left and right go the way the keys point among the controls of one row:
// left to a control further left, right to one further right, and only
// from the row's end round to its other end. (The load page's Left from
// Load went to Back, past Delete between them.)
TEST(ShippedFocusTables, LeftAndRightFollowTheRowOnTheScreen) {
  int rowsSeen = 0;
  for (const Page& page : ShippedPages()) {
    if (page.name == "startMission") continue;
    for (const auto& [name, targets] : page.items) {
      const auto from = page.boxes.find(name);
      if (from == page.boxes.end()) continue;
      const Box& a = from->second;
      const auto sameRow = [&](const Box& b) {
        return std::abs(a.CentreY() - b.CentreY()) < std::max(a.height, b.height) / 2;
      };
      // The controls of the row on either side of this one; lists and
      // sliders beside a row keep left and right to themselves and are no
      // part of it.
      const auto inRow = [&](const std::string& other, const Box& b) {
        return other != name && page.controls.count(other) && other.rfind("enum", 0) != 0 &&
               other.rfind("sld", 0) != 0 && sameRow(b);
      };
      bool anyLeft = false, anyRight = false;
      for (const auto& [other, b] : page.boxes) {
        if (!inRow(other, b)) continue;
        anyLeft |= b.CentreX() < a.CentreX();
        anyRight |= b.CentreX() > a.CentreX();
      }
      for (int direction : {2, 3}) {
        const std::string& target = targets[static_cast<size_t>(direction)];
        const auto to = target.empty() || target[0] == '!' ? page.boxes.end() : page.boxes.find(target);
        if (to == page.boxes.end() || !sameRow(to->second)) continue;
        ++rowsSeen;
        const bool left = direction == 2;
        const bool onward = left ? to->second.CentreX() < a.CentreX() : to->second.CentreX() > a.CentreX();
        const bool atEnd = left ? !anyLeft : !anyRight;
        EXPECT_TRUE(onward || atEnd) << page.file << ": " << page.name << ": " << (left ? "left" : "right") << " of "
                                     << name << " leads back to " << target;
        // Passing a control on the way: the nearest one on that side.
        if (!onward) continue;
        for (const auto& [other, b] : page.boxes) {
          if (other == target || !inRow(other, b)) continue;
          const bool between = left ? b.CentreX() < a.CentreX() && b.CentreX() > to->second.CentreX()
                                    : b.CentreX() > a.CentreX() && b.CentreX() < to->second.CentreX();
          EXPECT_FALSE(between) << page.file << ": " << page.name << ": " << (left ? "left" : "right") << " of " << name
                                << " passes over " << other << " to " << target;
        }
      }
    }
  }
  EXPECT_GT(rowsSeen, 20) << "the rows of the pages were not found";
}

// Lists and sliders change with left and right while they hold the focus; a
// page that sends those keys elsewhere would leave them unchangeable.
TEST(ShippedFocusTables, ListsAndSlidersKeepLeftAndRight) {
  for (const Page& page : ShippedPages()) {
    for (const auto& [name, targets] : page.items) {
      if (name.rfind("enum", 0) != 0 && name.rfind("sld", 0) != 0) continue;
      EXPECT_TRUE(targets[2].empty() && targets[3].empty()) << page.name << ": " << name;
    }
  }
}

// The options pages share one row of tabs above their first row: Up from
// the page's first control goes to that page's own tab on each of them, so
// a keyboard player looking for the other pages finds the tabs the same
// way from any of them (the Controls page's went down to Apply).
TEST(ShippedFocusTables, UpFromTheFirstRowOfEachOptionsPageReachesItsTabs) {
  const std::vector<Page> pages = ShippedPages();
  for (const char* tab : {"Video", "Audio", "Control"}) {
    const std::string name = std::string("options") + tab;
    SCOPED_TRACE(name);
    const auto page = std::find_if(pages.begin(), pages.end(), [&](const Page& p) { return p.name == name; });
    ASSERT_NE(page, pages.end());
    const auto item = page->items.find(page->initial);
    ASSERT_NE(item, page->items.end());
    EXPECT_EQ(item->second[0], std::string("btnOptions") + tab + "To" + tab);
  }
}
