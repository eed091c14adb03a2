/*
 * Checks how a mission XML file becomes a cMissionDescription: what is stored, what takes a
 * default or a bound, what is left out, and what refuses the whole file. The fixture hands a
 * temporary folder to the engine as a data directory; LoadText writes a text there and loads it by
 * its relative name. Cases are mostly written as replacements on kBase, so its exact spelling and
 * line breaks matter. A refused mission must leave a cleared record. The log tests empty the
 * captured output before a load and then look for a single line naming the file and the item.
 */
#include "game/screens/mission_description.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "platform/engine/vision.h"
#include "tests/game/screens/logged_lines.h"
#include "tests/support/temp_dir.h"

namespace {

// The mission files of a test, in a data folder of the engine's that the
// fixture adds.
TempDir* g_pFolder = nullptr;

// Needs g_pFolder, so it can be called only between the fixture's SetUp and TearDown. A second
// call with the same name overwrites the file, which lets the loops below reuse one name.
void Put(const std::string& name, const std::string& text) {
  const std::filesystem::path path = g_pFolder->path / name;
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, before a
  // load can read the file. Binary mode keeps the bytes as given.
  std::ofstream(path, std::ios::binary) << text;
}

// The mission that loads; other cases are edits of it. Replace changes the first match only, and
// <mission> names three things here (a follow mission, a submission, the mission time), so an edit
// must quote enough text around it to hit the right one. Ammo and armor are left out on purpose to
// show their defaults.
const char* const kBase = R"(<mission>
  <country>North|Ridge</country>
  <id>7</id>
  <map>demo</map>
  <followmissions><mission>demo_two</mission><mission></mission><mission>demo_three</mission><mission>demo_four</mission></followmissions>
  <theme>theme1</theme>
  <sky><background>sky_bg</background></sky>
  <submissions>
    <mission>
      <name>First</name>
      <border>3;10;99;x</border>
      <rescue>75</rescue>
      <startdirection>Right</startdirection>
      <tags>returnhome;KeepDayTime;FOO</tags>
      <helicopter>BlackHawk</helicopter>
      <equipment><fuel>80</fuel><swat>2</swat><weapon>Minigun</weapon></equipment>
      <time><mission>00:10:30</mission><day><start>09:30:00</start><end>18:45:10</end></day></time>
    </mission>
  </submissions>
</mission>)";

// Changes the first match only. A pattern that is not found fails the test instead of quietly
// loading the unedited text; EXPECT does not stop the test, so the text then goes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A full submission to insert behind the first one. Unlike kBase it gives ammo and armor, so the
// values read can be told from the default 100.
const char* const kSecondSub =
    R"(<mission><name>Second</name><border>1</border><rescue>0</rescue><helicopter>huey</helicopter>
      <equipment><fuel>1</fuel><swat>0</swat><weapon>Gun</weapon><ammo>55</ammo><armor>-4</armor></equipment>
      <time><mission>01:00:00</mission><day><start>00:00:00</start><end>23:59:59</end></day></time></mission>)";

class MissionDescriptionTest : public ::testing::Test {
 protected:
  // The data directory must be added before the first load, as LoadText passes a name relative to
  // it.
  void SetUp() override {
    g_pFolder = &folder;
    Vision::File.AddDataDirectory(folder.path.c_str());
  }
  // Data directories belong to the engine and outlive the test; left in place, the next test could
  // find this one's files. The pointer is reset because the folder goes away with the fixture.
  void TearDown() override {
    Vision::File.RemoveAllDataDirectories();
    g_pFolder = nullptr;
  }

  TempDir folder;

  // The file name stays the same from call to call; the tests expect exactly this name in
  // m_szFileName and in the log.
  static bool LoadText(cMissionDescription& mission, const std::string& text) {
    Put("campaign/test.xml", text);
    return mission.Load("campaign/test.xml");
  }
};

void ExpectClock(const cMissionClock& clock, int h, int m, int s) {
  EXPECT_EQ(clock.m_Hours.Get(), h);
  EXPECT_EQ(clock.m_Minutes.Get(), m);
  EXPECT_EQ(clock.m_Seconds.Get(), s);
}

