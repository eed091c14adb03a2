// The terrain's streaming from arbitrary terrain files: a load, then frames
// with the camera at places over and beside the terrain, so the visible
// window makes clusters resident and builds their ground and water blocks;
// clusters are evicted (their cache files written) and made resident again
// from those files. The cache folder lies in a data folder of the fuzzer's
// own.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "fuzz/scratch_folder.h"
#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/entities/decoration_model.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_cluster.h"
#include "platform/engine/context.h"
#include "platform/engine/file_stream.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/diagnostics_testing.h"
#include "tests/support/memory_streams.h"

namespace {

std::string g_Root;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  g_Root = ScratchRoot("stream");
  setenv("XDG_DATA_HOME", g_Root.c_str(), 1);
  app_paths::ResetForTests();
}

VisContextCamera_cl g_Camera;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Setup();
  g_App.m_pCamera = &g_Camera;
  {
    cCustomTerrain terrain;
    terrain.GetObjects();
    terrain.Init();
    terrain.Reset();
    if (terrain.LoadFromStream(
            new test_streams::MemoryIn<std::string>(std::string(reinterpret_cast<const char*>(data), size)))) {
      const VisBoundingBox_cl box = terrain.GetWorldBox();
      const float nan = std::numeric_limits<float>::quiet_NaN();
      const VisVector_cl places[] = {
          box.m_vMin,
          box.m_vMax,
          (box.m_vMin + box.m_vMax) * 0.5f,
          VisVector_cl(-1e30f, 1e30f, 0.0f),
          VisVector_cl(nan, nan, nan),
          box.m_vMin,
      };
      for (const VisVector_cl& p : places) {
        g_Camera.SetPosition(p);
        terrain.Tick(0.5f);
        terrain.Tick(2.5f);  // past the linger: tiles left behind are hidden
      }
      // Every resident cluster to its cache file and back.
      cClusterManager& clusters = terrain.GetClusterManager();
      for (int i = 0; i < clusters.GetResourceCount(); ++i)
        if (VResource* r = clusters.GetResourceByIndex(i)) clusters.EvictResource(r);
      terrain.SetWaterLevel(terrain.GetWaterHeight() + 50.0f, false);
      terrain.Tick(0.1f);
      terrain.PurgeClusters();
      terrain.Tick(0.1f);
    }
    terrain.Clear();
    terrain.DeInit();
  }
  g_App.m_pCamera = nullptr;
  g_TerrainModels.Clear();
  // The warnings of a refused file are kept for the debugger and the
  // journal; kept across inputs they would have libFuzzer look for a leak
  // after every one.
  debug_output::Clear();
  diagnostics::ClearJournal();
  return 0;
}
