// The mission rules over plain values: the radio queue, fuel and the low
// warning, the day clock, the radar's blips, hostages and objectives, the
// result code of a mission end, convoys at bridges and the campaign entries
// a completed mission writes.
#include "game/screens/ingame_rules.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/entities/terrain_object_instance.h"
#include "game/screens/ingame_testing.h"
#include "game/screens/mission_description.h"
#include "game/screens/mission_state.h"
#include "game/screens/save_game_record.h"

using namespace IngameRules;

namespace {

// There is one pending slot, not a list, so a request either replaces it or is lost. The fields
// are set by hand to slot -1 and priority -1, which lets a priority 0 call in at the start;
// playing a message leaves the priority at 0 instead, which is why the same call fails at the end.
TEST(IngameRadio, OnlyAStrictlyHigherPriorityReplacesThePendingMessage) {
  cRadioMessages radio;
  radio.m_fPendingDelay = 0.0f;
  radio.m_iPendingSlot = -1;
  radio.m_iPendingPriority = -1;

  radio.Request(10, 1.0f, 0);  // the mission-start call on an empty queue
  EXPECT_EQ(radio.m_iPendingSlot, 10);
  radio.Request(11, 0.2f, 0);  // same priority: dropped
  EXPECT_EQ(radio.m_iPendingSlot, 10);
  radio.Request(20, 3.0f, 4);
  radio.Request(21, 0.5f, 3);  // lower: dropped
  EXPECT_EQ(radio.m_iPendingSlot, 20);
  radio.Request(22, 0.5f, 5);  // higher: replaces, delay included
  EXPECT_EQ(radio.m_iPendingSlot, 22);
  EXPECT_FLOAT_EQ(radio.m_fPendingDelay, 0.5f);

  int slot = -99;
  // The replacing message brought a delay of 0.5, so the first tick of 0.25 leaves half of it and
  // the second uses it up. The slot number is handed out only on the tick that returns true.
  EXPECT_FALSE(TickRadio(radio, 0.25f, slot));
  EXPECT_TRUE(TickRadio(radio, 0.25f, slot));
  EXPECT_EQ(slot, 22);
  EXPECT_EQ(radio.m_iPendingSlot, -1);
  EXPECT_EQ(radio.m_iPendingPriority, 0);
  EXPECT_FALSE(TickRadio(radio, 1.0f, slot));  // nothing pending: nothing plays again

  // After a message has played, priority 0 is no longer enough.
  radio.Request(12, 1.0f, 0);
  EXPECT_EQ(radio.m_iPendingSlot, -1);
  radio.Request(12, 1.0f, 1);
  EXPECT_EQ(radio.m_iPendingSlot, 12);
}

// Slot -1 can be a real request, so a pending slot of -1 alone does not mean the queue is empty.
// If TickRadio skipped it, priority 5 would stay behind and block every call of 5 or lower.
TEST(IngameRadio, ASoundThatDidNotLoadStillEmptiesTheQueue) {
  cRadioMessages radio;
  radio.m_iPendingSlot = -1;
  radio.m_iPendingPriority = -1;
  radio.Request(-1, 1.0f, 5);
  int slot = 7;
  EXPECT_FALSE(TickRadio(radio, 0.5f, slot));
  EXPECT_TRUE(TickRadio(radio, 0.5f, slot));
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(radio.m_iPendingPriority, 0);
  radio.Request(3, 1.0f, 2);  // a later, lower call gets through
  EXPECT_EQ(radio.m_iPendingSlot, 3);
}

// Fuel burns at 100/330 a second. The low mark is 100/15 = 6.67, reached after 93.33 x 3.3 = 308
// seconds. The loop runs 340 simulated seconds, ten past empty, so it also shows that the fuel
// stops at zero and that the warning does not repeat.
TEST(IngameFuel, AFullTankLasts330SecondsAndWarnsNear308) {
  double fuel = 100.0;
  bool latch = true;
  int warnings = 0;
  double warnedAt = -1, emptyAt = -1;
  const float dt = 1.0f / 60.0f;
  for (int frame = 1; frame <= 60 * 340; ++frame) {
    fuel = BurnFuel(fuel, dt);
    // The latch goes in by reference: true means armed, and the call that warns disarms it. Armour
    // is passed at its maximum, so only fuel can set off the warning here.
    if (LowWarningDue(fuel, 100.0, 5200.0, 5200.0, latch)) {
      ++warnings;
      warnedAt = frame * static_cast<double>(dt);
    }
    // The exact comparison works because BurnFuel stops at 0.0 itself; the second condition keeps
    // the first such frame only.
    if (fuel == 0.0 && emptyAt < 0) emptyAt = frame * static_cast<double>(dt);
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_NEAR(warnedAt, 308.0, 0.5);
  EXPECT_NEAR(emptyAt, 330.0, 0.5);
  EXPECT_EQ(fuel, 0.0);  // never below empty
  // The maximum does not scale the burn.
  EXPECT_DOUBLE_EQ(BurnFuel(50.0, 3.3f), 50.0 - static_cast<double>(3.3f * 100.0f / 330.0f));
}

// Fuel and armour share one latch. It is armed again only when both are above their marks, so low
// armour arriving while fuel is already low stays silent, and so does fuel recovering while armour
// is still low.
TEST(IngameFuel, TheLowWarningComesOncePerEntryIntoTheLowState) {
  struct Step {
    double fuel, armor;
    bool warns;
  };
  // Marks: fuel 100/15 = 6.67, armour 5200/15 = 346.7.
  const Step steps[] = {
      {50, 5200, false}, {6, 5200, true}, {5, 5200, false},  // low fuel, once
      {6, 300, false},                                       // armour low too: still the same low state
      {50, 300, false},                                      // fuel back, armour still low
      {50, 5200, false},                                     // both back: re-armed
      {50, 100, true},                                       // armour low now warns again
  };
  // Carried through all the steps, so each result depends on the ones before it and the table
  // cannot be reordered.
  bool latch = true;
  int i = 0;
  for (const Step& s : steps)
    EXPECT_EQ(LowWarningDue(s.fuel, 100.0, s.armor, 5200.0, latch), s.warns) << "step " << i++;
}

// The day runs from 0 to 1 and advances by the product of the last two arguments, here 10 x 0.01 =
// 0.1. So 0.95 goes to 1.05 and wraps to 0.05. Light channels below 16 are raised to 16 and higher
// ones pass unchanged.
TEST(IngameDayClock, WrapsIntoTheDayAndFloorsTheLight) {
  EXPECT_FLOAT_EQ(AdvanceDay(0.5f, 10.0f, 0.01f), 0.6f);
  EXPECT_NEAR(AdvanceDay(0.95f, 10.0f, 0.01f), 0.05f, 1e-6);
  EXPECT_EQ(AdvanceDay(0.25f, 0.0f, 0.0f), 0.25f);
  for (auto [in, out] : {std::pair{0, 16}, std::pair{15, 16}, std::pair{16, 16}, std::pair{200, 200}})
    EXPECT_EQ(FloorLightChannel(in), out);
}

class IngameRadar : public ::testing::Test {
 protected:
  // The record is owned by the fixture and only its pointer goes into the given list. Each sits in
  // its own allocation, so pointers already handed out stay valid as records grows. x is fixed at
  // 0, since the tests vary only y and z.
  cTerrainObjectInstance* Add(std::vector<cTerrainObjectInstance*>& list, float y, float z, uint32_t flags = 0) {
    records.push_back(std::make_unique<cTerrainObjectInstance>());
    cTerrainObjectInstance* r = records.back().get();
    r->SetFlags(flags);
    r->SetPosition(0, y, z);
    list.push_back(r);
    return r;
  }
  std::vector<std::unique_ptr<cTerrainObjectInstance>> records;
  std::vector<cTerrainObjectInstance*> enemies, platforms, hostages;
};

// Blips come in a fixed order: the player, 81 relief samples, then enemies, platforms and
// hostages, so the indexes below depend on it. dx is the camera's y minus the object's, and dz is
// the height above the water: the player gives 1000 - 1200 = -200 and 400 - 50 = 350.
TEST_F(IngameRadar, PlayerReliefThenObjectsWithinTheRange) {
  cRadarInput in;
  in.cameraX = 5;
  in.cameraY = 1000;
  in.hasPlayer = true;
  in.playerY = 1200;
  in.playerZ = 400;
  in.waterHeight = 50;
  std::vector<std::pair<float, float>> sampled;
  // Records each place BuildRadarBlips asks about and answers with a flat 150, which is 100 above
  // the water for every relief blip.
  in.terrainHeight = [&](float x, float y) {
    sampled.emplace_back(x, y);
    return 150.0f;
  };
  Add(enemies, 1000 + 8299, 50);          // at the edge: shown
  Add(enemies, 1000 - 8300, 50);          // exactly the range: not shown
  Add(enemies, 1000 + 100, 90, 0x10000);  // marked
  Add(platforms, 1000 - 2000, 50);
  Add(hostages, 1000 + 8300.5f, 50);  // beyond
  Add(hostages, 900, 60);
  in.enemies = &enemies;
  in.platforms = &platforms;
  in.hostages = &hostages;

  const std::vector<cRadarBlip> blips = BuildRadarBlips(in);
  ASSERT_EQ(blips.size(), 1u + 81u + 2u + 1u + 1u);
  EXPECT_EQ(blips[0].kind, BLIP_PLAYER);
  EXPECT_FLOAT_EQ(blips[0].dx, -200.0f);
  EXPECT_FLOAT_EQ(blips[0].dz, 350.0f);
  ASSERT_EQ(sampled.size(), 81u);
  EXPECT_FLOAT_EQ(sampled.front().second, 1000.0f - 8300.0f);
  // Steps of 207.5 truncated towards zero: 208 while negative, 207 after.
  EXPECT_FLOAT_EQ(sampled[1].second, 1000.0f - 8092.0f);
  // The offset is cut to an integer after each step, so the error adds up: sample 39 is at -188,
  // and -188 + 207.5 = 19.5 becomes 19, not the 0 that exact steps would give. From there the
  // steps are 207 and the last sample lands on 8299.
  EXPECT_FLOAT_EQ(sampled[40].second, 1000.0f + 19.0f);
  EXPECT_FLOAT_EQ(sampled[41].second, 1000.0f + 226.0f);
  EXPECT_FLOAT_EQ(sampled.back().second, 1000.0f + 8299.0f);
  EXPECT_FLOAT_EQ(sampled.front().first, 5.0f);
  for (int i = 1; i <= 81; ++i) {
    EXPECT_EQ(blips[i].kind, BLIP_RELIEF);
    EXPECT_FLOAT_EQ(blips[i].dz, 100.0f);
  }
  // The first relief sample sits exactly at 8300, a distance at which an enemy is already left
  // out.
  EXPECT_FLOAT_EQ(blips[1].dx, 8300.0f);
  EXPECT_EQ(blips[82].kind, BLIP_ENEMY);
  EXPECT_FLOAT_EQ(blips[82].dx, -8299.0f);
  EXPECT_EQ(blips[82].instance, enemies[0]);
  EXPECT_EQ(blips[83].kind, BLIP_MARKED_ENEMY);
  EXPECT_EQ(blips[84].kind, BLIP_PLATFORM);
  EXPECT_EQ(blips[85].kind, BLIP_HOSTAGE);
  EXPECT_EQ(blips[85].instance, hostages[1]);
  // The list the screen keeps from frame to frame holds this frame's blips only.
  std::vector<cRadarBlip> kept(3, cRadarBlip{BLIP_HOSTAGE, 1, 1, nullptr});
  // This overload writes into the caller's vector. The three stale hostage blips put in beforehand
  // must be gone, or old blips would pile up frame after frame.
  BuildRadarBlips(in, kept);
  ASSERT_EQ(kept.size(), blips.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].kind, blips[i].kind) << i;
    EXPECT_EQ(kept[i].dx, blips[i].dx) << i;
  }

