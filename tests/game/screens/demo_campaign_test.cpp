// The demo campaign as the build stages it: every mission file loads whole,
// names a map, pictures and follow missions that exist, the chain from the
// first missions reaches them all, and together they use what a campaign
// is meant to show (both helicopters, a second submission, a rescue
// quota, ground fog, a night, a return home).
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/screens/mission_description.h"

namespace fs = std::filesystem;

namespace {

// Loads each .xml file of the staged campaign folder into a map keyed by file name. Follow
// missions are looked up by that same name, extension included. gtest builds a new fixture for
// each test, so the files are read again every time and no test sees another's changes.
class DemoCampaign : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(Stage() / "campaign")) {
      if (entry.path().extension() != ".xml") continue;
      auto mission = std::make_unique<cMissionDescription>(entry.path().string().c_str());
      missions[entry.path().filename().string()] = std::move(mission);
    }
  }
  static fs::path Stage() { return VELMORA_STAGE_DIR; }

  std::map<std::string, std::unique_ptr<cMissionDescription>> missions;
};

TEST_F(DemoCampaign, EveryMissionLoadsAndNamesFilesThatExist) {
  ASSERT_GE(missions.size(), 4u);
  std::set<std::string> maps;
  for (const auto& [file, m] : missions) {
    SCOPED_TRACE(file);
    // An ASSERT leaves the whole test, so the first mission that failed to load ends it and later
    // files go unchecked. The checks below read the mission's fields and would mean nothing for an
    // empty one.
    ASSERT_FALSE(m->IsEmpty());
    EXPECT_TRUE(fs::exists(Stage() / "gfx/terrain" / (std::string(m->m_szMap) + ".PCTerrain"))) << m->m_szMap;
    maps.insert(m->m_szMap);
    EXPECT_TRUE(fs::exists(Stage() / "campaign" / (std::string(m->m_szImage) + ".def"))) << m->m_szImage;
    EXPECT_TRUE(fs::exists(Stage() / "gfx/terrain/sky" / m->m_szSkyBackground)) << m->m_szSkyBackground;
    for (int layer = 0; layer < m->m_iLayerCount; ++layer) {
      for (int p = 0; p < m->m_iLayerWidth; ++p) {
        const char* picture = m->m_szLayerPictures[layer][p];
        // An empty string marks an unused slot, for layer pictures as for submission names and
        // follow missions, and is skipped instead of being looked up as a file.
        if (picture[0]) {
          EXPECT_TRUE(fs::exists(Stage() / "gfx/terrain/sky" / picture)) << picture;
        }
      }
    }
    for (const cSubMission& sub : m->m_SubMissions) {
      if (sub.m_szName[0]) {
        EXPECT_TRUE(fs::exists(Stage() / "gfx/helicopter" / (std::string(sub.m_szHelicopter) + ".v3o")));
      }
    }
    for (const auto& follow : m->m_szFollowMissions) {
      if (follow[0]) {
        EXPECT_EQ(missions.count(follow), 1u) << follow;
      }
    }
    EXPECT_TRUE(fs::exists(Stage() / "gfx/screens/menu/countries" / (std::string(m->m_szCountry) + ".xml")))
        << m->m_szCountry;
  }
  EXPECT_GE(maps.size(), 4u) << "each mission has a map of its own";
}

// Walks the follow missions as a graph, starting from the files that end in "_start.xml", and then
// requires every loaded mission to have been visited.
TEST_F(DemoCampaign, TheFirstMissionsOpenTheRestOneAfterAnother) {
  std::set<std::string> reached;
  std::vector<std::string> open;
  // The suffix has 10 characters, so the size check asks for a name in front of it.
  for (const auto& [file, m] : missions)
    if (file.size() > 10 && file.ends_with("_start.xml")) open.push_back(file);
  ASSERT_FALSE(open.empty());
  while (!open.empty()) {
    const std::string file = open.back();
    open.pop_back();
    // Skipping files already reached ends the walk when missions lead back to each other. Names
    // that were not loaded are skipped too, because missions[file] would insert a null pointer and
    // then follow it.
    if (!reached.insert(file).second || !missions.count(file)) continue;
    for (const auto& follow : missions[file]->m_szFollowMissions)
      if (follow[0]) open.push_back(follow);
  }
  for (const auto& [file, m] : missions) EXPECT_EQ(reached.count(file), 1u) << file << " is never opened";
}

TEST_F(DemoCampaign, TogetherTheMissionsShowWhatACampaignHas) {
  std::set<std::string> helicopters;
  bool second = false, quota = false, night = false, home = false, fog = false;
  for (const auto& [file, m] : missions) {
    // Ground fog goes where it veils no hostage the player has to find.
    bool hostages = false;
    for (const cSubMission& sub : m->m_SubMissions) hostages = hostages || sub.m_fRescue > 0.0f;
    // The hostage check covers all submissions of the mission, so one with a rescue quota anywhere
    // does not count as the foggy one.
    fog = fog || (m->m_fGroundFog >= 1.0f && !hostages);
    for (int s = 0; s < MISSION_SUBMISSIONS; ++s) {
      const cSubMission& sub = m->m_SubMissions[s];
      if (!sub.m_szName[0]) continue;
      second = second || s == 1;
      helicopters.insert(sub.m_szHelicopter);
      quota = quota || sub.m_fRescue > 0.0f;
      home = home || sub.m_Tags[0];
      const int start = sub.m_DayStart.m_Hours.Get(), end = sub.m_DayEnd.m_Hours.Get();
      // Only whole hours are compared. A start at 22 counts, and so does a mission from 18 to 3 by
      // its end; one from 8 to 17 does not.
      night = night || start >= 21 || end <= 4;
    }
  }
  // The sets must be equal, so a third helicopter type fails this as surely as a missing one.
  EXPECT_EQ(helicopters, (std::set<std::string>{"huey", "blackhawk"}));
  EXPECT_TRUE(second) << "a mission with a second submission";
  EXPECT_TRUE(quota) << "a rescue quota";
  EXPECT_TRUE(night) << "a night mission";
  EXPECT_TRUE(home) << "a return home";
  EXPECT_TRUE(fog) << "ground fog, over a mission without hostages";
}

}  // namespace
