// Whole-program replays of fights against every enemy class. Each group of
// classes has an arena of its own (tests/scenario/data/fight_arena): the
// Demoland landscape with the group on a hill ahead of the start platform,
// every enemy a primary target. The replay enters the arena's mission from
// the menu, lets the enemies open fire, then works forward over the hill
// with the gun held until the last enemy is gone and the mission is won.
// The test reads the fight's tally from the state lines: per class, the
// shots that cost the helicopter armour or the rockets launched at it, and
// the enemies that died, each exactly once.
//
// The classes sit in separate arenas because their reach differs: the
// vehicles open fire from 3000 units, further than the strip leaves between
// groups, and a rocket that bursts on the helicopter also hurts the enemies
// near where it struck, which would take kills away from the player.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;

namespace {

struct Arena {
  const char* name;
  // Classes that have to fire at the helicopter and die, and how many of
  // each stand in the arena.
  std::map<std::string, int> armed;
  // Unarmed classes: they only have to die.
  std::map<std::string, int> unarmed;
  // The frame from which the gun is held: the enemies get their first
  // shots in before then.
  int fireFrom;
  int frames;
  // Frames of each tap of Right: how far back each step forward is taken.
  int back;
  // Strafing runs with rockets instead of creeping forward.
  bool strafe = false;
};

std::ostream& operator<<(std::ostream& out, const Arena& a) { return out << a.name; }

// The mission of an arena: the blackhawk with its eight rockets, a full
// load of ammunition and three times the usual armour, against time enough.
std::string ArenaMission(const std::string& map) {
  return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
         "<mission>\n"
         "  <country>Demoland</country>\n"
         "  <id>1</id>\n"
         "  <map>" +
         map +
         "</map>\n"
         "  <image>demo_start</image>\n"
         "  <followmissions><mission>demo_follow.xml</mission></followmissions>\n"
         "  <theme>theme</theme>\n"
         "  <atmo>/atmo_jungle</atmo>\n"
         "  <groundfog>0</groundfog>\n"
         "  <sky><background>sky_day.png</background></sky>\n"
         "  <submissions>\n"
         "    <mission>\n"
         "      <name>Arena|Destroy every enemy</name>\n"
         "      <border>0</border>\n"
         "      <rescue>0</rescue>\n"
         "      <startdirection>left</startdirection>\n"
         "      <helicopter>blackhawk</helicopter>\n"
         "      <equipment><fuel>100</fuel><swat>0</swat><weapon>mg</weapon><ammo>100</ammo>"
         "<armor>300</armor></equipment>\n"
         "      <time><mission>00:10:00</mission><day><start>09:30:00</start><end>10:00:00</end></day></time>\n"
         "    </mission>\n"
         "  </submissions>\n"
         "</mission>\n";
}

// Forward in taps: a tap of Left tips the nose down and carries the
// helicopter on, a shorter tap of Right takes most of the way back, so it
// creeps over the hill with the gun sweeping the enemies ahead.
//
// Strafing runs, for enemies on the water and for the vehicles: a tap of
// Left as long as the tap of Right after it, two rockets on each, so the
// helicopter rocks on the spot and the gun and the rockets sweep the
// ground ahead.
std::string ArenaFlight(const Arena& a) {
  std::string keys = kIntoTheMission + Hold("DIK_SPACE", a.fireFrom, a.frames);
  if (a.strafe) {
    for (int frame = a.fireFrom + 10; frame + 100 < a.frames; frame += 120)
      keys += Hold("DIK_LEFT", frame, frame + a.back) +
              KeyPresses({{frame + 10, "DIK_RETURN"}, {frame + 20, "DIK_RETURN"}}) +
              Hold("DIK_RIGHT", frame + 60, frame + 60 + a.back);
    return keys;
  }
  for (int frame = 300; frame + 100 < a.frames; frame += 120)
    keys += Hold("DIK_LEFT", frame, frame + 20) + Hold("DIK_RIGHT", frame + 60, frame + 60 + a.back);
  return keys;
}

struct Tally {
  int hits = 0, rockets = 0, kills = 0;
};

// "class:hits/rockets/kills,..." as the state line writes it.
std::map<std::string, Tally> ParseFight(const std::string& word) {
  std::map<std::string, Tally> out;
  std::istringstream in(word);
  for (std::string entry; std::getline(in, entry, ',');) {
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;
    Tally t;
    char slash;
    std::istringstream numbers(entry.substr(colon + 1));
    numbers >> t.hits >> slash >> t.rockets >> slash >> t.kills;
    out[entry.substr(0, colon)] = t;
  }
  return out;
}

class EnemyFire : public ::testing::TestWithParam<Arena> {};

TEST_P(EnemyFire, EveryClassOfTheArenaFiresAtTheHelicopterAndIsDestroyed) {
  const Arena& arena = GetParam();
  const std::string map = std::string("arena_") + arena.name;
  GameSandbox box;
  const std::string terrain = box.ReadFile(fs::path(VELMORA_FIGHT_ARENAS) / (map + ".PCTerrain"));
  ASSERT_FALSE(terrain.empty()) << map;
  box.UseInstallWith({{"campaign/demo_start.xml", ArenaMission(map)}, {"gfx/terrain/" + map + ".PCTerrain", terrain}});

  GameRun run;
  const std::vector<StateLine> lines =
      RunReplay(box, ArenaFlight(arena), "end", 0, run, {{"VELMORA_FRAMES", std::to_string(arena.frames)}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && end) << state;
  EXPECT_EQ(start->values.at("mission"), "demo_start.xml");

  int enemies = 0;
  for (const auto& group : {arena.armed, arena.unarmed})
    for (const auto& [cls, count] : group) enemies += count;
  EXPECT_EQ(start->Number("targets"), static_cast<double>(enemies)) << state;
  EXPECT_EQ(start->values.at("fight"), "-");

  // Won: every enemy gone, the helicopter still flying, with fire taken on
  // the way.
  EXPECT_EQ(end->Number("result"), 0.0) << state;
  EXPECT_EQ(end->Number("targets"), 0.0) << state;
  EXPECT_EQ(end->Number("lives"), start->Number("lives"));
  EXPECT_GT(end->Number("armor"), 0.0);
  EXPECT_LT(end->Number("armor"), start->Number("armor")) << state;

  const std::map<std::string, Tally> fight = ParseFight(end->values.at("fight"));
  std::map<std::string, int> killLines;
  for (const StateLine& line : lines)
    if (line.event.rfind("kill:", 0) == 0) ++killLines[line.event.substr(5)];
  for (const auto& [cls, count] : arena.armed) {
    SCOPED_TRACE(cls);
    const auto it = fight.find(cls);
    ASSERT_NE(it, fight.end()) << state;
    EXPECT_GT(it->second.hits + it->second.rockets, 0) << state;
    EXPECT_EQ(it->second.kills, count) << state;
    EXPECT_EQ(killLines[cls], count) << state;
  }
  for (const auto& [cls, count] : arena.unarmed) {
    SCOPED_TRACE(cls);
    const auto it = fight.find(cls);
    ASSERT_NE(it, fight.end()) << state;
    EXPECT_EQ(it->second.hits + it->second.rockets, 0) << state;
    EXPECT_EQ(it->second.kills, count) << state;
    EXPECT_EQ(killLines[cls], count) << state;
  }
  // Nothing else was in the fight.
  for (const auto& [cls, tally] : fight)
    EXPECT_TRUE(arena.armed.count(cls) || arena.unarmed.count(cls)) << cls << " in " << state;
}

// A rocket fired along the lane at the demo skyscraper bursts at its near
// wall: the crate that stands beside the wall, off the rocket's path, dies
// in that burst, which wins the arena's mission with one rocket spent and
// the helicopter still short of the wall.
//
// The same crate placed with a health of 10^23 in the hulk arena, with a
// script that makes the value it is given the crate's maximum when the
// first hit reaches it: the kill scores a tenth of the most health an
// object may have, not a wrapped or saturated score.
constexpr const char* kHulkScript = R"(
float g_Health = 0;

void init(Object &in self, float health)
{
  g_Health = health;
}

void onmessage(Object &in self, int id, int a, int b)
{
  if (id == 998 && g_Health > 0)
  {
    self.SetHealth(0, g_Health);
    g_Health = 0;
  }
}
)";

TEST(RocketHits, ARocketFiredAtTheSkyscraperBurstsAtItsWall) {
  const struct {
    const char* map;
    std::map<std::string, std::string> scripts;
    // The kill's score: a tenth of the crate's maximum health.
    double killScore;
  } cases[] = {{"arena_tower", {}, 4.0}, {"arena_hulk", {{"scripts/hulk.script", kHulkScript}}, 100000.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    const std::string map = c.map;
    GameSandbox box;
    const std::string terrain = box.ReadFile(fs::path(VELMORA_FIGHT_ARENAS) / (map + ".PCTerrain"));
    ASSERT_FALSE(terrain.empty()) << map;
    std::map<std::string, std::string> install = c.scripts;
    install["campaign/demo_start.xml"] = ArenaMission(map);
    install["gfx/terrain/" + map + ".PCTerrain"] = terrain;
    box.UseInstallWith(install);
    GameRun run;
    const std::vector<StateLine> lines =
        RunReplay(box, kIntoTheMission + KeyPresses({{300, "DIK_RETURN"}}), "end", 0, run, {{"VELMORA_FRAMES", "900"}});
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string state = box.ReadFile(box.Root() / "state.txt");
    const StateLine* start = FindLine(lines, "start");
    const StateLine* end = FindLine(lines, "end");
    ASSERT_TRUE(start && end) << state;
    EXPECT_EQ(start->Number("targets"), 1.0) << state;
    EXPECT_EQ(start->Number("rockets"), 8.0);
    EXPECT_EQ(end->Number("result"), 0.0) << state;
    EXPECT_EQ(end->Number("targets"), 0.0) << state;
    EXPECT_EQ(end->Number("rockets"), 7.0) << state;
    EXPECT_LT(end->Number("y"), -3050.0) << state;
    EXPECT_EQ(end->Number("armor"), start->Number("armor")) << state;
    // The kill and the primary objective's 250.
    EXPECT_EQ(end->Number("score") - start->Number("score"), c.killScore + 250.0) << state;
  }
}

// The machine-gun infantry: rebel, guard (with rifle and with machine gun),
// the rebel on a roof and the boss gunner.
const Arena kInfantry{
    "infantry",
    {{"cEnemyRebelEntity", 1}, {"cEnemyGuardEntity", 2}, {"cEnemyRebelRoofEntity", 1}, {"cEnemyBossMgEntity", 1}},
    {},
    700,
    1800,
    16};
// The stinger rebels, whose fire is counted in rockets launched. They stand
// further off, so the helicopter holds its distance.
const Arena kStingers{
    "stingers",
    {{"cEnemyRebelStingerEntity", 1}, {"cEnemyRebelStingerGuardEntity", 1}, {"cEnemyRebelStingerRoofEntity", 1}},
    {},
    700,
    2400,
    20};
// The gunship and the boss helicopter, which come to the helicopter's
// height: the gunship's shots cost armour, the boss launches rockets.
const Arena kAir{"air", {{"cEnemyHelicopterEntity", 1}, {"cEnemyBossHelicopterEntity", 1}}, {}, 700, 1800, 16};

// The vehicles: the machine-gun jeep, the two rocket jeeps, the rocket
// launcher, the tank and the boss tank, with the convoy truck, which has no
// weapon. They stand further off, so the helicopter holds its distance: it
// rocks on the spot short of the hill, held above the hilltop by the ground
// ahead, and each tap forward dips the nose so far that the gun and the
// rockets sweep the group from its far end to its near end. Creeping
// forward instead passes over the group with the nose barely dipped, the
// gun reaching only the vehicles beyond it.
const Arena kVehicles{"vehicles",
                      {{"cEnemyHummerEntity", 1},
                       {"cEnemyHummerRocket4Entity", 1},
                       {"cEnemyHummerRocket8Entity", 1},
                       {"cEnemyRocketLauncherEntity", 1},
                       {"cEnemyTankEntity", 1},
                       {"cEnemyBossTankEntity", 1}},
                      {{"cEnemyConvoyEntity", 1}},
                      700,
                      2400,
                      30,
                      true};

// On the water: the patrol boat and the gunboat (both boat gunners), with the
// convoy ship, the big convoy ship, the submarine and the boss submarine,
// which have no weapon.
const Arena kWater{"water",
                   {{"cEnemyBoatEntity", 2}},
                   {{"cWaterConvoyEntity", 1},
                    {"cEnemyWaterBigConvoyEntity", 1},
                    {"cEnemySubmarineEntity", 1},
                    {"cEnemyBossSubmarineEntity", 1}},
                   390,
                   2400,
                   30,
                   true};

// A scripted target that walks away from where it was placed: at its first
// update it goes from beside the strip onto the hill ahead. It also sends
// its own entity and the enemies the two messages whose parameters are
// addresses inside the program, with plain numbers, which the script
// interface refuses. The gun, sweeping the hill, destroys it where it now
// stands, and the mission is won.
constexpr const char* kMovedTarget = R"(
float g_Health = 0;
bool g_Moved = false;

void init(Object &in self, float health)
{
  g_Health = health;
}

void update(Object &in self, float frameTime)
{
  if (g_Moved)
    return;
  g_Moved = true;
  self.SendMessage(1200, 12345, 678);
  self.SendMessage(8472, 4242, 0);
  self.SendMessage(1200);
  self.BroadcastMessage(1200, 99);
  self.BroadcastMessage(8472, 99);
  self.SetPosition(Vector(-300, -2900, 1000));
  self.DropToFloor(false);
}

void onmessage(Object &in self, int id, int a, int b)
{
  if (id == 998 && g_Health > 0)
  {
    g_Health -= a;
    self.SetHealth(g_Health, 8);
  }
}
)";

TEST(MovedTarget, TheGunDestroysAScriptedTargetWhereItNowStands) {
  const std::string map = "arena_moved";
  GameSandbox box;
  const std::string terrain = box.ReadFile(fs::path(VELMORA_FIGHT_ARENAS) / (map + ".PCTerrain"));
  ASSERT_FALSE(terrain.empty()) << map;
  box.UseInstallWith({{"campaign/demo_start.xml", ArenaMission(map)},
                      {"gfx/terrain/" + map + ".PCTerrain", terrain},
                      {"scripts/moved_target.script", kMovedTarget}});
  const Arena flight{"moved", {}, {}, 700, 1800, 16};
  GameRun run;
  const std::vector<StateLine> lines =
      RunReplay(box, ArenaFlight(flight), "end", 0, run,
                {{"VELMORA_FRAMES", std::to_string(flight.frames)}, {"VELMORA_DEBUG_OUTPUT", "1"}});
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string state = box.ReadFile(box.Root() / "state.txt");
  const StateLine* start = FindLine(lines, "start");
  const StateLine* end = FindLine(lines, "end");
  ASSERT_TRUE(start && end) << state;
  EXPECT_EQ(start->Number("targets"), 1.0) << state;
  EXPECT_EQ(end->Number("targets"), 0.0) << state;
  EXPECT_EQ(end->Number("result"), 0.0) << state;
  // The refused messages are reported, not delivered.
  EXPECT_NE(run.stdErr.find("may not send message 1200"), std::string::npos) << run.stdErr;
}

INSTANTIATE_TEST_SUITE_P(Arenas, EnemyFire, ::testing::Values(kInfantry, kStingers, kAir, kVehicles, kWater),
                         [](const ::testing::TestParamInfo<Arena>& info) { return std::string(info.param.name); });

}  // namespace