  // Where the sprites sit in a radar of 200 x 100 at (10, 20).
  const float rect[4] = {10, 20, 200, 100};
  struct Case {
    float dx, dz, x, y;
  };
  // dx 0 is the middle of the width and 8300 is half of it, so 4150 adds 50 to 110. Height counts
  // upwards from a base line at y 110: 2075 lifts the point by 50 to 60. Offsets beyond the range
  // stop at the edge, and a negative height stays on the base line.
  for (const Case& c : {Case{0, 0, 110, 110}, Case{-8299, 0, 10.0120482f, 110}, Case{9000, 9000, 210, 10},
                        Case{4150, 2075, 160, 60}, Case{0, -50, 110, 110}}) {
    float x = 0, y = 0;
    RadarBlipPoint(cRadarBlip{BLIP_ENEMY, c.dx, c.dz, nullptr}, rect, x, y);
    EXPECT_NEAR(x, c.x, 1e-3) << c.dx;
    EXPECT_NEAR(y, c.y, 1e-3) << c.dz;
  }
}

// The limit of 512 covers blips of all kinds together. An object tracks its entity while dx is
// strictly within 2075 on either side, a quarter of the radar's 8300; a relief blip has no
// instance and never does, even at distance 0.
TEST_F(IngameRadar, AtMost512BlipsAndOnlyNearObjectsTrackTheirEntity) {
  cRadarInput in;
  in.hasPlayer = true;
  for (int i = 0; i < 600; ++i) Add(enemies, static_cast<float>(i), 0);
  in.enemies = &enemies;
  EXPECT_EQ(BuildRadarBlips(in).size(), 512u);

  cTerrainObjectInstance* r = enemies[0];
  EXPECT_TRUE(RadarBlipTracksEntity(cRadarBlip{BLIP_ENEMY, 2074.9f, 0, r}));
  EXPECT_FALSE(RadarBlipTracksEntity(cRadarBlip{BLIP_ENEMY, -2075.0f, 0, r}));
  EXPECT_FALSE(RadarBlipTracksEntity(cRadarBlip{BLIP_RELIEF, 0, 0, nullptr}));
}

