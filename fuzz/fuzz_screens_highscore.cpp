// highscore.dat: any bytes read as the table and updated with one campaign.
// The update must end at the file's end whatever the count says, and write
// a table of the records read plus one, sorted by score.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/screens/highscore_table.h"
#include "game/screens/save_game_record.h"
#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "platform/base/aside_name.h"
#include "tests/support/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cMemoryFiles files;
  g_App.m_pFileInterface = &files;
  const std::string path = DataPath(HIGHSCORE_FILE_NAME);
  files.files[path].assign(data, data + size);

  std::vector<cHighscoreEntry> before;
  const bool readable = ReadHighscoreTable(files, path.c_str(), before);
  for (const cHighscoreEntry& e : before)
    if (!std::memchr(e.m_szName, 0, sizeof e.m_szName) || !std::memchr(e.m_szDate, 0, sizeof e.m_szDate)) std::abort();

  cSaveGameRecord campaign;
  std::strcpy(campaign.State().m_szPlayerName, "FUZZ");
  campaign.State().m_iScore = 1000;
  // Every table in memory opens, so one that does not read is too short for
  // its count: it is kept aside whole and a new table starts.
  if (!UpdateHighscore(campaign.State())) std::abort();
  if (!readable && files.files[aside_name::Numbered(path, 0)] !=
                       std::vector<std::uint8_t>(data, data + size))
    std::abort();
  std::vector<cHighscoreEntry> after;
  if (!ReadHighscoreTable(files, path.c_str(), after)) std::abort();
  if (after.size() != before.size() + 1) std::abort();
  for (std::size_t i = 1; i < after.size(); ++i)
    if (after[i - 1].m_uScore < after[i].m_uScore) std::abort();
  g_App.m_pFileInterface = nullptr;
  if (files.openHandles != 0) std::abort();
  return 0;
}
