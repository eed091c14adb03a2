// Whole-program runs through the main menu, headless, each in a fresh home
// folder: a new campaign saved under its proposed name, a saved campaign
// loaded and played on, and the volume and a key binding changed on the
// options pages. Each run is steered by a replay file and checked by the
// files it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "game/app/input/input_bindings.h"
#include "run_game.h"

namespace fs = std::filesystem;

namespace {

// The menu's pages are laid out on a 1024 x 768 screen; the mouse moves the
// pointer by its movement times the default mouse sensitivity.
constexpr int kScreenHeight = 768;
constexpr double kMouseSensitivity = 1.5;

constexpr int kDikU = 0x16;
constexpr size_t kCampaignSize = 66352;

// A replay file under construction: key taps, typed text and clicks, each
// at a frame of its own.
class Replay {
 public:
  // Presses the key at the frame and lets it go on the next.
  Replay& Key(int frame, const std::string& key) {
    m_Text << frame << " key " << key << " 1\n" << frame + 1 << " key " << key << " 0\n";
    return *this;
  }
  // Taps each key in turn, gap frames apart.
  Replay& Keys(int frame, int gap, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) Key(frame, k), frame += gap;
    return *this;
  }
  // Moves the pointer to a point of the screen and clicks there: first into
  // the bottom-left corner, below the mission map (whose cross-hair keeps
  // the pointer on the map), then up and across to the point. The mouse
  // numbers its axes as they first move, so x moves before y ever does.
  Replay& Click(int frame, double x, double y) {
    m_Text << frame << " mouse x -100000\n" << frame + 2 << " mouse y 100000\n";
    m_Text << frame + 4 << " mouse x -100000\n";
    m_Text << frame + 6 << " mouse x " << std::lround(x / kMouseSensitivity) << "\n";
    m_Text << frame + 6 << " mouse y " << std::lround((y - kScreenHeight) / kMouseSensitivity) << "\n";
    m_Text << frame + 8 << " mouse button 0 1\n" << frame + 10 << " mouse button 0 0\n";
    return *this;
  }
  // Presses the button at a point, moves the pointer across to x and lets
  // the button go there: a slider's thumb follows.
  Replay& Drag(int frame, double x, double y, double toX) {
    Click(frame, x, y);
    m_Text << frame + 12 << " mouse button 0 1\n";
    m_Text << frame + 14 << " mouse x " << std::lround((toX - x) / kMouseSensitivity) << "\n";
    m_Text << frame + 16 << " mouse button 0 0\n";
    return *this;
  }
  Replay& Line(const std::string& line) {
    m_Text << line << "\n";
    return *this;
  }
  fs::path Write(const GameSandbox& box) const {
    const fs::path file = box.Root() / "replay.txt";
    std::ofstream(file) << m_Text.str();
    return file;
  }

 private:
  std::ostringstream m_Text;
};

// Button centres of the menu pages (data/screendesc/menu.txt).
constexpr double kMissionBackX = 352, kMissionSaveX = 672, kMissionButtonsY = 722;
constexpr double kSaveNameNextX = 672, kSaveNameNextY = 662;
constexpr double kToAudioTabX = 512, kToAudioTabY = 110;
// The music slider's thumb at full volume, and where it stands at a quarter.
constexpr double kMusicThumbX = 696, kMusicThumbY = 284, kMusicQuarterX = 420;
constexpr double kAudioApplyX = 762, kAudioBackX = 262, kOptionsButtonsY = 712;
constexpr double kApplyOkX = 512, kApplyOkY = 432;
constexpr double kMainMenuX = 512, kLoadY = 358, kHighscoreY = 526, kPageBackY = 712;

std::string LocalDate(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return text;
}

std::string OptionValue(const std::string& xml, const std::string& key) {
  std::smatch m;
  if (std::regex_search(xml, m, std::regex("<" + key + ">([^<]*)</" + key + ">"))) return m[1];
  return "";
}

uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

// The campaign record's fields that the runs look at.
struct Campaign {
  std::string player;
  struct Entry {
    std::string name, country;
    bool open, accomplished;
  };
  std::vector<Entry> entries;
};

Campaign ReadCampaign(const std::string& bytes) {
  Campaign c;
  if (bytes.size() != kCampaignSize) return c;
  c.player = std::string(bytes.c_str());
  for (size_t i = 0; i < 256; ++i) {
    const size_t at = 48 + 259 * i;
    if (!bytes[at]) break;
    c.entries.push_back({std::string(bytes.c_str() + at), std::string(bytes.c_str() + at + 128), bytes[at + 256] != 0,
                         bytes[at + 257] != 0});
  }
  return c;
}