// A shortfall means that rescued, on board and waiting hostages together no longer reach the
// required number, unless the primary objective is already done. One rescued and one on board
// satisfy 2; one waiting alone does not.
TEST(IngameObjectives, HostageShortfallAndPrimaryObjective) {
  struct Case {
    uint32_t rescued;
    int onBoard, waiting;
    uint32_t required;
    bool primaryDone, shortfall;
  };
  // Rescue fraction 0.5 of 5 hostages requires 2.
  for (const Case& c : {Case{3, 0, 1, 2, false, false}, Case{1, 0, 0, 2, false, true}, Case{1, 1, 0, 2, false, false},
                        Case{0, 0, 1, 2, false, true}, Case{0, 0, 0, 2, true, false}, Case{0, 0, 0, 0, false, false}})
    EXPECT_EQ(HostageShortfall(c.rescued, c.onBoard, c.waiting, c.required, c.primaryDone), c.shortfall)
        << c.rescued << "+" << c.onBoard << "+" << c.waiting << " of " << c.required;

  struct Primary {
    int targets, waiting, onBoard;
    uint32_t rescued, required;
    bool met;
  };
  // Enough rescued hostages do not complete the objective by themselves: a remaining target, or a
  // hostage still waiting or on board, holds it back. With nothing required and nothing left it
  // counts as met.
  for (const Primary& p : {Primary{0, 0, 0, 2, 2, true}, Primary{1, 0, 0, 2, 2, false}, Primary{0, 1, 0, 2, 2, false},
                           Primary{0, 0, 1, 2, 2, false}, Primary{0, 0, 0, 1, 2, false}, Primary{0, 0, 0, 0, 0, true}})
    EXPECT_EQ(PrimaryObjectiveMet(p.targets, p.waiting, p.onBoard, p.rescued, p.required), p.met);
}

