#include "game/app/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"
#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/app_settings.h"
#include "game/app/constants.h"
#include "game/app/file_replace_testing.h"
#include "platform/engine/file_stream_testing.h"

namespace {
// Options are saved through the program's file plug-in, as every user file.
struct HostFilesInstalled {
  HostFilesInstalled() { g_App.m_pFileInterface = &files; }
  ~HostFilesInstalled() { g_App.m_pFileInterface = nullptr; }
  cHostFiles files;
};

class TestStore : public cXmlSettingsStore {};

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(SettingsStore, KeysAreFoundWithoutRegardToCase) {
  TestStore s;
  s.SetInt("DisplayWidth", 1280, false);
  int v = 0;
  EXPECT_TRUE(s.GetInt("displaywidth", &v));
  EXPECT_EQ(v, 1280);
  s.SetInt("DISPLAYWIDTH", 640, true);
  EXPECT_EQ(s.Entries().size(), 1u);
  EXPECT_TRUE(s.Entries().begin()->second.noSave);
}

TEST(SettingsStore, MissingKeyLeavesTheVariable) {
  TestStore s;
  int i = 7;
  float f = 2.5f;
  bool b = true;
  char text[256] = "keep";
  EXPECT_FALSE(s.GetInt("x", &i));
  EXPECT_FALSE(s.GetFloat("x", &f));
  EXPECT_FALSE(s.GetBool("x", &b));
  EXPECT_FALSE(s.GetString("x", text));
  EXPECT_EQ(i, 7);
  EXPECT_EQ(f, 2.5f);
  EXPECT_TRUE(b);
  EXPECT_STREQ(text, "keep");
}

TEST(SettingsStore, BoolReadingTable) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {{"false", false}, {"FALSE", false}, {"False", false}, {"0", false},     {"true", true},
               {"", true},       {"no", true},     {"00", true},     {"false ", true}, {"1", true}};
  TestStore s;
  for (const auto& c : cases) {
    s.SetString("k", c.text, false);
    bool v = !c.expected;
    EXPECT_TRUE(s.GetBool("k", &v));
    EXPECT_EQ(v, c.expected) << "'" << c.text << "'";
  }
}

TEST(SettingsStore, IntReadingTable) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"42", 42}, {"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"", 0}, {"99999999999", 2147483647}};
  TestStore s;
  for (const auto& c : cases) {
    s.SetString("k", c.text, false);
    int v = -1;
    EXPECT_TRUE(s.GetInt("k", &v));
    EXPECT_EQ(v, c.expected) << c.text;
  }
}

TEST(SettingsStore, TypedWritersFormatTheValues) {
  TestStore s;
  char text[256];
  s.SetFloat("f", 0.3f, false);
  s.GetString("f", text);
  EXPECT_STREQ(text, "0.300000");
  s.SetInt("i", -12, false);
  s.GetString("i", text);
  EXPECT_STREQ(text, "-12");
  s.SetBool("b", false, false);
  s.GetString("b", text);
  EXPECT_STREQ(text, "false");
}

namespace {
// A locale whose decimal separator is a comma: the installed one, or one
// compiled for this test from the system's locale sources.
bool SwitchToCommaLocale(const TempDir& dir) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return true;
  std::string target = dir.File("de_DE.UTF-8");
  std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(target)) return false;
  setenv("LOCPATH", dir.path.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}
}  // namespace

TEST(SettingsStore, FloatsUseAPointWhateverTheLocale) {
  TempDir dir;
  if (!SwitchToCommaLocale(dir)) GTEST_SKIP() << "no comma locale can be had here";
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the locale really uses a comma
  TestStore s;
  s.SetFloat("f", 1.5f, false);
  char text[256];
  s.GetString("f", text);
  float back = 0;
  s.SetString("g", "2.25", false);
  s.GetFloat("g", &back);
  std::setlocale(LC_ALL, "C");
  EXPECT_STREQ(text, "1.500000");
  EXPECT_EQ(back, 2.25f);
}

TEST(SettingsStore, LongValuesAreCutTo255Characters) {
  TestStore s;
  std::string longText(400, 'x');
  s.SetString("k", longText.c_str(), false);
  char text[256];
  ASSERT_TRUE(s.GetString("k", text));
  EXPECT_EQ(std::string(text), std::string(255, 'x'));
}