// The state of a submission slot that no file filled. Ammo and armor are 0 here, not the 100 a
// loaded submission gets when its file leaves them out.
void ExpectSubCleared(const cSubMission& sub) {
  EXPECT_STREQ(sub.m_szName, "");
  for (std::uint8_t flag : sub.m_BorderFlags) EXPECT_EQ(flag, 0);
  for (std::uint8_t tag : sub.m_Tags) EXPECT_EQ(tag, 0);
  EXPECT_EQ(sub.m_fRescue, 0.0f);
  EXPECT_EQ(sub.m_iStartDirection, 0);
  EXPECT_STREQ(sub.m_szHelicopter, "");
  EXPECT_STREQ(sub.m_szWeapon, "");
  for (const cEncodedValue* v : {&sub.m_Fuel, &sub.m_Swat, &sub.m_Ammo, &sub.m_Armor}) EXPECT_EQ(v->Get(), 0);
  ExpectClock(sub.m_MissionTime, 0, 0, 0);
  ExpectClock(sub.m_DayStart, 0, 0, 0);
  ExpectClock(sub.m_DayEnd, 0, 0, 0);
}

// Every member cleared; the file name as given.
void ExpectCleared(const cMissionDescription& m, const char* fileName) {
  EXPECT_STREQ(m.m_szCountry, "");
  EXPECT_EQ(m.m_iId, 0);
  EXPECT_EQ(m.m_fGroundFog, 0.0f);
  EXPECT_STREQ(m.m_szMap, "");
  EXPECT_STREQ(m.m_szImage, "");
  for (const auto& follow : m.m_szFollowMissions) EXPECT_STREQ(follow, "");
  EXPECT_STREQ(m.m_szTheme, "");
  EXPECT_STREQ(m.m_szAtmo, "");
  EXPECT_EQ(m.m_iLayerCount, 0);
  EXPECT_EQ(m.m_iLayerWidth, 0);
  EXPECT_STREQ(m.m_szSkyBackground, "");
  for (const auto& layer : m.m_szLayerPictures)
    for (const auto& name : layer) EXPECT_STREQ(name, "");
  for (int i = 0; i < MISSION_SKY_LAYERS; ++i) {
    EXPECT_EQ(m.m_fLayerSpeed[i], 0.0f);
    EXPECT_EQ(m.m_fLayerPosition[i], 0.0f);
  }
  for (const cSubMission& sub : m.m_SubMissions) ExpectSubCleared(sub);
  // Passed in by the caller, because a failed load does not always drop the name: a well-formed
  // file with another root element keeps it.
  EXPECT_STREQ(m.m_szFileName, fileName);
}

TEST_F(MissionDescriptionTest, BaseFileLoadsEveryFieldWithItsDefaults) {
  cMissionDescription m;
  // A new record that has not tried to load does not count as empty; IsEmpty turns true through a
  // failed load, so it cannot tell whether a file was read.
  EXPECT_FALSE(m.IsEmpty());
  ASSERT_TRUE(LoadText(m, kBase));
  EXPECT_FALSE(m.IsEmpty());
  // The '|' in the file stands for a line break in the text shown.
  EXPECT_STREQ(m.m_szCountry, "North\nRidge");
  EXPECT_EQ(m.m_iId, 7);
  EXPECT_STREQ(m.m_szMap, "demo");
  EXPECT_STREQ(m.m_szImage, "");
  EXPECT_STREQ(m.m_szAtmo, "");
  EXPECT_EQ(m.m_fGroundFog, 0.0f);
  // Two follow missions, the empty one skipped, the rest of the slots empty.
  EXPECT_STREQ(m.m_szFollowMissions[0], "demo_two");
  EXPECT_STREQ(m.m_szFollowMissions[1], "demo_three");
  // demo_four is the third usable name and is dropped: two are taken, and it must not turn up in a
  // later slot.
  for (int i = 2; i < MISSION_FOLLOW_SLOTS; ++i) EXPECT_STREQ(m.m_szFollowMissions[i], "");
  EXPECT_STREQ(m.m_szTheme, "theme1");
  EXPECT_STREQ(m.m_szSkyBackground, "sky_bg");
  EXPECT_EQ(m.m_iLayerCount, 0);
  EXPECT_EQ(m.m_iLayerWidth, 0);
  EXPECT_STREQ(m.m_szFileName, "campaign/test.xml");

  const cSubMission& sub = m.m_SubMissions[0];
  EXPECT_STREQ(sub.m_szName, "First");
  // The list is "3;10;99;x": 3 and 10 set their flags, 99 sets none, and x reads as the number 0
  // and so sets flag 0.
  for (int n = 0; n < MISSION_BORDER_FLAGS; ++n)
    EXPECT_EQ(sub.m_BorderFlags[n], (n == 0 || n == 3 || n == 10) ? 1 : 0) << "border flag " << n;
  // The file gives percent, the record holds a fraction: 75 becomes 0.75.
  EXPECT_FLOAT_EQ(sub.m_fRescue, 0.75f);
  // Right is 1, left is -1, and a word that is neither gives 0.
  EXPECT_EQ(sub.m_iStartDirection, 1);
  // Tags match in any case, as KeepDayTime shows, and the unknown FOO is passed over without
  // refusing the mission.
  EXPECT_EQ(sub.m_Tags[MISSION_TAG_RETURNHOME], 1);
  EXPECT_EQ(sub.m_Tags[MISSION_TAG_RESETHELICOPTER], 0);
  EXPECT_EQ(sub.m_Tags[MISSION_TAG_ADDMISSIONTIME], 0);
  EXPECT_EQ(sub.m_Tags[MISSION_TAG_KEEPDAYTIME], 1);
  // The helicopter name is turned to lower case, while the weapon keeps the case of the file.
  EXPECT_STREQ(sub.m_szHelicopter, "blackhawk");
  EXPECT_STREQ(sub.m_szWeapon, "Minigun");
  EXPECT_EQ(sub.m_Fuel.Get(), 80);
  EXPECT_EQ(sub.m_Swat.Get(), 2);
  // Neither ammo nor armor is in kBase; both default to 100. Fuel, swat and weapon have no
  // default, and a file without them is refused.
  EXPECT_EQ(sub.m_Ammo.Get(), 100);
  EXPECT_EQ(sub.m_Armor.Get(), 100);
  ExpectClock(sub.m_MissionTime, 0, 10, 30);
  ExpectClock(sub.m_DayStart, 9, 30, 0);
  ExpectClock(sub.m_DayEnd, 18, 45, 10);
  ExpectSubCleared(m.m_SubMissions[1]);
}