// A win adds the play time, cut to whole seconds (1000 + 123.9 gives 1123), and takes over the
// score. A loss costs a life and leaves both alone, except that losing the last life gives code 5
// and still stores the score. That code comes before all other reasons, time running out included.
TEST(IngameEndMission, ResultCodesAndCampaignChanges) {
  struct Case {
    const char* what;
    cEndInputs in;
    int lives;
    int code, livesAfter, playTimeAfter, scoreAfter;
  };
  // Fills in the inputs the table varies and fixes the rest. The armour maximum of 5200 puts the
  // low mark at 346.67, so 346 is low, while exactly 5200/15 is not.
  auto end = [](bool won, bool secondary, float timeLeft, double armor, uint32_t rescued, uint32_t required) {
    cEndInputs in;
    in.won = won;
    in.secondaryDone = secondary;
    in.playTime = 123.9f;
    in.score = 900;
    in.missionTimeLeft = timeLeft;
    in.armor = armor;
    in.armorMax = 5200.0;
    in.rescued = rescued;
    in.required = required;
    return in;
  };
  const Case cases[] = {
      {"won with secondary", end(true, true, 10, 5200, 0, 0), 3, 0, 3, 1123, 900},
      {"won, primary only", end(true, false, 10, 5200, 0, 0), 3, 1, 3, 1123, 900},
      {"time up (with low armour)", end(false, false, 0, 100, 0, 0), 3, 2, 2, 1000, 50},
      {"low armour", end(false, false, 10, 346, 0, 0), 3, 4, 2, 1000, 50},
      {"hostages", end(false, false, 10, 5200, 1, 2), 3, 3, 2, 1000, 50},
      // Damage is told before hostages short, hostages short before the
      // plain failure; the fuel has no say in the code.
      {"low armour, hostages short", end(false, false, 10, 346, 1, 2), 3, 4, 2, 1000, 50},
      {"armour at its mark, hostages short", end(false, false, 10, 5200.0 / 15.0, 1, 2), 3, 3, 2, 1000, 50},
      {"objective not accomplished", end(false, false, 10, 5200, 2, 2), 3, 4, 2, 1000, 50},
      {"last life", end(false, false, 0, 100, 0, 2), 1, 5, 0, 1000, 900},
  };
  for (const Case& c : cases) {
    // Fresh totals for each case, because ApplyMissionEnd changes them in place: the lives from
    // the table, a play time of 1000 and a score of 50.
    cCampaignTotals totals{c.lives, 1000, 50};
    EXPECT_EQ(ApplyMissionEnd(c.in, totals), c.code) << c.what;
    EXPECT_EQ(totals.lives, c.livesAfter) << c.what;
    EXPECT_EQ(totals.playTime, c.playTimeAfter) << c.what;
    EXPECT_EQ(totals.score, c.scoreAfter) << c.what;
  }
}