TEST(XmlSettingsStore, SavesInKeyOrderWithoutNoSaveEntries) {
  const HostFilesInstalled host;
  TempDir dir;
  TestStore s;
  s.SetInt("Zeta", 1, false);
  s.SetInt("alpha", 2, false);
  s.SetBool("windowed", true, true);
  ASSERT_TRUE(s.Save(dir.File("options.dat").c_str()));
  std::string text = ReadAll(dir.File("options.dat"));
  EXPECT_EQ(text, "<Configuration>\n    <alpha>2</alpha>\n    <Zeta>1</Zeta>\n</Configuration>\n");
}

TEST(XmlSettingsStore, LoadReplacesKnownKeysAndKeepsOthers) {
  const HostFilesInstalled host;
  TempDir dir;
  std::ofstream(dir.File("options.dat"))
      << "<Configuration><DisplayWidth>1280</DisplayWidth><Custom>hello</Custom>"
         "<Nested><Inner>1</Inner></Nested><Empty/><windowed>true</windowed></Configuration>";
  TestStore s;
  s.SetInt("DisplayWidth", 800, false);
  s.SetInt("DisplayHeight", 600, false);
  ASSERT_TRUE(s.Load(dir.File("options.dat").c_str()));
  int w = 0, h = 0;
  char custom[256];
  s.GetInt("DisplayWidth", &w);
  s.GetInt("DisplayHeight", &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 600);
  ASSERT_TRUE(s.GetString("Custom", custom));
  EXPECT_STREQ(custom, "hello");
  EXPECT_FALSE(s.GetString("Nested", custom));
  EXPECT_FALSE(s.GetString("Inner", custom));
  EXPECT_FALSE(s.GetString("Empty", custom));
  // A switch written into the file by hand is a saved entry and stays there.
  ASSERT_TRUE(s.Save(dir.File("out.dat").c_str()));
  std::string out = ReadAll(dir.File("out.dat"));
  EXPECT_NE(out.find("<windowed>true</windowed>"), std::string::npos);
  EXPECT_NE(out.find("<Custom>hello</Custom>"), std::string::npos);
}

TEST(XmlSettingsStore, BadFilesLoadNothing) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"wrongroot.dat", "<Settings><DisplayWidth>1</DisplayWidth></Settings>"},
      {"broken.dat", "<Configuration><DisplayWidth>1</Display"},
      {"empty.dat", ""},
  };
  for (const auto& c : cases) {
    std::ofstream(dir.File(c.name)) << c.content;
    TestStore s;
    s.SetInt("DisplayWidth", 800, false);
    EXPECT_FALSE(s.Load(dir.File(c.name).c_str())) << c.name;
    int w = 0;
    s.GetInt("DisplayWidth", &w);
    EXPECT_EQ(w, 800) << c.name;
  }
  TestStore s;
  EXPECT_FALSE(s.Load(dir.File("missing.dat").c_str()));
}

TEST(XmlSettingsStore, ValuesWithMarkupCharactersRoundTrip) {
  const HostFilesInstalled host;
  TempDir dir;
  TestStore s;
  s.SetString("Text", "a<b & \"c\"", false);
  ASSERT_TRUE(s.Save(dir.File("o.dat").c_str()));
  TestStore back;
  ASSERT_TRUE(back.Load(dir.File("o.dat").c_str()));
  char text[256];
  ASSERT_TRUE(back.GetString("Text", text));
  EXPECT_STREQ(text, "a<b & \"c\"");
}

TEST(XmlSettingsStore, SaveFailsWhenTheFileCannotBeCreated) {
  const HostFilesInstalled host;
  TestStore s;
  s.SetInt("a", 1, false);
  // A file where its folder would be: no folder can be made there.
  TempDir dir;
  std::ofstream(dir.File("data"), std::ios::binary) << "x";
  EXPECT_FALSE(s.Save(dir.File("data/options.dat").c_str()));
  EXPECT_EQ(ReadAll(dir.File("data")), "x");
}

