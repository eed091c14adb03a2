// The staged sounds the screens and missions load, and the sound generator
// that makes them from data/sounddesc.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// The samples of a 22,050 Hz 16-bit mono PCM WAV file as the generator
// writes it; empty, with the reason, when it is not one.
std::vector<int16_t> Samples(const std::string& wav, std::string& why) {
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 8, "WAVEfmt ") != 0 ||
      wav.compare(36, 4, "data") != 0) {
    why = "no RIFF WAVE header";
    return {};
  }
  if (U16(wav, 20) != 1 || U16(wav, 22) != 1 || U32(wav, 24) != 22050 || U16(wav, 34) != 16) {
    why = "not 22,050 Hz 16-bit mono PCM";
    return {};
  }
  if (U32(wav, 4) != wav.size() - 8 || U32(wav, 40) != wav.size() - 44) {
    why = "sizes in the header do not match the file";
    return {};
  }
  std::vector<int16_t> s((wav.size() - 44) / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(U16(wav, 44 + 2 * i));
  return s;
}

// The text of every element of the given name in the staged missions.
std::vector<std::string> MissionTexts(const char* element) {
  std::vector<std::string> out;
  const std::regex pattern(std::string("<") + element + ">([^<]+)</" + element + ">");
  for (const auto& e : fs::directory_iterator(fs::path(VELMORA_STAGE_DIR) / "campaign")) {
    if (e.path().extension() != ".xml") continue;
    const std::string text = ReadAll(e.path());
    for (std::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m) out.push_back((*m)[1]);
  }
  return out;
}

// A staged sound, below the install folder without ".wav", is a wave file
// the mixer plays and is not nearly silent.
void ExpectAudible(const std::string& f) {
  SCOPED_TRACE(f);
  const std::string wav = ReadAll(fs::path(VELMORA_STAGE_DIR) / (f + ".wav"));
  ASSERT_FALSE(wav.empty()) << "missing";
  std::string why;
  const std::vector<int16_t> s = Samples(wav, why);
  ASSERT_FALSE(s.empty()) << why;
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 3000) << "nearly silent";
}

}  // namespace

TEST(DemoSounds, EverySoundTheScreensAndMissionsLoadIsStaged) {
  std::vector<std::string> files;
  for (const char* effect : {"menu/mouseover", "menu/mousedown", "hit_small_01", "hit_small_02", "hit_small_03", "radar",
                             "fuel"})
    files.push_back(std::string("sfx/effects/") + effect);
  // The radio calls of the in-game and result screens.
  const struct {
    const char* name;
    int count;
  } radio[] = {{"armored_enemy", 3},  {"boss_in_range", 3},  {"destroyed", 4},       {"mission_start", 3},
               {"taking_damage", 6},  {"target_grabbed", 5}, {"target_in_range", 3}, {"under_fire", 6}};
  for (const auto& r : radio)
    for (int i = 1; i <= r.count; ++i) {
      char name[96];
      std::snprintf(name, sizeof name, "sfx/effects/radio/%s_%02d", r.name, i);
      files.push_back(name);
    }
  for (const char* call : {"target_eliminated", "mission_accomplished", "mission_completed", "mission_failed", "game_over"})
    files.push_back(std::string("sfx/effects/radio/") + call);
  // The menu's music, and the themes and atmospheres the missions name (an
  // atmosphere is sfx/music followed directly by its text).
  files.push_back("sfx/music/menu");
  const std::vector<std::string> themes = MissionTexts("theme"), atmos = MissionTexts("atmo");
  ASSERT_FALSE(themes.empty());
  ASSERT_FALSE(atmos.empty());
  for (const std::string& t : themes) files.push_back("sfx/music/" + t);
  for (const std::string& a : atmos) files.push_back("sfx/music" + a);

  for (const std::string& f : files) ExpectAudible(f);
}

TEST(DemoSounds, EverySoundTheHelicoptersActorsAndPickupsLoadIsStaged) {
  // Effect names below sfx/effects/: a name alone, or a numbered series
  // (prefix, numbers first..last written with at least `width` digits,
  // suffix).
  const struct {
    const char* prefix;
    int first, last, width;
    const char* suffix;
  } effects[] = {
      // The player helicopters' rotor and guns, the winch.
      {"helicopter/huey_rotor_loop", 0, -1, 0, ""},
      {"helicopter/blackhawk_rotor_loop", 0, -1, 0, ""},
      {"helicopter/huey_mg_", 0, 2, 1, "_loop"},
      {"helicopter/huey_mg_", 0, 2, 1, "_release"},
      {"helicopter/blackhawk_mg_", 0, 2, 1, "_loop"},
      {"helicopter/blackhawk_mg_", 0, 2, 1, "_release"},
      {"helicopter/winch_in", 0, -1, 0, ""},
      {"helicopter/winch_out", 0, -1, 0, ""},
      {"helicopter/winch_grab_", 0, 1, 1, ""},
      // Explosions, the rocket that misses, the pickups' radio calls.
      {"properties/explosion_", 1, 5, 2, ""},
      {"properties/rocket_miss", 0, -1, 0, ""},
      {"radio/ammo_reloaded", 0, -1, 0, ""},
      {"radio/fuel_reloaded", 0, -1, 0, ""},
      {"radio/powerup", 1, 3, 1, ""},
      // The enemies: the soldiers' guns and cries, the boss gunner's and the
      // boss tank's shouts, launchers and stingers, the jeeps.
      {"enemies/rebel_mg_loop", 1, 3, 2, ""},
      {"enemies/rebel_death", 1, 14, 2, ""},
      {"enemies/rebelboss_", 1, 10, 2, ""},
      {"properties/rocket_ground_to_air_", 1, 3, 2, ""},
      {"enemies/hummer_explosion_", 1, 5, 2, ""},
      {"enemies/hummer_engine_", 1, 2, 2, ""},
      {"enemies/hummer_mg1_loop_", 1, 2, 2, ""},
      // The rescue platform's calls as a hostage is handed over.
      {"hostagerescued", 1, 2, 2, ""},
  };
  for (const auto& e : effects) {
    if (e.last < e.first) {
      ExpectAudible(std::string("sfx/effects/") + e.prefix);
      continue;
    }
    for (int i = e.first; i <= e.last; ++i) {
      std::string number = std::to_string(i);
      number.insert(0, static_cast<size_t>(std::max(0, e.width - static_cast<int>(number.size()))), '0');
      ExpectAudible(std::string("sfx/effects/") + e.prefix + number + e.suffix);
    }
  }
}

