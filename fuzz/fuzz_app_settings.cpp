// options.dat: any bytes loaded over a store of defaults, then saved again.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/scratch_folder.h"
#include "game/app/settings_store.h"
#include "platform/engine/file_stream_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every input ends in a save; waiting for the disk each time would have
  // the fuzzer spend its seconds in fsync instead of in the parser.
  static const bool unsynced = (file_streams::SetSyncOnClose(false), true);
  (void)unsynced;
  static const std::string path = ScratchRoot("options") + "options.dat";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  cXmlSettingsStore store;
  store.SetInt("DisplayWidth", 800, false);
  store.Load(path.c_str());
  int width = 0;
  store.GetInt("DisplayWidth", &width);
  store.Save(path.c_str());
  return 0;
}
