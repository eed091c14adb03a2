// Whole-program runs over damaged or hostile world and campaign data: a
// terrain file that is empty or cut short, a savegame cut short or holding
// entries no mission can start from, a highscore table shorter than its
// count, a start mission that is not XML, a menu screen file that is not
// XML, a country's damaged hit mask, an empty font picture, sounds without
// sound in them and intro movies of random bytes. Nothing crashes, no file
// is changed by being read, and vision.log names each refused file with
// what was wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu_replay.h"
#include "replay.h"
#include "run_game.h"

namespace fs = std::filesystem;
using namespace menu_run;

namespace {

std::string Staged(const std::string& relative) {
  std::ifstream in(fs::path(VELMORA_STAGE_DIR) / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A whole, valid PNG of w x h white pixels of one alpha, its image data in
// stored (uncompressed) deflate blocks.
std::string Png(int w, int h, unsigned char alpha) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';
    for (int x = 0; x < w; ++x) raw += std::string("\xFF\xFF\xFF") + static_cast<char>(alpha);
  }
  std::string zlib = "\x78\x01";
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const std::string block = raw.substr(at, 65535);
    const uint16_t n = static_cast<uint16_t>(block.size());
    zlib += static_cast<char>(at + block.size() >= raw.size() ? 1 : 0);
    zlib += {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), static_cast<char>(~n & 0xFF),
             static_cast<char>((~n >> 8) & 0xFF)};
    zlib += block;
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  zlib += BigEndian(b << 16 | a);
  const auto chunk = [](const std::string& type, const std::string& body) {
    return BigEndian(static_cast<uint32_t>(body.size())) + type + body + BigEndian(Crc32(type + body));
  };
  const std::string header = BigEndian(static_cast<uint32_t>(w)) + BigEndian(static_cast<uint32_t>(h)) +
                             std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1A\n") + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", "");
}

// Bytes no decoder takes for its own.
std::string RandomBytes(size_t n) {
  std::string bytes(n, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return bytes;
}

}  // namespace

// The first demo mission on a terrain file that is empty, and on one cut
// in half: each is refused like a missing one, the player is back on the
// mission map, and the log names the file with what was wrong.
TEST(DamagedData, AnEmptyOrCutTerrainIsRefusedAndNamed) {
  const std::string whole = Staged("gfx/terrain/demo.PCTerrain");
  ASSERT_GT(whole.size(), 1000u);
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {{"empty", "", "The file holds no terrain configuration."},
               {"cut", whole.substr(0, whole.size() / 2), "chunk length runs past its container"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameSandbox box;
    box.UseInstallWith({{"gfx/terrain/demo.PCTerrain", c.bytes}});
    std::ofstream(box.Root() / "keys.txt") << kIntoTheMission;
    GameRun run = box.Run(
        {"-nointro"},
        {{"USER", "pilot"}, {"VELMORA_FRAMES", "400"}, {"VELMORA_INPUT", (box.Root() / "keys.txt").string()}}, 240);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_EQ(Count(run.stdErr, "The mission \"demo_start.xml\" cannot start: its terrain \"demo\""), 1) << run.stdErr;
    const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
    EXPECT_EQ(log.find("Mission \"demo_start.xml\" started"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "demo.PCTerrain' refused: " + std::string(c.why)), 1) << log;
  }
}

// A savegame cut short, a highscore table that counts more entries than it
// holds and a start mission that is not XML: the menu's pages read them,
// the log names each with what was wrong, and reading changes none.
TEST(DamagedData, ACutSavegameAShortHighscoreTableAndABrokenMissionAreNamedAndKept) {
  GameSandbox box;
  box.UseInstallWith({{"campaign/broken_start.xml", "<mission><country>Demoland</country><id>9"}});
  std::string cut = CampaignFile("ACE", 2, 1500, {{"demo_start.xml", "Demoland", true, true}});
  cut.resize(kCampaignSize / 2);
  const std::string savegame = PutSavegame(box, cut);
  std::string highscores = HighscoreFile({{"ACE", "01.02.2007", 9000, 3}, {"BEN", "02.02.2007", 700, 1}});
  highscores[0] = 5;  // five entries counted, two there
  std::ofstream(box.DataFolder() / "highscore.dat", std::ios::binary) << highscores;

  Replay replay;
  // The highscore page and back, the load page and back, then Start and the
  // name page's Next: the new campaign reads the start missions.
  replay.Click(60, kMainMenuX, kHighscoreY).Click(120, kMainMenuX, kPageBackY);
  replay.Click(180, kMainMenuX, kLoadY).Click(240, 262, 712);
  replay.Click(300, kMainMenuX, 302).Key(360, "DIK_RETURN");
  GameRun run = box.Run(
      {"-nointro"}, {{"USER", "pilot"}, {"VELMORA_FRAMES", "480"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("slots/ace.savegame\" is refused: it does not read whole (66352 bytes)"), std::string::npos)
      << log;
  EXPECT_NE(log.find("highscore.dat\" is short: it counts 5 entries and holds 2 whole ones"), std::string::npos) << log;
  EXPECT_NE(log.find("broken_start.xml\" is not used: it is not well-formed XML"), std::string::npos) << log;
  // The new campaign holds the good start mission.
  EXPECT_EQ(log.find("demo_start.xml\" is not used"), std::string::npos) << log;
  // Read, not rewritten.
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), savegame);
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "highscore.dat"), highscores);
}