// The first four bytes of the object are compared with the plain number, which must not appear
// there, not even for 0. The limits of the type show that encoding loses nothing at the ends of
// the range, and the copy that a value can be read from another address.
TEST(EncodedValueTest, KeepsValuesInAnotherForm) {
  for (std::int32_t value : {0, 1, -1, 100, INT32_MIN, INT32_MAX}) {
    cEncodedValue encoded(value);
    std::int32_t raw;
    std::memcpy(&raw, &encoded, sizeof raw);
    EXPECT_EQ(encoded.Get(), value);
    EXPECT_NE(raw, value);
    const cEncodedValue copy = encoded;
    EXPECT_EQ(copy.Get(), value);
  }
}

// One variant: the first match of from in kBase becomes to, the result must load, and check looks
// only at what the edit should have changed.
struct LoadCase {
  const char* label;
  std::string from, to;
  std::function<void(const cMissionDescription&)> check;
};

TEST_F(MissionDescriptionTest, VariantsThatLoad) {
  // The end of the last submission together with the end of the list. A bare "</mission>" would
  // match inside followmissions first; the line break and two spaces must equal those in kBase.
  const std::string sub2 = std::string("</mission>\n  </submissions>");
  const LoadCase cases[] = {
      {"mission time 00:00:00", "<mission>00:10:30</mission>", "<mission>00:00:00</mission>",
       [](const cMissionDescription& m) { ExpectClock(m.m_SubMissions[0].m_MissionTime, 0, 0, 0); }},
      {"optional items present", "<theme>",
       "<image>brief.png</image><atmo>wind</atmo><groundfog> 12x</groundfog><theme>",
       [](const cMissionDescription& m) {
         EXPECT_STREQ(m.m_szImage, "brief.png");
         EXPECT_STREQ(m.m_szAtmo, "wind");
         // Leading blanks are skipped and reading stops at the first character that is no digit,
         // so " 12x" gives 12.
         EXPECT_EQ(m.m_fGroundFog, 12.0f);
       }},
      {"empty optional atmo", "<theme>", "<atmo></atmo><theme>",
       [](const cMissionDescription& m) { EXPECT_STREQ(m.m_szAtmo, ""); }},
      {"id read as the C conversion does", "<id>7</id>", "<id> -12abc</id>",
       [](const cMissionDescription& m) { EXPECT_EQ(m.m_iId, -12); }},
      {"id that is no number", "<id>7</id>", "<id>abc</id>",
       [](const cMissionDescription& m) { EXPECT_EQ(m.m_iId, 0); }},
      {"country cut to 63", "<country>North|Ridge</country>", "<country>" + std::string(100, 'c') + "</country>",
       [](const cMissionDescription& m) { EXPECT_EQ(std::string(m.m_szCountry), std::string(63, 'c')); }},
      {"no follow missions",
       "<followmissions><mission>demo_two</mission><mission></mission><mission>demo_three</mission><mission>demo_four</"
       "mission></followmissions>",
       "", [](const cMissionDescription& m) { EXPECT_STREQ(m.m_szFollowMissions[0], ""); }},
      {"follow names with a separator or .. are refused", "<mission>demo_two</mission>",
       "<mission>../up</mission><mission>sub/x</mission><mission>a\\b</mission>",
       [](const cMissionDescription& m) {
         // Refused names use up no slot. The three bad ones and the empty one are skipped, so
         // demo_four, which is one too many in kBase, now takes the second slot.
         EXPECT_STREQ(m.m_szFollowMissions[0], "demo_three");
         EXPECT_STREQ(m.m_szFollowMissions[1], "demo_four");
       }},
      {"image with .. is refused", "<theme>", "<image>../../etc/x.png</image><theme>",
       [](const cMissionDescription& m) { EXPECT_STREQ(m.m_szImage, ""); }},
      {"an image name longer than its field is left out, not cut", "<theme>",
       "<image>" + std::string(64, 'i') + "</image><theme>",
       [](const cMissionDescription& m) { EXPECT_STREQ(m.m_szImage, ""); }},
      {"an image name that fits exactly", "<theme>", "<image>" + std::string(63, 'i') + "</image><theme>",
       [](const cMissionDescription& m) { EXPECT_EQ(std::string(m.m_szImage), std::string(63, 'i')); }},
      {"a follow name longer than its field is skipped", "<mission>demo_two</mission>",
       "<mission>" + std::string(32, 'f') + "</mission>",
       [](const cMissionDescription& m) {
         // The name of 32 characters is skipped whole, as a cut name would point to another
         // mission; the two slots go to the names after it.
         EXPECT_STREQ(m.m_szFollowMissions[0], "demo_three");
         EXPECT_STREQ(m.m_szFollowMissions[1], "demo_four");
       }},
      {"a map name that fits exactly", "<map>demo</map>", "<map>" + std::string(31, 'm') + "</map>",
       [](const cMissionDescription& m) { EXPECT_EQ(std::string(m.m_szMap), std::string(31, 'm')); }},
      // Layer values become pixel offsets and the fog a height: numbers
      // that are no numbers take the default, huge ones a bound.
      {"layer values that are no numbers or huge are bounded", "</background>",
       R"(</background><layer speed="nan" position="1e999">a</layer><layer speed="-1e30" position="-inf">b</layer>)",
       [](const cMissionDescription& m) {
         // "nan" gives the default speed of the first layer. "1e999" is beyond a float and ends at
         // the upper bound 100, "-1e30" and "-inf" at the lower bound -100. The bounds hold for
         // the stored fraction, so 100 here means 10000 percent in the file.
         EXPECT_FLOAT_EQ(m.m_fLayerSpeed[0], 0.03f);
         EXPECT_FLOAT_EQ(m.m_fLayerPosition[0], 100.0f);
         EXPECT_FLOAT_EQ(m.m_fLayerSpeed[1], -100.0f);
         EXPECT_FLOAT_EQ(m.m_fLayerPosition[1], -100.0f);
       }},
      {"huge ground fog is bounded", "<theme>", "<groundfog>-99999999999</groundfog><theme>",
       [](const cMissionDescription& m) { EXPECT_FLOAT_EQ(m.m_fGroundFog, -100000.0f); }},
      {"layers without attributes take the defaults", "</background>",
       "</background><layer>a</layer><layer>b;c</layer><layer>d</layer><layer>e</layer><layer>skipped</layer>",
       [](const cMissionDescription& m) {
         // Four layers are kept and the fifth is ignored without failing the load. The width is
         // the largest number of names in a layer: "b;c" makes it 2 although the others hold one.
         EXPECT_EQ(m.m_iLayerCount, 4);
         EXPECT_EQ(m.m_iLayerWidth, 2);
         EXPECT_STREQ(m.m_szLayerPictures[1][1], "c");
         EXPECT_STREQ(m.m_szLayerPictures[3][0], "e");
         // The defaults depend on the layer's index: speed starts at 0.03 and grows by 0.02,
         // position starts at 0.70 and grows by 0.10.
         const float speed[] = {0.03f, 0.05f, 0.07f, 0.09f}, position[] = {0.70f, 0.80f, 0.90f, 1.00f};
         for (int i = 0; i < 4; ++i) {
           EXPECT_FLOAT_EQ(m.m_fLayerSpeed[i], speed[i]);
           EXPECT_FLOAT_EQ(m.m_fLayerPosition[i], position[i]);
         }
       }},
      {"a layer of ten names keeps eight, attributes read", "</background>",
       R"(</background><layer speed="10" position="50">n0;n1;n2;n3;n4;n5;n6;n7;n8;n9</layer>)",
       [](const cMissionDescription& m) {
         // The ninth and tenth names are dropped, and the width counts the names kept, not those
         // in the file.
         EXPECT_EQ(m.m_iLayerCount, 1);
         EXPECT_EQ(m.m_iLayerWidth, 8);
         EXPECT_STREQ(m.m_szLayerPictures[0][7], "n7");
         // Both attributes are percent: "10" is stored as 0.10 and "50" as 0.50.
         EXPECT_FLOAT_EQ(m.m_fLayerSpeed[0], 0.10f);
         EXPECT_FLOAT_EQ(m.m_fLayerPosition[0], 0.50f);
       }},
      {"start direction any case", "Right", "LEFT",
       [](const cMissionDescription& m) { EXPECT_EQ(m.m_SubMissions[0].m_iStartDirection, -1); }},
      {"unknown start direction", "Right", "up",
       [](const cMissionDescription& m) { EXPECT_EQ(m.m_SubMissions[0].m_iStartDirection, 0); }},
      {"second submission with ammo and armour", sub2, std::string("</mission>") + kSecondSub + "</submissions>",
       [](const cMissionDescription& m) {
         const cSubMission& s = m.m_SubMissions[1];
         EXPECT_STREQ(s.m_szName, "Second");
         EXPECT_EQ(s.m_Ammo.Get(), 55);
         // A negative value is taken as written, with no lower bound at 0.
         EXPECT_EQ(s.m_Armor.Get(), -4);
         ExpectClock(s.m_DayEnd, 23, 59, 59);
       }},
      {"three submissions read two", sub2,
       std::string("</mission>") + kSecondSub + "<mission><broken/></mission></submissions>",
       [](const cMissionDescription& m) { EXPECT_STREQ(m.m_SubMissions[1].m_szName, "Second"); }},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new record per case, so a value left by the case before cannot make a check pass.
    cMissionDescription m;
    // ASSERT ends the whole test here: after a variant that does not load, the cases behind it are
    // not run.
    ASSERT_TRUE(LoadText(m, Replace(kBase, c.from, c.to)));
    EXPECT_FALSE(m.IsEmpty());
    c.check(m);
  }
}