// A campaign file as the game writes it.
std::string CampaignFile(const std::string& player, int lives, int score, const std::vector<Campaign::Entry>& entries) {
  std::string bytes(kCampaignSize, '\0');
  std::memcpy(bytes.data(), player.data(), player.size());
  for (int i = 0; i < 4; ++i) bytes[32 + static_cast<size_t>(i)] = static_cast<char>((lives >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) bytes[44 + static_cast<size_t>(i)] = static_cast<char>((score >> (8 * i)) & 0xFF);
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = 48 + 259 * i;
    std::memcpy(bytes.data() + at, entries[i].name.data(), entries[i].name.size());
    std::memcpy(bytes.data() + at + 128, entries[i].country.data(), entries[i].country.size());
    bytes[at + 256] = entries[i].open;
    bytes[at + 257] = entries[i].accomplished;
  }
  return bytes;
}

// A highscore table as the game writes it: a count, then 332-byte records
// (name, date, score, accomplished missions).
struct Highscore {
  std::string name, date;
  uint32_t score, missions;
};
std::string HighscoreFile(const std::vector<Highscore>& rows) {
  std::string bytes(4 + 332 * rows.size(), '\0');
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(0, static_cast<uint32_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t at = 4 + 332 * i;
    std::memcpy(bytes.data() + at, rows[i].name.data(), rows[i].name.size());
    std::memcpy(bytes.data() + at + 260, rows[i].date.data(), rows[i].date.size());
    put(at + 324, rows[i].score);
    put(at + 328, rows[i].missions);
  }
  return bytes;
}

// The bindings of one action in a controls.map: device id, kind and index.
struct Binding {
  std::string device;
  int kind, index;
};
std::vector<Binding> ActionBindings(const std::string& map, int action) {
  std::vector<Binding> out;
  if (map.size() != static_cast<size_t>(CONTROLS_MAP_SIZE)) return out;
  for (int slot = 0; slot < INPUT_MAX_DEVICES; ++slot) {
    const size_t at = static_cast<size_t>(ControlsMapSlotOffset(action, slot));
    const std::string device = map.substr(at, INPUT_DEVICE_ID_SIZE);
    for (int b = 0; b < INPUT_MAX_BINDINGS; ++b) {
      const size_t rec = at + INPUT_DEVICE_ID_SIZE + static_cast<size_t>(b) * INPUT_BINDING_RECORD_SIZE;
      const int kind = static_cast<int>(U32(map, rec));
      if (kind != INPUT_BINDING_NONE) out.push_back({device, kind, static_cast<int>(U32(map, rec + 4))});
    }
  }
  return out;
}
// The id of the device in the given record: the mouse comes first, then the
// keyboard, then the game devices.
std::string DeviceId(const std::string& map, int record) {
  return map.substr(static_cast<size_t>(CONTROLS_MAP_DEVICES_OFFSET + record * CONTROLS_MAP_DEVICE_ENTRY_SIZE),
                    INPUT_DEVICE_ID_SIZE);
}
std::vector<std::pair<int, int>> BindingsOf(const std::vector<Binding>& bindings, const std::string& device) {
  std::vector<std::pair<int, int>> out;
  for (const Binding& b : bindings)
    if (b.device == device) out.emplace_back(b.kind, b.index);
  return out;
}

std::vector<std::string> SlotFiles(const GameSandbox& box) {
  std::vector<std::string> names;
  if (!fs::is_directory(box.DataFolder() / "slots")) return names;
  for (const auto& e : fs::directory_iterator(box.DataFolder() / "slots")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(MenuRun, ANewCampaignIsSavedUnderItsProposedNameAndTheGameQuitsFromTheMap) {
  GameSandbox box;
  Replay replay;
  // Start. The name page proposes the login name; it is rubbed out (at most
  // 32 characters) and ACE7 typed instead; Next opens the mission map.
  replay.Key(60, "DIK_RETURN");
  for (int i = 0; i < 32; ++i) replay.Key(100 + 3 * i, "DIK_BACK");
  replay.Keys(200, 3, {"DIK_A", "DIK_C", "DIK_E", "DIK_7"}).Key(230, "DIK_RETURN");
  // Save on the map: the name page proposes <player>-<date>; its Next saves.
  replay.Click(290, kMissionSaveX, kMissionButtonsY).Click(350, kSaveNameNextX, kSaveNameNextY);
  // Back on the map, its Back asks before the campaign is left: Yes is left
  // of No. The main menu's Quit sits above Start and asks again.
  replay.Click(420, kMissionBackX, kMissionButtonsY).Keys(480, 30, {"DIK_LEFT", "DIK_RETURN"});
  replay.Keys(570, 30, {"DIK_UP", "DIK_RETURN", "DIK_LEFT", "DIK_RETURN"});
  const std::string before = LocalDate(std::time(nullptr));
  // No frame budget: only the menu's quit ends this run.
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_INPUT", replay.Write(box).string()}}, 180);
  const std::string after = LocalDate(std::time(nullptr));
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::vector<std::string> slots = SlotFiles(box);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_TRUE(slots[0] == "ACE7-" + before + ".savegame" || slots[0] == "ACE7-" + after + ".savegame") << slots[0];
  const std::string bytes = box.ReadFile(box.DataFolder() / "slots" / slots[0]);
  ASSERT_EQ(bytes.size(), kCampaignSize);
  const Campaign saved = ReadCampaign(bytes);
  EXPECT_EQ(saved.player, "ACE7");
  ASSERT_EQ(saved.entries.size(), 1u);
  EXPECT_EQ(saved.entries[0].name, "demo_start.xml");
  EXPECT_EQ(saved.entries[0].country, "Demoland");
  EXPECT_TRUE(saved.entries[0].open);
  EXPECT_FALSE(saved.entries[0].accomplished);
  // No mission was played: no highscore.
  EXPECT_FALSE(fs::exists(box.DataFolder() / "highscore.dat"));
  EXPECT_TRUE(fs::exists(box.DataFolder() / "options.dat"));
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "vision.log").find("Mission"), std::string::npos);
}

