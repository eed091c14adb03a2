// The staged demo campaign as a whole: every class a map can place is placed
// by some mission of it, both helicopters are flown, and every map is a long
// strip the camera follows along, with nothing of the mission where the
// window of shown tiles never reaches and no enemy within it while the
// helicopter waits on its start platform. Read from the staged mission files
// and the terrain descriptions their maps are built from; no game runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/entities/entity_classes.h"
#include "game/world/custom_terrain.h"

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

// What a terrain description makes of the strip: its bounds, its samples
// and tiles, and the placed objects that have a class.
struct StripMap {
  float min[2] = {0, 0}, max[2] = {0, 0};
  int samples[2] = {0, 0};
  int quads = 0;
  struct Object {
    std::string cls;
    float x = 0, y = 0;
  };
  std::vector<Object> objects;
};

void ReadStripMap(const fs::path& description, StripMap& map, int depth = 0) {
  ASSERT_LT(depth, 8) << "includes nest too deep at " << description;
  std::ifstream in(description);
  ASSERT_TRUE(in) << description;
  std::string line;
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    if (key == "include") {
      std::string name;
      words >> name;
      ReadStripMap(description.parent_path() / name, map, depth + 1);
    } else if (key == "bounds") {
      float minZ = 0, maxZ = 0;
      words >> map.min[0] >> map.min[1] >> minZ >> map.max[0] >> map.max[1] >> maxZ;
    } else if (key == "samples") {
      words >> map.samples[0];
      if (!(words >> map.samples[1])) map.samples[1] = map.samples[0];
    } else if (key == "quads") {
      words >> map.quads;
    } else if (key == "object") {
      StripMap::Object o;
      std::string model;
      if (words >> model >> o.cls >> o.x >> o.y && o.cls != "-") map.objects.push_back(o);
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

// The camera follows the helicopter along y, but keeps 5000 from either end
// of the world; the tiles shown (and the objects on them realised) are a
// window around the camera's tile row. A mission's object beyond what that
// window ever reaches never takes part. An enemy inside the window of a
// camera over the start platform would fire on the helicopter before it
// has taken off.
TEST(CampaignCoverage, EveryMapIsALongStripWhoseObjectsTheCameraReachesAndWhoseStartIsOutOfTheEnemiesReach) {
  std::map<std::string, bool> mapsRead;
  for (const Mission& m : StagedCampaign()) {
    if (m.map.empty() || mapsRead[m.map]) continue;
    mapsRead[m.map] = true;
    SCOPED_TRACE(m.map);
    StripMap map;
    ReadStripMap(fs::path(VELMORA_SOURCE_DIR) / "data/terraindesc" / (m.map + ".txt"), map);
    ASSERT_GT(map.quads, 0);
    const float length = map.max[1] - map.min[1];
    EXPECT_GE(length, 40000.0f);

    const int tilesX = (map.samples[0] - 1) / map.quads, tilesY = (map.samples[1] - 1) / map.quads;
    ASSERT_GT(tilesX, 0);
    ASSERT_GT(tilesY, 0);
    const float tileWidth = (map.max[0] - map.min[0]) / static_cast<float>(tilesX);
    const float tileDepth = length / static_cast<float>(tilesY);
    auto tileRow = [&](float y) { return static_cast<int>(std::floor((y - map.min[1]) / tileDepth)); };
    auto tileColumn = [&](float x) { return static_cast<int>(std::floor((x - map.min[0]) / tileWidth)); };
    // The window around a camera over tile row `row`.
    auto shown = [&](int row, const StripMap::Object& o) {
      int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
      cCustomTerrain::GetVisibleWindow(tilesX, row, &x0, &x1, &y0, &y1);
      const int column = tileColumn(o.x), oRow = tileRow(o.y);
      return column >= x0 && column <= x1 && oRow >= y0 && oRow <= y1;
    };
    const float limit = length / 2.0f - 5000.0f;
    const float middle = (map.min[1] + map.max[1]) / 2.0f;
    const int firstRow = tileRow(middle - limit), lastRow = tileRow(middle + limit);

    const StripMap::Object* start = nullptr;
    for (const StripMap::Object& o : map.objects)
      if (o.cls == "cStartPlatformEntity") start = &o;
    ASSERT_NE(start, nullptr) << "no start platform";

    for (const StripMap::Object& o : map.objects) {
      bool reached = false;
      for (int row = firstRow; row <= lastRow && !reached; ++row) reached = shown(row, o);
      EXPECT_TRUE(reached) << o.cls << " at " << o.x << ", " << o.y << " is never shown";
      if (o.cls.rfind("cEnemy", 0) == 0) {
        EXPECT_FALSE(shown(tileRow(start->y), o)) << o.cls << " at " << o.y << " is shown over the start platform";
      }
    }
  }
}
