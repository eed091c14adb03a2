#pragma once
// What the whole-program runs through the menu share: a replay file built
// from key taps, typed text and clicks on the menu's pages, and the
// campaign, savegame and highscore files as the game writes them, to put in
// a sandbox before a run and to read back after it.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>
#include <cmath>

#include "run_game.h"

namespace menu_run {

namespace fs = std::filesystem;

// The menu's pages are laid out on a 1024 x 768 screen; the mouse moves the
// pointer by its movement times the default mouse sensitivity.
inline constexpr int kScreenHeight = 768;
inline constexpr double kMouseSensitivity = 1.5;

inline constexpr int kDikU = 0x16;
inline constexpr size_t kCampaignSize = 66352;

// A replay file under construction: key taps, typed text and clicks, each
// at a frame of its own.
class Replay {
 public:
  // Presses the key at the frame and lets it go on the next.
  Replay& Key(int frame, const std::string& key) {
    m_Text << frame << " key " << key << " 1\n" << frame + 1 << " key " << key << " 0\n";
    return *this;
  }
  // Presses the key and lets it go within one frame: a tap shorter than a
  // frame, as fast typing gives.
  Replay& Tap(int frame, const std::string& key) {
    m_Text << frame << " key " << key << " 1\n" << frame << " key " << key << " 0\n";
    return *this;
  }
  // Taps each key in turn, gap frames apart.
  Replay& Keys(int frame, int gap, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) Key(frame, k), frame += gap;
    return *this;
  }
  // Moves the pointer to a point of the screen and clicks there: first into
  // the bottom-left corner, below the mission map (whose cross-hair keeps
  // the pointer on the map), then up and across to the point. The button is held for `hold` frames.
  Replay& Click(int frame, double x, double y, int hold = 2) {
    m_Text << frame << " mouse x -100000\n" << frame + 2 << " mouse y 100000\n";
    m_Text << frame + 4 << " mouse x -100000\n";
    m_Text << frame + 6 << " mouse x " << std::lround(x / kMouseSensitivity) << "\n";
    m_Text << frame + 6 << " mouse y " << std::lround((y - kScreenHeight) / kMouseSensitivity) << "\n";
    m_Text << frame + 8 << " mouse button 0 1\n" << frame + 8 + hold << " mouse button 0 0\n";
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
  std::string Text() const { return m_Text.str(); }
  fs::path Write(const GameSandbox& box) const {
    const fs::path file = box.Root() / "replay.txt";
    std::ofstream(file) << m_Text.str();
    return file;
  }

 private:
  std::ostringstream m_Text;
};

// Button centres of the menu pages (data/screendesc/menu.txt).
inline constexpr double kMissionBackX = 352, kMissionSaveX = 672, kMissionButtonsY = 722;
inline constexpr double kSaveNameNextX = 672, kSaveNameNextY = 662;
inline constexpr double kToAudioTabX = 512, kToAudioTabY = 110;
inline constexpr double kControlToVideoTabX = 702;
inline constexpr double kVideoApplyX = 762;
// The music slider's thumb at full volume, and where it stands at a quarter.
inline constexpr double kMusicThumbX = 696, kMusicThumbY = 284, kMusicQuarterX = 420;
inline constexpr double kAudioApplyX = 762, kAudioBackX = 262, kOptionsButtonsY = 712;
inline constexpr double kApplyOkX = 512, kApplyOkY = 432;
inline constexpr double kMainMenuX = 512, kLoadY = 358, kHighscoreY = 526, kPageBackY = 712;
// The load page's Load button: where the mission map has its Save button.
inline constexpr double kLoadGameLoadX = 762, kLoadGameLoadY = 712;

// The value of one setting in an options.dat as the game writes it.
inline std::string OptionValue(const std::string& xml, const std::string& key) {
  std::smatch m;
  if (std::regex_search(xml, m, std::regex("<" + key + ">([^<]*)</" + key + ">"))) return m[1];
  return "";
}

inline uint32_t U32(const std::string& bytes, size_t at) {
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

inline Campaign ReadCampaign(const std::string& bytes) {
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
inline std::string CampaignFile(const std::string& player, int lives, int score,
                                const std::vector<Campaign::Entry>& entries) {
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
inline std::string HighscoreFile(const std::vector<Highscore>& rows) {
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

inline std::vector<std::string> SlotFiles(const GameSandbox& box) {
  std::vector<std::string> names;
  if (!fs::is_directory(box.DataFolder() / "slots")) return names;
  for (const auto& e : fs::directory_iterator(box.DataFolder() / "slots")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Puts a campaign into the slots as "ace", the one the Load page then
// offers first; gives back its bytes, to compare with what is left there.
inline std::string PutSavegame(const GameSandbox& box, const std::string& campaign) {
  fs::create_directories(box.DataFolder() / "slots");
  std::ofstream(box.DataFolder() / "slots/ace.savegame", std::ios::binary) << campaign;
  return campaign;
}

}  // namespace menu_run