TEST(MenuRun, ALoadedCampaignOffersItsNextMissionOnTheMap) {
  GameSandbox box;
  // A campaign whose first mission is done and whose follow mission is open.
  fs::create_directories(box.DataFolder() / "slots");
  const std::string saved = CampaignFile(
      "ACE", 2, 1500,
      {{"demo_start.xml", "Demoland", true, true}, {"demo_follow.xml", "Demoland", true, false}});
  std::ofstream(box.DataFolder() / "slots/ace.savegame", std::ios::binary) << saved;
  // A file that is no campaign is not listed: the list holds ace alone, and
  // the selection starts on it.
  std::ofstream(box.DataFolder() / "slots/broken.savegame") << "not a campaign";

  // A highscore table of two players, which the menu only shows.
  const std::string highscores = HighscoreFile({{"ACE", "01.02.2007", 9000, 3}, {"BEN", "02.02.2007", 700, 1}});
  std::ofstream(box.DataFolder() / "highscore.dat", std::ios::binary) << highscores;

  Replay replay;
  // The highscore page and back; Load, the load page's Load; the country on
  // the map and the briefing's Accept.
  replay.Click(60, kMainMenuX, kHighscoreY).Click(120, kMainMenuX, kPageBackY);
  replay.Click(180, kMainMenuX, kLoadY).Key(240, "DIK_RETURN");
  replay.Click(300, 512, 384).Key(360, "DIK_RETURN");
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "520"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  EXPECT_NE(log.find("Mission \"demo_follow.xml\" started"), std::string::npos) << log;
  EXPECT_EQ(log.find("demo_start.xml"), std::string::npos) << log;
  // Loading reads: the file is as it was, the broken one too.
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/ace.savegame"), saved);
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "slots/broken.savegame"), "not a campaign");
  EXPECT_EQ(box.ReadFile(box.DataFolder() / "highscore.dat"), highscores);
}

