// The staged demo campaign as a whole: every class a map can place is placed
// by some mission of it, and both helicopters are flown. Read from the
// staged mission files and the terrain descriptions their maps are built
// from; no game runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/entities/entity_classes.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The classes of the placed objects of a terrain description, its included
// descriptions with it; "-" (a plain decoration) is no class.
void PlacedClasses(const fs::path& description, std::set<std::string>& out, int depth = 0) {
  ASSERT_LT(depth, 8) << "includes nest too deep at " << description;
  std::ifstream in(description);
  ASSERT_TRUE(in) << description;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, model, cls;
    if (!(words >> key)) continue;
    if (key == "include") {
      std::string name;
      words >> name;
      PlacedClasses(description.parent_path() / name, out, depth + 1);
    } else if ((key == "object" || key == "scatter") && words >> model >> cls && cls != "-") {
      out.insert(cls);
    }
  }
}

struct Mission {
  std::string file, map;
  std::vector<std::string> helicopters;
};

std::vector<Mission> StagedCampaign() {
  std::vector<Mission> missions;
  for (const auto& entry : fs::directory_iterator(fs::path(VELMORA_STAGE_DIR) / "campaign")) {
    if (entry.path().extension() != ".xml") continue;
    const std::string text = Slurp(entry.path());
    Mission m;
    m.file = entry.path().filename().string();
    std::smatch match;
    if (std::regex_search(text, match, std::regex("<map>\\s*([^<\\s]+)\\s*</map>"))) m.map = match[1];
    const std::regex helicopter("<helicopter>\\s*([^<\\s]+)\\s*</helicopter>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), helicopter); it != std::sregex_iterator(); ++it)
      m.helicopters.push_back((*it)[1]);
    missions.push_back(m);
  }
  std::sort(missions.begin(), missions.end(), [](const Mission& a, const Mission& b) { return a.file < b.file; });
  return missions;
}

// Classes no map places: the game makes them itself (the player's
// helicopter, its winch and rockets, the enemies' rockets, a bridge's
// falling parts) or they are only bases of the others.
const std::set<std::string> kMadeByTheGame = {
    "VisBindEntity_cl",    "cBaseEnemyEntity",        "cRocketEntity",           "cBridgePartEntity",
    "cCableWinchEntity",   "cHelicopterRocketEntity", "cPlayerHelicopterEntity", "DecorationEntity_cl",
};

}  // namespace

TEST(CampaignCoverage, EveryMissionHasAStagedMapAndAHelicopterPerSubmission) {
  const std::vector<Mission> missions = StagedCampaign();
  ASSERT_GE(missions.size(), 4u);
  for (const Mission& m : missions) {
    SCOPED_TRACE(m.file);
    ASSERT_FALSE(m.map.empty());
    EXPECT_TRUE(fs::exists(fs::path(VELMORA_STAGE_DIR) / "gfx/terrain" / (m.map + ".PCTerrain")));
    EXPECT_TRUE(fs::exists(fs::path(VELMORA_SOURCE_DIR) / "data/terraindesc" / (m.map + ".txt")));
    EXPECT_FALSE(m.helicopters.empty());
    for (const std::string& h : m.helicopters)
      EXPECT_TRUE(fs::exists(fs::path(VELMORA_STAGE_DIR) / "gfx/helicopter" / (h + ".v3o"))) << h;
  }
}

TEST(CampaignCoverage, TheCampaignPlacesEveryPlaceableClassAndFliesBothHelicopters) {
  std::set<std::string> placed;
  std::set<std::string> flown;
  std::map<std::string, bool> mapsRead;
  for (const Mission& m : StagedCampaign()) {
    flown.insert(m.helicopters.begin(), m.helicopters.end());
    if (m.map.empty() || mapsRead[m.map]) continue;
    mapsRead[m.map] = true;
    PlacedClasses(fs::path(VELMORA_SOURCE_DIR) / "data/terraindesc" / (m.map + ".txt"), placed);
  }

  int count = 0;
  const cEntityClassInfo* table = GetEntityClassTable(count);
  ASSERT_GT(count, 0);
  std::set<std::string> registered;
  std::vector<std::string> missing;
  for (int i = 0; i < count; ++i) {
    const std::string name = table[i].m_szName;
    registered.insert(name);
    if (!kMadeByTheGame.count(name) && !placed.count(name)) missing.push_back(name);
  }
  EXPECT_TRUE(missing.empty()) << "placed by no mission: " << ::testing::PrintToString(missing);
  for (const std::string& name : kMadeByTheGame) EXPECT_TRUE(registered.count(name)) << name << " is no class";

  // A placed class the game does not know would stand as scenery only.
  std::vector<std::string> unknown;
  for (const std::string& cls : placed)
    if (!registered.count(cls)) unknown.push_back(cls);
  EXPECT_TRUE(unknown.empty()) << "not registered: " << ::testing::PrintToString(unknown);

  EXPECT_EQ(flown, (std::set<std::string>{"blackhawk", "huey"}));
}