// A convoy is at the bridge when its distance is strictly below 1500: 1500 is still far, 1499 is
// not. The side then decides between an arrival and the end of the mission.
TEST(IngameConvoys, FriendsArriveEnemiesEndTheMissionNearestIsKept) {
  struct Case {
    float y;
    bool friendly;
    eConvoyVerdict verdict;
  };
  // Passed by reference through all the cases and only ever lowered. It ends at 20 because the
  // convoy at -20 counts by distance, not by sign.
  float nearest = 99999.0f;
  for (const Case& c :
       {Case{3000, true, CONVOY_FAR}, Case{1500, true, CONVOY_FAR}, Case{1499, true, CONVOY_FRIEND_ARRIVED},
        Case{1499, false, CONVOY_ENEMY_AT_BRIDGE}, Case{-20, false, CONVOY_ENEMY_AT_BRIDGE}})
    EXPECT_EQ(CheckConvoyAtBridge(0, c.y, 0, 0, 0, 0, c.friendly, nearest), c.verdict) << c.y;
  EXPECT_FLOAT_EQ(nearest, 20.0f);
}

// Keeps a save record, a mission and a log of the names the loader was asked for, so a test can
// tell a follow mission that was never tried from one that failed to load.
class IngameCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    save.Clear();
    std::strcpy(mission.m_szCountry, "Demoland");
    // Two ordinary names, an empty one, one that climbs out of the directory, one that fails to
    // load and one that the test marks as already won.
    const char* follows[] = {"next_a.xml", "next_b.xml", "", "../secret.xml", "broken.xml", "done.xml"};
    for (size_t i = 0; i < std::size(follows); ++i) std::strcpy(mission.m_szFollowMissions[i], follows[i]);
  }
  // The name is logged before anything can fail, so broken.xml appears in loads as well. The
  // returned function holds a pointer to the fixture and must not outlive it.
  std::function<bool(const char*, cMissionDescription&)> Loader() {
    return [this](const char* name, cMissionDescription& out) {
      loads.push_back(name);
      if (std::strcmp(name, "broken.xml") == 0) return out.Load(nullptr);
      std::strcpy(out.m_szCountry, (std::string("Land of ") + name).c_str());
      out.m_bEmpty = 0;
      return true;
    };
  }
  struct Entry {
    std::string text;
    bool open, accomplished, third;
  };
  // Reads the record back through GetEntry, skipping the slots for which it returns false. The map
  // is keyed by name, so the tests do not depend on which slot an entry was given.
  std::map<std::string, Entry> Entries() {
    std::map<std::string, Entry> out;
    for (int i = 0; i < 256; ++i) {
      const char *name = nullptr, *text = nullptr;
      bool open = false, accomplished = false, third = false;
      if (save.GetEntry(i, &name, &text, &open, &accomplished, &third))
        out[name] = Entry{text, open, accomplished, third};
    }
    return out;
  }
  cSaveGameRecord save;
  cMissionDescription mission;
  std::vector<std::string> loads;
};