TEST(CommandLine, SwitchesAreSetForThisRunOnly) {
  g_App.m_Settings.Clear();
  EXPECT_FALSE(ParseCommandLine(nullptr));
  EXPECT_TRUE(ParseCommandLine("-WINDOWED /nosound foo verbose QUIBBLETON"));
  bool windowed = false, nosound = false, verbose = false, cheat = false;
  EXPECT_TRUE(g_App.m_Settings.GetBool("windowed", &windowed));
  EXPECT_TRUE(g_App.m_Settings.GetBool("nosound", &nosound));
  EXPECT_TRUE(g_App.m_Settings.GetBool("quibbleton", &cheat));
  EXPECT_FALSE(g_App.m_Settings.GetBool("verbose", &verbose));
  EXPECT_FALSE(g_App.m_Settings.GetBool("foo", &verbose));
  EXPECT_TRUE(windowed && nosound && cheat);
  for (const auto& [key, entry] : g_App.m_Settings.Entries()) EXPECT_TRUE(entry.noSave) << key;
  g_App.m_Settings.Clear();
}

// A value set for the run twice (a display size held to the display, then
// held again after a mode change) is still one for the run: the run reads
// the latest, the file keeps what the user stored, until a value is set
// with the normal setter.
TEST(SettingsStore, ASecondRunOnlyValueKeepsTheUsersValueForTheFile) {
  const HostFilesInstalled host;
  TempDir dir;
  std::ofstream(dir.File("options.dat"))
      << "<Configuration><DisplayWidth>2560</DisplayWidth><DisplayHeight>1440</DisplayHeight></Configuration>";
  TestStore s;
  ASSERT_TRUE(s.Load(dir.File("options.dat").c_str()));
  s.SetForRun("DisplayWidth", "1024");
  s.SetForRun("DisplayHeight", "768");
  s.SetForRun("DisplayWidth", "800");
  s.SetForRun("DisplayHeight", "600");
  int width = 0, height = 0;
  ASSERT_TRUE(s.GetInt("DisplayWidth", &width) && s.GetInt("DisplayHeight", &height));
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  ASSERT_TRUE(s.Save(dir.File("options.dat").c_str()));
  EXPECT_EQ(ReadAll(dir.File("options.dat")),
            "<Configuration>\n    <DisplayHeight>1440</DisplayHeight>\n    <DisplayWidth>2560</DisplayWidth>\n"
            "</Configuration>\n");
  s.SetInt("DisplayWidth", 1280, false);
  ASSERT_TRUE(s.Save(dir.File("options.dat").c_str()));
  EXPECT_NE(ReadAll(dir.File("options.dat")).find("<DisplayWidth>1280</DisplayWidth>"), std::string::npos);
}

TEST(CommandLine, AllNineSwitchesWithEitherPrefix) {
  const char* names[] = {"soundmultithread", "windowed",  "safemode",
                         "shotmode",         "debugmode", "quibbleton",
                         "nosound",          "nointro",   "disablebufferswapdelay"};
  for (const char* prefix : {"-", "/", ""}) {
    g_App.m_Settings.Clear();
    std::string line;
    for (const char* n : names) line += std::string(prefix) + n + " ";
    line.pop_back();
    ParseCommandLine(line.c_str());
    for (const char* n : names) {
      bool v = false;
      EXPECT_TRUE(g_App.m_Settings.GetBool(n, &v) && v) << prefix << n;
    }
  }
  g_App.m_Settings.Clear();
}

TEST(CommandLine, ASwitchTheUserSavedStaysInTheFile) {
  const HostFilesInstalled host;
  TempDir dir;
  std::ofstream(dir.File("options.dat"))
      << "<Configuration><windowed>true</windowed><nosound>false</nosound></Configuration>";
  g_App.m_Settings.Clear();
  ASSERT_TRUE(g_App.m_Settings.Load(dir.File("options.dat").c_str()));
  ParseCommandLine("-windowed -nosound -nointro");
  bool windowed = false, nosound = false, nointro = false;
  g_App.m_Settings.GetBool("windowed", &windowed);
  g_App.m_Settings.GetBool("nosound", &nosound);
  g_App.m_Settings.GetBool("nointro", &nointro);
  EXPECT_TRUE(windowed && nosound && nointro);  // the run sees the command line
  ASSERT_TRUE(g_App.m_Settings.Save(dir.File("options.dat").c_str()));
  // The file keeps what the user wrote, and gains nothing from the command line.
  EXPECT_EQ(ReadAll(dir.File("options.dat")),
            "<Configuration>\n    <nosound>false</nosound>\n    <windowed>true</windowed>\n</Configuration>\n");
  // A later save of the same key with the normal setter writes the new value.
  g_App.m_Settings.SetBool("nosound", true, false);
  ASSERT_TRUE(g_App.m_Settings.Save(dir.File("options.dat").c_str()));
  EXPECT_NE(ReadAll(dir.File("options.dat")).find("<nosound>true</nosound>"), std::string::npos);
  g_App.m_Settings.Clear();
}

