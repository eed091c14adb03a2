// Walks the focus tables of the shipped screen files (the staged menu,
// briefing, in-game and result pages): a player with only keys or a pad
// reaches every button, checkbox, slider, enumerator and key field of a page
// from its first element, and from each of them gets back to where the page
// began, so its way out is never out of reach.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

namespace {

namespace fs = std::filesystem;

struct Page {
  std::string file, name, initial;
  std::set<std::string> controls;  // the elements a player acts on
  std::set<std::string> named;     // every element of the page
  // Target of each direction (up, down, left, right) per item name.
  std::map<std::string, std::vector<std::string>> items;
};

const char* Text(const TiXmlElement* e) { return e && e->GetText() ? e->GetText() : ""; }

void Collect(const TiXmlElement* element, Page& page) {
  for (const TiXmlElement* child = element->FirstChildElement("element"); child;
       child = child->NextSiblingElement("element")) {
    const std::string type = child->Attribute("type") ? child->Attribute("type") : "";
    const std::string name = child->Attribute("name") ? child->Attribute("name") : "";
    if (!name.empty()) page.named.insert(name);
    if (!name.empty() &&
        (type == "button" || type == "checkbox" || type == "slider" || type == "enumerator" || type == "inputassoc"))
      page.controls.insert(name);
    Collect(child, page);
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