// The empty name and the one with a path are dropped before the loader is called; broken.xml is
// loaded but gets no entry. That leaves four entries: the mission itself, marked open and
// accomplished, and three follow missions that are open.
TEST_F(IngameCompletion, WritesTheMissionAndOpensItsFollowMissions) {
  // The player has already won one follow mission in an earlier run.
  save.SetEntry("done.xml", "Land of done.xml", true, true, false);
  EXPECT_EQ(WriteCompletion(save, "start.xml", mission, Loader()), 3);
  EXPECT_EQ(loads, (std::vector<std::string>{"next_a.xml", "next_b.xml", "broken.xml", "done.xml"}));
  auto e = Entries();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e["start.xml"].text, "Demoland");
  EXPECT_TRUE(e["start.xml"].open && e["start.xml"].accomplished && !e["start.xml"].third);
  EXPECT_EQ(e["next_a.xml"].text, "Land of next_a.xml");
  EXPECT_TRUE(e["next_a.xml"].open && !e["next_a.xml"].accomplished);
  EXPECT_TRUE(e["next_b.xml"].open && !e["next_b.xml"].accomplished);
  EXPECT_TRUE(e["done.xml"].open && e["done.xml"].accomplished);  // replaying does not take it back
  EXPECT_EQ(e.count("broken.xml"), 0u);
  EXPECT_EQ(e.count("../secret.xml"), 0u);
}

// Times count down from 30. The side panels fade in over the first two seconds (29 gives 0.5) and
// out over the last two (1 gives 0.5). The display does not fade: it stays at 1 through 26 seconds
// left and is 0 below that.
TEST(IngamePowerUp, SidePanelsAndDisplayFade) {
  struct Case {
    float timeLeft, side, display;
  };
  for (const Case& c : {Case{30, 0, 1}, Case{29, 0.5f, 1}, Case{27, 1, 1}, Case{26, 1, 1}, Case{25.9f, 1, 0},
                        Case{2, 1, 0}, Case{1, 0.5f, 0}, Case{0, 0, 0}}) {
    // Both start at -1, a value no case expects, so an output left unwritten shows up as a
    // failure.
    float side = -1, display = -1;
    PowerUpAlphas(c.timeLeft, 30.0f, side, display);
    EXPECT_FLOAT_EQ(side, c.side) << c.timeLeft;
    EXPECT_FLOAT_EQ(display, c.display) << c.timeLeft;
  }
}