TEST(SafeMode, SwitchesTheUserSavedStayInTheFile) {
  const HostFilesInstalled host;
  TempDir dir;
  std::ofstream(dir.File("options.dat")) << "<Configuration><windowed>true</windowed></Configuration>";
  g_App.m_Settings.Clear();
  ASSERT_TRUE(g_App.m_Settings.Load(dir.File("options.dat").c_str()));
  ApplySafeModeSettings(g_App);
  ASSERT_TRUE(g_App.m_Settings.Save(dir.File("options.dat").c_str()));
  const std::string saved = ReadAll(dir.File("options.dat"));
  EXPECT_NE(saved.find("<windowed>true</windowed>"), std::string::npos);
  EXPECT_EQ(saved.find("nosound"), std::string::npos);  // safe mode's own switches are not saved
  g_App.m_Settings.Clear();
}

TEST(OptionLevels, ReadingClampsDetailLevelsToTheirLists) {
  struct Case {
    const char* key;
    int32_t cAppGlobals::*member;
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"GraphicTextureDetail", &cAppGlobals::m_iGraphicTextureDetail, "2000000000", 2},
      {"GraphicTextureDetail", &cAppGlobals::m_iGraphicTextureDetail, "-7", 0},
      {"GraphicTextureDetail", &cAppGlobals::m_iGraphicTextureDetail, "1", 1},
      {"GraphicShadowDetail", &cAppGlobals::m_iGraphicShadowDetail, "99", 3},
      {"GraphicShadowDetail", &cAppGlobals::m_iGraphicShadowDetail, "3", 3},
      {"GraphicDetailObjects", &cAppGlobals::m_iGraphicDetailObjects, "-2147483648", 0},
      {"GraphicDetailWorld", &cAppGlobals::m_iGraphicDetailWorld, "2000000000", 2},
  };
  for (const Case& c : cases) {
    g_App.m_Settings.Clear();
    SetDefaultSettings(g_App);
    g_App.m_Settings.SetString(c.key, c.text, false);
    ReadSettingsIntoMembers(g_App);
    EXPECT_EQ(g_App.*(c.member), c.expected) << c.key << "=" << c.text;
  }
  g_App.m_Settings.Clear();
}

TEST(SafeMode, TheLoweredValuesReachTheMembers) {
  struct Case {
    int32_t cAppGlobals::*member;
    int32_t expected;
  };
  const Case cases[] = {
      {&cAppGlobals::m_iDisplayWidth, 1024},      {&cAppGlobals::m_iDisplayHeight, 768},
      {&cAppGlobals::m_iDisplayDepth, 16},        {&cAppGlobals::m_iDisplayRefresh, 0},
      {&cAppGlobals::m_iGraphicTextureDetail, 0}, {&cAppGlobals::m_iGraphicShadowType, 0},
      {&cAppGlobals::m_iGraphicShadowDetail, 0},  {&cAppGlobals::m_iGraphicMultiSampling, 0},
      {&cAppGlobals::m_iGraphicDetailObjects, 0}, {&cAppGlobals::m_iGraphicDetailWorld, 0},
  };
  g_App.m_Settings.Clear();
  SetDefaultSettings(g_App);
  ApplySafeModeSettings(g_App);
  ReadSettingsIntoMembers(g_App);
  for (const Case& c : cases) EXPECT_EQ(g_App.*(c.member), c.expected);
  EXPECT_EQ(g_App.m_fGraphicMaxAnisotropy, 0.0f);
  EXPECT_EQ(g_App.m_fMediaMusicVolume, 0.0f);
  EXPECT_EQ(g_App.m_fMediaEffectVolume, 0.0f);
  EXPECT_TRUE(g_App.m_bWindowed && g_App.m_bNoSound && g_App.m_bNoIntro && g_App.m_bVerbose);
  g_App.m_Settings.Clear();
}