// A menu screen file that is not XML: start-up ends with the error box and
// the failure code of its other fatal ends, instead of a window with no
// menu; vision.log names the file and why, and the shutdown still wrote
// the options.
TEST(DamagedData, AMainMenuThatCannotLoadEndsStartUpWithANamedError) {
  GameSandbox box;
  box.UseInstallWith({{"gfx/screens/menu/screen.xml", "this is no screen file"}});
  GameRun run =
      box.Run({"-nointro"}, {{"USER", "pilot"}, {"VELMORA_FRAMES", "120"}, {"VELMORA_DEBUG_OUTPUT", "1"}}, 120);
  EXPECT_EQ(run.exitCode, 255) << run.stdErr;
  // The error box's text starts a line of its own after the echoed log lines.
  EXPECT_NE(
      run.stdErr.find("\n[Error] Unable to load the main menu (gfx/screens/menu/screen.xml). Please try to reinstall."),
      std::string::npos)
      << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_EQ(Count(log, "screens/menu/screen.xml\" is refused: it is not well-formed XML ("), 1) << log;
  EXPECT_EQ(Count(log, "screens/menu/screen.xml\" cannot be loaded: its screen file is refused"), 1) << log;
  EXPECT_TRUE(fs::exists(box.DataFolder() / "options.dat"));
}

