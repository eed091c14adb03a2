#include "game/screens/highscore_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "game/app/app_globals.h"
#include "game/app/file_replace.h"
#include "game/app/paths.h"
#include "game/screens/file_transfer.h"
#include "game/screens/save_game_record.h"
#include "platform/base/aside_name.h"
#include "platform/base/byte_io.h"
#include "platform/engine/vision.h"
#include "plugins/api/file_handle_guard.h"
#include "plugins/api/whole_file_read.h"

void EncodeHighscoreEntry(const cHighscoreEntry& entry, std::uint8_t* bytes) {
  std::memcpy(bytes, entry.m_szName, sizeof entry.m_szName);
  std::memcpy(bytes + 260, entry.m_szDate, sizeof entry.m_szDate);
  byte_io::StoreU32(bytes + 324, entry.m_uScore);
  byte_io::StoreU32(bytes + 328, entry.m_uAccomplished);
}

void DecodeHighscoreEntry(const std::uint8_t* bytes, cHighscoreEntry& entry) {
  std::memcpy(entry.m_szName, bytes, sizeof entry.m_szName);
  entry.m_szName[sizeof entry.m_szName - 1] = '\0';
  std::memcpy(entry.m_szDate, bytes + 260, sizeof entry.m_szDate);
  entry.m_szDate[sizeof entry.m_szDate - 1] = '\0';
  entry.m_uScore = byte_io::LoadU32(bytes + 324);
  entry.m_uAccomplished = byte_io::LoadU32(bytes + 328);
}

bool ReadHighscoreTable(cFileInterface& files, const char* path, std::vector<cHighscoreEntry>& entries) {
  entries.clear();
  if (!path || !files.FileExists(path)) return true;
  const cFileHandleGuard guard(files, path, FILE_ACCESS_READ, FILE_OPEN_EXISTING);
  if (!guard) return false;
  // A damaged table is named in the log with what was wrong.
  const auto log = [path](const std::string& why) {
    Vision::Error.Log(("Highscore table \"" + std::string(path) + "\" " + why).c_str());
  };
  // Read whole, bounded: a table larger than any player fills is not read
  // (it stays as it is), and one that cannot be read through is not taken
  // for fewer entries than it holds.
  std::vector<std::uint8_t> bytes;
  const whole_file::Result read = ReadWholeFile(files, guard.Get(), kMaxHighscoreFileBytes, bytes);
  if (read.outcome == whole_file::Outcome::kTooLarge || read.outcome == whole_file::Outcome::kFailed) {
    log("is not read: " + read.Reason());
    return false;
  }
  if (bytes.size() < 4) {
    log("is refused: it is too short to hold its count");
    return false;
  }
  std::uint32_t count = byte_io::LoadU32(bytes.data());
  // A count beyond what the file can hold is not believed.
  const auto whole = static_cast<std::uint32_t>((bytes.size() - 4) / HIGHSCORE_RECORD_SIZE);
  if (count > whole)
    log("is short: it counts " + std::to_string(count) + " entries and holds " + std::to_string(whole) +
        " whole ones, which are kept");
  count = std::min(count, whole);
  const std::size_t used = 4 + std::size_t{count} * HIGHSCORE_RECORD_SIZE;
  if (bytes.size() > used)
    log("holds " + std::to_string(bytes.size() - used) + " bytes after its " + std::to_string(count) +
        " entries, which are not read");
  entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    cHighscoreEntry entry{};
    DecodeHighscoreEntry(bytes.data() + 4 + std::size_t{i} * HIGHSCORE_RECORD_SIZE, entry);
    entries.push_back(entry);
  }
  return true;
}

bool UpdateHighscore(const cCampaignState& campaign) { return UpdateHighscore(campaign, campaign.m_iScore); }

bool UpdateHighscore(const cCampaignState& campaign, std::int32_t score) {
  const std::string path = DataPath(HIGHSCORE_FILE_NAME);
  cFileInterface* files = g_App.m_pFileInterface;
  // A score that is not saved is named, whatever stopped it.
  const auto notSaved = [&path](const char* why) {
    Vision::Error.Log((path + " was not saved: " + why).c_str());
    return false;
  };
  if (!files) return notSaved("there is no file plug-in to write it");
  std::vector<cHighscoreEntry> entries;
  if (!ReadHighscoreTable(*files, path.c_str(), entries)) {
    // A table too short to hold even its count would refuse every later
    // entry: it is kept aside for a look and a new table starts. One that
    // merely cannot be opened now is left as it is.
    const int size = files->GetFileSize(path.c_str());
    if (size < 0 || size >= 4) return notSaved("it cannot be read, so it is left as it is");
    // Under a name of its own: an older copy kept for the same reason stays.
    const std::string aside = aside_name::PlaceAside(path, [&](const std::string& name) {
      using aside_name::Placing;
      if (files->FileExists(name.c_str())) return Placing::kTaken;
      if (files->RenameFile(path.c_str(), name.c_str())) return Placing::kPlaced;
      return files->FileExists(name.c_str()) ? Placing::kTaken : Placing::kFailed;
    });
    if (aside.empty()) return notSaved("the damaged table in it cannot be kept aside");
    entries.clear();
  }

  cHighscoreEntry entry{};
  std::memcpy(entry.m_szName, campaign.m_szPlayerName,
              strnlen(campaign.m_szPlayerName, sizeof campaign.m_szPlayerName));
  const std::string date = LocalDateText();
  std::memcpy(entry.m_szDate, date.data(), std::min(date.size(), sizeof entry.m_szDate - 1));
  entry.m_uScore = static_cast<std::uint32_t>(score);
  for (const cCampaignMissionEntry& mission : campaign.m_Entries)
    if (mission.m_szName[0] && mission.m_bAccomplished) ++entry.m_uAccomplished;
  entries.push_back(entry);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const cHighscoreEntry& a, const cHighscoreEntry& b) { return a.m_uScore > b.m_uScore; });

  return ReplaceUserFile(files, path.c_str(), [&entries](cFileInterface& out, FileHandle file) {
    std::uint8_t bytes[HIGHSCORE_RECORD_SIZE];
    byte_io::StoreU32(bytes, static_cast<std::uint32_t>(entries.size()));
    if (!WriteExactly(out, file, bytes, 4)) return false;
    for (const cHighscoreEntry& e : entries) {
      EncodeHighscoreEntry(e, bytes);
      if (!WriteExactly(out, file, bytes, sizeof bytes)) return false;
    }
    return true;
  });
}

std::string LocalDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return text;
}