TEST(OptionValues, NonFiniteFloatsGiveTheirDefaultsAndAreNotSavedAgain) {
  const HostFilesInstalled host;
  struct Case {
    const char* key;
    float cAppGlobals::*member;
    const char* text;
    float expected;
  };
  const Case cases[] = {
      {"ControlMouseSensitivity", &cAppGlobals::m_fControlMouseSensitivity, "nan", MOUSE_SPEED_FACTOR},
      {"ControlJoystickSensitivity", &cAppGlobals::m_fControlJoystickSensitivity, "-inf", 1.0f},
      {"GraphicGamma", &cAppGlobals::m_fGraphicGamma, "INF", 1.0f},
      {"GraphicMaxAnisotropy", &cAppGlobals::m_fGraphicMaxAnisotropy, "1e39", 1.0f},
      {"MediaMusicVolume", &cAppGlobals::m_fMediaMusicVolume, "NaN(7)", 1.0f},
      {"MediaEffectVolume", &cAppGlobals::m_fMediaEffectVolume, "-nan", 1.0f},
      // Values in range, however odd, are the user's.
      {"MediaEffectVolume", &cAppGlobals::m_fMediaEffectVolume, "0.25", 0.25f},
      {"ControlMouseSensitivity", &cAppGlobals::m_fControlMouseSensitivity, "1.7e0", 1.7f},
  };
  TempDir dir;
  for (const Case& c : cases) {
    g_App.m_Settings.Clear();
    SetDefaultSettings(g_App);
    g_App.m_Settings.SetString(c.key, c.text, false);
    SettingsNotes notes;
    ReadSettingsIntoMembers(g_App, &notes);
    EXPECT_EQ(g_App.*(c.member), c.expected) << c.key << "=" << c.text;
    ASSERT_TRUE(g_App.m_Settings.Save(dir.File("options.dat").c_str()));
    const std::string saved = ReadAll(dir.File("options.dat"));
    const std::string open = std::string("<") + c.key + ">";
    const size_t at = saved.find(open);
    ASSERT_NE(at, std::string::npos) << saved;
    EXPECT_EQ(settings_text::ParseFloat(saved.c_str() + at + open.size()), c.expected) << c.key << "=" << c.text;
    if (std::isfinite(settings_text::ParseFloat(c.text))) {
      EXPECT_TRUE(notes.empty()) << c.text;
    } else {
      ASSERT_EQ(notes.size(), 1u) << c.text;
      EXPECT_EQ(notes[0], std::string("options.dat: \"") + c.key + "\" is \"" + c.text + "\", not a finite number; " +
                              settings_text::FormatFloat(c.expected) + " is used");
    }
  }
  g_App.m_Settings.Clear();
}

// Every option is held to its type and range where it is read: what the
// file held is named with what is used instead, the member gets it, and
// the next save writes it, not the value from the file.
TEST(OptionValues, EveryOptionIsHeldToItsRangeAndEveryChangeIsNamed) {
  struct Case {
    const char* key;
    const char* text;
    const char* used;  // as the store writes it
    const char* why;   // null: taken as it is, nothing logged
  };
  const Case cases[] = {
      {"ControlMouseSensitivity", "-2147483648", "0.250000", "outside 0.25 to 1.75"},
      {"ControlJoystickSensitivity", "1e30", "1.750000", "outside 0.25 to 1.75"},
      {"ControlJoystickSensitivity", "1.25", "1.25", nullptr},
      {"MediaMusicVolume", "7", "1.000000", "outside 0 to 1"},
      {"MediaEffectVolume", "-0.5", "0.000000", "outside 0 to 1"},
      {"MediaEffectVolume", "0.5 loud", "0.500000", "not a number"},
      {"MediaMusicVolume", "loud", "1.000000", "not a number"},
      {"GraphicGamma", "0.1", "0.250000", "outside 0.25 to 1.75"},
      {"GraphicMaxAnisotropy", "0", "0", nullptr},  // what safe mode stores
      {"GraphicMaxAnisotropy", "1024", "256.000000", "outside 0 to 256"},
      {"GraphicShadowType", "nan", "1", "not a whole number"},
      {"GraphicShadowType", "0", "0", nullptr},
      {"GraphicDetailObjects", "-1e39", "0", "outside 0 to 2"},
      {"GraphicDetailWorld", "2", "2", nullptr},
      {"GraphicTextureDetail", "1.5", "1", "not a whole number"},
      {"GraphicShadowDetail", "4", "3", "outside 0 to 3"},
      {"DisplayHeight", "x", "600", "not a whole number"},
      {"DisplayWidth", "1024", "1024", nullptr},
      {"DisplayWidth", " 1280 ", " 1280 ", nullptr},
      {"DisplayAdapter", "16", "15", "outside 0 to 15"},
      {"DisplayAdapter", "-1", "0", "outside 0 to 15"},
      // Any depth but 32 is the 16-bit list; the number stays the user's.
      {"DisplayDepth", "24", "24", nullptr},
      {"DisplayDepth", "16", "16", nullptr},
      {"DisplayRefresh", "60Hz", "60", "not a whole number"},
      {"GraphicMultiSampling", "3", "0", "not one of 0, 2, 4, 8"},
      {"GraphicMultiSampling", "8", "8", nullptr},
      {"DisplayVSync", "banana", "true", "not true or false"},
      {"GraphicUseBloom", "FALSE", "FALSE", nullptr},
      {"ControlEnableForceFeedback", "0", "0", nullptr},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    g_App.m_Settings.Clear();
    SetDefaultSettings(g_App);
    g_App.m_Settings.SetString(c.key, c.text, false);
    SettingsNotes notes;
    ReadSettingsIntoMembers(g_App, &notes);
    if (c.why) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0], std::string("options.dat: \"") + c.key + "\" is \"" + c.text + "\", " + c.why + "; " +
                              c.used + " is used");
    } else {
      EXPECT_TRUE(notes.empty()) << notes.front();
    }
    // The store, and so the file written from it, holds what is used.
    char stored[cSettingsStore::kValueSize] = {};
    ASSERT_TRUE(g_App.m_Settings.GetString(c.key, stored));
    EXPECT_STREQ(stored, c.used);
    // The member holds the same value.
    for (const OptionSpec& row : OptionSpecs()) {
      if (std::strcmp(row.key, c.key) != 0) continue;
      if (row.type == OptionType::kInt) {
        EXPECT_EQ(g_App.*(row.intMember), settings_text::ParseInt(c.used));
      } else if (row.type == OptionType::kFloat) {
        EXPECT_EQ(g_App.*(row.floatMember), settings_text::ParseFloat(c.used));
      }
    }
  }
  g_App.m_Settings.Clear();
}