TEST_F(MissionDescriptionTest, VariantsThatFailLeaveAnEmptyClearedRecord) {
  using Edit = std::pair<std::string, std::string>;
  // Each entry is one broken file. Clock parts need two digits, so 9:30:00 fails, and hours stop
  // at 23, minutes and seconds at 59. Element names are case-sensitive, and a map of blanks or of
  // a nested element counts as no map. A broken second submission refuses the whole file even
  // though the first is good. The last entry needs two edits: renaming the opening tag alone would
  // fail as bad XML instead of as a mission without submissions.
  const std::vector<std::vector<Edit>> cases = {
      {{"<mission>00:10:30</mission>", "<mission>9:30:00</mission>"}},
      {{"<start>09:30:00</start>", "<start>24:00:00</start>"}},
      {{"<end>18:45:10</end>", "<end>12:60:00</end>"}},
      {{"<end>18:45:10</end>", "<end>12:00:60</end>"}},
      {{"<end>18:45:10</end>", "<end>12-00-00</end>"}},
      {{"<end>18:45:10</end>", "<end>1a:00:00</end>"}},
      {{"<end>18:45:10</end>", "<end>12:00:00 and more</end>"}},
      {{"<country>North|Ridge</country>", ""}},
      {{"<country>North|Ridge</country>", "<Country>North</Country>"}},
      {{"<map>demo</map>", "<map></map>"}},
      {{"<map>demo</map>", "<map>   </map>"}},
      {{"<map>demo</map>", "<map><b>x</b></map>"}},
      {{"<map>demo</map>", "<map>../demo</map>"}},
      {{"<map>demo</map>", "<map>sub/demo</map>"}},
      {{"<map>demo</map>", "<map>" + std::string(32, 'm') + "</map>"}},
      {{"<theme>theme1</theme>", ""}},
      {{"<sky><background>sky_bg</background></sky>", ""}},
      {{"<background>sky_bg</background>", "<background>sky_bg</background><layer>a</layer><layer></layer>"}},
      {{"<fuel>80</fuel>", ""}},
      {{"<swat>2</swat>", ""}},
      {{"<weapon>Minigun</weapon>", ""}},
      {{"<name>First</name>", ""}},
      {{"<border>3;10;99;x</border>", ""}},
      {{"<rescue>75</rescue>", ""}},
      {{"<helicopter>BlackHawk</helicopter>", ""}},
      {{"<day><start>09:30:00</start>", "<start>09:30:00</start><day>"}},
      {{"</mission>\n  </submissions>", std::string("</mission><mission><name>Broken</name></mission></submissions>")}},
      {{"<mission>\n      <name>First</name>", "<unused>\n      <name>First</name>"},
       {"</time>\n    </mission>", "</time>\n    </unused>"}},
  };
  for (const std::vector<Edit>& edits : cases) {
    std::string text = kBase;
    // The edits are applied in order, each to the result of the one before.
    for (const auto& [from, to] : edits) text = Replace(text, from, to);
    SCOPED_TRACE(edits.front().first + " -> " + edits.front().second);
    cMissionDescription m;
    EXPECT_FALSE(LoadText(m, text));
    EXPECT_TRUE(m.IsEmpty());
    // The file name is cleared too, although the load was given one.
    ExpectCleared(m, "");
  }
}