// The country's picture, which is also its hit mask, as random bytes, with
// one bit flipped, and as a valid PNG too small for the country's frame:
// the mask is named, the country's rectangle answers (drawn or not), and
// the pointer over it (the screen's centre) chooses the country, so the
// first mission starts.
TEST(DamagedData, ACountryWithADamagedHitMaskIsNamedAndStillChosen) {
  std::string flipped = Staged("gfx/screens/menu/countries/Demoland.png");
  ASSERT_GT(flipped.size(), 100u);
  flipped[0] = static_cast<char>(flipped[0] ^ 0x01);
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {{"random", RandomBytes(3000), "it is not a picture the engine can decode"},
               {"flipped", flipped, "it is not a picture the engine can decode"},
               {"16 x 16", Png(16, 16, 255), "it is 16 x 16, too small for the frame of "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameSandbox box;
    box.UseInstallWith({{"gfx/screens/menu/countries/Demoland.png", c.bytes}});
    std::ofstream(box.Root() / "keys.txt") << kIntoTheMission;
    GameRun run = box.Run(
        {"-nointro"},
        {{"USER", "pilot"}, {"VELMORA_FRAMES", "320"}, {"VELMORA_INPUT", (box.Root() / "keys.txt").string()}}, 240);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
    // The same file is the country's picture: the texture loader names it
    // too when it does not decode.
    EXPECT_EQ(Count(log, "Hit mask \"" + (box.Root() / "install/gfx/screens/menu/countries/Demoland.png").string() +
                             "\" is refused: " + c.why),
              1)
        << log;
    EXPECT_NE(log.find("Mission \"demo_start.xml\" started"), std::string::npos) << log;
  }
}

// An empty font picture, menu music without a data chunk, an empty effect
// and intro movies of random bytes: the intros are skipped for the menu,
// and each refused file is named by one line however many frames ask for
// it.
TEST(DamagedData, RefusedPicturesSoundsAndMoviesAreNamedOnce) {
  GameSandbox box;
  const std::string noData =
      std::string("RIFF\x1C\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0", 36);
  box.UseInstallWith({{"gfx/fonts/default.png", ""},
                      {"sfx/music/menu.wav", noData},
                      {"sfx/effects/menu/mouseover.wav", ""},
                      {"gfx/screens/intro/intro_logo.mpg", RandomBytes(20000)},
                      {"gfx/screens/intro/intro.mpg", RandomBytes(30000)}});
  GameRun run = box.Run({}, {{"USER", "pilot"}, {"VELMORA_FRAMES", "240"}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_EQ(Count(log, "fonts/default.png\" is refused: it is empty"), 1) << log;
  EXPECT_EQ(Count(log, "music/menu.wav\" is refused: it holds no sound data"), 1) << log;
  EXPECT_EQ(Count(log, "menu/mouseover.wav\" is refused: it is empty"), 1) << log;
  EXPECT_EQ(Count(log, "intro_logo.mpg\" is refused: "), 1) << log;
  EXPECT_EQ(Count(log, "intro.mpg\" is refused: "), 1) << log;
}

// A savegame whose checks pass but whose entries cannot be played: a file
// that is not a mission, a mission that is not there, a country that is not
// on the map, flags of 255, an entry after a free one and a name without
// its terminator. Loaded from the load page, it names the savegame and each
// entry, and is left as it was.
TEST(DamagedData, UnplayableSavegameEntriesAreNamedAndTheFileKept) {
  GameSandbox box;
  std::string campaign = CampaignFile("ACE", 2, 1500,
                                      {{"demo_start.def", "Demoland", true, false},
                                       {"nowhere.xml", "Demoland", true, false},
                                       {"demo_start.xml", "Atlantis", true, false},
                                       {"demo_follow.xml", "Demoland", true, false}});
  campaign[48 + 259 * 3 + 256] = static_cast<char>(0xFF);
  const size_t late = 48 + 259 * 6;
  campaign.replace(late, 128, std::string(128, 'x'));
  campaign.replace(late + 128, 8, "Demoland");
  campaign[late + 256] = 1;
  const std::string savegame = PutSavegame(box, campaign);
  Replay replay;
  replay.Click(60, kMainMenuX, kLoadY).Click(120, kLoadGameLoadX, kLoadGameLoadY, 8);
  GameRun run = box.Run(
      {"-nointro"}, {{"USER", "pilot"}, {"VELMORA_FRAMES", "240"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  const std::string named = "slots/ace.savegame\" ";
  for (const std::string& line :
       {named + "entry 0 (\"demo_start.def\") cannot be played: its file is not a mission the game can read",
        named + "entry 1 (\"nowhere.xml\") cannot be played: its mission file is not in the campaign folder",
        named + "entry 2 (\"demo_start.xml\") cannot be played: its country \"Atlantis\" is not on the mission map",
        named + "entry 3: its flags are 255, 0, 0 where each is 0 or 1",
        named + "entry 6: it follows the free entry 5, and the campaign is read only up to its first free entry, 4",
        named + "entry 6: its mission name fills all 128 bytes without a terminator"})
    EXPECT_EQ(Count(log, line), 1) << line << "\n" << log;
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), savegame);
}

// The menu's music followed by a long run of zeros (1 GiB, sparse, as a
// copy or a disk may leave one): the music plays and loops from its
// samples, the zeros are never walked, and the first mission starts within
// the usual frames.
TEST(DamagedData, MusicFollowedByAGibibyteOfZerosStillReachesTheMission) {
  const std::string theme = Staged("sfx/music/theme.wav");
  ASSERT_GT(theme.size(), 44u);
  GameSandbox box;
  box.UseInstallWith({{"sfx/music/theme.wav", theme}});
  const fs::path music = box.Root() / "install/sfx/music/theme.wav";
  fs::resize_file(music, theme.size() + (uintmax_t{1} << 30));
  std::ofstream(box.Root() / "keys.txt") << kIntoTheMission;
  GameRun run = box.Run(
      {"-nointro"},
      {{"USER", "pilot"}, {"VELMORA_FRAMES", "400"}, {"VELMORA_INPUT", (box.Root() / "keys.txt").string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("Mission \"demo_start.xml\" started"), std::string::npos) << log;
  EXPECT_EQ(log.find("theme.wav\" is refused"), std::string::npos) << log;
  EXPECT_EQ(fs::file_size(music), theme.size() + (uintmax_t{1} << 30));
}