// A key the file holds with no value (an empty element, blanks alone, or
// an element closed at once) keeps the value the store held, and is named
// with it: the file written at shutdown no longer holds the blank. A key
// that is blank and then given a value is not.
TEST(OptionValues, BlankValuesAreNamedWithTheValueUsed) {
  TempDir dir;
  std::ofstream(dir.File("options.dat"))
      << "<Configuration><DisplayWidth></DisplayWidth><GraphicUseBloom> </GraphicUseBloom><DisplayVSync>\n"
         "</DisplayVSync><MediaMusicVolume/><windowed></windowed><nosound> </nosound><DisplayHeight>768"
         "</DisplayHeight><GraphicGamma></GraphicGamma><GRAPHICGAMMA>1.5</GRAPHICGAMMA></Configuration>";
  g_App.m_Settings.Clear();
  g_App.m_bWindowed = false;  // as at start-up: a switch's member keeps its value when the key is absent
  SetDefaultSettings(g_App);
  ParseCommandLine("-nosound");
  ASSERT_TRUE(g_App.m_Settings.Load(dir.File("options.dat").c_str()));
  SettingsNotes notes;
  ReadSettingsIntoMembers(g_App, &notes);
  const std::vector<std::string> expected = {
      "options.dat: \"windowed\" has no value; false is used",
      "options.dat: \"nosound\" has no value; true is used",  // from the command line
      "options.dat: \"DisplayWidth\" has no value; 800 is used",
      "options.dat: \"DisplayVSync\" has no value; true is used",
      "options.dat: \"GraphicUseBloom\" has no value; false is used",
      "options.dat: \"MediaMusicVolume\" has no value; 1.000000 is used",
  };
  EXPECT_EQ(notes, expected);
  EXPECT_EQ(g_App.m_iDisplayWidth, 800);
  EXPECT_EQ(g_App.m_iDisplayHeight, 768);
  EXPECT_FALSE(g_App.m_bGraphicUseBloom);
  EXPECT_TRUE(g_App.m_bDisplayVSync);
  EXPECT_FALSE(g_App.m_bWindowed);
  EXPECT_FLOAT_EQ(g_App.m_fGraphicGamma, 1.5f);
  // A file with values has no blanks left from the last one.
  std::ofstream(dir.File("options.dat")) << "<Configuration><DisplayWidth>1024</DisplayWidth></Configuration>";
  ASSERT_TRUE(g_App.m_Settings.Load(dir.File("options.dat").c_str()));
  notes.clear();
  ReadSettingsIntoMembers(g_App, &notes);
  EXPECT_TRUE(notes.empty()) << notes.front();
  g_App.m_Settings.Clear();
}