// Each call moves the camera a tenth of the way to its target, so a player at 1000 brings it from
// 0 to 100. A world of 0 sets no limit, while a world of 8000 is too narrow to scroll and puts the
// camera at 0 at once, without easing. On the way home it stands still, and the end comes once the
// player is more than 5000 away.
TEST(IngameCamera, FollowsLooksAheadClampsAndStopsOnTheWayHome) {
  struct Case {
    const char* what;
    float cameraY, playerY, h;
    bool homeward;
    float world;
    float y;
    bool end;
  };
  const Case cases[] = {
      {"a tenth of the way", 0, 1000, 0, false, 0, 100, false},
      {"look-ahead", 0, 1000, 0.5f, false, 0, 80, false},  // 1000 - 0.125 x 1600 = 800
      {"clamped by the world", 0, 100000, 0, false, 30000, 10000, false},
      {"a narrow world pins the middle", 500, 1000, 0, false, 8000, 0, false},
      {"homeward: still", 300, 4000, 0, true, 0, 300, false},
      {"homeward and far: the end", 0, 5001, 0, true, 0, 0, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so CameraFollowY has to set it in every case,
    // false included.
    bool end = !c.end;
    EXPECT_FLOAT_EQ(CameraFollowY(c.cameraY, c.playerY, c.h, c.homeward, c.world, end), c.y) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
  }
}

// Direction 1 lowers the winch and -1 raises it; when both keys are down, lowering wins. With
// either hostage entity held, a release is refused but lowering still works; with
// cFriendSwatEntity both are refused. The last flag overrides keys and load alike: the winch goes
// up and releases.
TEST(IngameWinch, CommandsFromKeysLoadAndTrouble) {
  struct Case {
    bool up, down, release;
    const char* held;
    bool lowOrDone;
    int direction;
    bool released;
  };
  for (const Case& c :
       {Case{false, true, false, "", false, 1, false}, Case{true, false, true, "", false, -1, true},
        Case{true, true, false, "", false, 1, false}, Case{false, true, true, "cHostageEntity", false, 1, false},
        Case{false, true, true, "cHostageRoofEntity", false, 1, false},
        Case{false, true, true, "cFriendSwatEntity", false, 0, false},
        Case{false, true, false, "cHostageEntity", true, -1, true}}) {
    const cWinchCommand w = WinchCommand(c.up, c.down, c.release, c.held, c.lowOrDone);
    EXPECT_EQ(w.direction, c.direction) << c.held;
    EXPECT_EQ(w.release, c.released) << c.held;
  }
}

// The first two entries are the vertical directions and the last two the horizontal ones. When
// both axes are pressed, the one with the larger held value stays: 0.5 against 1 keeps the
// horizontal, and equal values keep the vertical.
TEST(IngameMenu, TheWeakerOfTwoDirectionsIsDropped) {
  struct Case {
    bool press[4];
    float held[4];
    bool kept[4];
  };
  const Case cases[] = {
      {{true, false, true, false}, {1, 0, 1, 0}, {true, false, false, false}},  // a tie: vertical
      {{true, false, true, false}, {0.5f, 0, 1, 0}, {false, false, true, false}},
      {{false, true, false, true}, {0, 1, 0, 0.2f}, {false, true, false, false}},
      {{false, false, true, true}, {0, 0, 1, 1}, {false, false, true, true}},  // no vertical: both kept
      {{true, false, false, false}, {0, 0, 0, 0}, {true, false, false, false}},
  };
  for (const Case& c : cases) {
    // FilterMenuPresses clears entries in place, so it works on a copy and the table stays const.
    bool press[4];
    std::copy(std::begin(c.press), std::end(c.press), press);
    FilterMenuPresses(press, c.held);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(press[i], c.kept[i]) << i;
  }
}

// Each axis adds its keys to the pointer divided by 100. Climbing is negative and descending
// positive. A sum above 1 is halved instead of clamped: a pointer of 40 + 20 = 60 with the right
// key gives 1.6 and so 0.8.
TEST(IngameFlight, ControlTargetsFromActions) {
  struct Case {
    const char* what;
    bool mouse;
    float dx, dy, climb, descend, left, right;
    float pointerX, delay;  // before the frame
    float h, v, pointerXAfter;
  };
  const Case cases[] = {
      {"nothing", false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"right and climb", false, 0, 0, 1, 0, 0, 1, 0, 0, 1, -1, 0},
      {"left and right cancel", false, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0},
      {"stick adds to the pointer", true, 30, -50, 0, 0, 0, 0, 20, 0, 0.5f, -0.5f, 50},
      {"pointer clamps at 100", true, 500, 0, 0, 0, 0, 0, 0, 0, 1, 0, 100},
      {"above 1 is halved", true, 20, 0, 0, 0, 0, 1, 40, 0, 0.8f, 0, 60},
      {"the input delay holds the controls", true, 80, 0, 1, 0, 0, 1, 40, 0.5f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    cFlightInput in;
    in.mouseFlight = c.mouse;
    in.mouseDX = c.dx;
    in.mouseDY = c.dy;
    in.held[0] = c.climb;
    in.held[1] = c.descend;
    in.held[2] = c.left;
    in.held[3] = c.right;
    // The delay and both pointer coordinates are read and written by the call. The delay keeps
    // counting below zero, from 0 to -0.1; while it is still positive after the step, as in the
    // last case, both targets and the pointer's x come back as 0.
    float delay = c.delay, px = c.pointerX, py = 0;
    const cFlightTargets t = FlightTargets(in, 0.1f, delay, px, py);
    EXPECT_FLOAT_EQ(t.horizontal, c.h) << c.what;
    EXPECT_FLOAT_EQ(t.vertical, c.v) << c.what;
    EXPECT_FLOAT_EQ(px, c.pointerXAfter) << c.what;
    EXPECT_FLOAT_EQ(delay, c.delay - 0.1f) << c.what;
  }
}

// A second press of the same side within a second sets the flag, which then holds without input
// until the other side is pressed. The taps at 10.7 and 11.8 are 1.1 seconds apart and so count as
// two single ones. A mouse movement of 25 in one frame sets the flag without any tap.
TEST(IngameFlight, DoubleTapAndMouseSwingSetTheTurnFlag) {
  struct Step {
    bool left, right;
    float dx;
    double now;
    bool turn;
  };
  const Step steps[] = {
      {true, false, 0, 10.0, false},   // first tap
      {true, false, 0, 10.5, true},    // second tap within a second
      {false, false, 0, 10.6, true},   // the flag stays
      {false, true, 0, 10.7, false},   // the other side clears it
      {false, true, 0, 11.8, false},   // too late for a double tap
      {false, false, 25, 12.0, true},  // a fast mouse swing
  };
  // One state for all steps: it carries the flag and what is needed to time the taps, so the order
  // of the table matters.
  cTurnState state;
  int i = 0;
  for (const Step& s : steps) {
    UpdateTurnFlag(state, s.left, s.right, s.dx, s.now);
    EXPECT_EQ(state.turn, s.turn) << "step " << i++;
  }
}

// Steering is dy divided by 100 and limited to 1 either way: 50 gives 0.5 and -300 gives -1. Both
// limits of 500 are strict, so a dz of 489 is home and 500 is not. The band over the platform
// includes 100 itself, while -101 is already steered.
TEST(IngameFlight, ReturnHomeSteersAndEndsNearThePlatform) {
  struct Case {
    float dy, dz;
    bool mends;  // sent home for fuel alone, which the platform fills up
    bool arrived;
    float h, v;
  };
  // Far off it climbs, within 5000 it comes down; it is home within 500 in
  // y and z. Right over the platform (|dy| of 100 or less) a helicopter
  // sent home for what the platform cannot mend is steered, brought down
  // and home there as anywhere else; one short of fuel alone keeps the
  // player's targets there and is not home, off the platform it is flown
  // home like any other.
  for (const Case& c :
       {Case{6000, 100, false, false, 1, -1}, Case{-300, 200, false, true, -1, 1}, Case{150, 600, false, false, 1, 1},
        Case{50, 0, false, true, 0.5f, 1}, Case{-80, 430, false, true, -0.8f, 1}, Case{100, 489, false, true, 1, 1},
        Case{0, 500, false, false, 0, 1}, Case{-60, 900, false, false, -0.6f, 1},
        Case{50, 0, true, false, 0.25f, 0.25f}, Case{-100, 200, true, false, 0.25f, 0.25f},
        Case{0, 900, true, false, 0.25f, 0.25f}, Case{-101, 200, true, true, -1, 1},
        Case{6000, 100, true, false, 1, -1}}) {
    // 0.25 stands for the player's own targets. No steered case yields it, so finding it
    // afterwards proves that ReturnHomeTargets left them alone.
    cFlightTargets t{0.25f, 0.25f};
    EXPECT_EQ(ReturnHomeTargets(c.dy, c.dz, c.mends, t), c.arrived) << c.dy << " " << c.dz << " " << c.mends;
    EXPECT_FLOAT_EQ(t.horizontal, c.h) << c.dy << " " << c.mends;
    EXPECT_FLOAT_EQ(t.vertical, c.v) << c.dy << " " << c.mends;
  }
}

}  // namespace