TEST(MenuRun, TheMusicVolumeAndAKeyBindingAreAppliedAndKept) {
  GameSandbox box;
  Replay replay;
  // A stick that never answers.
  replay.Line("joystick 2 10 1 Replay Stick");
  // Options (two below Start) open the control page on the device list,
  // which starts at the mouse; the keyboard and the stick follow.
  replay.Keys(60, 30, {"DIK_DOWN", "DIK_DOWN", "DIK_RETURN"});
  // The stick's first row (Up): a capture that no press of the stick ends.
  // Escape leaves it. Up to the list, back to the keyboard.
  replay.Keys(180, 30, {"DIK_RIGHT", "DIK_RIGHT", "DIK_DOWN", "DIK_RETURN", "DIK_ESCAPE", "DIK_UP", "DIK_LEFT"});
  // The keyboard's Up row takes U instead of the arrow key; up to the list
  // and round to Apply, which binds it; the message's OK. From then on U
  // steers up, the arrow key no longer.
  replay.Keys(420, 30, {"DIK_DOWN", "DIK_RETURN", "DIK_U", "DIK_UP", "DIK_UP", "DIK_RETURN", "DIK_RETURN"});
  // The audio tab; the music slider's thumb dragged to a quarter; Apply,
  // the message's OK, Back.
  replay.Click(660, kToAudioTabX, kToAudioTabY).Drag(720, kMusicThumbX, kMusicThumbY, kMusicQuarterX);
  replay.Click(780, kAudioApplyX, kOptionsButtonsY).Click(840, kApplyOkX, kApplyOkY);
  replay.Click(900, kAudioBackX, kOptionsButtonsY);
  // The main menu: Quit above Start (with U now), Yes left of No.
  replay.Keys(960, 30, {"DIK_UP", "DIK_U", "DIK_RETURN", "DIK_LEFT", "DIK_RETURN"});
  // No frame budget: only the menu's quit ends this run; a capture that
  // could not be left would hold it.
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_INPUT", replay.Write(box).string()}}, 240);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::string options = box.ReadFile(box.DataFolder() / "options.dat");
  EXPECT_EQ(OptionValue(options, "MediaMusicVolume"), "0.250000") << options;
  EXPECT_EQ(OptionValue(options, "MediaEffectVolume"), "1.000000") << options;
  const std::string map = box.ReadFile(box.DataFolder() / "controls.map");
  ASSERT_EQ(map.size(), static_cast<size_t>(CONTROLS_MAP_SIZE));
  using Pairs = std::vector<std::pair<int, int>>;
  const std::vector<Binding> up = ActionBindings(map, 0);
  // The keyboard steers up with U alone now; the stick kept its axis.
  EXPECT_EQ(BindingsOf(up, DeviceId(map, 1)), (Pairs{{INPUT_BINDING_BUTTON, kDikU}}));
  EXPECT_EQ(BindingsOf(up, DeviceId(map, 2)), (Pairs{{INPUT_BINDING_AXIS, 1}}));
}

TEST(MenuRun, AMissionLeftFromThePauseMenuIsSavedLoadedBackAndPlayedAgain) {
  GameSandbox box;
  Replay replay;
  // Start, Next with the proposed player name, the country under the
  // pointer (which starts at the screen's centre), the briefing's Accept.
  replay.Keys(60, 60, {"DIK_RETURN", "DIK_RETURN", "DIK_RETURN", "DIK_RETURN"});
  // In flight: Escape opens the pause menu; its third entry leaves the
  // mission for the menu's map.
  replay.Keys(400, 35, {"DIK_ESCAPE", "DIK_DOWN", "DIK_DOWN", "DIK_RETURN"});
  // Save under the proposed name; Back on the map, Yes; the main menu.
  replay.Click(600, kMissionSaveX, kMissionButtonsY).Click(660, kSaveNameNextX, kSaveNameNextY);
  replay.Click(720, kMissionBackX, kMissionButtonsY).Keys(780, 30, {"DIK_LEFT", "DIK_RETURN"});
  // Load (below Start), the load page's Load: the map of the saved
  // campaign; its country and the briefing's Accept start the mission anew.
  replay.Keys(870, 40, {"DIK_DOWN", "DIK_RETURN", "DIK_RETURN"});
  replay.Click(1020, 512, 384).Key(1080, "DIK_RETURN");
  const std::string before = LocalDate(std::time(nullptr));
  GameRun run = box.Run({"-nointro"}, {{"VELMORA_FRAMES", "1250"}, {"VELMORA_INPUT", replay.Write(box).string()}}, 280);
  const std::string after = LocalDate(std::time(nullptr));
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;

  const std::vector<std::string> slots = SlotFiles(box);
  ASSERT_EQ(slots.size(), 1u);
  const Campaign saved = ReadCampaign(box.ReadFile(box.DataFolder() / "slots" / slots[0]));
  // The proposal kept the player's name although the mission cleared it.
  ASSERT_FALSE(saved.player.empty());
  EXPECT_TRUE(slots[0] == saved.player + "-" + before + ".savegame" ||
              slots[0] == saved.player + "-" + after + ".savegame")
      << slots[0];
  ASSERT_EQ(saved.entries.size(), 1u);
  EXPECT_EQ(saved.entries[0].name, "demo_start.xml");
  EXPECT_TRUE(saved.entries[0].open);
  EXPECT_FALSE(saved.entries[0].accomplished);

  // Started, left through the pause menu, started again from the loaded
  // campaign, left when the run ended.
  const std::string log = box.ReadFile(box.DataFolder() / "vision.log");
  const std::regex runs("Mission \"demo_start.xml\" started\nMission \"demo_start.xml\" left\n"
                        "Mission \"demo_start.xml\" started\nMission \"demo_start.xml\" left\n");
  EXPECT_TRUE(std::regex_search(log, runs)) << log;
  // A mission left from the pause menu has no result: no highscore, no
  // automatic save.
  EXPECT_FALSE(fs::exists(box.DataFolder() / "highscore.dat"));
}