// A mission that does not load disappears from the menu; the log says which
// file and which item, once.
TEST_F(MissionDescriptionTest, AFailedOrRefusedItemWritesOneLogLineNamingFileAndItem) {
  // The item is the part of the log line to look for. Repeated elements are numbered from 1, so
  // "sky/layer[2]" is the second layer. loads tells a required item, which refuses the mission,
  // from an optional one, which is logged and left out. The submission named Broken lacks almost
  // everything, yet one line is expected, for border.
  const struct {
    std::string from, to;
    const char* item;
    bool loads;
  } cases[] = {
      {"<swat>2</swat>", "", "\"submissions/mission[1]/equipment/swat\" is missing", false},
      {"<end>18:45:10</end>", "<end>25:00:00</end>", "\"submissions/mission[1]/time/day/end\" is not hh:mm:ss", false},
      {"<theme>theme1</theme>", "", "\"theme\" is missing", false},
      {"</background>", "</background><layer>a</layer><layer></layer>", "\"sky/layer[2]\" is missing", false},
      {"</mission>\n  </submissions>", "</mission><mission><name>Broken</name></mission></submissions>",
       "\"submissions/mission[2]/border\"", false},
      {"<map>demo</map>", "<map>../../gfx/demo</map>", "\"map\" holds a folder separator", false},
      {"<map>demo</map>", "<map>" + std::string(40, 'm') + "</map>", "\"map\" is longer than 31 characters", false},
      {"<theme>", "<image>" + std::string(70, 'i') + "</image><theme>", "\"image\" is longer than 63 characters", true},
      {"<mission>demo_two</mission>", "<mission>../x</mission>", "\"followmissions/mission\" holds a folder", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Without this the lines of earlier cases would be counted as well.
    debug_output::Clear();
    cMissionDescription m;
    EXPECT_EQ(LoadText(m, Replace(kBase, c.from, c.to)), c.loads);
    // Must be an ASSERT, since the lines below index the first entry and would read past an empty
    // list.
    ASSERT_EQ(LoggedLines("Mission file").size(), 1u);
    EXPECT_NE(LoggedLines("Mission file")[0].find("\"campaign/test.xml\""), std::string::npos) << LoggedLines("Mission file")[0];
    EXPECT_NE(LoggedLines("Mission file")[0].find(c.item), std::string::npos) << LoggedLines("Mission file")[0];
  }
  debug_output::Clear();
  cMissionDescription m;
  EXPECT_TRUE(LoadText(m, kBase));
  EXPECT_TRUE(LoggedLines("Mission file").empty()) << "a good file logs nothing";
}

// Every name that becomes a path is held inside its folder, as the map is:
// a hostile music title, sky picture or helicopter refuses the mission, a
// hostile atmosphere loop is left out; each is named once in the log.
TEST_F(MissionDescriptionTest, NamesThatWouldLeaveTheirFolderAreRefusedByName) {
  struct Element {
    const char* item;      // as the log names it
    std::string from, to;  // to holds X where the name goes
    bool loads;            // the refusal leaves the name out and the mission loads
  };
  // The layer case puts the bad name second in its list, so checking just the first picture of a
  // layer would not be enough. The atmosphere loop is the one optional item here, hence the one
  // that still loads.
  const Element elements[] = {
      {"\"theme\"", "<theme>theme1</theme>", "<theme>X</theme>", false},
      {"\"atmo\"", "<theme>", "<atmo>X</atmo><theme>", true},
      {"\"sky/background\"", "<background>sky_bg</background>", "<background>X</background>", false},
      {"\"sky/layer[2]\" picture", "</background>", "</background><layer>a.png</layer><layer>b.png;X</layer>", false},
      {"\"submissions/mission[1]/helicopter\"", "<helicopter>BlackHawk</helicopter>", "<helicopter>X</helicopter>",
       false},
  };
  // Both kinds of separator, absolute paths, a drive letter, a bare ".." and a ".." in the middle.
  // "/tmp/outside/evil" matters for the atmosphere loop, which may begin with one '/': the
  // separators after it must still refuse the name.
  const char* const hostile[] = {"../../../outside/evil", "/tmp/outside/evil",
                                 "//tmp/outside/evil",    "..\\..\\..\\outside\\evil",
                                 "C:\\outside\\evil",     "..",
                                 "sub/../../evil"};
  for (const Element& e : elements) {
    for (const char* name : hostile) {
      SCOPED_TRACE(std::string(e.item) + " " + name);
      std::string to = e.to;
      // Takes the first capital X, so the text of an element must hold no other X before the
      // placeholder. With none at all, replace would throw.
      to.replace(to.find('X'), 1, name);
      debug_output::Clear();
      cMissionDescription m;
      EXPECT_EQ(LoadText(m, Replace(kBase, e.from, to)), e.loads);
      EXPECT_EQ(m.IsEmpty(), !e.loads);
      // Holds for both outcomes: the name is left out when the mission loads, and the whole record
      // is cleared when it does not.
      EXPECT_STREQ(m.m_szAtmo, "");
      ASSERT_EQ(LoggedLines("Mission file").size(), 1u);
      EXPECT_NE(LoggedLines("Mission file")[0].find("\"campaign/test.xml\""), std::string::npos) << LoggedLines("Mission file")[0];
      EXPECT_NE(LoggedLines("Mission file")[0].find(std::string(e.item)), std::string::npos) << LoggedLines("Mission file")[0];
      EXPECT_NE(LoggedLines("Mission file")[0].find("holds a folder separator or \"..\""), std::string::npos) << LoggedLines("Mission file")[0];
    }
  }
  // The names the demo missions write stand as they are, the atmosphere
  // loop with its one leading '/'.
  debug_output::Clear();
  cMissionDescription m;
  std::string good = Replace(kBase, "<theme>theme1</theme>", "<atmo>/atmo_jungle</atmo><theme>theme</theme>");
  good = Replace(good, "</background>", "</background><layer>clouds.png;hills.png</layer>");
  ASSERT_TRUE(LoadText(m, good));
  EXPECT_STREQ(m.m_szAtmo, "/atmo_jungle");
  EXPECT_STREQ(m.m_szTheme, "theme");
  EXPECT_STREQ(m.m_szLayerPictures[0][1], "hills.png");
  // The streamed message is evaluated only when the check fails, which means there is a line;
  // front() is not called on an empty list.
  EXPECT_TRUE(LoggedLines("Mission file").empty()) << LoggedLines("Mission file").front();
}

TEST_F(MissionDescriptionTest, FailuresBeforeTheRecord) {
  // Well-formed XML, but its root is no mission.
  Put("campaign/other.xml", "<campaign><country>x</country></campaign>");
  Put("campaign/bad.xml", "<mission><country>x</mission>");
  Put("campaign/empty.xml", "");
  // A file that is not there is not named; one that is there and does not
  // read as a mission is, with what was wrong.
  struct {
    const char* name;
    const char* keptName;
    const char* logged;  // null: no line
  } cases[] = {{"campaign/missing.xml", "", nullptr},
               {"campaign/bad.xml", "", "\"campaign/bad.xml\" is not used: it is not well-formed XML ("},
               {"campaign/empty.xml", "", "\"campaign/empty.xml\" is not used: it is empty"},
               {"campaign/other.xml", "campaign/other.xml", "\"campaign/other.xml\" is not used: it has no"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    debug_output::Clear();
    // Loads through the constructor, which returns nothing, so IsEmpty is the only sign of
    // failure.
    cMissionDescription m(c.name);
    EXPECT_TRUE(m.IsEmpty());
    // Only other.xml keeps its name: it was read as XML and failed on its root. The missing,
    // malformed and empty files leave the name empty.
    ExpectCleared(m, c.keptName);
    if (!c.logged) {
      EXPECT_TRUE(LoggedLines("Mission file").empty());
      continue;
    }
    ASSERT_EQ(LoggedLines("Mission file").size(), 1u);
    EXPECT_NE(LoggedLines("Mission file")[0].find(c.logged), std::string::npos) << LoggedLines("Mission file")[0];
  }
}

// One record is used for three loads. The first fills both submissions, the second has one and
// must clear the other slot instead of keeping "Second", and the third fails and must clear what
// the second had loaded.
TEST_F(MissionDescriptionTest, ReloadAfterSuccessClearsTheOldRecord) {
  cMissionDescription m;
  ASSERT_TRUE(LoadText(
      m, Replace(kBase, "</mission>\n  </submissions>", std::string("</mission>") + kSecondSub + "</submissions>")));
  ASSERT_TRUE(LoadText(m, kBase));
  ExpectSubCleared(m.m_SubMissions[1]);
  EXPECT_FALSE(LoadText(m, Replace(kBase, "<swat>2</swat>", "")));
  ExpectCleared(m, "");
}

// A whole file on disk through the engine's own XML load, single-byte
// text kept as it is.
TEST(MissionDescriptionFileTest, TwoSubmissionFileThroughTheEngineLoad) {
  // Runs without the fixture: no data directory is added and the file is named by its full path,
  // which is also what m_szFileName must keep.
  const std::string path = std::string(VELMORA_SOURCE_DIR) + "/tests/game/screens/fixtures/two_submissions.xml";
  cMissionDescription m(path.c_str());
  ASSERT_FALSE(m.IsEmpty());
  // One byte, 0xFC, where UTF-8 would need two; a conversion during the load would change the
  // length. The escape ends at the 'n' because that is no hex digit.
  EXPECT_STREQ(m.m_szCountry, "M\xFCnzland");
  EXPECT_EQ(m.m_iId, 12);
  EXPECT_STREQ(m.m_szImage, "coast_brief.png");
  EXPECT_STREQ(m.m_szAtmo, "surf");
  EXPECT_EQ(m.m_fGroundFog, 40.0f);
  EXPECT_EQ(m.m_iLayerCount, 2);
  EXPECT_EQ(m.m_iLayerWidth, 2);
  EXPECT_FLOAT_EQ(m.m_fLayerSpeed[0], 0.04f);
  EXPECT_FLOAT_EQ(m.m_fLayerPosition[0], 0.60f);
  EXPECT_FLOAT_EQ(m.m_fLayerSpeed[1], 0.05f);
  EXPECT_FLOAT_EQ(m.m_fLayerPosition[1], 0.80f);
  EXPECT_STREQ(m.m_szFileName, path.c_str());

  const cSubMission& first = m.m_SubMissions[0];
  EXPECT_EQ(first.m_iStartDirection, -1);
  EXPECT_STREQ(first.m_szHelicopter, "huey");
  EXPECT_EQ(first.m_Ammo.Get(), 30);
  EXPECT_EQ(first.m_Armor.Get(), 100);
  EXPECT_FLOAT_EQ(first.m_fRescue, 0.5f);

  const cSubMission& second = m.m_SubMissions[1];
  // The name of a submission can hold a line break, as the country can.
  EXPECT_STREQ(second.m_szName, "Way\nback");
  EXPECT_EQ(second.m_BorderFlags[7], 1);
  EXPECT_EQ(second.m_Tags[MISSION_TAG_RESETHELICOPTER], 1);
  EXPECT_EQ(second.m_Tags[MISSION_TAG_ADDMISSIONTIME], 1);
  EXPECT_EQ(second.m_Tags[MISSION_TAG_RETURNHOME], 0);
  EXPECT_EQ(second.m_Fuel.Get(), 60);
  EXPECT_EQ(second.m_Ammo.Get(), 100);
  EXPECT_EQ(second.m_Armor.Get(), 80);
  ExpectClock(second.m_MissionTime, 0, 4, 0);
  ExpectClock(second.m_DayEnd, 7, 0, 0);
}

}  // namespace