TEST(DemoSounds, MusicAndAtmosphereLoopWithoutASeam) {
  std::vector<std::string> loops = {"sfx/music/menu"};
  for (const std::string& t : MissionTexts("theme")) loops.push_back("sfx/music/" + t);
  for (const std::string& a : MissionTexts("atmo")) loops.push_back("sfx/music" + a);
  for (const std::string& f : loops) {
    SCOPED_TRACE(f);
    std::string why;
    const std::vector<int16_t> s = Samples(ReadAll(fs::path(VELMORA_STAGE_DIR) / (f + ".wav")), why);
    ASSERT_GT(s.size(), 22050u * 4) << why;  // a loop of some seconds
    // The step from the last sample back to the first is no larger than
    // the steps inside the loop: no click where it repeats.
    std::vector<int> steps;
    for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
    std::sort(steps.begin(), steps.end());
    const int typical = steps[steps.size() * 99 / 100];
    EXPECT_LE(std::abs(s.front() - s.back()), typical);
  }
}

namespace {
// Runs the generator on a description; its exit status and what it said.
int Generate(const fs::path& description, const fs::path& out, std::string& said) {
  const fs::path log = out.parent_path() / "soundgen.log";
  const std::string command = std::string("'") + VELMORA_SOUNDGEN + "' '" + description.string() + "' '" +
                              out.string() + "' 2>'" + log.string() + "'";
  const int status = std::system(command.c_str());
  said = ReadAll(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(SoundGenerator, ReadsBothDescriptionFormsIntoFilesOfTheGivenLength) {
  TempDir temp{"velmora-soundgen"};
  const fs::path description = temp.path / "sounds.txt";
  std::ofstream(description) << "# both forms\n"
                                "sound sfx/effects/radio/call 1.5 voice 120 7\n"
                                "sound machines/rotor rotor 1000 9\n"
                                "  \n"
                                "sound machines/winch whine 800 420 260\n"
                                "sound menu/press click 140 880 1320 3\n";
  std::string said;
  ASSERT_EQ(Generate(description, temp.path / "out", said), 0) << said;
  const struct {
    const char* file;
    size_t samples;
  } expected[] = {{"sfx/effects/radio/call", 33075}, {"machines/rotor", 22050}, {"machines/winch", 17640},
                  {"menu/press", 3087}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.file);
    std::string why;
    EXPECT_EQ(Samples(ReadAll(temp.path / "out" / (std::string(e.file) + ".wav")), why).size(), e.samples) << why;
  }
  // The same description gives the same bytes.
  ASSERT_EQ(Generate(description, temp.path / "again", said), 0) << said;
  EXPECT_EQ(ReadAll(temp.path / "out/menu/press.wav"), ReadAll(temp.path / "again/menu/press.wav"));
}

TEST(SoundGenerator, ABadLineIsNamedAndNothingIsWritten) {
  const struct {
    const char* line;
    const char* why;
  } cases[] = {
      {"sound fx/a hum 100 440", "unknown kind"},
      {"sound ../a blip 100 440", "below the output folder"},
      {"sound /tmp/a blip 100 440", "below the output folder"},
      {"sound fx/a blip 0 440", "length"},
      {"sound fx/a blip 100 0", "pitches"},
      {"sound fx/a blip 100 440 880 1 2", "expected sound <name>"},
      {"sound fx/a 1.0 blip 440", "expected sound <path>"},
      {"sound fx/a 1.0 blip 440 -1", "expected sound <path>"},
      {"sound fx/a blip x 440", "expected sound <name>"},
      {"noise fx/a blip 100 440", "expected \"sound\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir temp{"velmora-soundgen"};
    const fs::path description = temp.path / "sounds.txt";
    std::ofstream(description) << "sound fx/good blip 70 1760\n" << c.line << "\n";
    std::string said;
    EXPECT_EQ(Generate(description, temp.path / "out", said), 1);
    EXPECT_NE(said.find("sounds.txt:2:"), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(temp.path / "out")) << "the good line before it was written";
  }
}
