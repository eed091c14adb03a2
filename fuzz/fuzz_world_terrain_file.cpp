// Terrain files from arbitrary bytes: no read past the input, no allocation
// beyond what the configuration limits allow, no crash on a hostile layout.
// Each loaded terrain is also asked for heights at hostile positions and
// for one trace between two of them; placed objects are read into the
// terrain's own store.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/entities/decoration_model.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_collision.h"
#include "platform/engine/file_stream.h"
#include "platform/win32/debug_output_testing.h"
#include "platform/win32/diagnostics_testing.h"
#include "tests/support/memory_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cCustomTerrain terrain;
  terrain.GetObjects();
  terrain.LoadFromStream(
      new test_streams::MemoryIn<std::string>(std::string(reinterpret_cast<const char*>(data), size)));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float probes[] = {0.0f, -1e30f, 1e30f, nan, 12345.0f};
  for (float x : probes)
    for (float y : probes) {
      VisVector_cl p(x, y, 0.0f), n;
      (void)terrain.GetHeightAt(p, false);
      terrain.GetNormalAt(p, &n);
      int tx = 0, ty = 0;
      terrain.WorldToTile(p, &tx, &ty);
      terrain.WorldToCluster(p, &tx, &ty);
    }
  // A trace walks every tile between its ends and builds each tile's
  // collision mesh, up to thousands of them: one trace an input, its ends
  // picked by the input, so that every pair still comes up.
  const std::uint8_t pick = size ? data[size / 2] : 0;
  const float x = probes[pick % 5], y = probes[(pick / 5) % 5];
  VisTraceLineInfo_t hit;
  terrain.TraceLineWithObjects(VisVector_cl(x, y, 1e4f), VisVector_cl(y, x, -1e4f), &hit, 0x300);
  terrain.Clear();
  g_TerrainModels.Clear();
  // The warnings of a refused file are kept for the debugger and the
  // journal; kept across inputs they would have libFuzzer look for a leak
  // after every one.
  debug_output::Clear();
  diagnostics::ClearJournal();
  return 0;
}
