// Savegames: any bytes loaded as a campaign state. Only a file of the
// state's size loads; what loads has terminated strings and plain mission
// names, and saves back to a file that loads to the same state.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/screens/campaign_name.h"
#include "game/screens/save_game_record.h"
#include "game/app/app_globals.h"
#include "tests/support/memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cMemoryFiles files;
  g_App.m_pFileInterface = &files;
  files.files["slots/fuzz.savegame"].assign(data, data + size);
  cSaveGameRecord record;
  const bool loaded = record.Load("slots/fuzz.savegame");
  if (loaded && size != CAMPAIGN_STATE_SIZE) std::abort();
  if (loaded) {
    if (!std::memchr(record.State().m_szPlayerName, 0, 32)) std::abort();
    for (int i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i) {
      const char *name, *text;
      bool open, accomplished, third;
      record.GetEntry(i, &name, &text, &open, &accomplished, &third);
      if (!std::memchr(name, 0, 128) || !std::memchr(text, 0, 128) || !IsSafeCampaignName(name)) std::abort();
    }
    if (!record.Save("slots/copy.savegame")) std::abort();
    cSaveGameRecord copy;
    if (!copy.Load("slots/copy.savegame")) std::abort();
    if (EncodeCampaignState(copy.State()) != EncodeCampaignState(record.State())) std::abort();
  }
  record.SetEntry("fuzz_mission", "land", true, false, false);
  g_App.m_pFileInterface = nullptr;
  if (files.openHandles != 0) std::abort();
  return 0;
}