// The table's defaults are what the store starts with, and each lies in its
// own range, so a first start logs nothing and the safe-mode values too.
TEST(OptionValues, DefaultsAndSafeModeValuesLieInTheirRanges) {
  for (bool safe : {false, true}) {
    g_App.m_Settings.Clear();
    SetDefaultSettings(g_App);
    if (safe) ApplySafeModeSettings(g_App);
    SettingsNotes notes;
    ReadSettingsIntoMembers(g_App, &notes);
    EXPECT_TRUE(notes.empty()) << notes.front();
  }
  EXPECT_EQ(OptionSpecs().size(), 20u);
  g_App.m_Settings.Clear();
}

TEST(OptionsFile, ADamagedFileIsKeptAsideAndNamedBeforeTheDefaultsReplaceIt) {
  struct Case {
    const char* content;  // null: no file
    const char* problem;  // null: nothing to say
  };
  const Case cases[] = {
      {"<Configuration><DisplayWidth>1024=/DisplayWidth></Configuration>", "is not well-formed XML ("},
      {"", "is empty"},
      {"<Cpnfiguration><DisplayWidth>1024</DisplayWidth></Cpnfiguration>", "has no \"Configuration\" element"},
      {"<Configuration><DisplayWidth>1024</DisplayWidth></Configuration>", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("options.dat");
    if (c.content) std::ofstream(path, std::ios::binary) << c.content;
    g_App.m_Settings.Clear();
    SetDefaultSettings(g_App);
    SettingsNotes notes;
    LoadSettingsFile(g_App, path.c_str(), notes);
    const std::string label = c.content ? c.content : "(no file)";
    if (!c.problem) {
      EXPECT_TRUE(notes.empty()) << label;
      EXPECT_FALSE(std::filesystem::exists(path + ".bad")) << label;
      continue;
    }
    // The damaged bytes survive beside the file, which is gone until the
    // next save writes the defaults.
    EXPECT_EQ(ReadAll(path + ".bad"), c.content) << label;
    EXPECT_FALSE(std::filesystem::exists(path)) << label;
    ASSERT_EQ(notes.size(), 1u) << label;
    EXPECT_EQ(notes[0].rfind(std::string("options.dat ") + c.problem, 0), 0u) << notes[0];
    EXPECT_NE(notes[0].find("kept as options.dat.bad; the default options are used"), std::string::npos) << notes[0];
    int width = 0;
    g_App.m_Settings.GetInt("DisplayWidth", &width);
    EXPECT_EQ(width, 800) << label;
  }
  g_App.m_Settings.Clear();
}

// An options file that cannot be opened is not damaged: it is not moved
// aside, it is named with the reason, the defaults serve this run, and no
// save of this run replaces it.
TEST(OptionsFile, OneThatCannotBeOpenedStaysAndIsNotSavedOver) {
  const HostFilesInstalled host;
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "named pipe");
    user_files::ResetForTests();
    TempDir dir;
    const std::string path = dir.File("options.dat");
    if (folder)
      std::filesystem::create_directory(path);
    else
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    g_App.m_Settings.Clear();
    SetDefaultSettings(g_App);
    SettingsNotes notes;
    LoadSettingsFile(g_App, path.c_str(), notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], std::string("options.dat cannot be read (") +
                            (folder ? "it is a folder" : "it is not a regular file") +
                            "): it is left as it is and not saved over this run; the default options are used");
    EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
    EXPECT_FALSE(g_App.m_Settings.Save(path.c_str()));
    EXPECT_EQ(std::filesystem::is_directory(path), folder);
    EXPECT_EQ(std::filesystem::is_fifo(path), !folder);
    // Nothing of the refused save is left beside it, whatever its name.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"options.dat"});
  }
  g_App.m_Settings.Clear();
}

// A damaged options.dat that is a link to settings kept elsewhere: the
// link stays and leads to the kept file, a copy of the damaged bytes is
// kept aside beside the link as a plain file of its own (a later damage
// under another name), and the save writes the defaults where the link
// leads. Where no copy can be made, the damaged bytes stay where they are
// and no save of the run writes over them.
TEST(OptionsFile, ADamagedLinkedFileKeepsItsLinkAndACopyOfItsBytesGoesAside) {
  namespace fs = std::filesystem;
  TempDir dir, elsewhere;
  const std::string path = dir.File("options.dat"), kept = elsewhere.File("options.dat");
  fs::create_symlink(kept, path);
  const auto linked = [&] { return fs::is_symlink(fs::symlink_status(path)) && fs::read_symlink(path) == kept; };
  const char* const damages[] = {"<Configuration><DisplayWidth>1024=/DisplayWidth></Configuration>",
                                 "<Cpnfiguration><DisplayWidth>1024</DisplayWidth></Cpnfiguration>"};
  const char* const asides[] = {"options.dat.bad", "options.dat.bad.1"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(asides[i]);
    user_files::ResetForTests();
    std::ofstream(kept, std::ios::binary) << damages[i];
    g_App.m_Settings.Clear();
    SetDefaultSettings(g_App);
    SettingsNotes notes;
    LoadSettingsFile(g_App, path.c_str(), notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(std::string(": kept as ") + asides[i] + "; the default options are used"),
              std::string::npos)
        << notes[0];
    EXPECT_TRUE(linked());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.File(asides[i]))));
    EXPECT_EQ(ReadAll(dir.File(asides[i])), damages[i]);
    EXPECT_TRUE(g_App.m_Settings.Save(path.c_str()));
    EXPECT_TRUE(linked());
    EXPECT_NE(ReadAll(kept).find("<DisplayWidth>800</DisplayWidth>"), std::string::npos);
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"options.dat", "options.dat.bad", "options.dat.bad.1"}));
  EXPECT_EQ(fs::directory_iterator(elsewhere.path)->path(), kept);

  // The data folder takes no copy.
  user_files::ResetForTests();
  std::ofstream(kept, std::ios::binary) << damages[0];
  user_files::SetBeforeTempCreate([](const std::string&) { return EACCES; });
  SettingsNotes notes;
  LoadSettingsFile(g_App, path.c_str(), notes);
  user_files::SetBeforeTempCreate(nullptr);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(": it could not be kept aside, so it is left as it is and not saved over this run; the "
                          "default options are used"),
            std::string::npos)
      << notes[0];
  EXPECT_FALSE(g_App.m_Settings.Save(path.c_str()));
  EXPECT_TRUE(linked());
  EXPECT_EQ(ReadAll(kept), damages[0]);
  EXPECT_FALSE(fs::exists(dir.File("options.dat.bad.2")));
  user_files::ResetForTests();
  g_App.m_Settings.Clear();
}

// An open or a read that fails for a moment says nothing about the
// contents, though the file opens again at once: options.dat keeps its
// bytes and its place, the failure is named with its reason, the defaults
// serve this run, and no save of this run replaces it.
TEST(OptionsFile, AFailedOpenOrReadAtStartIsNotDamage) {
  const HostFilesInstalled host;
  const char* const kStored = "<Configuration><DisplayWidth>1024</DisplayWidth></Configuration>";
  // The failed read may come at once, or partway (after 20 bytes).
  for (const char* failing : {"open", "read", "read cut short"}) {
    SCOPED_TRACE(failing);
    const bool open = failing == std::string("open");
    user_files::ResetForTests();
    TempDir dir;
    const std::string path = dir.File("options.dat");
    std::ofstream(path, std::ios::binary) << kStored;
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    g_App.m_Settings.Clear();
    SetDefaultSettings(g_App);
    SettingsNotes notes;
    if (open)
      file_streams::FailNextOpens(1, EIO);
    else
      file_streams::FailNextReads(1, EIO, failing == std::string("read") ? 0 : 20);
    LoadSettingsFile(g_App, path.c_str(), notes);
    file_streams::FailNextOpens(0, 0);
    file_streams::FailNextReads(0, 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0],
              "options.dat cannot be read (Input/output error): it is left as it is and not saved over this run; "
              "the default options are used");
    EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
    int width = 0;
    g_App.m_Settings.GetInt("DisplayWidth", &width);
    EXPECT_EQ(width, 800);
    EXPECT_FALSE(g_App.m_Settings.Save(path.c_str()));
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadAll(path), kStored);
    // The moment passed: the next start reads it.
    user_files::ResetForTests();
    notes.clear();
    LoadSettingsFile(g_App, path.c_str(), notes);
    EXPECT_TRUE(notes.empty());
    g_App.m_Settings.GetInt("DisplayWidth", &width);
    EXPECT_EQ(width, 1024);
  }
  g_App.m_Settings.Clear();
}
